// Where the picture goes in the window and how it is scaled, the frame
// hand-over between the demo thread and the presenting thread, and the
// window player's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "displays/window/frame_mailbox.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "support/test_card.h"
#include "host/options.h"

TEST(PictureLayout, FitsCentresAndPicksThePrescale)
{
    const PictureMode aspect{}, square{true, false}, integer{false, true}, integer_square{true, true};
    struct Case {
        int w, h;
        PictureMode mode;
        PictureRect dest;
        int prescale_x, prescale_y;
        bool smooth;
    } cases[] = {
        // 4:3, letterboxed top and bottom or left and right; sharp prescale
        // by whole factors to at least the destination, then smooth.
        {1280, 1024, aspect, {0, 32, 1280, 960}, 4, 5, true},
        {1920, 1080, aspect, {240, 0, 1440, 1080}, 5, 6, true},
        {640, 480, aspect, {0, 0, 640, 480}, 2, 3, true},
        {1600, 1200, aspect, {0, 0, 1600, 1200}, 1, 1, false},  // 5 x 6: exact
        {100, 75, aspect, {0, 0, 100, 75}, 1, 1, true},         // smaller than the picture
        // Square pixels: 16:10, exact at whole factors.
        {640, 400, square, {0, 0, 640, 400}, 1, 1, false},
        {1920, 1080, square, {96, 0, 1728, 1080}, 6, 6, true},
        // Whole factors only, aspect as near 4:3 as they allow.
        {1280, 1024, integer, {0, 12, 1280, 1000}, 1, 1, false},   // 4 x 5
        {1920, 1080, integer, {320, 40, 1280, 1000}, 1, 1, false}, // 5 x 6 does not fit
        {1920, 1080, integer_square, {160, 40, 1600, 1000}, 1, 1, false},
        {2000, 1300, integer, {200, 50, 1600, 1200}, 1, 1, false},
        {300, 150, integer, {50, 0, 200, 150}, 1, 1, true},  // below 1 x 1: the sharp fit
    };
    for (const Case& c : cases) {
        const PictureLayout l = picture_layout(c.w, c.h, c.mode);
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " square " << c.mode.square_pixels
                                          << " integer " << c.mode.integer_scale);
        EXPECT_EQ(l.dest, c.dest);
        EXPECT_EQ(l.prescale_x, c.prescale_x);
        EXPECT_EQ(l.prescale_y, c.prescale_y);
        EXPECT_EQ(l.smooth, c.smooth);
    }
    // The enlarged picture stays within the renderer's texture limit.
    const PictureLayout huge = picture_layout(7680, 5760, aspect, 4096);
    EXPECT_LE(320 * huge.prescale_x, 4096);
    EXPECT_LE(200 * huge.prescale_y, 4096);
    // Degenerate outputs (a minimised window) give no empty or negative area.
    const PictureLayout none = picture_layout(0, -5, aspect);
    EXPECT_GE(none.dest.w, 1);
    EXPECT_GE(none.dest.h, 1);
}

TEST(PictureLayout, WindowSizes)
{
    const PictureMode aspect{}, square{true, false}, integer{false, true};
    EXPECT_EQ(picture_size_at_scale(aspect, 2), (PictureSize{640, 480}));
    EXPECT_EQ(picture_size_at_scale(square, 3), (PictureSize{960, 600}));
    EXPECT_EQ(picture_size_at_scale(integer, 4), (PictureSize{1280, 1000}));
    EXPECT_EQ(picture_size_at_scale((PictureMode{true, true}), 4), (PictureSize{1280, 800}));
    // The largest picture within 90 % of the usable screen.
    EXPECT_EQ(picture_default_window(1280, 1024, aspect), (PictureSize{1152, 864}));
    EXPECT_EQ(picture_default_window(1920, 1040, aspect), (PictureSize{1248, 936}));
    // Whole factors: the largest that fit the usable area (4 x 5 on a
    // 1080-line screen less a panel), not 90 % of it.
    EXPECT_EQ(picture_default_window(1920, 1040, integer), (PictureSize{1280, 1000}));
    EXPECT_EQ(picture_default_window(1280, 1024, integer), (PictureSize{1280, 1000}));
    EXPECT_EQ(picture_default_window(200, 100, aspect), (PictureSize{267, 200}));  // tiny screen
}

