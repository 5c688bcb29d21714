// Where the 320 x 200 picture goes in a window, and how it is scaled.
//
// Mode 13h pixels are 1.2 times taller than wide on the 4:3 monitors the
// demo was made for, so by default the picture fills the largest 4:3 area
// of the window, centred with black bars. It stays sharp: the picture is
// first enlarged by whole factors with nearest-neighbour sampling to at least
// that area, then smoothly scaled down to it, so only the pixel edges blend.
// Square pixels show it as 16:10; integer scaling uses whole factors only
// (aspect as close to 4:3 as whole factors allow) and no smoothing.
#pragma once

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};

struct PictureSize {
    int w = 0, h = 0;
    bool operator==(const PictureSize&) const = default;
};

struct PictureLayout {
    PictureRect dest;        // in output pixels
    // The whole-factor enlargement before the final scale; (1, 1) and
    // smooth == false mean a plain nearest-neighbour copy to dest.
    int prescale_x = 1;
    int prescale_y = 1;
    bool smooth = false;     // the final scale is linear
};

struct PictureMode {
    bool square_pixels = false;
    bool integer_scale = false;
};

// The layout of the picture in an output of out_w x out_h pixels. The
// prescaled picture is kept within max_texture pixels in each direction.
PictureLayout picture_layout(int out_w, int out_h, PictureMode mode, int max_texture = 16384);

// The picture's size at a whole scale factor: 320n x 240n at 4:3, 320n x
// 200n with square pixels, and with integer scaling 320n x 200m, m the whole
// number nearest to 1.2n.
PictureSize picture_size_at_scale(PictureMode mode, int scale);

// The default window: the largest picture that fits comfortably (90 %) in
// the usable area of the screen; with integer scaling the largest whole
// factors that fit it.
PictureSize picture_default_window(int usable_w, int usable_h, PictureMode mode);
