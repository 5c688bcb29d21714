// The demo's timeline: its scenes in playing order, the captured frames each
// one covers and how each scene numbers its own frames. Every frame number
// over the whole run (0 .. TIMELINE_FRAMES - 1) belongs to exactly one scene.
// Hosts, tests and scripts read the timeline from here (scripts through
// `vgademo --timeline`), never from numbers of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TimelineScene {
    std::string_view name;
    uint64_t first_frame;  // the frame of the whole run where the scene starts
    uint64_t frames;       // captured frames the scene plays
    uint64_t first_number; // the scene's own number of its first frame
};

inline constexpr std::array<TimelineScene, 3> TIMELINE_SCENES{{
    {"swarm", 0, 4400, 0},
    {"cloud", 4400, 1025, 1},  // the cloud counts its frames from 1
    {"lens", 5425, 1681, 0},
}};

inline constexpr uint64_t TIMELINE_FRAMES =
    TIMELINE_SCENES.back().first_frame + TIMELINE_SCENES.back().frames;
static_assert(TIMELINE_FRAMES == 7106);

// The refresh of mode 13h: 25.175 MHz / (800 x 449) = 125875 / 1796 Hz.
inline constexpr uint64_t TIMELINE_RATE_NUM = 125875;
inline constexpr uint64_t TIMELINE_RATE_DEN = 1796;

// The scene that plays frame, or nullptr past the end of the run.
constexpr const TimelineScene* timeline_scene_of(uint64_t frame)
{
    for (const TimelineScene& scene : TIMELINE_SCENES)
        if (frame >= scene.first_frame && frame < scene.first_frame + scene.frames)
            return &scene;
    return nullptr;
}

// The scene with this name, or nullptr.
constexpr const TimelineScene* timeline_scene_named(std::string_view name)
{
    for (const TimelineScene& scene : TIMELINE_SCENES)
        if (scene.name == name)
            return &scene;
    return nullptr;
}

// The scene's own number of a frame of the whole run ("cloud frame 3" is
// frame 4402). frame must lie in the scene.
constexpr uint64_t timeline_scene_number(const TimelineScene& scene, uint64_t frame)
{
    return frame - scene.first_frame + scene.first_number;
}

// "frame 4402 (cloud frame 3)", or "frame 7106 (past the last scene)".
std::string timeline_frame_name(uint64_t frame);

// Milliseconds from the start of frame 0 to the start of frame, rounded down.
constexpr uint64_t timeline_frame_ms(uint64_t frame)
{
    return frame * 1000 * TIMELINE_RATE_DEN / TIMELINE_RATE_NUM;
}

// "m:ss.mmm" of the start of frame (frame 7106 is 1:41.389, the end).
std::string timeline_clock_text(uint64_t frame);

// One line per scene, "NAME FIRST_FRAME FRAMES FIRST_NUMBER", then
// "total FRAMES RATE_NUM/RATE_DEN": what `vgademo --timeline` prints.
std::string timeline_text();
