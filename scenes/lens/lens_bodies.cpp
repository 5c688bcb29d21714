// The lens bodies: launch above the picture with random positions and
// speeds, then per frame gravity, a floor bounce with a loss of speed and
// side bounces without loss.
#include "core/bsd_random.h"
#include "core/real.h"
#include "scenes/lens/lens_ops.h"

namespace {

constexpr float LENS_GRAVITY = 0.025f;
constexpr float LENS_BOUNCE_LOSS = 0.25f;

// Lenses 0..12 are small discs, 13 and 14 medium discs, 15 the wide ellipse.
constexpr uint8_t lens_kinds[LENS_COUNT] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 3};

}  // namespace

// Half the box width, less 32 columns for each stretch step above 1: a small disc stops at 16,
// while the ellipse stops at 128 - 32 = 96 and so reaches 32 columns past the edge.
int32_t lens_left_limit(int32_t type)
{
    const LensType& lt = lens_types[type];
    return lt.half_height * lt.stretch - 32 * (lt.stretch - 1);
}

// Mirrors the left limit on a 320-wide picture: 304 for a small disc, 224 for the ellipse.
int32_t lens_right_limit(int32_t type)
{
    const LensType& lt = lens_types[type];
    return 32 * lt.stretch + 288 - lt.half_height * lt.stretch;
}

int32_t lens_floor_limit(int32_t type)
{
    return 200 - lens_types[type].half_height;
}

void lens_launch(float* x, float* y, float* vx, float* vy, float* gravity, float* bounce_loss,
                 uint8_t* kind, uint8_t* bank, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // The order of the four draws fixes which random number each value gets; swapping them
        // changes every launch.
        x[i] = real_store(real_ext(bsd_random() % 170) + 70);
        // Gives -100..-1, so each centre starts above the picture.
        y[i] = real_store(real_ext(bsd_random() % 100) - 100);
        vx[i] = real_store(real_ext(bsd_random() % 4000) / 1000.0L - 2.0L);
        vy[i] = real_store(real_ext(bsd_random() % 2000) / 1000.0L - 1.0L);
        gravity[i] = LENS_GRAVITY;
        bounce_loss[i] = LENS_BOUNCE_LOSS;
    }
    for (int32_t i = 0; i < LENS_COUNT; ++i) {
        // Bank 0 makes lens_render add nothing to the sampled colours.
        bank[i] = 0;
        kind[i] = lens_kinds[i];
    }
}

void lens_step(int32_t* box_x, int32_t* box_y, float* x, float* y, float* vx, float* vy,
               const float* gravity, const float* bounce_loss, const uint8_t* kind,
               int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int32_t t = kind[i];
        if (t >= LENS_TYPE_COUNT)
            continue;
        const int32_t R = lens_types[t].half_height;
        const int32_t A = lens_types[t].stretch;

        const float old_x = x[i];
        x[i] = real_store(real_ext(x[i]) + vx[i]);
        // A step past a limit is undone whole, and only the direction changes.
        if (x[i] < lens_left_limit(t) || x[i] > lens_right_limit(t)) {
            x[i] = old_x;
            vx[i] = -vx[i];
        }

        const float old_y = y[i];
        vy[i] = real_store(real_ext(vy[i]) + gravity[i]);
        y[i] = real_store(real_ext(y[i]) + vy[i]);
        if (y[i] > lens_floor_limit(t)) {
            y[i] = old_y;
            // With a loss of 0.25, a fall at 2.0 turns into a rise at 1.75. Below 0.25 the result
            // stays positive, so a slow lens no longer rises.
            vy[i] = real_store(real_ext(bounce_loss[i]) - vy[i]);
        }

        // Turns the centre into the box corner; an ellipse centred at 96 gets -32.
        box_x[i] = real_to_int(real_ext(x[i]) - R * A);
        box_y[i] = real_to_int(real_ext(y[i]) - R);
    }
}