TEST(SharpScaler, MatchesANearestEnlargementThenALinearScale)
{
    // A picture of random colours: the worst case for blending.
    std::vector<uint32_t> source(320 * 200);
    uint32_t seed = 12345;
    for (uint32_t& p : source) {
        seed = seed * 1103515245u + 12345u;
        p = 0xFF000000u | (seed >> 8);
    }
    auto channel = [](uint32_t p, int c) { return static_cast<double>((p >> (8 * c)) & 0xFF); };
    const PictureMode aspect{}, integer{false, true};
    const std::pair<int, int> outputs[] = {{1152, 864}, {1440, 1080}, {400, 300}, {1280, 1024}};
    for (const auto& [ow, oh] : outputs) {
        for (const PictureMode mode : {aspect, integer}) {
            const PictureLayout layout = picture_layout(ow, oh, mode);
            SharpScaler scaler;
            scaler.configure(layout);
            const int w = layout.dest.w, h = layout.dest.h;
            ASSERT_EQ(scaler.width(), w);
            ASSERT_EQ(scaler.height(), h);
            const int pitch = w + 7;  // rows need not be packed
            std::vector<uint32_t> out(static_cast<size_t>(pitch) * h);
            scaler.scale(source, out.data(), pitch);
            // The two passes written out plainly: texel (tx, ty) of the
            // enlarged picture is source pixel (tx / px, ty / py); each output
            // pixel centre is filtered linearly between its four texels.
            const int px = layout.smooth ? layout.prescale_x : w / 320;
            const int py = layout.smooth ? layout.prescale_y : h / 200;
            const int tw = 320 * px, th = 200 * py;
            int worst = 0;
            for (int y = 0; y < h; y += 3) {
                const double v = (y + 0.5) * th / h - 0.5;
                const int y0 = std::clamp(static_cast<int>(std::floor(v)), 0, th - 1);
                const int y1 = std::clamp(static_cast<int>(std::floor(v)) + 1, 0, th - 1);
                const double fy = v - std::floor(v);
                for (int x = 0; x < w; ++x) {
                    const double u = (x + 0.5) * tw / w - 0.5;
                    const int x0 = std::clamp(static_cast<int>(std::floor(u)), 0, tw - 1);
                    const int x1 = std::clamp(static_cast<int>(std::floor(u)) + 1, 0, tw - 1);
                    const double fx = u - std::floor(u);
                    auto texel = [&](int tx, int ty) { return source[(ty / py) * 320 + tx / px]; };
                    for (int c = 0; c < 3; ++c) {
                        const double top = channel(texel(x0, y0), c) * (1 - fx) + channel(texel(x1, y0), c) * fx;
                        const double bottom = channel(texel(x0, y1), c) * (1 - fx) + channel(texel(x1, y1), c) * fx;
                        const double expected = top * (1 - fy) + bottom * fy;
                        const double got = channel(out[static_cast<size_t>(y) * pitch + x], c);
                        worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - expected))));
                    }
                }
            }
            EXPECT_LE(worst, 2) << ow << "x" << oh << " integer " << mode.integer_scale;
            if (!layout.smooth) {
                // Whole factors: every pixel a pure block, no blending at all.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(out[static_cast<size_t>(y) * pitch + x],
                                  source[(y / py) * 320 + x / px]);
            }
        }
    }
}

namespace {

bool inside_any(std::span<const PictureRect> rects, int x, int y)
{
    for (const PictureRect& r : rects)
        if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h)
            return true;
    return false;
}

}  // namespace

TEST(SharpScaler, ScalingOnlyWhatChangedGivesTheWholeScale)
{
    // Pictures one after another into one output, each scaled only where
    // it changed: the output must equal a scale of that picture alone, and
    // every output pixel that changed must be inside a rectangle returned
    // for the screen. The changes: blobs like sparks, one pixel at a tile's
    // edge, a whole new picture, nothing at all.
    const PictureMode aspect{}, integer{false, true};
    const std::pair<PictureSize, PictureMode> outputs[] = {
        {{1296, 972}, aspect}, {{1920, 1080}, aspect}, {{1280, 1000}, integer}, {{200, 150}, aspect}};
    for (const auto& [size, mode] : outputs) {
        const PictureLayout layout = picture_layout(size.w, size.h, mode);
        SharpScaler incremental, whole;
        incremental.configure(layout);
        whole.configure(layout);
        const int w = layout.dest.w, h = layout.dest.h, pitch = w + 3;
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * h), expected(out.size());
        std::vector<uint32_t> picture = random_picture(1);
        incremental.scale(picture, out.data(), pitch);
        for (int step = 0; step < 6; ++step) {
            switch (step) {
            case 0:
            case 1:
                for (int blob = 0; blob < 12; ++blob)  // sparks
                    for (int y = 0; y < 5; ++y)
                        for (int x = 0; x < 5; ++x)
                            picture[static_cast<size_t>((blob * 37 + step * 11 + y) % 200) * 320 +
                                    (blob * 53 + step * 7 + x) % 320] ^= 0x00FFFFFFu;
                break;
            case 2:
                picture[199 * 320 + 15] ^= 0x00010203u;  // the last pixel of a tile
                break;
            case 3:
                picture = random_picture(99);
                break;
            default:
                break;  // unchanged
            }
            const std::vector<uint32_t> before = out;
            const auto rects = incremental.scale(picture, out.data(), pitch);
            whole.invalidate();
            whole.scale(picture, expected.data(), pitch);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * pitch + x;
                    ASSERT_EQ(out[i], expected[i]) << size.w << "x" << size.h << " step " << step
                                                   << " at " << x << "," << y;
                    if (out[i] != before[i]) {
                        ASSERT_TRUE(inside_any(rects, x, y)) << "step " << step << " at " << x << "," << y;
                    }
                }
            if (step >= 4) {
                EXPECT_TRUE(rects.empty()) << "nothing changed, nothing to send";
            }
        }
    }
}

