// The demo program of the page. The page calls main() with its options:
//   (none)          play in real time on the canvas
//   --start-at N    play unseen up to frame N (or a time: 62.5s, 1:02), then in real time
//   --pause-at N    pause once frame N is on the screen
//   --ab-loop-a N, --ab-loop-b N   an A-B loop from frame N to frame N (?ab=)
//   --checksums     headless: virtual clock, one checksum line per frame
//   --thumbnails W H LIST  headless: the frames of LIST (comma-separated, in
//                   order) reduced to W x H, each as a frame message (the
//                   timeline's thumbnails, made in a worker of their own)
//   --clip A B W H  headless: frames A..B as an animated W x H GIF, handed to
//                   the page whole (the page's clips, in a worker of their own)
//   --clip-frames A B  headless: frames A..B as 320 x 200 RGBA frame messages,
//                   each after the worker's encoder has room (WebCodecs clips)
//   --preroll       while the page waits for its start click, play unseen up
//                   to the last scene's first frame (every scene start is then
//                   known, so no seek replays more than one scene); the first
//                   frame is shown once the page calls browser_begin()
// The data files are packed into the module under /data. The run is a
// session of the run layer: the page's keys, buttons and commands go to the
// run layer's command runner (browser_player.cpp) while the demo sleeps in a
// wait, and at the end the session waits for a restart or a seek.
#include <charconv>
#include <cstdlib>
#include <vector>
#include <cstdio>
#include <memory>
#include <string_view>

#include <emscripten.h>

#include "browser_bridge.h"
#include "browser_clip.h"
#include "browser_clock.h"
#include "browser_display.h"
#include "browser_player.h"
#include "demo/timeline.h"
#include "run/frame_text.h"
#include "run/session.h"

namespace {

constexpr const char* DATA_DIR = "/data";

struct PageOptions {
    bool checksums = false;
    uint64_t start_at = 0;
    std::optional<uint64_t> pause_at;
    std::optional<uint64_t> ab_a, ab_b;
    bool preroll = false;
    std::vector<uint64_t> thumbnails;
    int thumbnail_w = 0, thumbnail_h = 0;
    std::optional<uint64_t> clip_first, clip_last;
    bool clip_frames = false;  // --clip-frames: RGBA frames, not a GIF
    int clip_w = 0, clip_h = 0;
};

// The playing page's session, for the viewer's controls.
Session* playing = nullptr;
// Its figures once the demo has ended.
RealtimeClockStats final_clock_stats;
// The page has been started (browser_begin): the preroll ends and the frames
// are shown.
bool begun = false;

bool parse_frame(const char* option, std::string_view value, uint64_t& frame)
{
    std::string why;
    if (frame_from_text(value, frame, why))
        return true;
    std::fprintf(stderr, "vgademo: bad %s '%.*s': %s\n", option, static_cast<int>(value.size()),
                 value.data(), why.c_str());
    return false;
}

bool parse_options(int argc, char** argv, PageOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--checksums") {
            options.checksums = true;
        } else if (arg == "--thumbnails" && i + 3 < argc) {
            options.thumbnail_w = std::atoi(argv[++i]);
            options.thumbnail_h = std::atoi(argv[++i]);
            if (options.thumbnail_w < 1 || options.thumbnail_w > 320 || options.thumbnail_h < 1 ||
                options.thumbnail_h > 200) {
                std::fprintf(stderr, "vgademo: bad --thumbnails size\n");
                return false;
            }
            for (std::string_view list = argv[++i]; !list.empty();) {
                const size_t comma = list.find(',');
                uint64_t frame = 0;
                const std::string_view item = list.substr(0, comma);
                const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), frame);
                if (error != std::errc() || end != item.data() + item.size() || frame >= TIMELINE_FRAMES ||
                    (!options.thumbnails.empty() && frame <= options.thumbnails.back())) {
                    std::fprintf(stderr, "vgademo: bad --thumbnails frame list\n");
                    return false;
                }
                options.thumbnails.push_back(frame);
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        } else if ((arg == "--clip" && i + 4 < argc) || (arg == "--clip-frames" && i + 2 < argc)) {
            uint64_t first = 0, last = 0;
            if (!parse_frame(argv[i], argv[i + 1], first) || !parse_frame(argv[i], argv[i + 2], last))
                return false;
            options.clip_frames = arg == "--clip-frames";
            options.clip_w = options.clip_frames ? 320 : std::atoi(argv[i + 3]);
            options.clip_h = options.clip_frames ? 200 : std::atoi(argv[i + 4]);
            i += options.clip_frames ? 2 : 4;
            if (first > last || last >= TIMELINE_FRAMES) {
                std::fprintf(stderr, "vgademo: bad --clip frames %llu..%llu (the demo has 0..%llu)\n",
                             static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                             static_cast<unsigned long long>(TIMELINE_FRAMES - 1));
                return false;
            }
            if (options.clip_w < 1 || options.clip_w > 1920 || options.clip_h < 1 || options.clip_h > 1440) {
                std::fprintf(stderr, "vgademo: bad --clip size\n");
                return false;
            }
            options.clip_first = first;
            options.clip_last = last;
        } else if (arg == "--preroll") {
            options.preroll = true;
        } else if (arg == "--start-at" && i + 1 < argc) {
            if (!parse_frame("--start-at", argv[++i], options.start_at))
                return false;
        } else if ((arg == "--pause-at" || arg == "--ab-loop-a" || arg == "--ab-loop-b") && i + 1 < argc) {
            uint64_t frame = 0;
            if (!parse_frame(argv[i], argv[i + 1], frame))
                return false;
            ++i;
            (arg == "--pause-at" ? options.pause_at : arg == "--ab-loop-a" ? options.ab_a : options.ab_b) = frame;
        } else {
            std::fprintf(stderr, "vgademo: unknown option '%s'\n", argv[i]);
            return false;
        }
    }
    return true;
}

