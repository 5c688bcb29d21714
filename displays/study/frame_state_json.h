// The state of a captured frame as one JSON object (nlohmann's json, keys in
// the order docs/STUDY.md describes them): what `vgademo --state` prints a
// line for each frame, and what the players' frame-state property returns.
#pragma once

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "platform/vga_device.h"
#include "run/frame_state.h"

// previous_dac: the DAC of the frame before (the BIOS palette before frame 0),
// for palette_changed.
nlohmann::ordered_json frame_state_json(const FrameState& state, const VgaFrame& frame,
                                        std::span<const uint8_t, VGA_DAC_BYTES> previous_dac);

// The 256 entries as [r, g, b] of 6 bits.
nlohmann::ordered_json palette_json(std::span<const uint8_t, VGA_DAC_BYTES> dac);