TEST(SharpScaler, WritesEachChangedPixelOnceAndRewritesWhatWasPaintedOver)
{
    const PictureLayout layout = picture_layout(1296, 972, PictureMode{});
    SharpScaler scaler;
    scaler.configure(layout);
    const int w = layout.dest.w, h = layout.dest.h;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h), expected(out.size());
    std::vector<uint32_t> picture = random_picture(5);
    scaler.scale(picture, out.data(), w);
    // One source pixel changes and an overlay was painted over a box of
    // the output: the box is scaled again, the pixel's few neighbours too,
    // and no output pixel is written twice (an effect applied to each new
    // pixel, as the CRT mask is, would otherwise apply twice).
    picture[100 * 320 + 160] ^= 0x00FFFFFFu;
    const PictureRect box{100, 800, 600, 120};
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x)
            out[static_cast<size_t>(y) * w + x] = 0xFF123456u;
    const PictureRect rewrite[] = {box, {box.x + 50, box.y + 10, 30, 30}};  // overlapping
    scaler.scale(picture, out.data(), w, rewrite);
    SharpScaler whole;
    whole.configure(layout);
    whole.scale(picture, expected.data(), w);
    EXPECT_EQ(out, expected);
    std::vector<int> writes(out.size(), 0);
    size_t written = 0;
    for (const PictureRect& run : scaler.written_runs()) {
        ASSERT_EQ(run.h, 1);
        for (int x = run.x; x < run.x + run.w; ++x)
            ++writes[static_cast<size_t>(run.y) * w + x];
        written += static_cast<size_t>(run.w);
    }
    EXPECT_EQ(*std::max_element(writes.begin(), writes.end()), 1);
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x)
            ASSERT_EQ(writes[static_cast<size_t>(y) * w + x], 1) << x << "," << y;
    // The box plus a strip around the one pixel's tile, not the picture.
    EXPECT_LT(written, static_cast<size_t>(box.w) * box.h + static_cast<size_t>(w) * h / 50);
}

TEST(FrameMailbox, KeepsOnlyTheNewestFrameAndCountsWhatCame)
{
    FrameMailbox box;
    CapturedFrame out;
    EXPECT_FALSE(box.take(out));
    std::array<uint8_t, VGA_VRAM_BYTES> vram{};
    std::array<uint8_t, VGA_DAC_BYTES> dac{};
    for (uint64_t n = 0; n < 3; ++n) {
        vram.fill(static_cast<uint8_t>(n));
        dac.fill(static_cast<uint8_t>(n + 10));
        box.publish(VgaFrame{n, vram, dac});
    }
    ASSERT_TRUE(box.take(out));
    EXPECT_EQ(out.number, 2u);
    EXPECT_EQ(out.vram[12345], 2);
    EXPECT_EQ(out.dac[700], 12);
    EXPECT_FALSE(box.take(out));
    EXPECT_EQ(out.number, 2u);
    EXPECT_EQ(box.published(), 3u);
}

