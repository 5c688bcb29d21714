// The page's study view, kept in the module: the record of the newest
// frames (displays/study/study_recorder.h), the view's mode, the pixel
// under the page's pointer, and what the page draws of the frame on the
// screen (its lines, palette, strip, marks and the false-colour or changes
// picture), posted with each frame while the view is open. The study
// properties (frame-state, palette, pixel/X/Y) answer from the same record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/vga_device.h"

// A run begins: nothing of an earlier run is kept.
void page_study_reset();
// Every frame the canvas shows, as it is captured.
void page_study_frame(const VgaFrame& frame);
// The study command (I): the next mode; its message.
std::string page_study_cycle();
// The study property `name` of the frame on the screen.
std::optional<nlohmann::json> page_study_property(std::string_view name);
