/*
 * Moves the cloud's points by rewriting parallel coordinate arrays that the caller owns; nothing
 * is kept here between calls. Positions are either computed outright from a point number and a
 * time, or carried to a target by velocities that are planned once and then added call by call.
 * Rotation changes the positions in place, while translation writes separate camera arrays. Sums
 * and products run in real_ext and pass through real_store when they become floats.
 */
#include "scenes/cloud/cloud_ops.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/real.h"
#include "platform/data_files.h"

namespace {

// amplitude * sin((i / first + i / second) + t / time), stored as a float.
float lissajous_axis(real_ext i, real_ext t, float first, float second, float time,
                     uint32_t amplitude)
{
    // With first 10, second 15, time 25 and amplitude 7, point 30 at t = 25 has phase 3 + 2 + 1 =
    // 6 and lands at 7 sin 6, about -1.96.
    const real_ext phase = (i / real_ext(first) + i / real_ext(second)) + t / real_ext(time);
    return real_store(real_ext(amplitude) * real_ext(std::sin(static_cast<double>(phase))));
}

void lissajous_point(const LissajousParams& p, uint32_t i, uint32_t t, float& x, float& y,
                     float& z)
{
    const real_ext ri = real_ext(i);
    const real_ext rt = real_ext(t);
    x = lissajous_axis(ri, rt, p.first_x, p.second_x, p.time_x, p.amplitude_x);
    y = lissajous_axis(ri, rt, p.first_y, p.second_y, p.time_y, p.amplitude_y);
    z = lissajous_axis(ri, rt, p.first_z, p.second_z, p.time_z, p.amplitude_z);
}

// The equal share of the remaining distance for one step: from 4 to 16 in 24 steps gives 0.5.
// steps must not be 0. The share is rounded to a float, so the last step may miss the target by a
// rounding error.
float morph_step(real_ext target, float from, int32_t steps)
{
    return real_store(real_div(target - real_ext(from), real_ext(steps)));
}

void morph_from_file(const float* pos_x, const float* pos_y, const float* pos_z, float* vel_x,
                     float* vel_y, float* vel_z, uint32_t count, int32_t steps, int32_t shape)
{
    std::FILE* file = platform_open_data(CLOUD_SHAPE_FILE);
    if (file == nullptr) {
        // The file was there at start-up; without it the cloud holds still
        // for the length of the morph instead of flying off to garbage.
        std::fprintf(stderr, "vgademo: cannot open %s: %s; the cloud keeps its shape\n",
                     CLOUD_SHAPE_FILE, std::strerror(errno));
        // Velocities left from an earlier morph would otherwise go on moving the points.
        for (uint32_t i = 0; i < count; ++i) {
            vel_x[i] = 0.0f;
            vel_y[i] = 0.0f;
            vel_z[i] = 0.0f;
        }
        return;
    }
    // Shape 2 starts at byte 384. A count above 64 reads on into the next record.
    std::fseek(file, static_cast<long>(shape) * CLOUD_SHAPE_RECORD_BYTES, SEEK_SET);
    for (uint32_t i = 0; i < count; ++i) {
        // A byte past the end of the file reads as EOF (-1): coordinate -65.
        const int bx = std::fgetc(file);
        const int by = std::fgetc(file);
        const int bz = std::fgetc(file);
        vel_x[i] = morph_step(real_ext(bx - CLOUD_SHAPE_BIAS), pos_x[i], steps);
        vel_y[i] = morph_step(real_ext(by - CLOUD_SHAPE_BIAS), pos_y[i], steps);
        vel_z[i] = morph_step(real_ext(bz - CLOUD_SHAPE_BIAS), pos_z[i], steps);
    }
    std::fclose(file);
}

// Aims at where the figure will be, not where it is now: frame 100 with 50 steps targets time 151,
// when cloud_lissajous with the same params yields the same points up to rounding. The sum is
// taken in 64 bits so that it cannot overflow.
void morph_to_lissajous(const float* pos_x, const float* pos_y, const float* pos_z, float* vel_x,
                        float* vel_y, float* vel_z, const LissajousParams& params, uint32_t count,
                        int32_t frame, int32_t steps)
{
    // The figure for the frame after the last of the `steps` additions.
    const auto target_time =
        static_cast<uint32_t>(int64_t{steps} + int64_t{frame} + 1);
    for (uint32_t i = 0; i < count; ++i) {
        float tx, ty, tz;
        lissajous_point(params, i, target_time, tx, ty, tz);
        vel_x[i] = morph_step(real_ext(tx), pos_x[i], steps);
        vel_y[i] = morph_step(real_ext(ty), pos_y[i], steps);
        vel_z[i] = morph_step(real_ext(tz), pos_z[i], steps);
    }
}

}  // namespace