TEST(FrameMailbox, APresenterNeverSeesHalfAFrame)
{
    // Every frame is one value throughout; a torn hand-over would mix two.
    // The demo thread publishes without pause, except at a few checkpoints
    // where it waits until the presenter has taken the frame it just
    // published: the presenter takes frames while the demo thread runs,
    // whatever the scheduler does, and the newest frame must reach it.
    FrameMailbox box;
    constexpr uint64_t FRAMES = 3000, CHECKPOINT_EVERY = 250;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<uint64_t> presented;  // the newest frame the presenter took
    bool presenter_gone = false;
    std::atomic<bool> all_published{false};

    std::jthread demo([&] {
        std::array<uint8_t, VGA_VRAM_BYTES> vram;
        std::array<uint8_t, VGA_DAC_BYTES> dac;
        for (uint64_t n = 0; n < FRAMES; ++n) {
            vram.fill(static_cast<uint8_t>(n));
            dac.fill(static_cast<uint8_t>(n * 7));
            box.publish(VgaFrame{n, vram, dac});
            if ((n + 1) % CHECKPOINT_EVERY == 0 && n + 1 < FRAMES) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return presenter_gone || (presented && *presented >= n); });
                if (presenter_gone)
                    return;
            }
        }
        all_published = true;
    });
    // Declared after the thread, so that it runs first when an assertion
    // ends the test: the demo thread stops waiting and can be joined.
    struct ReleaseDemoOnExit {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& gone;
        ~ReleaseDemoOnExit()
        {
            std::lock_guard lock(mutex);
            gone = true;
            changed.notify_all();
        }
    } release{mutex, changed, presenter_gone};

    CapturedFrame out;
    uint64_t taken = 0;
    for (;;) {
        // Read before taking: once every frame is published, a failed take
        // means the newest one was already taken.
        const bool finished = all_published;
        if (!box.take(out)) {
            if (finished)
                break;
            std::this_thread::yield();
            continue;
        }
        ++taken;
        if (presented) {
            EXPECT_GT(out.number, *presented) << "a frame is taken once, newer ones after it";
        }
        const uint8_t v = static_cast<uint8_t>(out.number);
        const uint8_t d = static_cast<uint8_t>(out.number * 7);
        ASSERT_EQ(std::count(out.vram.begin(), out.vram.end(), v), VGA_VRAM_BYTES) << out.number;
        ASSERT_EQ(std::count(out.dac.begin(), out.dac.end(), d), VGA_DAC_BYTES) << out.number;
        std::lock_guard lock(mutex);
        presented = out.number;
        changed.notify_all();
    }
    ASSERT_TRUE(presented);
    EXPECT_EQ(*presented, FRAMES - 1) << "the newest frame reaches the presenter";
    EXPECT_GE(taken, FRAMES / CHECKPOINT_EVERY) << "one frame at least per checkpoint";
    EXPECT_EQ(box.published(), FRAMES);
}

TEST(WindowOptions, ParseAndReject)
{
    auto parse = [](const std::string& line, std::string& error) {
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string w; in >> w;)
            words.push_back(w);
        return host_parse_options(words, error);
    };
    std::string error;
    auto o = parse("--scene cloud --pause-at 4500 --scale 3 --integer-scale --square-pixels "
                   "--no-vsync --fullscreen --stats",
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->start_at, 4400u);
    EXPECT_EQ(o->pause_at, 4500u);
    const DisplayArgs& window = o->displays.at("window");
    EXPECT_EQ(window.value("--scale"), "3");
    for (const char* flag : {"--integer-scale", "--square-pixels", "--fullscreen", "--stats",
                             "--no-vsync"})
        EXPECT_TRUE(window.has(flag)) << flag;
    EXPECT_FALSE(o->headless);
    o = parse("--scene lens", error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->start_at, 5425u);
    o = parse("--start-at 12 --end-at 7105 --loop", error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->start_at, 12u);
    EXPECT_EQ(o->end_at, 7105u);
    EXPECT_TRUE(o->loop);
    EXPECT_FALSE(o->pause_at);

    const char* bad[][2] = {
        {"--scale 0", "bad --scale"},
        {"--scale 17", "bad --scale"},
        {"--scale +2", "bad --scale"},
        {"--speed +2", "bad --speed"},
        {"--speed 1/+2", "bad --speed"},
        {"--start-at -3", "bad --start-at"},
        {"--pause-at 1e3", "bad --pause-at"},
        {"--scene credits", "bad --scene"},
        {"--start-at 100 --pause-at 99", "comes before the starting frame"},
        {"--headless --stats", "--stats is for the window player"},
        {"--checksums x --loop", "--loop is for the window player"},
        {"--start-at 7106", "give a frame number from 0 to 7105"},
        {"--pause-at 99999", "give a frame number from 0 to 7105"},
        {"--end-at 10 --start-at 20", "comes before the starting frame"},
        {"--scene lens --start-at 3", "both choose the first frame"},
        {"--scale 2 --scale 3", "--scale is given twice ('2', then '3')"},
        {"--speed 3", "bad --speed"},
        {"--speed 1/3", "bad --speed"},
        {"--speed 8", "bad --speed"},
        {"--speed -1", "bad --speed"},
        {"--osd --headless", "is for the window player"},
        {"--host-rate --checksums x", "is for the window player"},
    };
    for (const auto& [line, message] : bad) {
        EXPECT_FALSE(parse(line, error)) << line;
        EXPECT_NE(error.find(message), std::string::npos) << line << ": " << error;
    }
}
