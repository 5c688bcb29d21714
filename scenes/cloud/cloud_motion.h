// Motion of the cloud's points in 3D: a Lissajous figure evaluated per frame,
// morphs that carry every point in equal steps to a target (a shape from
// kelvine.dat or a later Lissajous figure), rotation in place, and the
// translation into camera space.
//
// All operations take parallel float arrays and a point count and touch
// entries 0..count-1 in index order.
#pragma once

#include <cstdint>

inline constexpr int CLOUD_POINTS = 64;
inline constexpr int CLOUD_CAPACITY = 1024;

// kelvine.dat: records of 64 points, three bytes (x, y, z) each; a byte is
// the coordinate plus 64. The record size does not depend on the count.
inline constexpr const char* CLOUD_SHAPE_FILE = "kelvine.dat";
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
