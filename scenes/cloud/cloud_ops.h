// The cloud scene's operations: the motion of its points in 3D, their
// projection and depth-sized glows, and the scene's schedule split into its
// set-up and one frame.
//
// Per-point data are parallel float arrays indexed by point number, passed
// by pointer with an explicit count.
#pragma once

#include <cstdint>

#include "scenes/cloud/cloud.h"

// ---- Motion: a Lissajous figure evaluated per frame, morphs that carry
// every point in equal steps to a target (a shape from kelvine.dat or a later
// Lissajous figure), rotation in place, and the translation into camera
// space. Every operation touches entries 0..count-1 in index order.

inline constexpr int CLOUD_POINTS = 64;
inline constexpr int CLOUD_CAPACITY = 1024;

// kelvine.dat: records of 64 points, three bytes (x, y, z) each; a byte is
// the coordinate plus 64. The record size does not depend on the count.
inline constexpr int CLOUD_SHAPE_RECORD_BYTES = 192;
inline constexpr int CLOUD_SHAPE_BIAS = 64;

// Morph targets.
inline constexpr int MORPH_FROM_FILE = 0;
inline constexpr int MORPH_TO_LISSAJOUS = 1;

// For point i at time t, axis x (likewise y and z):
//   x = amplitude_x * sin(i / first_x + i / second_x + t / time_x)
struct LissajousParams {
    float first_x, first_y, first_z;     // first point divisors
    float second_x, second_y, second_z;  // second point divisors
    float time_x, time_y, time_z;        // time divisors
    uint32_t amplitude_x, amplitude_y, amplitude_z;
};

void cloud_lissajous(float* pos_x, float* pos_y, float* pos_z, const LissajousParams& params,
                     uint32_t count, uint32_t t);

// Sets the velocities so that `steps` calls of cloud_add_velocity carry each
// point from where it stands to its target. MORPH_FROM_FILE reads record
// `shape` of kelvine.dat (params and frame unused); MORPH_TO_LISSAJOUS aims
// at the figure for time steps + frame + 1 (shape unused); any other mode
// does nothing. When kelvine.dat cannot be opened, one line on stderr says
// so and every velocity becomes 0: the points stay where they are.
void cloud_morph_setup(const float* pos_x, const float* pos_y, const float* pos_z, float* vel_x,
                       float* vel_y, float* vel_z, const LissajousParams& params, uint32_t count,
                       int32_t frame, int32_t steps, int32_t mode, int32_t shape);

void cloud_add_velocity(float* pos_x, float* pos_y, float* pos_z, const float* vel_x,
                        const float* vel_y, const float* vel_z, uint32_t count);

// Turns every point by b in the x-z plane, then by a in the y-z plane, then
// by c in the x-y plane (angles in radians).
void cloud_rotate(float* pos_x, float* pos_y, float* pos_z, float a, float b, float c,
                  uint32_t count);

// cam = pos + (dx, dy, dz); the positions are left as they are.
void cloud_translate(float* cam_x, float* cam_y, float* cam_z, const float* pos_x,
                     const float* pos_y, const float* pos_z, float dx, float dy, float dz,
                     uint32_t count);

// ---- Glows: projection of the camera-space points onto the screen and the
// depth-sized glow sprites that show them, added into screen_buffer with
// saturation at brightness 31.


inline constexpr int CLOUD_GLOW_SIDE = 64;
inline constexpr int CLOUD_GLOW_TABLE_BYTES = CLOUD_GLOW_SIDE * CLOUD_GLOW_SIDE;
inline constexpr int CLOUD_SATURATION_ENTRIES = 64;
inline constexpr int32_t CLOUD_FOCAL_LENGTH = 256;
inline constexpr int32_t CLOUD_CENTRE_X = 160;
inline constexpr int32_t CLOUD_CENTRE_Y = 100;
// Points at this depth or nearer get no sprite.
inline constexpr float CLOUD_NEAR_LIMIT = 4.0f;

