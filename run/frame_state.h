// The demo's state at a captured frame, read from the scenes' own records
// (each scene publishes them while it plays: core/published.h) on the demo
// thread while the frame is captured, and what the scene's schedule is
// doing then. Reading never writes to the logic: frames and checksums stay
// as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/timeline.h"

struct SwarmParticleState {
    int32_t x, y;                 // screen position the glow is drawn at
    float pos_x, pos_y;           // real position (falls, glides; centre-relative while spinning)
    float vel_x, vel_y;           // falling speed
    float fall_accel;             // gravity (negative: rising)
    float glide_vx, glide_vy;     // speed of the current glide towards its target
    uint8_t path_x_period, path_x_radius, path_y_period, path_y_radius;
};

struct CloudPointState {
    float x, y, z;                // model position
    float cam_x, cam_y, cam_z;    // camera space (z pushed back by the depth)
    int32_t screen_x, screen_y;   // projected
    float glow_size;              // pixels across the point's glow (1024 / depth; 0: not drawn)
};

struct LensState {
    float x, y;                   // centre on the picture
    float vx, vy;                 // speed in pixels a frame
    int32_t box_x, box_y;         // top-left corner of the lens's box
    int32_t width, height;        // the box
    uint8_t kind, bank;
};

struct FrameState {
    uint64_t frame = 0;
    const TimelineScene* scene = nullptr;  // nullptr past the last scene
    uint64_t scene_frame = 0;     // the scene's own number of the frame
    // The scene's records were read at the frame's capture (false: the frame
    // was shown again from a kept copy, or no scene was playing).
    bool from_logic = false;
    // What the scene's schedule does in this frame.
    std::string phase;            // "glide to shape", "spin", ...
    std::optional<int32_t> shape; // the shape being formed or held
    std::optional<double> morph;  // how far the glide is, 0..1
    std::optional<int32_t> spin;  // swarm: frames turned; cloud: turns done
    std::optional<float> depth;   // cloud: the distance added to every z
    std::vector<SwarmParticleState> particles;
    std::vector<CloudPointState> points;
    std::vector<LensState> lenses;
};

// On the demo thread, while frame `frame` is captured (a display's
// vga_frame): the state of the scene that plays it. When the scene playing
// is not at that frame (a kept frame shown again), only the timeline's part
// is filled and from_logic is false.
FrameState frame_state_capture(uint64_t frame);

// The schedule's part alone (phase, shape, morph, spin) for a scene frame.
void frame_state_phase(FrameState& state);
