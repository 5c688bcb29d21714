// What the viewer chose for the window player on the command line.
#pragma once

struct WindowSettings {
    bool fullscreen = false;      // --fullscreen
    int scale = 0;                // --scale N: window N times the picture size; 0 = fit the screen
    bool square_pixels = false;   // --square-pixels: 320 x 200 shown as 16:10
    bool integer_scale = false;   // --integer-scale: whole multiples only, no smoothing
    bool vsync = true;            // --no-vsync turns it off
    bool stats = false;           // --stats
};
