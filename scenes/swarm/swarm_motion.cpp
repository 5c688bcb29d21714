// Particle motion of the swarm: paths, launches, bouncing, jitter, glides
// and the spin. Reals are stored as floats and evaluated in extended
// precision; every conversion to an integer truncates toward zero.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/bsd_random.h"
#include "core/real.h"
#include "platform/data_files.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

// Moves the swarm's particles frame by frame over parallel arrays that the caller owns. A launch
// or glide set-up fills the float positions and speeds; the bounce and drift steps advance those
// floats and truncate them into the integer screen positions. Path following and jitter write only
// the screen positions and leave the floats stale, so a burst, a glide set-up and a spin capture
// first reload the floats from the screen. Those calls must therefore come before the steps that
// build on them. The jitter anchors are the only particle data kept here between calls.
constexpr real_ext SCREEN_CENTRE_X = 160;
constexpr real_ext SCREEN_CENTRE_Y = 100;
constexpr float LAUNCH_FALL_ACCEL = 0.025f;
constexpr real_ext WALL_LEFT = 8;
constexpr real_ext WALL_RIGHT = 311;
constexpr real_ext FLOOR = 191;
constexpr real_ext FLOOR_LOSS = 0.25;
// Rounded from 57.2958, so one spin count is very nearly a degree and 360 counts fall just short
// of a full turn.
constexpr double DEGREES_PER_RADIAN = 57.3;

// Written by SWARM_JITTER_RECORD and read by SWARM_JITTER_AROUND. Until the first recording they
// are zero, which would gather the particles at the top left corner.
int32_t jitter_anchor_x[SWARM_MAX_PARTICLES];
int32_t jitter_anchor_y[SWARM_MAX_PARTICLES];

// A fresh random number reduced modulo `modulus` (never 0).
int32_t random_mod(int32_t modulus)
{
    return bsd_random() % modulus;
}

// A fresh random offset in -a..a; 64-bit so that no amplitude overflows.
int32_t random_offset(int64_t amplitude)
{
    // Amplitude 2 gives span 5, remainders 0..4 and offsets -2..2, as long as the generator's
    // number is not negative. Amplitude 0 yields 0 but still uses up one random number.
    const int64_t span = 2 * amplitude + 1;  // odd, so never 0
    return static_cast<int32_t>(int64_t{bsd_random()} % span - amplitude);
}

// Integer sums as the 32-bit machine does them: wrapping, never undefined.
int32_t wrap_add(int32_t a, int32_t b)
{
    // Unsigned addition wraps by definition where signed overflow would be undefined: 2147483647 +
    // 1 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The sine of a path of the given period at time t.
real_ext path_sine(uint8_t period, uint32_t t)
{
    // The quotient is in radians, so a full swing takes about 6.28 times the period: some 283
    // frames for period 45 and 672 for 107. The period must not be 0.
    const double angle = static_cast<double>(real_ext(t) / real_ext(period));
    return real_ext(std::sin(angle));
}

// The position on a particle's sine path, given its path_sine.
real_ext path_offset(real_ext centre, uint8_t radius, real_ext sine)
{
    return centre + real_ext(radius) * sine;
}

// The position on a particle's sine path at time t.
real_ext path_point(real_ext centre, uint8_t radius, uint8_t period, uint32_t t)
{
    return path_offset(centre, radius, path_sine(period, t));
}

// The sines of one frame, each period's computed once on first use: the
// particles share a few dozen periods between their x and y paths.
class PathSines {
public:
    // The cache belongs to this one t and has no reset, so each frame needs a new object.
    explicit PathSines(uint32_t t) : t_(t) {}
    real_ext operator()(uint8_t period)
    {
        if (!known_[period]) {
            sine_[period] = path_sine(period, t_);
            known_[period] = true;
        }
        return sine_[period];
    }

private:
    uint32_t t_;
    // One flag for each value a uint8_t can hold, so the period needs no range check. The flags
    // must start false, because sine_ is left uninitialised and is read only once its flag is set.
    bool known_[256] = {};
    real_ext sine_[256];
};

}  // namespace