// Depends only on i and t, so it overwrites whatever morphs or rotations did to the positions.
void cloud_lissajous(float* pos_x, float* pos_y, float* pos_z, const LissajousParams& params,
                     uint32_t count, uint32_t t)
{
    for (uint32_t i = 0; i < count; ++i)
        lissajous_point(params, i, t, pos_x[i], pos_y[i], pos_z[i]);
}

// The plan holds only for the positions at the time of the call; moving the points by other means
// before the steps are done shifts where they end up.
void cloud_morph_setup(const float* pos_x, const float* pos_y, const float* pos_z, float* vel_x,
                       float* vel_y, float* vel_z, const LissajousParams& params, uint32_t count,
                       int32_t frame, int32_t steps, int32_t mode, int32_t shape)
{
    if (mode == MORPH_FROM_FILE)
        morph_from_file(pos_x, pos_y, pos_z, vel_x, vel_y, vel_z, count, steps, shape);
    else if (mode == MORPH_TO_LISSAJOUS)
        morph_to_lissajous(pos_x, pos_y, pos_z, vel_x, vel_y, vel_z, params, count, frame, steps);
}

// Keeps no count of steps: a call beyond the planned number carries the points past their target.
void cloud_add_velocity(float* pos_x, float* pos_y, float* pos_z, const float* vel_x,
                        const float* vel_y, const float* vel_z, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        pos_x[i] = real_store(real_ext(pos_x[i]) + vel_x[i]);
        pos_y[i] = real_store(real_ext(pos_y[i]) + vel_y[i]);
        pos_z[i] = real_store(real_ext(pos_z[i]) + vel_z[i]);
    }
}

// Turns the points from where the last call left them, so the angles are increments and add up
// over calls.
void cloud_rotate(float* pos_x, float* pos_y, float* pos_z, float a, float b, float c,
                  uint32_t count)
{
    const float sa = real_store(std::sin(static_cast<double>(a)));
    const float ca = real_store(std::cos(static_cast<double>(a)));
    const float sb = real_store(std::sin(static_cast<double>(b)));
    const float cb = real_store(std::cos(static_cast<double>(b)));
    const float sc = real_store(std::sin(static_cast<double>(c)));
    const float cc = real_store(std::cos(static_cast<double>(c)));
    for (uint32_t i = 0; i < count; ++i) {
        // Copied first because each stored coordinate depends on old values that the stores below
        // overwrite.
        const real_ext x = pos_x[i];
        const real_ext y = pos_y[i];
        const real_ext z = pos_z[i];
        // x-z plane by b, then y-z by a, then x-y by c; the partial results
        // stay in extended precision, only the final point is stored.
        const real_ext x1 = x * cb - z * sb;
        const real_ext z1 = x * sb + z * cb;
        // Takes z1, not z: each turn works on the result of the one before, and another order
        // would give another orientation.
        const real_ext y1 = y * ca - z1 * sa;
        const real_ext z2 = y * sa + z1 * ca;
        const real_ext x2 = x1 * cc - y1 * sc;
        const real_ext y2 = x1 * sc + y1 * cc;
        pos_x[i] = real_store(x2);
        pos_y[i] = real_store(y2);
        pos_z[i] = real_store(z2);
    }
}

// With dz = 50, a point at z = 14 gets depth 64 and a glow 16 pixels across; one at z = -46 or
// below is too near to be drawn.
void cloud_translate(float* cam_x, float* cam_y, float* cam_z, const float* pos_x,
                     const float* pos_y, const float* pos_z, float dx, float dy, float dz,
                     uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        cam_x[i] = real_store(real_ext(pos_x[i]) + dx);
        cam_y[i] = real_store(real_ext(pos_y[i]) + dy);
        cam_z[i] = real_store(real_ext(pos_z[i]) + dz);
    }
}
