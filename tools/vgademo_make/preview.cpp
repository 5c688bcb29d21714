/*
 * Plays the demo on a data folder and turns nine chosen frames into a PNG contact sheet in memory.
 * preview_png attaches a SheetDisplay to a session; frames whose number is in SHEET_FRAMES are
 * scaled into their tile of one RGB buffer. After the run the count of tiles drawn is checked and
 * the buffer is encoded. The result is an empty string, or the error text.
 */
#include "tools/vgademo_make/preview.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "demo/timeline.h"
#include "host/data_dir.h"
#include "run/session.h"

namespace {

constexpr int COLUMNS = 3;
constexpr int TILE_W = 320;
constexpr int TILE_H = 240;  // 200 rows shown at 4:3
constexpr int GAP = 8;
// 3 * 320 + 4 * 8 = 992 pixels, with a gap on both sides of every tile; the height is 752.
constexpr int SHEET_W = COLUMNS * TILE_W + (COLUMNS + 1) * GAP;
constexpr int SHEET_H = 3 * TILE_H + 4 * GAP;

// Frames of the whole run: each flat shape while the swarm holds it, the
// cloud's figure, its shape and its spin, and three moments of the lenses.
constexpr std::array<uint64_t, 9> SHEET_FRAMES = {
    1450, 2150, 2950,
    TIMELINE_SCENES[1].first_frame + 300, TIMELINE_SCENES[1].first_frame + 600,
    TIMELINE_SCENES[1].first_frame + 680,
    TIMELINE_SCENES[2].first_frame + 150, TIMELINE_SCENES[2].first_frame + 600,
    TIMELINE_SCENES[2].first_frame + 1200,
};

// Draws each chosen frame into its tile as it passes.
class SheetDisplay : public VgaDisplay {
public:
    SheetDisplay() : sheet_(static_cast<size_t>(SHEET_W) * SHEET_H * 3, 24) {}

    void vga_frame(const VgaFrame& frame) override
    {
        for (size_t tile = 0; tile < SHEET_FRAMES.size(); ++tile)
            if (SHEET_FRAMES[tile] == frame.number)
                draw(tile, frame);
    }
    const std::vector<uint8_t>& sheet() const { return sheet_; }
    size_t drawn() const { return drawn_; }

private:
    // Tiles run row by row: tile 5 is column 2 of row 1, so left = 8 + 2 * 328 = 664 and top = 8 +
    // 248 = 256.
    void draw(size_t tile, const VgaFrame& frame)
    {
        const int left = GAP + static_cast<int>(tile % COLUMNS) * (TILE_W + GAP);
        const int top = GAP + static_cast<int>(tile / COLUMNS) * (TILE_H + GAP);
        for (int y = 0; y < TILE_H; ++y) {
            // Six tile rows show five source rows: y = 0 to 5 read rows 0, 0, 1, 2, 3, 4.
            const int source_row = y * 200 / TILE_H;
            uint8_t* out = &sheet_[(static_cast<size_t>(top + y) * SHEET_W + left) * 3];
            for (int x = 0; x < TILE_W; ++x) {
                const uint8_t index = frame.vram[static_cast<size_t>(source_row) * 320 + x];
                for (int c = 0; c < 3; ++c) {
                    // Widens six bits to eight, reaching full brightness: 63 becomes 252 + 3 =
                    // 255.
                    const int level = frame.dac[index * 3 + c] & 63;
                    *out++ = static_cast<uint8_t>(level * 4 + level / 16);
                }
            }
        }
        ++drawn_;
    }

    std::vector<uint8_t> sheet_;
    size_t drawn_ = 0;
};

}  // namespace

std::string preview_png(const std::string& data_dir, const std::string& path_given, std::vector<uint8_t>& png)
{
    std::string error;
    const std::unique_ptr<DataFiles> data = DataFiles::open(data_dir, error);
    if (!data)
        return "cannot write the preview '" + path_given + "': " + error;
    SheetDisplay display;
    SessionOptions options;
    options.data_files = data.get();
    // The run ends at the last entry, so that must be the latest frame listed.
    options.end_at = SHEET_FRAMES.back();
    {
        Session session(options);
        session.attach(display);
        if (session.run() != 0 || display.drawn() != SHEET_FRAMES.size())
            return "cannot write the preview '" + path_given + "': the demo did not play on the new data";
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = SHEET_W;
    image.height = SHEET_H;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer libpng just reports the size needed; the second call encodes and sets the
    // size used.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, display.sheet().data(), 0, nullptr))
        return "cannot write the preview '" + path_given + "': " + image.message;
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, display.sheet().data(), 0, nullptr))
        return "cannot write the preview '" + path_given + "': " + image.message;
    png.resize(size);
    return "";
}