void swarm_init_paths(uint8_t* path_x_period, uint8_t* path_x_radius, uint8_t* path_y_period,
                      uint8_t* path_y_radius, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The order of the four draws is part of the result: swapping them would hand every
        // particle different values from the same random sequence. Periods come out as 45..107.
        path_x_period[i] = static_cast<uint8_t>(random_mod(63) + 45);
        path_y_period[i] = static_cast<uint8_t>(random_mod(63) + 45);
        // With radii of 100..151 about x 160 and 50..95 about y 100, the paths stay within x
        // 9..311 and y 5..195.
        path_x_radius[i] = static_cast<uint8_t>(random_mod(52) + 100);
        path_y_radius[i] = static_cast<uint8_t>(random_mod(46) + 50);
    }
}

void swarm_launch(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y, float* vel_x,
                  float* vel_y, float* fall_accel, int32_t count, int32_t mode)
{
    if (mode == SWARM_LAUNCH_DROP) {
        for (int32_t i = 0; i < count; ++i) {
            // Starts lie at x 8..302, inside the walls, and at y -78..-16, above the screen. The
            // screen arrays are not written here; the first bounce step fills them.
            pos_x[i] = real_store(real_ext(random_mod(295) + 8));
            pos_y[i] = real_store(real_ext(-16 - random_mod(63)));
            // Thousandths give fine-grained speeds: 0..6999 becomes -3 to 3.999 sideways, and the
            // next line gives -1 to 1.999 downwards.
            vel_x[i] = real_store(real_ext(random_mod(7000)) / 1000 - 3);
            vel_y[i] = real_store(real_ext(random_mod(3000)) / 1000 - 1);
            fall_accel[i] = LAUNCH_FALL_ACCEL;
        }
    } else if (mode == SWARM_LAUNCH_BURST) {
        for (int32_t i = 0; i < count; ++i) {
            pos_x[i] = real_store(real_ext(screen_x[i]));
            pos_y[i] = real_store(real_ext(screen_y[i]));
            // Both axes get -8 to 8.999, so the burst spreads in all directions from wherever the
            // particles stand.
            vel_x[i] = real_store(real_ext(random_mod(17000)) / 1000 - 8);
            vel_y[i] = real_store(real_ext(random_mod(17000)) / 1000 - 8);
            fall_accel[i] = LAUNCH_FALL_ACCEL;
        }
    }
}

