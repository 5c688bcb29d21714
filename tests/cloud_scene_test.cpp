// The cloud scene as a whole, run in-process on the emulated VGA: its frame
// count, the key frames of its schedule, its hand-over from the previous
// picture, its behaviour when kelvine.dat vanishes, and the shape file that
// ships with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/bsd_random.h"
#include "core/video.h"
#include "scenes/cloud/cloud.h"
#include "scenes/cloud/cloud_ops.h"
#include "support/data_from.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Keeps the checksum line of every frame and the video memory of a few,
// counting frames from the first one it sees (cloud frame 1 is index 0).
class KeyFrames final : public VgaDisplay {
public:
    explicit KeyFrames(std::set<uint64_t> keep) : keep_(std::move(keep)) {}
    void vga_frame(const VgaFrame& frame) override
    {
        // The text up to the first space is dropped, so frames with the same picture compare equal
        // even where that leading part differs. Without a space, npos + 1 wraps to 0 and the whole
        // line is kept.
        const std::string line = checksum_line(frame);
        crcs.push_back(line.substr(line.find(' ') + 1));
        const uint64_t index = crcs.size() - 1;
        // Copied, because the kept pictures are compared long after this call has returned.
        if (keep_.count(index))
            vram[index].assign(frame.vram.begin(), frame.vram.end());
        dac.assign(frame.dac.begin(), frame.dac.end());
    }
    std::vector<std::string> crcs;  // index k: cloud frame k + 1
    std::map<uint64_t, std::vector<uint8_t>> vram;
    std::vector<uint8_t> dac;  // of the last frame

private:
    std::set<uint64_t> keep_;
};

std::vector<uint8_t> shipped_shape()
{
    // Read straight from the data directory, without going through DataFrom. Turning the chars
    // into uint8_t matters: bytes from 128 up must stay positive when 64 is taken off.
    const std::string bytes = read_file(std::string(DEMO_DATA_DIR) + "/kelvine.dat");
    return {bytes.begin(), bytes.end()};
}

// What frame n shows when its points stand at the given positions: the
// scene's own drawing steps onto a black screen.
std::vector<uint8_t> picture_of(const CloudSceneState& s, float depth)
{
    // Works on a copy, as the steps below write camera and screen coordinates into the state. The
    // glow and saturation tables come from `s`, so callers run cloud_scene_start on it first.
    CloudSceneState d = s;
    cloud_translate(d.cam_x, d.cam_y, d.cam_z, d.pos_x, d.pos_y, d.pos_z, 0, 0, depth,
                    CLOUD_POINTS);
    cloud_project(d.cam_x, d.cam_y, d.cam_z, d.screen_x, d.screen_y, CLOUD_POINTS);
    // The glows are added onto what the screen holds, so it is cleared for the drawing and put
    // back afterwards. The caller's later check that the scene left the screen black depends on
    // this.
    std::vector<uint8_t> saved(screen_buffer->pixels, screen_buffer->pixels + SCREEN_BYTES);
    bitmap_clear(screen_buffer, 0);
    cloud_draw_glows(d.glow_table, d.saturation_table, d.screen_x, d.screen_y, d.cam_z,
                     CLOUD_POINTS);
    std::vector<uint8_t> out(screen_buffer->pixels, screen_buffer->pixels + SCREEN_BYTES);
    std::copy(saved.begin(), saved.end(), screen_buffer->pixels);
    return out;
}

}  // namespace

