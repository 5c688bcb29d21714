// make_icons: the program's icons, cut from one frame of the demo.
//
//   make_icons FRAME.png OUTDIR SIZE...
//
// FRAME.png is a frame as `vgademo --frames` writes it (320 x 200). The
// icon is the middle of the frame that looks square on a 4:3 monitor: all
// 200 rows and the 240 columns around the centre, since a VGA pixel of mode
// 13h is 1.2 times taller than wide. For each SIZE it writes
// OUTDIR/SIZExSIZE/apps/vgademo.png, the directory layout of an icon theme.
// Each icon pixel is the area-weighted mean of the frame pixels it covers,
// so small icons keep thin bright strokes instead of dropping them.
#include <png.h>

#include "tools/png_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr double VGA_PIXEL_ASPECT = 1.2;  // height / width of one pixel on screen

struct Picture {
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, top row first
    int width = 0;
    int height = 0;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "make_icons: %s\n", message.c_str());
    return 1;
}

bool read_png(const std::string& path, Picture& out, std::string& error)
{
    return png_read_file(path, PNG_FORMAT_RGB, out.width, out.height, out.rgb, error);
}

bool write_png(const std::string& path, const Picture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// How much of the source cell [cell, cell + 1) lies inside [from, to).
double overlap(int cell, double from, double to)
{
    return std::max(0.0, std::min<double>(cell + 1, to) - std::max<double>(cell, from));
}

// The square-looking middle of the frame scaled to size x size.
Picture icon(const Picture& frame, int size)
{
    const double crop_h = frame.height;
    const double crop_w = std::min<double>(frame.width, std::round(crop_h * VGA_PIXEL_ASPECT));
    const double left = (frame.width - crop_w) / 2;
    const double step_x = crop_w / size, step_y = crop_h / size;

    Picture out{std::vector<uint8_t>(static_cast<size_t>(size) * size * 3), size, size};
    for (int j = 0; j < size; ++j) {
        const double y0 = j * step_y, y1 = y0 + step_y;
        for (int i = 0; i < size; ++i) {
            const double x0 = left + i * step_x, x1 = x0 + step_x;
            double sum[3] = {0, 0, 0}, weight = 0;
            for (int y = static_cast<int>(y0); y < y1 && y < frame.height; ++y) {
                const double wy = overlap(y, y0, y1);
                for (int x = static_cast<int>(x0); x < x1 && x < frame.width; ++x) {
                    const double w = wy * overlap(x, x0, x1);
                    const uint8_t* p = &frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * p[c];
                    weight += w;
                }
            }
            uint8_t* q = &out.rgb[(static_cast<size_t>(j) * size + i) * 3];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<uint8_t>(std::lround(sum[c] / weight));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icons FRAME.png OUTDIR SIZE...\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path outdir = argv[2];

    Picture frame;
    std::string error;
    if (!read_png(input, frame, error))
        return fail("cannot read " + input + ": " + error);

    for (int a = 3; a < argc; ++a) {
        char* end = nullptr;
        const long size = std::strtol(argv[a], &end, 10);
        if (*end != '\0' || size < 1 || size > 1024)
            return fail(std::string("bad icon size '") + argv[a] + "' (1 to 1024)");
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path dir = outdir / name / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec)
            return fail("cannot create " + dir.string() + ": " + ec.message());
        const std::string path = (dir / "vgademo.png").string();
        if (!write_png(path, icon(frame, static_cast<int>(size))))
            return fail("cannot write " + path);
    }
    return 0;
}