void swarm_morph_setup(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y,
                       float* morph_vx, float* morph_vy, const uint8_t* path_x_period,
                       const uint8_t* path_x_radius, const uint8_t* path_y_period,
                       const uint8_t* path_y_radius, int32_t count, uint32_t frame, int32_t steps,
                       int32_t mode, int32_t shape)
{
    // The drift steps add to these floats, which may be left over from an earlier motion, so both
    // modes restart them at what is on screen.
    for (int32_t i = 0; i < count; ++i) {
        pos_x[i] = real_store(real_ext(screen_x[i]));
        pos_y[i] = real_store(real_ext(screen_y[i]));
    }
    if (mode == SWARM_MORPH_TO_SHAPE) {
        std::FILE* file = platform_open_data(SWARM_SHAPE_FILE);
        if (file == nullptr) {
            // The file was there at start-up; without it the particles stay put.
            std::fprintf(stderr, "vgademo: cannot open %s: %s; the particles stay put\n",
                         SWARM_SHAPE_FILE, std::strerror(errno));
            // The speeds must be cleared, or the drift steps that follow would replay those of an
            // earlier glide.
            for (int32_t i = 0; i < count; ++i) {
                morph_vx[i] = 0;
                morph_vy[i] = 0;
            }
            return;
        }
        // Records are 768 bytes long, so shape 2 starts at byte 1536. A count above
        // SWARM_PARTICLES would read on into the next record.
        std::fseek(file, static_cast<long>(SWARM_SHAPE_RECORD) * shape, SEEK_SET);
        for (int32_t i = 0; i < count; ++i) {
            const int x = std::fgetc(file);  // -1 past the end of the file
            const int y = std::fgetc(file);
            const real_ext tx = real_ext(SWARM_SHAPE_UNIT * x);
            const real_ext ty = real_ext(SWARM_SHAPE_UNIT * y);
            // The distance is spread evenly, so `steps` drift calls reach the target up to
            // rounding: 100 pixels in 50 steps is 2 per frame. steps must not be 0.
            morph_vx[i] = real_store(real_div(tx - pos_x[i], real_ext(steps)));
            morph_vy[i] = real_store(real_div(ty - pos_y[i], real_ext(steps)));
        }
        std::fclose(file);
    } else if (mode == SWARM_MORPH_TO_PATHS) {
        // Aims at the first frame after the glide, so that path following takes over without a
        // jump: set up in frame 1500 with 50 steps, drifting ends in 1550 and the paths are met at
        // t = 1551.
        const uint32_t t = frame + static_cast<uint32_t>(steps) + 1;
        for (int32_t i = 0; i < count; ++i) {
            const real_ext tx = path_point(SCREEN_CENTRE_X, path_x_radius[i], path_x_period[i], t);
            const real_ext ty = path_point(SCREEN_CENTRE_Y, path_y_radius[i], path_y_period[i], t);
            morph_vx[i] = real_store(real_div(tx - real_ext(screen_x[i]), real_ext(steps)));
            morph_vy[i] = real_store(real_div(ty - real_ext(screen_y[i]), real_ext(steps)));
        }
    }
}

void swarm_follow_paths(int32_t* screen_x, int32_t* screen_y, const uint8_t* path_x_period,
                        const uint8_t* path_x_radius, const uint8_t* path_y_period,
                        const uint8_t* path_y_radius, int32_t count, uint32_t frame)
{
    PathSines sine(frame);
    for (int32_t i = 0; i < count; ++i) {
        screen_x[i] =
            real_to_int(path_offset(SCREEN_CENTRE_X, path_x_radius[i], sine(path_x_period[i])));
        screen_y[i] =
            real_to_int(path_offset(SCREEN_CENTRE_Y, path_y_radius[i], sine(path_y_period[i])));
    }
}

void swarm_bounce(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y, float* vel_x,
                  float* vel_y, const float* fall_accel, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The tests look at the sums before they are rounded for storage.
        const real_ext s = real_ext(pos_x[i]) + vel_x[i];
        pos_x[i] = real_store(s);
        if (s < WALL_LEFT || s > WALL_RIGHT) {
            // Takes the step back instead of clamping to the wall, and reverses the speed. From x
            // 310 at speed 3 the sum is 313, so the particle stays at 310 and moves to 307 next
            // frame.
            pos_x[i] = real_store(s - vel_x[i]);
            vel_x[i] = -vel_x[i];
        }
        // The speed changes before the position, so the new speed already counts in this frame.
        // There is no ceiling test, so a negative acceleration carries particles out through the
        // top.
        vel_y[i] = real_store(real_ext(vel_y[i]) + fall_accel[i]);
        const real_ext t = real_ext(pos_y[i]) + vel_y[i];
        pos_y[i] = real_store(t);
        if (t > FLOOR) {
            pos_y[i] = real_store(t - vel_y[i]);
            // Turns the speed round and takes 0.25 off it: falling at 2 becomes rising at 1.75.
            // The line above needs the old speed, so it must come first.
            vel_y[i] = real_store(FLOOR_LOSS - vel_y[i]);
        }
        screen_x[i] = real_to_int(pos_x[i]);
        screen_y[i] = real_to_int(pos_y[i]);
    }
}

