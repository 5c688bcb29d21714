// Exact pictures of chosen frames, small and 4:3, made in the background by
// an unseen run (run/unseen_run.h) and kept: the timeline's thumbnails. The
// player asks for the frames its bar can point at (one per pixel of the bar,
// and each scene's start); the unseen run plays the demo headless through
// them (all 7106 frames take about 0.15 s) and sends each one back as it
// passes (run/unseen_work.h). Play never waits for them: until a frame's own
// picture has come, find() gives the nearest one made so far.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_files.h"
#include "platform/vga_device.h"

#include "run/unseen_run.h"

// A frame in small: width x height bytes of video memory, picked from the
// 320 x 200 frame, and the frame's DAC (6-bit r, g, b) to show them with.
struct Thumbnail {
    uint64_t frame = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, VGA_DAC_BYTES> dac{};
};

constexpr int THUMBNAIL_FRAME_WIDTH = 320, THUMBNAIL_FRAME_HEIGHT = 200;

// The frame's pixel a thumbnail's pixel shows: the one under its centre
// (nearest neighbour, so every colour is one of the frame's own).
constexpr int thumbnail_source(int at, int size, int frame_size)
{
    return (2 * at + 1) * frame_size / (2 * size);
}
void thumbnail_make(const VgaFrame& frame, int width, int height, Thumbnail& out);

class ThumbnailCache {
public:
    ThumbnailCache() = default;
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // Starts making the thumbnails of these frames at this size (what was
    // being made is dropped); the demo's data files are the folder data_dir
    // as `data` gives them (null: the current directory's). on_made is
    // called on the cache's own thread after each one, and after a failure.
    // False with a one-line error when no unseen run can start.
    bool make(std::vector<uint64_t> frames, int width, int height, const std::string& data_dir,
              DataFileSource* data, std::function<void()> on_made, std::string& error);
    // Once, after the unseen run has failed: why (a data file changed since
    // the player read it, ...).
    std::optional<std::string> take_error();
    // The thumbnail of this frame, else the made one nearest to it; null
    // before any has come.
    std::shared_ptr<const Thumbnail> find(uint64_t frame) const;
    // How many have come of how many asked for.
    size_t made() const;
    // Stops making them (the copy ended, the cache's thread joined): after
    // it on_made is not called again. The ones made stay.
    void stop();
    size_t wanted() const { return wanted_; }
    // Nanoseconds of the steady clock from make() to the first thumbnail
    // and to the last one (0 until then).
    int64_t first_ns() const { return first_ns_.load(); }
    int64_t all_ns() const { return all_ns_.load(); }

private:
    void receive(int width, int height, std::function<void()> on_made);

    std::unique_ptr<UnseenRun> run_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::map<uint64_t, std::shared_ptr<const Thumbnail>> made_;
    size_t wanted_ = 0;
    int64_t started_ns_ = 0;
    std::atomic<int64_t> first_ns_{0}, all_ns_{0};
    std::optional<std::string> error_;
    std::atomic<bool> stopping_{false};  // stop() ends the run: not a failure
};
