// words_sheet: how words read in the swarm at a given length. Lays out each
// TEXT in the stroke font with no length limit (so that texts the data
// maker refuses can be shown too), plays the swarm on it to the frame where
// the particles hold the shape, and writes the frames one under another,
// each VGA pixel 2 x 2, as a PNG. scripts/make-words-sheets.sh makes the
// contact sheets of docs/DATA.md with it.
//
//     words_sheet OUTPUT.png TEXT...
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "datamaker/builtin_picture.h"
#include "datamaker/cloud_points.h"
#include "datamaker/flat_shapes.h"
#include "datamaker/swarm_targets.h"
#include "platform/data_files.h"
#include "run/session.h"

namespace {

// The frame of the first flat shape held (as vgademo-make's preview shows).
constexpr uint64_t HELD_FRAME = 1450;
constexpr int SCALE = 2;

class FrameGrab : public VgaDisplay {
public:
    void vga_frame(const VgaFrame& frame) override
    {
        if (frame.number != HELD_FRAME)
            return;
        rgb.resize(320 * 200 * 3);
        for (size_t i = 0; i < 320 * 200; ++i)
            for (int c = 0; c < 3; ++c) {
                const int level = frame.dac[frame.vram[i] * 3 + c] & 63;
                rgb[i * 3 + c] = static_cast<uint8_t>(level * 4 + level / 16);
            }
    }
    std::vector<uint8_t> rgb;
};

void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: words_sheet OUTPUT.png TEXT...\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("words_sheet." + std::to_string(::getpid()));
    fs::create_directories(dir);
    write(dir / "kelvine.dat", cloud_shape_file(cloud_builtin_shape()));
    write(dir / "qurak.bmp", lens_builtin_picture_file());
    const int tile_w = 320 * SCALE, tile_h = 200 * SCALE, gap = 8;
    const int count = argc - 2;
    std::vector<uint8_t> sheet(static_cast<size_t>(tile_w) * (count * (tile_h + gap) - gap) * 3, 40);
    for (int n = 0; n < count; ++n) {
        StrokeShape shape;
        std::string error;
        if (!flat_words(argv[n + 2], shape, error, WordsLimits{0.5, 1000, 1000, 3})) {
            std::fprintf(stderr, "words_sheet: '%s' %s\n", argv[n + 2], error.c_str());
            return 1;
        }
        write(dir / "plavik.dat", swarm_shape_file({flat_spread(flat_stroke_cells(shape)), swarm_builtin_targets(1),
                                                    swarm_builtin_targets(2)}));
        DataFolder data(dir.string());
        FrameGrab grab;
        SessionOptions options;
        options.data_files = &data;
        options.end_at = HELD_FRAME;
        {
            Session session(options);
            session.attach(grab);
            if (session.run() != 0 || grab.rgb.empty()) {
                std::fprintf(stderr, "words_sheet: the swarm did not play\n");
                return 1;
            }
        }
        for (int y = 0; y < tile_h; ++y)
            for (int x = 0; x < tile_w; ++x)
                std::memcpy(&sheet[((static_cast<size_t>(n) * (tile_h + gap) + y) * tile_w + x) * 3],
                            &grab.rgb[(static_cast<size_t>(y / SCALE) * 320 + x / SCALE) * 3], 3);
    }
    fs::remove_all(dir);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(tile_w);
    image.height = static_cast<png_uint_32>(sheet.size() / 3 / tile_w);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[1], 0, sheet.data(), 0, nullptr)) {
        std::fprintf(stderr, "words_sheet: cannot write '%s': %s\n", argv[1], image.message);
        return 1;
    }
    return 0;
}
