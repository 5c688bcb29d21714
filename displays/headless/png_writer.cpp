#include "displays/headless/png_writer.h"

#include <csetjmp>

#include <png.h>

#include "displays/frame_pixels.h"
#include "run/atomic_file.h"

namespace {

// What libpng's callbacks report back: the file the bytes go to and the
// first message of libpng itself (its errors, and its warnings, which for a
// file whose every parameter we set mean a fault in that file).
struct PngTarget {
    AtomicFile file;
    std::string libpng_message;
};

PngTarget& target_of(png_structp png)
{
    return *static_cast<PngTarget*>(png_get_io_ptr(png));
}

extern "C" void on_png_write(png_structp png, png_bytep data, png_size_t size)
{
    if (!target_of(png).file.write(std::span<const uint8_t>(data, size)))
        png_error(png, "write failed");  // the reason is the file's own error
}

extern "C" void on_png_flush(png_structp) {}

extern "C" void on_png_error(png_structp png, png_const_charp message)
{
    PngTarget& target = target_of(png);
    if (target.libpng_message.empty() && !target.file.failed())
        target.libpng_message = message;
    png_longjmp(png, 1);
}

extern "C" void on_png_warning(png_structp png, png_const_charp message)
{
    png_error(png, message);
}

struct PngWriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteStruct() { png_destroy_write_struct(&png, &info); }
};

// Everything that may longjmp, in a frame of its own with no destructors.
bool write_png(png_structp png, png_infop info, const VgaFrame& frame)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = dac_widen(frame.dac[i * 3]);
        palette[i].green = dac_widen(frame.dac[i * 3 + 1]);
        palette[i].blue = dac_widen(frame.dac[i * 3 + 2]);
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < 200; ++y)
        png_write_row(png, frame.vram.data() + y * 320);
    png_write_end(png, nullptr);
    return true;
}

// The same for an 8-bit RGB picture, three bytes a pixel.
bool write_rgb_png(png_structp png, png_infop info, int width, int height,
                   std::span<const uint8_t> rgb)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    return true;
}

// Opens the file, runs `write` on a fresh libpng write struct and commits.
template <typename Write>
std::string write_png_file(const std::string& path, const std::string& shown, Write write)
{
    const std::string& name = shown.empty() ? path : shown;
    PngTarget target;
    if (std::string error = target.file.open(path, name); !error.empty())
        return error;
    PngWriteStruct s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target, on_png_error, on_png_warning);
    if (s.png != nullptr)
        s.info = png_create_info_struct(s.png);
    if (s.info == nullptr)
        return "cannot write '" + name + "': out of memory";
    png_set_write_fn(s.png, &target, on_png_write, on_png_flush);
    const bool written = write(s.png, s.info);
    if (!target.libpng_message.empty())
        return "cannot write '" + name + "': libpng: " + target.libpng_message;
    if (!written && !target.file.failed())
        return "cannot write '" + name + "': libpng failed";
    return target.file.commit();  // the write error's reason, when one failed
}

}  // namespace

std::string png_write_frame(const std::string& path, const VgaFrame& frame, const std::string& shown)
{
    return write_png_file(path, shown, [&](png_structp png, png_infop info) {
        return write_png(png, info, frame);
    });
}

std::string png_write_rgb8(const std::string& path, int width, int height,
                           std::span<const uint8_t> rgb, const std::string& shown)
{
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
        return "cannot write '" + (shown.empty() ? path : shown) + "': the picture's size is wrong";
    return write_png_file(path, shown, [&](png_structp png, png_infop info) {
        return write_rgb_png(png, info, width, height, rgb);
    });
}