int run(const PageOptions& options)
{
    DataFolder data(DATA_DIR);
    SessionOptions session_options;
    session_options.data_files = &data;
    if (!options.thumbnails.empty()) {
        ThumbnailDisplay thumbnails(options.thumbnails, options.thumbnail_w, options.thumbnail_h);
        session_options.start_at = options.thumbnails.front();
        session_options.end_at = options.thumbnails.back();
        Session session(session_options);
        session.attach(thumbnails);
        return session.run();
    }
    if (options.clip_first) {
        session_options.start_at = *options.clip_first;
        session_options.end_at = *options.clip_last;
        ClipFramesDisplay frames(*options.clip_first, *options.clip_last);
        std::optional<GifClipDisplay> gif;
        if (!options.clip_frames)
            gif.emplace(*options.clip_first, *options.clip_last, options.clip_w, options.clip_h);
        Session session(session_options);
        if (gif)
            session.attach(*gif);
        else
            session.attach(frames);
        return session.run();
    }
    if (options.checksums) {
        ChecksumLinesDisplay lines;
        Session session(session_options);
        session.attach(lines);
        return session.run();
    }
    BrowserClockTime time;
    CanvasDisplay canvas;
    session_options.realtime = &time;
    session_options.start_at = options.start_at;
    session_options.pause_at = options.pause_at;
    session_options.ab_loop_a = options.ab_a;
    session_options.ab_loop_b = options.ab_b;
    session_options.hold_at_end = true;
    // Six seconds kept (27 MB): a seek back of 5 s, the page's key, shows its
    // frame at once while the logic replays its scene unseen.
    session_options.history_frames = 6 * 71;
    session_options.on_end = [] { bridge_finished(0); };
    if (options.preroll) {
        session_options.preroll_to = TIMELINE_SCENES.back().first_frame;
        session_options.on_prerolled = [] {
            bridge_prerolled();
            // The worker ends this wait at once when browser_begin comes.
            while (!begun)
                bridge_wait_ms(1000);
        };
    }
    Session session(session_options);
    time.on_hold = [&session] {
        const SessionState state = session.state();
        bridge_held(state.held ? static_cast<int>(state.frame) : -1);
    };
    session.attach(canvas);
    playing = &session;
    page_player_begin(session);
    const int status = session.run();
    final_clock_stats = session.clock_stats();
    page_player_end();
    playing = nullptr;
    return status;
}

}  // namespace

// The page's start: the frames are shown from now on (with --preroll).
extern "C" EMSCRIPTEN_KEEPALIVE void browser_begin()
{
    begun = true;
    if (playing != nullptr)
        playing->end_preroll();
}

// The scenes, as `vgademo --timeline` prints them.
extern "C" EMSCRIPTEN_KEEPALIVE const char* browser_timeline()
{
    static const std::string text = timeline_text();
    return text.c_str();
}

// The clock's figures: 0 mean refresh interval (ms), 1 worst lateness of a
// retrace (ms), 2 refreshes missed by late frames, 3 frames in real time,
// 4 frames the seeks have played unseen; of the latest real-time frame:
// 5 its number, 6 its grid slot (-1: none yet), 7 the refreshes missed just
// before it, 8 its lateness (ms), 9 the time of its capture (ms, the
// clock's performance.now()), 10 the grid it was shown on (0 the first, one
// more at each restart: a hold, a step, a seek, a new speed).
extern "C" EMSCRIPTEN_KEEPALIVE double browser_clock_stat(int which)
{
    if (which == 4)
        return playing != nullptr ? static_cast<double>(playing->state().unseen_frames) : 0;
    const RealtimeClockStats stats = playing != nullptr ? playing->clock_stats() : final_clock_stats;
    switch (which) {
    case 0: return stats.mean_interval_ns() / 1e6;
    case 1: return static_cast<double>(stats.worst_lateness_ns) / 1e6;
    case 2: return static_cast<double>(stats.missed_refreshes);
    case 3: return static_cast<double>(stats.realtime_frames);
    case 5: return static_cast<double>(stats.last.frame);
    case 6: return static_cast<double>(stats.last.slot);
    case 7: return static_cast<double>(stats.last.missed);
    case 8: return static_cast<double>(stats.last.lateness_ns) / 1e6;
    case 9: return static_cast<double>(stats.last.at_ns) / 1e6;
    case 10: return static_cast<double>(stats.last.grid);
    default: return -1;
    }
}

int main(int argc, char** argv)
{
    PageOptions options;
    const int status = parse_options(argc, argv, options) ? run(options) : 2;
    bridge_finished(status);
    return status;
}
