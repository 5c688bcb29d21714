// The operations of the lens scene: displacement tables, lens bodies, lens
// drawing and the picture loader. lens_scene (lens.h) runs them in order;
// they are declared here so that each can be driven on its own.
#pragma once

#include <cstdint>

#include "core/bitmap.h"

// ---- Lens types and displacement tables ----------------------------------

struct LensType {
    int32_t half_height;   // R: the box is 2R rows high, its centre is box row R
    int32_t stretch;       // A: the box is 2RA columns wide, its centre is column RA
    int32_t dome_square;   // S: dome height over (l, k) is sqrt(S - l*l/A - k*k)
    int32_t unit_height;   // D: magnification factor is height / D
    int32_t block_start;   // first entry of the type in lens_displacement
};

constexpr int32_t LENS_TYPE_COUNT = 4;
constexpr LensType lens_types[LENS_TYPE_COUNT] = {
    {64, 1, 5200, 32, 0},
    {32, 1, 1214, 12, 16384},
    {16, 1, 336, 8, 20480},
    {64, 2, 5200, 32, 21504},
};

constexpr int32_t LENS_DISPLACEMENT_ENTRIES = 54272;
constexpr int32_t LENS_SPAN_ROWS = 128;                               // per type
constexpr int32_t LENS_SPAN_ENTRIES = LENS_TYPE_COUNT * LENS_SPAN_ROWS;  // 512
constexpr int32_t LENS_SPAN_BUFFER_BYTES = 32768;                     // largest box
constexpr int32_t LENS_COUNT = 16;

// Fills all 54272 entries of displacement and the spans of every box row of
// every type (span_start and span_end hold 512 bytes each).
void lens_build_tables(int32_t* displacement, uint8_t* span_start, uint8_t* span_end);

// ---- Lens bodies ----------------------------------------------------------

// Motion limits of a type: the centre column stays in left..right, the
// centre row at or above floor.
int32_t lens_left_limit(int32_t type);
int32_t lens_right_limit(int32_t type);
int32_t lens_floor_limit(int32_t type);

// Draws four numbers per lens from bsd_random() (x, y, vx, vy) for `count`
// lenses, sets gravity 0.025 and bounce loss 0.25, then the fixed kinds and
// banks of lenses 0..15 (kind and bank must hold 16 entries).
void lens_launch(float* x, float* y, float* vx, float* vy, float* gravity, float* bounce_loss,
                 uint8_t* kind, uint8_t* bank, int32_t count);

// Moves `count` lenses one frame (side bounces without loss, floor bounce
// with loss) and sets the integer top-left corners of their boxes. A lens of
// a kind outside 0..3 does not move.
void lens_step(int32_t* box_x, int32_t* box_y, float* x, float* y, float* vx, float* vy,
               const float* gravity, const float* bounce_loss, const uint8_t* kind,
               int32_t count);

// The lenses of lens_scene and its frame (0..1680) while it plays, for a
// host that shows the state of a frame (core/published.h); null and 0
// otherwise. Each array holds LENS_COUNT entries.
struct LensPublished {
    const float *x, *y, *vx, *vy;
    const uint8_t *kind, *bank;
    const int32_t *box_x, *box_y;
    int frame;
};
extern LensPublished lens_published;

// ---- Drawing ----------------------------------------------------------------

// The scene's canvas: a 64-row band of index 0 above the 320 x 200 picture.
constexpr int32_t LENS_CANVAS_WIDTH = 320;
constexpr int32_t LENS_CANVAS_HEIGHT = 264;
constexpr int32_t LENS_PICTURE_OFFSET = 64 * 320;  // 20480
constexpr int32_t LENS_PICTURE_BYTES = 320 * 200;  // 64000

extern Bitmap* lens_canvas;    // 320 x 264, drawn into every frame
extern Bitmap* lens_backdrop;  // 320 x 200, the clean picture

// Draws lenses 0..count-1 into lens_canvas, each sampling the canvas as the
// lenses before it left it. Only the box rows whose left end lies at picture
// offset 1..63999 are sampled and written; every read stays inside the
// canvas and every write inside its picture rows, whatever the box
// positions. A lens of a kind outside 0..3 draws nothing.
void lens_render(const int32_t* displacement, uint8_t* span_buffer, const int32_t* box_x,
                 const int32_t* box_y, const uint8_t* span_start, const uint8_t* span_end,
                 const uint8_t* kind, const uint8_t* bank, int32_t count);

// ---- Picture ------------------------------------------------------------------

// Reads the 8-bit BMP of fixed layout: the colour table at byte 54 (blue,
// green, red, reserved; each colour divided by 4) into palette_set, and the
// 200 pixel rows at byte 1078, bottom row first, into canvas rows 263 down
// to 64. No header field is read. Every byte past the end of the file reads
// as colour 0 and pixel 255; a file that cannot be opened reads as an empty
// one. canvas must be 320 x 264.
void lens_load_picture(Bitmap* canvas, const char* file_name);
