// The timeline's thumbnails from an unseen run (the program's worker): each
// one is exactly its frame (scaled as thumbnail_make scales it), made while
// another run plays in this process, which goes on undisturbed to the
// golden frames; a frame not made yet is shown by the nearest one made; a
// data file changed since the player read it gives none, and says so.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "displays/headless/checksum_display.h"
#include "host/unseen_runs.h"
#include "platform/data_files.h"
#include "run/session.h"
#include "run/thumbnail_cache.h"
#include "support/temp_dir.h"

namespace {

DataFolder shipped_data(DEMO_DATA_DIR);

// The playing run: every frame's checksum line, and the thumbnails of the
// frames asked for, made here from the frames themselves.
class KeepingDisplay final : public VgaDisplay {
public:
    explicit KeepingDisplay(std::vector<uint64_t> wanted) : wanted_(std::move(wanted)) {}
    void vga_frame(const VgaFrame& frame) override
    {
        lines.push_back(checksum_line(frame));
        for (const uint64_t f : wanted_)
            if (f == frame.number)
                thumbnail_make(frame, 40, 30, thumbnails[f]);
    }
    std::vector<std::string> lines;
    std::map<uint64_t, Thumbnail> thumbnails;

private:
    std::vector<uint64_t> wanted_;
};

}  // namespace

TEST(ThumbnailCache, ThumbnailsAreTheirExactFramesAndThePlayingRunGoesOnUndisturbed)
{
    const std::vector<uint64_t> frames = {0, 1, 2000, 4399, 4400};
    SessionOptions options;
    options.data_files = &shipped_data;
    options.end_at = 4400;
    Session playing(options);
    KeepingDisplay display(frames);
    playing.attach(display);
    std::string error;
    ASSERT_TRUE(playing.start(error)) << error;

    // Made while the other run plays, by the program's worker.
    host_start_unseen_runs_with(DEMO_EXECUTABLE);
    ThumbnailCache cache;
    std::mutex mutex;
    std::condition_variable came;
    // (Told under the waiter's lock, so that no wake-up falls between its
    // look at the count and its wait.)
    auto told = [&] {
        std::lock_guard lock(mutex);
        came.notify_all();
    };
    ASSERT_TRUE(cache.make(frames, 40, 30, DEMO_DATA_DIR, &shipped_data, told, error)) << error;
    EXPECT_EQ(cache.wanted(), frames.size());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(came.wait_for(lock, std::chrono::seconds(120), [&] { return cache.made() == frames.size(); }));
    }
    EXPECT_GT(cache.first_ns(), 0);
    EXPECT_GE(cache.all_ns(), cache.first_ns());
    std::printf("thumbnails: first after %.1f ms, all %zu after %.1f ms\n", cache.first_ns() * 1e-6,
                frames.size(), cache.all_ns() * 1e-6);

    ASSERT_EQ(playing.wait(), 0);
    std::ifstream golden(std::string(DEMO_DATA_DIR) + "/../tests/golden/checksums.txt");
    std::vector<std::string> want;
    for (std::string line; want.size() < display.lines.size() && std::getline(golden, line);)
        want.push_back(line);
    ASSERT_EQ(display.lines.size(), 4401u);
    EXPECT_EQ(display.lines, want);

    for (const uint64_t f : frames) {
        SCOPED_TRACE(f);
        const auto made = cache.find(f);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->frame, f);
        EXPECT_EQ(made->pixels, display.thumbnails.at(f).pixels);
        EXPECT_EQ(made->dac, display.thumbnails.at(f).dac);
    }
    // Between the frames made: the nearest one; past them, the last.
    EXPECT_EQ(cache.find(900)->frame, 1u);
    EXPECT_EQ(cache.find(1100)->frame, 2000u);
    EXPECT_EQ(cache.find(7105)->frame, 4400u);

    // Made again (another bar): the old ones are gone.
    ASSERT_TRUE(cache.make({}, 40, 30, DEMO_DATA_DIR, &shipped_data, {}, error)) << error;
    EXPECT_EQ(cache.find(0), nullptr);
}

TEST(ThumbnailCache, DataFilesChangedSinceThePlayerReadThemGiveNoThumbnailsButOneLine)
{
    // The player read the shipped files; the folder the worker is sent to
    // holds a picture file changed since (as a copy over it would).
    TempDir dir;
    for (const char* name : DEMO_DATA_FILES)
        std::filesystem::copy_file(std::string(DEMO_DATA_DIR) + "/" + name, dir.file(name));
    {
        std::fstream picture(dir.file(LENS_PICTURE_FILE), std::ios::in | std::ios::out | std::ios::binary);
        picture.seekp(2000);
        picture.put('\x5a');
    }
    host_start_unseen_runs_with(DEMO_EXECUTABLE);
    ThumbnailCache cache;
    std::mutex mutex;
    std::condition_variable came;
    bool told = false;
    std::string error;
    ASSERT_TRUE(cache.make({10, 20}, 40, 30, dir.path(), &shipped_data,
                           [&] {
                               std::lock_guard lock(mutex);
                               told = true;
                               came.notify_all();
                           },
                           error))
        << error;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(came.wait_for(lock, std::chrono::seconds(120), [&] { return told; }));
    }
    const std::optional<std::string> failure = cache.take_error();
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "the data files in '" + dir.path() + "' have changed since the player read them");
    EXPECT_EQ(cache.made(), 0u);
    EXPECT_FALSE(cache.take_error()) << "said once";
}
