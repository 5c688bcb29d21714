/*
 * Keys saved places by data folder, picks the frame a run starts from, and works out the list to
 * keep afterwards. Places match by exact string, so looking up and saving must both use the key
 * from resume_key. Nothing is stored here: callers get back a frame or a list.
 */
#include "host/resume.h"

#include <system_error>

#include "demo/timeline.h"
#include "run/utf8_path.h"

std::string resume_key(const std::string& data_dir)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(host_path(data_dir), ec);
    // On failure the absolute path serves as the key, its links unresolved; passing ec keeps
    // filesystem errors from throwing.
    if (ec)
        path = std::filesystem::absolute(host_path(data_dir), ec);
    return host_path_string(path);
}

uint64_t resume_frame(const PlayerState& state, const std::string& key, const HostOptions& options,
                      std::string& line)
{
    const LeftOff* saved = nullptr;
    for (const LeftOff& place : state.left_off)
        if (place.data_dir == key)
            saved = &place;
    if (saved == nullptr) {
        line = "no place saved for the data in '" + key +
               "' (no window run was quit there, or the last one played to its end); starting at "
               "frame 0";
        return 0;
    }
    const uint64_t frame = saved->frame;
    // Limits are tried in this order and the first one passed is named. Equal is allowed: with
    // --end-at 500, frame 500 resumes, 501 starts at 0.
    for (const auto& [flag, limit] : {std::pair{"--end-at", options.end_at},
                                      std::pair{"--pause-at", options.pause_at},
                                      std::pair{"--ab-loop-a", options.ab_loop_a},
                                      std::pair{"--ab-loop-b", options.ab_loop_b}})
        if (limit && frame > *limit) {
            line = "the last run of the data in '" + key + "' was quit at frame " +
                   std::to_string(frame) + ", after " + flag + " " + std::to_string(*limit) +
                   "; starting at frame 0";
            return 0;
        }
    line = "resuming at " + timeline_frame_name(frame) + ", " + timeline_clock_text(frame) +
           ", where the last run of the data in '" + key + "' was quit";
    return frame;
}

std::optional<std::vector<LeftOff>> resume_after_run(const PlayerState& state, const std::string& key,
                                                     const RunEnd& end)
{
    if (end.completed)
        return left_off_updated(state.left_off, key, std::nullopt);
    // Tested after completed, so a finished run drops its entry even without a shown frame.
    if (!end.showed_frame)
        return std::nullopt;
    return left_off_updated(state.left_off, key, end.frame);
}
