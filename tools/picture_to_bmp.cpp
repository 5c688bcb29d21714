// vgademo-picture (built as tools/picture_to_bmp too): turns a PNG or JPEG
// picture into a picture file for the lens scene (qurak.bmp): 320 x 200
// pixels, 256 colours, in the exact BMP layout that the scene reads.
//
//   vgademo-picture [--crop] INPUT OUTPUT.bmp
//
// The picture is scaled with its aspect kept. By default it is letterboxed:
// the whole picture is shown and black bars fill the rest. With --crop it
// fills the whole frame and the excess is cut off evenly on both sides.
// The colours are quantised with libimagequant (with dithering) to 255
// colours of the VGA's 6-bit precision; entry 0 is kept black, the colour
// that the scene shows above the top edge of the picture.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libimagequant.h>
#include <png.h>

#include "tools/png_read.h"

#include "tools/lens_bmp.h"

namespace {

struct Rgba {
    std::vector<uint8_t> pixels;  // 4 bytes per pixel
    int width = 0;
    int height = 0;
};

bool read_png(const std::string& path, Rgba& out, std::string& error)
{
    return png_read_file(path, PNG_FORMAT_RGBA, out.width, out.height, out.pixels, error);
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info)
{
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

// Only plain data and objects made before setjmp live in this function, so
// the jump out of libjpeg skips no destructor.
bool read_jpeg(std::FILE* file, Rgba& out, std::string& error)
{
    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpeg_fail;
    jerr.manager.output_message = [](j_common_ptr) {};  // warnings stay quiet
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        error = jerr.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    std::vector<uint8_t>& pixels = out.pixels;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
    while (info.output_scanline < info.output_height) {
        const size_t y = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        for (int x = 0; x < out.width; ++x) {
            uint8_t* p = &pixels[(y * out.width + x) * 4];
            p[0] = row[0][x * 3];
            p[1] = row[0][x * 3 + 1];
            p[2] = row[0][x * 3 + 2];
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool read_picture(const std::string& path, Rgba& out, std::string& error)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t magic[8] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file.get());
    if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) {
        file.reset();
        return read_png(path, out, error);
    }
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        std::rewind(file.get());
        return read_jpeg(file.get(), out, error);
    }
    error = "not a PNG or JPEG picture";
    return false;
}

// Scales to 320 x 200 with the aspect kept, averaging 4 x 4 bilinear
// samples per pixel, over black (also where the source is transparent).
std::vector<uint8_t> fit(const Rgba& src, bool crop)
{
    constexpr int W = lens_bmp::WIDTH, H = lens_bmp::HEIGHT;
    const double sx = double(W) / src.width, sy = double(H) / src.height;
    const double scale = crop ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
    const double shown_w = src.width * scale, shown_h = src.height * scale;
    const double left = (W - shown_w) / 2.0, top = (H - shown_h) / 2.0;

    auto texel = [&](int x, int y, int c) {
        x = x < 0 ? 0 : (x >= src.width ? src.width - 1 : x);
        y = y < 0 ? 0 : (y >= src.height ? src.height - 1 : y);
        const uint8_t* p = &src.pixels[(static_cast<size_t>(y) * src.width + x) * 4];
        return p[c] * (p[3] / 255.0);  // premultiplied: transparent is black
    };
    std::vector<uint8_t> out(static_cast<size_t>(W) * H * 4, 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double sum[3] = {0, 0, 0};
            int samples = 0;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    const double u = (x + (i + 0.5) / 4 - left) / scale - 0.5;
                    const double v = (y + (j + 0.5) / 4 - top) / scale - 0.5;
                    if (u < -0.5 || v < -0.5 || u > src.width - 0.5 || v > src.height - 0.5) {
                        ++samples;  // a letterbox bar: black
                        continue;
                    }
                    const int u0 = static_cast<int>(u < 0 ? -1 : u), v0 = static_cast<int>(v < 0 ? -1 : v);
                    const double fu = u - u0, fv = v - v0;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (texel(u0, v0, c) * (1 - fu) + texel(u0 + 1, v0, c) * fu) * (1 - fv) +
                                  (texel(u0, v0 + 1, c) * (1 - fu) + texel(u0 + 1, v0 + 1, c) * fu) * fv;
                    ++samples;
                }
            }
            uint8_t* p = &out[(static_cast<size_t>(y) * W + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(sum[c] / samples + 0.5);
            p[3] = 255;
        }
    }
    return out;
}

