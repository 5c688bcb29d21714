// The swarm scene's operations: particle motion steps, flat-shape glides,
// the glow sprite, the blend tables and the per-frame glow and trail passes.
//
// Per-particle data are parallel arrays indexed by particle number, passed
// by pointer with an explicit count. The scene reserves SWARM_MAX_PARTICLES
// entries in each and uses SWARM_PARTICLES of them.
#pragma once

#include <cstdint>

#include "core/bitmap.h"
#include "scenes/swarm/swarm.h"

constexpr int32_t SWARM_MAX_PARTICLES = 1024;
constexpr int32_t SWARM_PARTICLES = 384;
constexpr uint32_t SWARM_FRAMES = 4400;

constexpr int32_t SWARM_GLOW_SIZE = 16;
constexpr int32_t SWARM_GLOW_BYTES = SWARM_GLOW_SIZE * SWARM_GLOW_SIZE;
constexpr int32_t SWARM_CLAMP_BYTES = 32768;
constexpr int32_t SWARM_FADE_BYTES = 256;

// The flat shape file: records of SWARM_SHAPE_RECORD bytes, one (x, y) byte
// pair per particle in units of SWARM_SHAPE_UNIT pixels.
constexpr int32_t SWARM_SHAPE_RECORD = 2 * SWARM_PARTICLES;
constexpr int32_t SWARM_SHAPE_UNIT = 4;

// Modes of swarm_launch.
constexpr int32_t SWARM_LAUNCH_DROP = 0;
constexpr int32_t SWARM_LAUNCH_BURST = 1;
// Modes of swarm_morph_setup.
constexpr int32_t SWARM_MORPH_TO_SHAPE = 0;
constexpr int32_t SWARM_MORPH_TO_PATHS = 1;
// Modes of swarm_jitter.
constexpr int32_t SWARM_JITTER_RECORD = 0;
constexpr int32_t SWARM_JITTER_AROUND = 1;
constexpr int32_t SWARM_JITTER_WANDER = 2;
// Modes of swarm_rotate_zoom.
constexpr int32_t SWARM_SPIN_CAPTURE = 0;
constexpr int32_t SWARM_SPIN_TURN = 1;

// The 320 x 200 layer the glows are added into; created by swarm_scene and
// kept until the program ends.
extern Bitmap* glow_layer;

// Everything the scene moves, kept by swarm_scene for its length.
struct SwarmState {
    int32_t screen_x[SWARM_MAX_PARTICLES];
    int32_t screen_y[SWARM_MAX_PARTICLES];
    float pos_x[SWARM_MAX_PARTICLES];
    float pos_y[SWARM_MAX_PARTICLES];
    float vel_x[SWARM_MAX_PARTICLES];
    float vel_y[SWARM_MAX_PARTICLES];
    float fall_accel[SWARM_MAX_PARTICLES];
    float morph_vx[SWARM_MAX_PARTICLES];
    float morph_vy[SWARM_MAX_PARTICLES];
    uint8_t path_x_period[SWARM_MAX_PARTICLES];
    uint8_t path_x_radius[SWARM_MAX_PARTICLES];
    uint8_t path_y_period[SWARM_MAX_PARTICLES];
    uint8_t path_y_radius[SWARM_MAX_PARTICLES];
    int32_t spin_count;
};

// The scene's state and its frame (0..SWARM_FRAMES - 1) while it plays,
// for a host that shows the state of a frame (core/published.h); all null
// and 0 otherwise.
struct SwarmPublished {
    const SwarmState* state;
    uint32_t frame;
};
extern SwarmPublished swarm_published;

// ---- motion (swarm_motion.cpp) ----

// Four random numbers per particle: x period, y period, x radius, y radius.
void swarm_init_paths(uint8_t* path_x_period, uint8_t* path_x_radius, uint8_t* path_y_period,
                      uint8_t* path_y_radius, int32_t count);

// Drop (four numbers per particle) from above the screen, or burst (two per
// particle) from the screen positions; both set fall_accel to 0.025.
void swarm_launch(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y, float* vel_x,
                  float* vel_y, float* fall_accel, int32_t count, int32_t mode);

// Starts a glide of `steps` frames from the screen positions, either to shape
// number `shape` of the flat shape file or onto the paths as they stand in
// frame + steps + 1. When the file cannot be opened it says so on standard
// error and the glide has zero speed.
void swarm_morph_setup(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y,
                       float* morph_vx, float* morph_vy, const uint8_t* path_x_period,
                       const uint8_t* path_x_radius, const uint8_t* path_y_period,
                       const uint8_t* path_y_radius, int32_t count, uint32_t frame, int32_t steps,
                       int32_t mode, int32_t shape);

void swarm_follow_paths(int32_t* screen_x, int32_t* screen_y, const uint8_t* path_x_period,
                        const uint8_t* path_x_radius, const uint8_t* path_y_period,
                        const uint8_t* path_y_radius, int32_t count, uint32_t frame);

// Falling with walls at x 8 and 311 and a floor at y 191.
void swarm_bounce(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y, float* vel_x,
                  float* vel_y, const float* fall_accel, int32_t count);

// Record anchors, shimmer around them, or wander; modes 1 and 2 draw two
// numbers per particle. The anchors persist between calls; at most
// SWARM_MAX_PARTICLES particles have one, so modes 0 and 1 handle no more.
void swarm_jitter(int32_t* screen_x, int32_t* screen_y, int32_t count, int32_t mode,
                  int32_t amplitude);

void swarm_drift(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y,
                 const float* morph_vx, const float* morph_vy, int32_t count);

// Capture centre-relative positions, or output them turned by
// spin_count / 57.3 radian about (160, 100) and then shrink them by zoom.
void swarm_rotate_zoom(int32_t* screen_x, int32_t* screen_y, float* pos_x, float* pos_y,
                       int32_t count, int32_t spin_count, float zoom, int32_t mode);

// ---- glows and trails (swarm_glow.cpp) ----

void swarm_build_glow_sprite(uint8_t* sprite);
void swarm_build_tables(uint8_t* clamp, uint8_t* fade);

// Adds one 16 x 16 glow per particle into glow_layer, saturating at 31:
// each byte becomes clamp[glow + layer] (clamp holds SWARM_CLAMP_BYTES
// entries). Only rows whose 16 bytes lie inside the layer are drawn.
void swarm_draw_glows(const uint8_t* sprite, const int32_t* screen_x, const int32_t* screen_y,
                      const uint8_t* clamp, int32_t count);

// Fades screen_buffer one band down the trail ladder and merges the visible
// glows (above 15) of glow_layer over it.
void swarm_decay_and_merge(const uint8_t* fade);
