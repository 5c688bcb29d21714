// The whole swarm scene on the emulated VGA with the virtual clock, and the
// generator of its shape file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/bsd_random.h"
#include "core/video.h"
#include "scenes/swarm/swarm.h"
#include "scenes/swarm/swarm_ops.h"
#include "support/data_from.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Keeps the frames a test asks for and checks every frame as it passes,
// so that 4400 frames need not be held in memory.
class SwarmWatch final : public VgaDisplay {
public:
    explicit SwarmWatch(std::vector<uint64_t> keep) : keep_(std::move(keep)) {}
    void vga_frame(const VgaFrame& frame) override
    {
        ++frames;
        if (std::find(keep_.begin(), keep_.end(), frame.number) != keep_.end()) {
            auto& kept = pictures[frame.number];
            std::copy(frame.vram.begin(), frame.vram.end(), kept.vram.begin());
            std::copy(frame.dac.begin(), frame.dac.end(), kept.dac.begin());
        }
        // Every pixel is band * 32 + intensity, and only bands 0..7 exist.
        for (uint8_t v : frame.vram)
            if (v % 32 < 16 && v != (v / 32) * 32)
                ++faint_pixels;
    }

    uint64_t frames = 0;
    uint64_t faint_pixels = 0;  // intensities 1..15 that the merge never shows
    std::map<uint64_t, RecordingDisplay::Picture> pictures;

private:
    std::vector<uint64_t> keep_;
};

// The swarm scene alone, from the data directory, after video_init.
class SwarmScene : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        watch_ = new SwarmWatch({0, 1, 2, 1301, 3251, 3252, 4399});
        HeadlessSession session(watch_);
        {
            const DataFrom data(DEMO_DATA_DIR);
            video_init();
            swarm_scene();
        }
        draws_after_ = bsd_random();
        std::copy(screen_buffer->pixels, screen_buffer->pixels + SCREEN_BYTES,
                  last_merge_.begin());
        video_shutdown();
    }
    static void TearDownTestSuite()
    {
        delete watch_;
        watch_ = nullptr;
    }
    static const RecordingDisplay::Picture& picture(uint64_t n) { return watch_->pictures.at(n); }

    static SwarmWatch* watch_;
    static int32_t draws_after_;  // the first number drawn after the scene
    static std::array<uint8_t, SCREEN_BYTES> last_merge_;
};
SwarmWatch* SwarmScene::watch_ = nullptr;
int32_t SwarmScene::draws_after_ = 0;
std::array<uint8_t, SCREEN_BYTES> SwarmScene::last_merge_{};

struct Rgb6 {
    int r, g, b;
};

Rgb6 dac_entry(const RecordingDisplay::Picture& p, int i)
{
    return {p.dac[3 * i], p.dac[3 * i + 1], p.dac[3 * i + 2]};
}

}  // namespace

TEST_F(SwarmScene, PlaysItsFramesFromABlackStart)
{
    EXPECT_EQ(watch_->frames, SWARM_FRAMES);
    EXPECT_EQ(watch_->faint_pixels, 0u);
    const auto& first = picture(0).vram;
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint8_t v) { return v == 0; }));

    // Frame 1 shows the glows drawn in frame 0 (the drop starts above the
    // picture, so there are none yet) over entry 32 everywhere else.
    for (uint8_t v : picture(1).vram)
        ASSERT_TRUE(v == 32 || (v >= 16 && v <= 31)) << int{v};
    // ... and in frame 2 those glows are one band older, or drawn anew.
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        const uint8_t before = picture(1).vram[i];
        const uint8_t now = picture(2).vram[i];
        if (now >= 32) {
            ASSERT_EQ(now, before + 32 <= 223 ? before + 32 : 224) << "pixel " << i;
        }
    }
}

TEST_F(SwarmScene, WritesTheTrailPalette)
{
    const RecordingDisplay::Picture& p = picture(0);
    const std::pair<int, Rgb6> entries[] = {
        {16, {33, 33, 63}}, {31, {63, 63, 63}}, {48, {26, 26, 63}}, {63, {51, 51, 63}},
        {80, {20, 20, 63}}, {95, {39, 39, 63}}, {112, {13, 13, 63}}, {127, {27, 27, 63}},
        {144, {7, 7, 63}}, {159, {15, 15, 63}}, {176, {1, 1, 63}}, {191, {3, 3, 63}},
        {208, {0, 0, 2}}, {223, {0, 0, 32}}, {240, {0, 0, 0}}, {254, {0, 0, 0}},
        {255, {0, 0, 1}}, {224, {0, 0, 0}}, {32, {0, 0, 0}}, {47, {0, 0, 0}},
        {192, {0, 0, 0}}, {207, {0, 0, 0}},
    };
    for (const auto& [i, want] : entries) {
        const Rgb6 got = dac_entry(p, i);
        EXPECT_EQ(got.r, want.r) << "entry " << i;
        EXPECT_EQ(got.g, want.g) << "entry " << i;
        EXPECT_EQ(got.b, want.b) << "entry " << i;
    }
    // Entries 0..15 keep the mode's default colours.
    const auto& bios = vga_bios_palette();
    EXPECT_TRUE(std::equal(bios.begin(), bios.begin() + 48, p.dac.begin()));
}

