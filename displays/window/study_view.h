// The window's study view, over the picture and never in it (the captured
// frame, the checksums, a PNG and a recording never see it): the palette
// as a 16 x 16 grid with this frame's changed entries outlined and a strip
// of the palette over the last seconds, the scene's state in a few lines
// with its particles', points' or lenses' positions marked on the picture,
// a pixel inspector under the pointer, and two picture modes: video memory
// as its indices in false colour, and this frame's changes from the one
// before (the --diff marks). The study command (I) goes through the modes.
#pragma once

#include <vector>

#include "displays/study/study_frame.h"
#include "displays/window/overlay.h"

// Where the view's parts go over a picture.
struct StudyLayout {
    int scale = 1;      // font pixels and strip rows are scale x scale
    int cell = 4;       // a palette entry's square
    PictureRect panel;  // the palette grid and the strip, top right
    PictureRect grid;
    PictureRect strip;
    PictureRect text;   // the state and inspector lines, top left
    int strip_rows = 0;
};
StudyLayout study_layout(const PictureRect& picture);
// The palette grid and strip as last painted, with the palettes they
// showed: a paint whose palettes are the same copies them.
struct StudyPanelCache {
    bool valid = false;
    PictureRect block;              // the grid's top to the strip's bottom
    std::vector<uint32_t> pixels;   // block.w x block.h
    std::array<uint8_t, VGA_DAC_BYTES> dac{}, previous{};
    bool have_previous = false;
    std::vector<std::array<uint8_t, VGA_DAC_BYTES>> palettes;
};

// Paints the view; boxes gets every rectangle it painted over. With a
// cache, the grid and the strip are painted only when their palettes
// changed.
void paint_study(OverlayCanvas& canvas, const PictureRect& picture, StudyMode mode,
                 const StudyFrame& in, std::vector<PictureRect>& boxes, StudyPanelCache* cache = nullptr);
