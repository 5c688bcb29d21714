/*
 * Builds a snapshot of the demo at one captured frame. The timeline gives the scene and its own
 * frame number, schedule tables turn that number into a phase, shape and glide progress, and one
 * reader per scene copies the published records. Records are read only when their frame number
 * equals the scene frame; otherwise the snapshot keeps just the timeline and schedule part. The
 * schedule step must run before the readers, because the swarm reader tests the phase.
 */
#include "run/frame_state.h"

#include <string_view>

#include "scenes/cloud/cloud_ops.h"
#include "scenes/lens/lens_ops.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

// One stretch of a scene's schedule, in the scene's own frame numbers. A
// glide starts (and is at 0) at `first` and is done after `steps` frames.
struct Stretch {
    // Both ends are inclusive, and the stretches of a table follow one another without gap or
    // overlap.
    uint64_t first, last;
    std::string_view phase;
    // -1 means no shape is formed or held, which leaves FrameState::shape empty.
    int32_t shape = -1;
    // 0 means no glide. For a glide, last is first + steps, so its final frame gives exactly 1.
    int32_t steps = 0;
};

// The swarm's schedule (swarm_step).
constexpr Stretch SWARM_STRETCHES[] = {
    {0, 999, "fall and bounce"},
    {1000, 1199, "wander"},
    {1200, 1300, "glide to shape", 0, 100},
    {1301, 1499, "shimmer on shape", 0},
    {1500, 1550, "glide to paths", -1, 50},
    {1551, 1899, "follow paths"},
    {1900, 2000, "glide to shape", 1, 100},
    {2001, 2199, "shimmer on shape", 1},
    {2200, 2250, "glide to paths", -1, 50},
    {2251, 2699, "follow paths"},
    {2700, 2800, "glide to shape", 2, 100},
    {2801, 2950, "shimmer on shape", 2},
    {2951, 3249, "wander"},
    {3250, 3549, "spin"},
    {3550, 3550, "burst"},
    {3551, 3999, "fall and bounce"},
    {4000, 4399, "rise"},
};

// The cloud's schedule (cloud_scene_motion), frames 1..1025.
constexpr Stretch CLOUD_STRETCHES[] = {
    {0, 499, "figure A"},
    {500, 600, "glide to shape", 0, 100},
    {601, 699, "spin towards the viewer", 0},
    {700, 800, "glide to figure B", -1, 100},
    {801, 1025, "figure B"},
};
// The cloud turns its points once a frame from frame 601 to 699.
constexpr uint64_t CLOUD_SPIN_FIRST = 601;
constexpr uint64_t CLOUD_SPIN_LAST = 699;

constexpr Stretch LENS_STRETCH{0, UINT64_MAX, "lenses fall and bounce"};

// Returns a reference to static table data, so it stays valid after the call. A scene without a
// table, or a frame outside its table, falls through to LENS_STRETCH.
const Stretch& stretch_of(std::string_view scene, uint64_t n)
{
    if (scene == "swarm") {
        for (const Stretch& s : SWARM_STRETCHES)
            if (n >= s.first && n <= s.last)
                return s;
    } else if (scene == "cloud") {
        for (const Stretch& s : CLOUD_STRETCHES)
            if (n >= s.first && n <= s.last)
                return s;
    }
    return LENS_STRETCH;
}

void read_swarm(FrameState& state)
{
    const SwarmState& s = *swarm_published.state;
    state.particles.resize(SWARM_PARTICLES);
    // The initializer is positional, so its order must match the fields of SwarmParticleState.
    for (int32_t i = 0; i < SWARM_PARTICLES; ++i)
        state.particles[i] = {s.screen_x[i],      s.screen_y[i],      s.pos_x[i],
                              s.pos_y[i],         s.vel_x[i],         s.vel_y[i],
                              s.fall_accel[i],    s.morph_vx[i],      s.morph_vy[i],
                              s.path_x_period[i], s.path_x_radius[i], s.path_y_period[i],
                              s.path_y_radius[i]};
    // The count comes from the swarm's record, and is reported only during the spin phase.
    if (state.phase == "spin")
        state.spin = s.spin_count;
}

void read_cloud(FrameState& state)
{
    const CloudSceneState& s = *cloud_published.state;
    state.points.resize(CLOUD_POINTS);
    for (int i = 0; i < CLOUD_POINTS; ++i) {
        // A point at or before the near limit gets glow size 0; a drawn one at cam_z 256 gets 1024
        // / 256 = 4 pixels.
        const bool drawn = s.cam_z[i] > CLOUD_NEAR_LIMIT;
        state.points[i] = {s.pos_x[i], s.pos_y[i], s.pos_z[i], s.cam_x[i], s.cam_y[i],
                           s.cam_z[i], s.screen_x[i], s.screen_y[i],
                           drawn ? 1024.0f / s.cam_z[i] : 0.0f};
    }
    state.depth = s.depth;
}

void read_lens(FrameState& state)
{
    const LensPublished& l = lens_published;
    state.lenses.resize(LENS_COUNT);
    for (int i = 0; i < LENS_COUNT; ++i) {
        // An unknown kind borrows entry 0 only to keep the index in range; its box size is then
        // reported as 0 x 0, with the raw kind kept.
        const bool known = l.kind[i] < LENS_TYPE_COUNT;
        const LensType& type = lens_types[known ? l.kind[i] : 0];
        state.lenses[i] = {l.x[i],     l.y[i],     l.vx[i],
                           l.vy[i],    l.box_x[i], l.box_y[i],
                           known ? 2 * type.half_height * type.stretch : 0,
                           known ? 2 * type.half_height : 0,
                           l.kind[i],  l.bank[i]};
    }
}

}  // namespace

// Needs scene and scene_frame filled in. It sets optional fields but never clears them, so a
// reused state would keep old values.
void frame_state_phase(FrameState& state)
{
    if (state.scene == nullptr)
        return;
    const Stretch& s = stretch_of(state.scene->name, state.scene_frame);
    state.phase = s.phase;
    if (s.shape >= 0)
        state.shape = s.shape;
    // Swarm frame 1250 lies in the glide from 1200 with 100 steps: 50 / 100 = 0.5. The test also
    // prevents a division by zero.
    if (s.steps > 0)
        state.morph = static_cast<double>(state.scene_frame - s.first) / s.steps;
    // Counts the current frame's turn: frame 601 gives 1, frame 699 gives 99.
    if (state.scene->name == "cloud" && state.scene_frame >= CLOUD_SPIN_FIRST &&
        state.scene_frame <= CLOUD_SPIN_LAST)
        state.spin = static_cast<int32_t>(state.scene_frame - CLOUD_SPIN_FIRST + 1);
}

FrameState frame_state_capture(uint64_t frame)
{
    FrameState state;
    state.frame = frame;
    state.scene = timeline_scene_of(frame);
    // Past the last scene only the frame number is filled in.
    if (state.scene == nullptr)
        return state;
    state.scene_frame = timeline_scene_number(*state.scene, frame);
    frame_state_phase(state);
    const std::string_view name = state.scene->name;
    if (name == "swarm" && swarm_published.state != nullptr &&
        swarm_published.frame == state.scene_frame) {
        read_swarm(state);
        state.from_logic = true;
    } else if (name == "cloud" && cloud_published.state != nullptr &&
               cloud_published.frame == state.scene_frame) {
        read_cloud(state);
        state.from_logic = true;
    } else if (name == "lens" && lens_published.x != nullptr &&
               static_cast<uint64_t>(lens_published.frame) == state.scene_frame) {
        read_lens(state);
        state.from_logic = true;
    }
    return state;
}
