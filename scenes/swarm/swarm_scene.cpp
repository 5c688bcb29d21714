// The swarm scene: 384 glowing particles rain down and bounce, wander,
// gather into three flat shapes, swirl on sine paths, spin into the centre,
// burst and float out through the top, leaving blue trails that fade over
// seven frames.
#include "scenes/swarm/swarm.h"

#include <cstdio>

#include "core/published.h"
#include "core/video.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

constexpr float SPIN_ZOOM = 0.99f;
constexpr float RISE_ACCEL = -0.025f;
constexpr int32_t GLIDE_TO_SHAPE = 100;
constexpr int32_t GLIDE_TO_PATHS = 50;

// Eight bands of 32 entries, one per merge a trail pixel has aged: the lower
// 16 of each band are black, the upper 16 a gradient for the glow intensities
// 16..31. Band 0 runs from pale blue to white, bands 1..5 turn deeper blue,
// band 6 is a dim pure blue and band 7 is black.
void swarm_set_palette()
{
    for (int n = 0; n < 6; ++n) {
        const uint8_t c = static_cast<uint8_t>(63 - 12 * n);
        const uint8_t first = static_cast<uint8_t>(16 + 32 * n);
        dac_ramp(first, first + 15, c / 2, c / 2, 63, c, c, 63);
    }
    dac_ramp(208, 223, 0, 0, 0, 0, 0, 32);
    dac_ramp(240, 255, 0, 0, 0, 0, 0, 1);
    for (int k = 1; k <= 7; ++k) {
        const uint8_t first = static_cast<uint8_t>(32 * k);
        dac_ramp(first, first + 15, 0, 0, 0, 0, 0, 0);
    }
}

void swarm_bounce_all(SwarmState& s)
{
    swarm_bounce(s.screen_x, s.screen_y, s.pos_x, s.pos_y, s.vel_x, s.vel_y, s.fall_accel,
                 SWARM_PARTICLES);
}

void swarm_drift_all(SwarmState& s)
{
    swarm_drift(s.screen_x, s.screen_y, s.pos_x, s.pos_y, s.morph_vx, s.morph_vy,
                SWARM_PARTICLES);
}

void swarm_follow_all(SwarmState& s, uint32_t frame)
{
    swarm_follow_paths(s.screen_x, s.screen_y, s.path_x_period, s.path_x_radius, s.path_y_period,
                       s.path_y_radius, SWARM_PARTICLES, frame);
}

void swarm_morph_all(SwarmState& s, uint32_t frame, int32_t steps, int32_t mode, int32_t shape)
{
    swarm_morph_setup(s.screen_x, s.screen_y, s.pos_x, s.pos_y, s.morph_vx, s.morph_vy,
                      s.path_x_period, s.path_x_radius, s.path_y_period, s.path_y_radius,
                      SWARM_PARTICLES, frame, steps, mode, shape);
}

void swarm_jitter_all(SwarmState& s, int32_t mode, int32_t amplitude)
{
    swarm_jitter(s.screen_x, s.screen_y, SWARM_PARTICLES, mode, amplitude);
}

void swarm_spin_all(SwarmState& s, int32_t mode)
{
    swarm_rotate_zoom(s.screen_x, s.screen_y, s.pos_x, s.pos_y, SWARM_PARTICLES, s.spin_count,
                      SPIN_ZOOM, mode);
}

