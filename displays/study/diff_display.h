// `--diff A B OUT.png`: frame B with every pixel that differs from frame A
// marked (displays/frame_diff.h), written as an RGB PNG, and one line on
// standard output with the counts.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "run/display_registry.h"

class DiffDisplay final : public RunDisplay {
public:
    DiffDisplay(uint64_t a, uint64_t b, std::string path, std::FILE* out)
        : a_(a), b_(b), path_(std::move(path)), out_(out) {}

    void vga_frame(const VgaFrame& frame) override;
    std::string vga_finish(bool complete) override;

private:
    struct Kept {
        bool valid = false;
        std::array<uint8_t, VGA_VRAM_BYTES> vram{};
        std::array<uint8_t, VGA_DAC_BYTES> dac{};
    };
    uint64_t a_, b_;
    std::string path_;
    std::FILE* out_;
    Kept kept_a_, kept_b_;
};

// The line --diff prints: "frames A and B: N pixels differ (M by index), K
// palette entries differ".
std::string diff_summary(uint64_t a, uint64_t b, uint32_t pixels, uint32_t index_pixels,
                         uint32_t palette_entries);