// Messages start with the name the program was started by: vgademo-picture
// when installed, picture_to_bmp in the build tree.
std::string program_name = "vgademo-picture";

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), message.c_str());
    return 1;
}

constexpr const char* HELP = R"(Usage: vgademo-picture [--crop] INPUT OUTPUT.bmp
Turns a PNG or JPEG picture into a picture for the lens scene of vgademo:
320 x 200 pixels, 8 bits per pixel, a full 256-entry colour table, in the
layout the scene reads (the file qurak.bmp).

The aspect of the picture is kept. By default it is letterboxed: all of it
is shown and black bars fill the rest.
  --crop      fill the whole frame instead; the excess is cut off evenly
              on both sides
  --help      show this help and exit

Colours are quantised with dithering to 255 colours at the VGA's 6-bit
precision; entry 0 stays black, the colour the scene shows above the top
edge of the picture. Transparent areas become black.

To see it in the demo, put OUTPUT.bmp as qurak.bmp in a directory with the
other two data files (plavik.dat, kelvine.dat) and run vgademo --data DIR.

Exit status: 0 on success, 1 when the input cannot be read or converted,
the output cannot be written, or the command line is wrong.
)";

}  // namespace

int convert(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(HELP, stdout);
        return 0;
    }
    bool crop = false;
    if (!args.empty() && args[0] == "--crop") {
        crop = true;
        args.erase(args.begin());
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s [--crop] INPUT.png|INPUT.jpg OUTPUT.bmp (see --help)\n",
                     program_name.c_str());
        return 1;
    }
    const std::string& input = args[0];
    const std::string& output = args[1];

    Rgba picture;
    std::string error;
    if (!read_picture(input, picture, error))
        return fail("cannot read " + input + ": " + error);
    if (picture.width <= 0 || picture.height <= 0)
        return fail("cannot read " + input + ": empty picture");

    std::vector<uint8_t> rgba = fit(picture, crop);

    using Attr = std::unique_ptr<liq_attr, void (*)(liq_attr*)>;
    using Image = std::unique_ptr<liq_image, void (*)(liq_image*)>;
    using Result = std::unique_ptr<liq_result, void (*)(liq_result*)>;
    Attr attr(liq_attr_create(), liq_attr_destroy);
    liq_set_max_colors(attr.get(), 255);
    liq_set_min_posterization(attr.get(), 2);  // the DAC has 6 bits per component
    Image image(liq_image_create_rgba(attr.get(), rgba.data(), lens_bmp::WIDTH, lens_bmp::HEIGHT, 0),
                liq_image_destroy);
    if (!image)
        return fail("cannot quantise " + input);
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        return fail("cannot quantise " + input);
    Result result(raw, liq_result_destroy);
    liq_set_dithering_level(result.get(), 1.0f);

    std::vector<uint8_t> pixels(static_cast<size_t>(lens_bmp::WIDTH) * lens_bmp::HEIGHT);
    if (liq_write_remapped_image(result.get(), image.get(), pixels.data(), pixels.size()) != LIQ_OK)
        return fail("cannot quantise " + input);
    const liq_palette* palette = liq_get_palette(result.get());

    // Entry 0 stays black; the quantised colours follow from entry 1.
    std::array<lens_bmp::Colour, 256> colours{};
    auto level = [](unsigned v) { return lens_bmp::from_level(static_cast<int>((v * 63 + 127) / 255)); };
    for (unsigned i = 0; i < palette->count && i < 255; ++i)
        colours[i + 1] = {level(palette->entries[i].r), level(palette->entries[i].g),
                          level(palette->entries[i].b)};
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(p + 1);

    if (const std::string error = lens_bmp::write_file(output, lens_bmp::encode(colours, pixels));
        !error.empty())
        return fail(error);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 0 && argv[0][0] != '\0')
        program_name = std::filesystem::path(argv[0]).filename().string();
    try {
        return convert(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for this picture");
    }
}