TEST_F(SwarmScene, DrawsExactlyItsShareOfTheRandomSequence)
{
    // Paths and drop 4 + 4, the burst 2, and 2 in each of the 1044 jitter
    // frames (1000-1199, 1302-1499, 2002-2199, 2802-3249), per particle.
    constexpr int expected = SWARM_PARTICLES * (4 + 4 + 2 + 2 * 1044);
    static_assert(expected == 805632);
    bsd_random_reset();
    for (int i = 0; i < expected; ++i)
        bsd_random();
    EXPECT_EQ(bsd_random(), draws_after_);
}

TEST_F(SwarmScene, FirstGlideEndsOnTheShape)
{
    // Frame 1301 shows the glows of frame 1300, where the glide to shape 0
    // ends: every target's centre pixel is at full intensity in band 0.
    const std::string file = read_file(std::string(DEMO_DATA_DIR) + "/plavik.dat");
    ASSERT_GE(file.size(), 3u * SWARM_SHAPE_RECORD);
    const auto& vram = picture(1301).vram;
    for (int i = 0; i < SWARM_PARTICLES; ++i) {
        const int x = 4 * static_cast<uint8_t>(file[2 * i]);
        const int y = 4 * static_cast<uint8_t>(file[2 * i + 1]);
        if (x == 0 || y == 0)
            continue;  // the centre pixel would lie off the picture
        EXPECT_EQ(vram[(y - 1) * SCREEN_WIDTH + (x - 1)], 31) << "particle " << i;
    }
}

TEST_F(SwarmScene, FirstSpinFrameShowsTheCapturedPictureUnturned)
{
    // Frames 3251 and 3252 show the glows of frames 3250 (capture) and 3251
    // (first turn): the freshly drawn pixels are the same.
    const auto& a = picture(3251).vram;
    const auto& b = picture(3252).vram;
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        const bool fresh_a = a[i] >= 16 && a[i] <= 31;
        const bool fresh_b = b[i] >= 16 && b[i] <= 31;
        ASSERT_EQ(fresh_a, fresh_b) << "pixel " << i;
        if (fresh_a) {
            ASSERT_EQ(a[i], b[i]) << "pixel " << i;
        }
    }
}

TEST_F(SwarmScene, LeavesTheUnshownLastMergeBehind)
{
    // The last merge is one frame on from the last presented picture: where
    // nothing new was drawn every pixel is one band older.
    const auto& shown = picture(4399).vram;
    int aged = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        const uint8_t now = last_merge_[i];
        if (now >= 32) {
            const int want = shown[i] + 32 <= 223 ? shown[i] + 32 : 224;
            ASSERT_EQ(now, want) << "pixel " << i;
            ++aged;
        }
    }
    EXPECT_GT(aged, 60000) << "by the end almost all particles have left the picture";
}

TEST(SwarmShapeFile, SceneWithoutTheFilePlaysOnWithTheParticlesInPlace)
{
    // The file vanished after start-up: each of the three glides says so
    // once, the particles stay where they are, and all frames are played.
    SwarmWatch watch({1201, 1301});
    HeadlessSession session(&watch);
    const TempDir temp;
    const DataFrom data(temp.path());
    video_init();
    testing::internal::CaptureStderr();
    swarm_scene();
    const std::string err = testing::internal::GetCapturedStderr();
    video_shutdown();

    EXPECT_EQ(watch.frames, SWARM_FRAMES);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
    EXPECT_NE(err.find("plavik.dat"), std::string::npos) << err;
    // Frames 1201 and 1301 show the glows of frames 1200 (glide set up) and
    // 1300 (end of the glide): the same fresh pixels.
    const auto& a = watch.pictures.at(1201).vram;
    const auto& b = watch.pictures.at(1301).vram;
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        const bool fresh_a = a[i] >= 16 && a[i] <= 31;
        const bool fresh_b = b[i] >= 16 && b[i] <= 31;
        ASSERT_EQ(fresh_a, fresh_b) << "pixel " << i;
    }
}

TEST(SwarmShapeFile, GeneratorReproducesTheCommittedFile)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    const std::string out = dir + "/plavik.dat";
    const ProcessResult r = run_process(std::string(DEMO_TOOLS_DIR) + "/make_plavik '" + out + "'");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string made = read_file(out);
    const std::string committed = read_file(std::string(DEMO_DATA_DIR) + "/plavik.dat");
    EXPECT_EQ(made.size(), 3u * SWARM_SHAPE_RECORD);
    EXPECT_TRUE(made == committed) << "data/plavik.dat is not what tools/make_plavik writes";

    // Every target lies on the visible 80 x 50 grid.
    for (size_t i = 0; i + 1 < committed.size(); i += 2) {
        ASSERT_LT(static_cast<uint8_t>(committed[i]), 80) << "pair " << i / 2;
        ASSERT_LT(static_cast<uint8_t>(committed[i + 1]), 50) << "pair " << i / 2;
    }
}

TEST(SwarmShapeFile, GeneratorNeedsAnOutputPath)
{
    const ProcessResult r = run_process(std::string(DEMO_TOOLS_DIR) + "/make_plavik");
    EXPECT_NE(r.exit_status, 0);
    EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
}
