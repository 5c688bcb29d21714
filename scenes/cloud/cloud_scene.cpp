/*
 * Picks each frame's motion from the frame number, then moves the points into camera space,
 * projects them and adds their glows to the screen buffer. One state object carries positions,
 * velocities and depth between frames. Frames must therefore run in order after the set-up, since
 * morphs and spin build on what earlier frames left.
 */
#include "scenes/cloud/cloud.h"

#include "core/published.h"
#include "core/real.h"
#include "core/video.h"
#include "scenes/cloud/cloud_ops.h"

namespace {

// Must equal the number of velocity frames after each morph set-up: 501..600 and 701..800 are 100
// each.
constexpr int32_t MORPH_STEPS = 100;
constexpr uint32_t FIRST_MORPH_FRAME = 500;   // gather into shape 0 of kelvine.dat
constexpr uint32_t SPIN_FIRST_FRAME = 601;    // spin while flying at the viewer
constexpr uint32_t SECOND_MORPH_FRAME = 700;  // spread onto figure B
constexpr uint32_t FIGURE_B_FIRST_FRAME = 801;
constexpr float START_DEPTH = 50.0f;
constexpr float DEPTH_STEP = 0.5f;
constexpr float SPIN_A = 0.05f;
constexpr float SPIN_B = 0.075f;
constexpr float SPIN_C = 0.1f;
// Holds zero divisors, so it may only accompany MORPH_FROM_FILE, which ignores the figure.
constexpr LissajousParams NO_FIGURE = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

CloudPublished cloud_published;

void cloud_scene_start(CloudSceneState& s)
{
    dac_ramp(0, 7, 0, 0, 0, 0, 0, 0);
    dac_ramp(8, 31, 0, 0, 0, 63, 63, 63);
    cloud_build_glow_table(s.glow_table);
    cloud_build_saturation_table(s.saturation_table);
    s.depth = START_DEPTH;
}

void cloud_scene_motion(CloudSceneState& s, uint32_t n)
{
    if (n < FIRST_MORPH_FRAME) {
        cloud_lissajous(s.pos_x, s.pos_y, s.pos_z, CLOUD_FIGURE_A, CLOUD_POINTS, n);
    } else if (n == FIRST_MORPH_FRAME) {
        cloud_morph_setup(s.pos_x, s.pos_y, s.pos_z, s.vel_x, s.vel_y, s.vel_z, NO_FIGURE,
                          CLOUD_POINTS, static_cast<int32_t>(n), MORPH_STEPS, MORPH_FROM_FILE, 0);
    } else if (n < SPIN_FIRST_FRAME) {
        cloud_add_velocity(s.pos_x, s.pos_y, s.pos_z, s.vel_x, s.vel_y, s.vel_z, CLOUD_POINTS);
    } else if (n < SECOND_MORPH_FRAME) {
        // The 99 frames 601..699 take the depth from 50 to 0.5, where it stays; from then on
        // points with z of 3.5 or less get no glow.
        s.depth = real_store(real_ext(s.depth) - DEPTH_STEP);
        cloud_rotate(s.pos_x, s.pos_y, s.pos_z, SPIN_A, SPIN_B, SPIN_C, CLOUD_POINTS);
    } else if (n == SECOND_MORPH_FRAME) {
        // Aims at figure B for time 100 + 700 + 1 = 801, the first frame that evaluates it
        // directly, so the hand-over does not jump.
        cloud_morph_setup(s.pos_x, s.pos_y, s.pos_z, s.vel_x, s.vel_y, s.vel_z, CLOUD_FIGURE_B,
                          CLOUD_POINTS, static_cast<int32_t>(n), MORPH_STEPS, MORPH_TO_LISSAJOUS,
                          0);
    } else if (n < FIGURE_B_FIRST_FRAME) {
        cloud_add_velocity(s.pos_x, s.pos_y, s.pos_z, s.vel_x, s.vel_y, s.vel_z, CLOUD_POINTS);
    } else {
        cloud_lissajous(s.pos_x, s.pos_y, s.pos_z, CLOUD_FIGURE_B, CLOUD_POINTS, n);
    }
}

void cloud_scene_frame(CloudSceneState& s, uint32_t n)
{
    cloud_scene_motion(s, n);
    cloud_translate(s.cam_x, s.cam_y, s.cam_z, s.pos_x, s.pos_y, s.pos_z, 0.0f, 0.0f, s.depth,
                    CLOUD_POINTS);
    cloud_project(s.cam_x, s.cam_y, s.cam_z, s.screen_x, s.screen_y, CLOUD_POINTS);
    cloud_draw_glows(s.glow_table, s.saturation_table, s.screen_x, s.screen_y, s.cam_z,
                     CLOUD_POINTS);
    screen_present(screen_buffer);
    // Cleared only after presenting, because the next frame's glows add to whatever the buffer
    // holds.
    bitmap_clear(screen_buffer, 0);
    wait_retrace();
}

void cloud_scene()
{
    // The screen still holds the previous scene's last picture: the first
    // frame's glows are added onto it.
    CloudSceneState state;
    // Declared after state, so it is destroyed first.
    const Published<CloudPublished> published(cloud_published, {&state, 0});
    cloud_scene_start(state);
    for (uint32_t n = 1; n <= CLOUD_FRAMES; ++n) {
        cloud_published.frame = n;
        cloud_scene_frame(state, n);
    }
}