TEST(CloudScene, PlaysItsFramesWithTheKeyFramesOfItsSchedule)
{
    // Indices, one below the frame numbers: frames 1, 599, 600 and 1025.
    KeyFrames display({0, 598, 599, 1024});
    HeadlessSession session(&display);
    video_init();
    // Takes the first number of the sequence and rewinds. If the scene drew even one number, the
    // next call after it would return a later one.
    const int32_t first_random = bsd_random();
    bsd_random_reset();
    {
        const DataFrom data(DEMO_DATA_DIR);
        cloud_scene();
    }
    EXPECT_EQ(bsd_random(), first_random) << "the cloud scene draws no random numbers";

    ASSERT_EQ(display.crcs.size(), CLOUD_FRAMES);
    // Indices 498 and 499 are frames 499 and 500. The next two pairs guard against a scene that
    // simply stands still: frames 498 and 499 differ, and so do 600 and 601, where the depth
    // starts to shrink.
    EXPECT_EQ(display.crcs[498], display.crcs[499]) << "frame 500 only sets velocities";
    EXPECT_EQ(display.crcs[698], display.crcs[699]) << "frame 700 only sets velocities";
    EXPECT_NE(display.crcs[497], display.crcs[498]);
    EXPECT_NE(display.crcs[599], display.crcs[600]);

    // Frame 1: figure A at t = 1 from depth 50; frame 1025: figure B at
    // t = 1025 from depth 0.5.
    CloudSceneState s;
    cloud_scene_start(s);
    cloud_lissajous(s.pos_x, s.pos_y, s.pos_z, CLOUD_FIGURE_A, CLOUD_POINTS, 1);
    // The comparison with a drawing on black holds because nothing was drawn before the scene
    // here; its first frame adds onto whatever picture it finds.
    EXPECT_EQ(display.vram[0], picture_of(s, 50.0f));
    cloud_lissajous(s.pos_x, s.pos_y, s.pos_z, CLOUD_FIGURE_B, CLOUD_POINTS, 1025);
    EXPECT_EQ(display.vram[1024], picture_of(s, 0.5f));

    // Frame 600 shows shape 0 of kelvine.dat from depth 50.
    const std::vector<uint8_t> shape = shipped_shape();
    ASSERT_EQ(shape.size(), 192u);
    for (int j = 0; j < CLOUD_POINTS; ++j) {
        s.pos_x[j] = float(shape[3 * j] - 64);
        s.pos_y[j] = float(shape[3 * j + 1] - 64);
        s.pos_z[j] = float(shape[3 * j + 2] - 64);
    }
    // The morphed positions carry the rounding of 100 additions, while those set above are whole
    // numbers, yet the two pictures must agree byte for byte.
    EXPECT_EQ(display.vram[599], picture_of(s, 50.0f));
    EXPECT_NE(display.vram[598], display.vram[599]);

    // Grey ramp in entries 8..31, black below; entries above left alone.
    const Palette p = palette_get_all();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.entries[i].r + p.entries[i].g + p.entries[i].b, 0) << i;
    EXPECT_EQ(p.entries[8].r, 2);
    EXPECT_EQ(p.entries[31].g, 63);
    EXPECT_EQ(std::memcmp(&p.entries[32], &shadow_palette.entries[32], 224 * 3), 0);
    for (int i = 0; i < SCREEN_BYTES; ++i)
        ASSERT_EQ(screen_buffer->pixels[i], 0) << "cleared after the last present";
    video_shutdown();
}

TEST(CloudScene, ScheduleMovesPointsAndDepthAsItSays)
{
    HeadlessSession session;
    video_init();
    const DataFrom data(DEMO_DATA_DIR);
    CloudSceneState s;
    cloud_scene_start(s);
    for (uint32_t n = 1; n <= 499; ++n)
        cloud_scene_motion(s, n);
    const CloudSceneState at499 = s;
    cloud_scene_motion(s, 500);
    EXPECT_EQ(std::memcmp(s.pos_x, at499.pos_x, sizeof s.pos_x), 0);

    // Frame 500 set the velocities; frames 501 to 600 are the 100 additions that bring the points
    // onto the shape.
    for (uint32_t n = 501; n <= 600; ++n)
        cloud_scene_motion(s, n);
    const std::vector<uint8_t> shape = shipped_shape();
    for (int j = 0; j < CLOUD_POINTS; ++j) {
        EXPECT_NEAR(s.pos_x[j], shape[3 * j] - 64, 1e-4) << j;
        EXPECT_NEAR(s.pos_y[j], shape[3 * j + 1] - 64, 1e-4) << j;
        EXPECT_NEAR(s.pos_z[j], shape[3 * j + 2] - 64, 1e-4) << j;
    }
    EXPECT_EQ(s.depth, 50.0f);
    cloud_scene_motion(s, 601);
    EXPECT_EQ(s.depth, 49.5f);
    for (uint32_t n = 602; n <= 699; ++n)
        cloud_scene_motion(s, n);
    // Half a unit per frame from 601 on: 50 - 99 * 0.5 = 0.5 at frame 699. Halves are exact in
    // float, so plain equality works.
    EXPECT_EQ(s.depth, 0.5f);

    const CloudSceneState at699 = s;
    cloud_scene_motion(s, 700);
    EXPECT_EQ(std::memcmp(s.pos_z, at699.pos_z, sizeof s.pos_z), 0);
    for (uint32_t n = 701; n <= 800; ++n)
        cloud_scene_motion(s, n);
    // The morph ends where frame 801's direct figure begins.
    CloudSceneState b = s;
    cloud_lissajous(b.pos_x, b.pos_y, b.pos_z, CLOUD_FIGURE_B, CLOUD_POINTS, 801);
    for (int j = 0; j < CLOUD_POINTS; ++j) {
        EXPECT_NEAR(s.pos_x[j], b.pos_x[j], 1e-4) << j;
        EXPECT_NEAR(s.pos_z[j], b.pos_z[j], 1e-4) << j;
    }
    for (uint32_t n = 801; n <= CLOUD_FRAMES; ++n)
        cloud_scene_motion(s, n);
    EXPECT_EQ(s.depth, 0.5f);
    video_shutdown();
}