// 64 x 64 bytes, row-major: min(31, 1024 / d2) with d2 the squared distance
// from (31, 31), counted as 1 at the centre itself.
void cloud_build_glow_table(uint8_t* table);
// 64 bytes: min(i, 31).
void cloud_build_saturation_table(uint8_t* table);

// Perspective with focal length 256 about (160, 100), truncated toward zero.
// A point at depth 4 or less (or a depth that is not a number) gets the
// screen centre: the drawer skips it, and it never holds a value that
// arithmetic on it could overflow.
void cloud_project(const float* cam_x, const float* cam_y, const float* cam_z, int32_t* screen_x,
                   int32_t* screen_y, uint32_t count);

// One glow per point, in index order, 1024 / z pixels across, centred on the
// point's screen position and clipped to the 320 x 200 screen_buffer. Each
// touched pixel becomes saturation_table[min(pixel + glow, 63)]. With the
// standard tables the resampled sprite rows come from a cache kept between
// calls (up to 2 MB of static storage, filled per size on first use; one
// caller at a time) and are added 16 bytes at a time.
void cloud_draw_glows(const uint8_t* glow_table, const uint8_t* saturation_table,
                      const int32_t* screen_x, const int32_t* screen_y, const float* cam_z,
                      uint32_t count);

// ---- Schedule: the set-up and one frame, so that each step can be run and
// inspected on its own. cloud_scene() is the set-up followed by frames
// 1..CLOUD_FRAMES.



inline constexpr uint32_t CLOUD_FRAMES = 1025;

// The two figures, for point i at time t:
//   A: x = 7 sin(i/10 + i/15 + t/25), y = 4 sin(i/5 + i/25 + t/75), z = 48 sin(i/15 + i/35 + t/45)
//   B: x = 4 sin(i/5 + i/5 + t/75),   y = 4 sin(i/15 + i/25 + t/35), z = 32 sin(i/35 + i/45 + t/25)
inline constexpr LissajousParams CLOUD_FIGURE_A = {10, 5, 15, 15, 25, 35, 25, 75, 45, 7, 4, 48};
inline constexpr LissajousParams CLOUD_FIGURE_B = {5, 15, 35, 5, 25, 45, 75, 35, 25, 4, 4, 32};

// Everything the scene owns while it runs (about 48 KB).
struct CloudSceneState {
    uint8_t glow_table[CLOUD_GLOW_TABLE_BYTES];
    uint8_t saturation_table[CLOUD_SATURATION_ENTRIES];
    float pos_x[CLOUD_CAPACITY], pos_y[CLOUD_CAPACITY], pos_z[CLOUD_CAPACITY];
    float vel_x[CLOUD_CAPACITY], vel_y[CLOUD_CAPACITY], vel_z[CLOUD_CAPACITY];
    float cam_x[CLOUD_CAPACITY], cam_y[CLOUD_CAPACITY], cam_z[CLOUD_CAPACITY];
    int32_t screen_x[CLOUD_CAPACITY], screen_y[CLOUD_CAPACITY];
    float depth;  // added to every z before projection
};

// The scene's state and its frame (1..CLOUD_FRAMES) while cloud_scene
// plays, for a host that shows the state of a frame (core/published.h);
// null and 0 otherwise.
struct CloudPublished {
    const CloudSceneState* state;
    uint32_t frame;
};
extern CloudPublished cloud_published;

// Grey palette in DAC entries 0..31, both tables, depth 50.
void cloud_scene_start(CloudSceneState& state);

// Frame n (1..CLOUD_FRAMES): the motion step of the schedule, then
// translate, project, draw into screen_buffer, present, clear, wait.
void cloud_scene_frame(CloudSceneState& state, uint32_t n);

// Only the motion step of frame n (positions, velocities, depth).
void cloud_scene_motion(CloudSceneState& state, uint32_t n);
