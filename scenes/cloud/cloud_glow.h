// Projection of the cloud's camera-space points onto the screen and the
// depth-sized glow sprites that show them, added into screen_buffer with
// saturation at brightness 31.
#pragma once

#include <cstdint>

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