// The one motion step of a frame.
void swarm_step(SwarmState& s, uint32_t frame)
{
    if (frame <= 999)
        swarm_bounce_all(s);
    else if (frame <= 1199)
        swarm_jitter_all(s, SWARM_JITTER_WANDER, 2);
    else if (frame == 1200)
        swarm_morph_all(s, frame, GLIDE_TO_SHAPE, SWARM_MORPH_TO_SHAPE, 0);
    else if (frame <= 1300)
        swarm_drift_all(s);
    else if (frame == 1301)
        swarm_jitter_all(s, SWARM_JITTER_RECORD, 0);
    else if (frame <= 1499)
        swarm_jitter_all(s, SWARM_JITTER_AROUND, 1);
    else if (frame == 1500)
        swarm_morph_all(s, frame, GLIDE_TO_PATHS, SWARM_MORPH_TO_PATHS, 0);
    else if (frame <= 1550)
        swarm_drift_all(s);
    else if (frame <= 1899)
        swarm_follow_all(s, frame);
    else if (frame == 1900)
        swarm_morph_all(s, frame, GLIDE_TO_SHAPE, SWARM_MORPH_TO_SHAPE, 1);
    else if (frame <= 2000)
        swarm_drift_all(s);
    else if (frame == 2001)
        swarm_jitter_all(s, SWARM_JITTER_RECORD, 0);
    else if (frame <= 2199)
        swarm_jitter_all(s, SWARM_JITTER_AROUND, 2);
    else if (frame == 2200)
        swarm_morph_all(s, frame, GLIDE_TO_PATHS, SWARM_MORPH_TO_PATHS, 0);
    else if (frame <= 2250)
        swarm_drift_all(s);
    else if (frame <= 2699)
        swarm_follow_all(s, frame);
    else if (frame == 2700)
        swarm_morph_all(s, frame, GLIDE_TO_SHAPE, SWARM_MORPH_TO_SHAPE, 2);
    else if (frame <= 2800)
        swarm_drift_all(s);
    else if (frame == 2801)
        swarm_jitter_all(s, SWARM_JITTER_RECORD, 0);
    else if (frame <= 2950)
        swarm_jitter_all(s, SWARM_JITTER_AROUND, 1);
    else if (frame <= 3249)
        swarm_jitter_all(s, SWARM_JITTER_WANDER, 2);
    else if (frame == 3250)
        swarm_spin_all(s, SWARM_SPIN_CAPTURE);
    else if (frame <= 3549) {
        swarm_spin_all(s, SWARM_SPIN_TURN);
        s.spin_count += 1;
    } else if (frame == 3550)
        swarm_launch(s.screen_x, s.screen_y, s.pos_x, s.pos_y, s.vel_x, s.vel_y, s.fall_accel,
                     SWARM_PARTICLES, SWARM_LAUNCH_BURST);
    else if (frame <= 3999)
        swarm_bounce_all(s);
    else if (frame == 4000) {
        for (int32_t i = 0; i < SWARM_PARTICLES; ++i)
            s.fall_accel[i] = RISE_ACCEL;
    } else
        swarm_bounce_all(s);
}

}  // namespace

SwarmPublished swarm_published;

void swarm_scene()
{
    SwarmState s{};
    const Published<SwarmPublished> published(swarm_published, {&s, 0});
    uint8_t swarm_glow_sprite[SWARM_GLOW_BYTES];
    uint8_t swarm_clamp_table[SWARM_CLAMP_BYTES];
    uint8_t swarm_fade_table[SWARM_FADE_BYTES];

    s.spin_count = 0;
    swarm_set_palette();
    // The layer lives until the program ends; when the demo plays again in
    // the same process the one from before is reused, blank as at creation.
    if (glow_layer == nullptr)
        glow_layer = bitmap_create(SCREEN_WIDTH, SCREEN_HEIGHT);
    else
        bitmap_clear(glow_layer, 0);
    if (glow_layer == nullptr) {
        // Without the layer there is nothing to draw into: the scene is left out.
        std::fputs("vgademo: cannot allocate the swarm's glow layer; the swarm scene is left out\n",
                   stderr);
        return;
    }
    swarm_build_glow_sprite(swarm_glow_sprite);
    swarm_build_tables(swarm_clamp_table, swarm_fade_table);
    swarm_init_paths(s.path_x_period, s.path_x_radius, s.path_y_period, s.path_y_radius,
                     SWARM_PARTICLES);
    swarm_launch(s.screen_x, s.screen_y, s.pos_x, s.pos_y, s.vel_x, s.vel_y, s.fall_accel,
                 SWARM_PARTICLES, SWARM_LAUNCH_DROP);

    for (uint32_t frame = 0; frame < SWARM_FRAMES; ++frame) {
        swarm_published.frame = frame;
        swarm_step(s, frame);
        swarm_draw_glows(swarm_glow_sprite, s.screen_x, s.screen_y, swarm_clamp_table,
                         SWARM_PARTICLES);
        screen_present(screen_buffer);
        swarm_decay_and_merge(swarm_fade_table);
        bitmap_clear(glow_layer, 0);
        wait_retrace();
    }
}
