// The cloud scene's schedule, split into its set-up and one frame so that
// each step can be run and inspected on its own. cloud_scene() is the set-up
// followed by frames 1..CLOUD_FRAMES.
#pragma once

#include <cstdint>

#include "scenes/cloud/cloud_glow.h"
#include "scenes/cloud/cloud_motion.h"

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

// Grey palette in DAC entries 0..31, both tables, depth 50.
void cloud_scene_start(CloudSceneState& state);

// Frame n (1..CLOUD_FRAMES): the motion step of the schedule, then
// translate, project, draw into screen_buffer, present, clear, wait.
void cloud_scene_frame(CloudSceneState& state, uint32_t n);

// Only the motion step of frame n (positions, velocities, depth).
void cloud_scene_motion(CloudSceneState& state, uint32_t n);
