// The whole lens scene, run in-process on the emulated adapter with the
// shipped picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bsd_random.h"
#include "core/video.h"
#include "scenes/lens/lens.h"
#include "scenes/lens/lens_ops.h"
#include "support/data_from.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

// At every captured frame, after the lenses have been removed again: the
// canvas's picture rows equal the backdrop, the band is blank, and the
// screen shows the picture's palette.
class SceneChecker final : public VgaDisplay {
public:
    void vga_frame(const VgaFrame& frame) override
    {
        ++frames;
        if (lens_canvas == nullptr || lens_backdrop == nullptr) {
            ++faults;
            return;
        }
        const uint8_t* canvas = lens_canvas->pixels;
        if (std::memcmp(canvas + LENS_PICTURE_OFFSET, lens_backdrop->pixels,
                        LENS_PICTURE_BYTES) != 0)
            ++faults;
        for (int i = 0; i < LENS_PICTURE_OFFSET; ++i)
            if (canvas[i] != 0) {
                ++faults;
                break;
            }
        // The scene waits before it presents: each retrace shows the frame
        // made ready before the previous one.
        if (frames > 1 && std::memcmp(frame.vram.data(), previous.data(), previous.size()) != 0)
            ++faults;
        previous.assign(screen_buffer->pixels, screen_buffer->pixels + LENS_PICTURE_BYTES);
        if (std::memcmp(frame.vram.data(), lens_backdrop->pixels, LENS_PICTURE_BYTES) != 0)
            ++frames_with_lenses;
        if (std::memcmp(frame.dac.data(), palette.data(), palette.size()) != 0)
            ++faults;
    }
    std::vector<uint8_t> previous;
    std::string palette;  // r, g, b per entry as the picture's colour table gives them
    int frames = 0;
    int frames_with_lenses = 0;
    int faults = 0;
};

std::string picture_palette(const std::string& file)
{
    std::string dac(768, '\0');
    for (int i = 0; i < 256; ++i) {
        dac[3 * i + 0] = static_cast<char>(uint8_t(file[54 + 4 * i + 2]) / 4);
        dac[3 * i + 1] = static_cast<char>(uint8_t(file[54 + 4 * i + 1]) / 4);
        dac[3 * i + 2] = static_cast<char>(uint8_t(file[54 + 4 * i + 0]) / 4);
    }
    return dac;
}

}  // namespace

TEST(LensScene, PlaysItsFramesOverTheCleanPicture)
{
    const std::string file = read_file(DEMO_DATA_DIR "/qurak.bmp");
    ASSERT_EQ(file.size(), 65078u);
    SceneChecker checker;
    checker.palette = picture_palette(file);

    {
        const DataFrom data(DEMO_DATA_DIR);
        HeadlessSession session(&checker);
        video_init();
        lens_scene();

        // The backdrop is the file's pixel rows, bottom row first.
        for (int row = 0; row < 200; ++row)
            ASSERT_EQ(std::memcmp(lens_backdrop->pixels + row * 320,
                                  file.data() + 1078 + (199 - row) * 320, 320),
                      0)
                << "row " << row;
        video_shutdown();
    }

    EXPECT_EQ(checker.frames, 1681);
    EXPECT_EQ(checker.faults, 0);
    // The lenses start above the picture but fall into it within a few
    // frames and stay in view.
    EXPECT_GT(checker.frames_with_lenses, 1600);
}

TEST(LensScene, IsTheSameWhenPlayedAgainInOneProcess)
{
    const DataFrom data(DEMO_DATA_DIR);
    std::vector<std::string> runs[2];
    for (auto& lines : runs) {
        RecordingDisplay display;
        HeadlessSession session(&display);
        video_init();
        lens_scene();
        video_shutdown();
        for (const std::string& line : display.lines)
            lines.push_back(line.substr(line.find(' ')));  // without the frame number
    }
    ASSERT_EQ(runs[0].size(), 1681u);
    EXPECT_EQ(runs[0], runs[1]);
}