TEST(CloudScene, FirstFrameAddsOntoThePreviousPictureWithinTheTable)
{
    KeyFrames display({0});
    HeadlessSession session(&display);
    video_init();
    // A repeating ramp, so that the glows meet dark pixels, the greys up to 31 and values far
    // above them.
    for (int i = 0; i < SCREEN_BYTES; ++i)
        screen_buffer->pixels[i] = static_cast<uint8_t>(i % 256);
    {
        const DataFrom data(DEMO_DATA_DIR);
        cloud_scene();
    }
    const std::vector<uint8_t>& first = display.vram.at(0);
    int changed = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        const int before = i % 256;
        if (first[i] != before) {
            ++changed;
            // A touched pixel holds the sum capped at 31, the brightest grey: one at 10 may rise
            // to 31 at most, and one at 200 drops to 31. A touched pixel that was 31 stays 31 and
            // is not counted as changed.
            ASSERT_LE(first[i], 31) << "pixel " << i << " was " << before;
            if (before >= 31) {
                ASSERT_EQ(first[i], 31) << "pixel " << i << " was " << before;
            }
        }
    }
    // Without this, a first frame that drew nothing would pass the loop above.
    EXPECT_GT(changed, 1000);
    video_shutdown();
}

TEST(CloudScene, VanishedShapeFileLeavesTheCloudStillAndTheRunGoesOn)
{
    KeyFrames display({498, 599});
    HeadlessSession session(&display);
    video_init();
    const TempDir empty_dir;
    const std::string& empty = empty_dir.path();
    // Driven frame by frame instead of through cloud_scene, so that the data directory can be
    // swapped between frames 499 and 500, just before the shape is wanted.
    CloudSceneState s;
    cloud_scene_start(s);
    {
        const DataFrom data(DEMO_DATA_DIR);
        for (uint32_t n = 1; n < 500; ++n)
            cloud_scene_frame(s, n);
    }
    ::testing::internal::CaptureStderr();
    {
        const DataFrom data(empty);
        for (uint32_t n = 500; n <= CLOUD_FRAMES; ++n)
            cloud_scene_frame(s, n);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // One line for the whole rest of the run: the morph set up at frame 700 heads for a figure and
    // needs no file.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("kelvine.dat"), std::string::npos) << err;
    ASSERT_EQ(display.crcs.size(), CLOUD_FRAMES);
    EXPECT_EQ(display.vram.at(498), display.vram.at(599)) << "no morph: frame 600 shows frame 499";
    video_shutdown();
}

TEST(CloudShapeFile, GeneratorReproducesTheShippedFile)
{
    const TempDir temp;
    const std::string& dir = temp.path();
    const ProcessResult r = run_process(std::string(DEMO_TOOLS_DIR) + "/make_kelvine " + dir +
                                        "/kelvine.dat");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/kelvine.dat"), read_file(std::string(DEMO_DATA_DIR) + "/kelvine.dat"));
}

TEST(CloudShapeFile, ShapeIsAboutTheCloudsSizeWithEvenlySpreadPoints)
{
    const std::vector<uint8_t> shape = shipped_shape();
    ASSERT_EQ(shape.size(), 192u);
    struct P {
        int x, y, z;
    };
    std::vector<P> points;
    for (int j = 0; j < 64; ++j)
        points.push_back({shape[3 * j] - 64, shape[3 * j + 1] - 64, shape[3 * j + 2] - 64});
    double nearest_min = 1e9, nearest_max = 0;
    for (size_t a = 0; a < points.size(); ++a) {
        EXPECT_LE(std::abs(points[a].x), 12) << a;
        EXPECT_LE(std::abs(points[a].y), 12) << a;
        EXPECT_LE(std::abs(points[a].z), 12) << a;
        double nearest = 1e9;
        for (size_t b = 0; b < points.size(); ++b)
            if (a != b)
                nearest = std::min(nearest, std::hypot(points[a].x - points[b].x,
                                                       points[a].y - points[b].y,
                                                       points[a].z - points[b].z));
        // Collects the smallest and largest of the 64 nearest-neighbour distances. Two points in
        // the same place would make the minimum 0, and a single stray point would raise the
        // maximum.
        nearest_min = std::min(nearest_min, nearest);
        nearest_max = std::max(nearest_max, nearest);
    }
    // Every glow is 4 units across: neighbours closer than half of that
    // would merge into clumps, ones further than it would leave gaps.
    EXPECT_GE(nearest_min, 2.0);
    EXPECT_LE(nearest_max, 4.0);
}
