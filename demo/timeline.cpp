/*
 * Turns frame numbers and the scene table into text: a frame's name, its clock time and the whole
 * timeline. The lookups and the arithmetic come from the constexpr functions in the header, so the
 * functions here keep no state.
 */
#include "demo/timeline.h"

#include <cstdio>

std::string timeline_frame_name(uint64_t frame)
{
    std::string name = "frame " + std::to_string(frame);
    if (const TimelineScene* scene = timeline_scene_of(frame))
        return name + " (" + std::string(scene->name) + " frame " +
               std::to_string(timeline_scene_number(*scene, frame)) + ")";
    return name + " (past the last scene)";
}

std::string timeline_clock_text(uint64_t frame)
{
    const uint64_t ms = timeline_frame_ms(frame);
    char text[32];
    // Minutes run on without hours, and the other fields are zero-padded: frame 4402 starts at
    // 62808 ms, which gives 1:02.808.
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string timeline_text()
{
    std::string text;
    for (const TimelineScene& scene : TIMELINE_SCENES)
        text += std::string(scene.name) + " " + std::to_string(scene.first_frame) + " " +
                std::to_string(scene.frames) + " " + std::to_string(scene.first_number) + "\n";
    return text + "total " + std::to_string(TIMELINE_FRAMES) + " " +
           std::to_string(TIMELINE_RATE_NUM) + "/" + std::to_string(TIMELINE_RATE_DEN) + "\n";
}