void swarm_jitter(int32_t* screen_x, int32_t* screen_y, int32_t count, int32_t mode,
                  int32_t amplitude)
{
    if (mode == SWARM_JITTER_RECORD) {
        // The clamp keeps the loop inside the anchor arrays; particles beyond it keep their screen
        // positions.
        const int32_t anchored = count < SWARM_MAX_PARTICLES ? count : SWARM_MAX_PARTICLES;
        for (int32_t i = 0; i < anchored; ++i) {
            jitter_anchor_x[i] = screen_x[i];
            jitter_anchor_y[i] = screen_y[i];
        }
    } else if (mode == SWARM_JITTER_AROUND) {
        const int32_t anchored = count < SWARM_MAX_PARTICLES ? count : SWARM_MAX_PARTICLES;
        for (int32_t i = 0; i < anchored; ++i) {
            // Offsets start from the fixed anchor, not the last position, so the shimmer never
            // strays further than the amplitude.
            screen_x[i] = wrap_add(jitter_anchor_x[i], random_offset(amplitude));
            screen_y[i] = wrap_add(jitter_anchor_y[i], random_offset(amplitude));
        }
    } else if (mode == SWARM_JITTER_WANDER) {
        for (int32_t i = 0; i < count; ++i) {
            // Here the offsets pile up on the current position: a random walk that nothing holds
            // to the screen.
            screen_x[i] = wrap_add(screen_x[i], random_offset(amplitude));
            screen_y[i] = wrap_add(screen_y[i], random_offset(amplitude));
        }
    }
}

void swarm_drift(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y,
                 const float* morph_vx, const float* morph_vy, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The float keeps the fraction between frames. At 0.4 per frame from 100 the screen shows
        // 100, 100, 101; adding to the truncated value instead would stay at 100 for ever.
        pos_x[i] = real_store(real_ext(pos_x[i]) + morph_vx[i]);
        pos_y[i] = real_store(real_ext(pos_y[i]) + morph_vy[i]);
        screen_x[i] = real_to_int(pos_x[i]);
        screen_y[i] = real_to_int(pos_y[i]);
    }
}

void swarm_rotate_zoom(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y,
                       int32_t count, int32_t spin_count, float zoom, int32_t mode)
{
    if (mode == SWARM_SPIN_CAPTURE) {
        for (int32_t i = 0; i < count; ++i) {
            pos_x[i] = real_store(real_ext(screen_x[i]) - SCREEN_CENTRE_X);
            pos_y[i] = real_store(real_ext(screen_y[i]) - SCREEN_CENTRE_Y);
        }
    } else if (mode == SWARM_SPIN_TURN) {
        const double angle = static_cast<double>(real_ext(spin_count) / DEGREES_PER_RADIAN);
        const real_ext c = std::cos(angle);
        const real_ext s = std::sin(angle);
        for (int32_t i = 0; i < count; ++i) {
            // Each product is kept as a double before the sums.
            const double xc = static_cast<double>(real_ext(pos_x[i]) * c);
            const double ys = static_cast<double>(real_ext(pos_y[i]) * s);
            const double xs = static_cast<double>(real_ext(pos_x[i]) * s);
            const double yc = static_cast<double>(real_ext(pos_y[i]) * c);
            // A plain rotation about the centre; since y grows downwards, a growing count turns
            // clockwise on screen.
            screen_x[i] = real_to_int(real_ext(xc) - ys + SCREEN_CENTRE_X);
            screen_y[i] = real_to_int(real_ext(xs) + yc + SCREEN_CENTRE_Y);
            // Only the shrinking is stored, never the turn, so spin_count must be the whole angle
            // since the capture, not a step. Shrinking after the output shows the first turn at
            // full size; at zoom 0.99, 100 turns leave about 37 percent of the radius.
            pos_x[i] = real_store(real_ext(zoom) * pos_x[i]);
            pos_y[i] = real_store(real_ext(zoom) * pos_y[i]);
        }
    }
}
