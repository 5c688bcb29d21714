#include "displays/headless/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

#include "displays/frame_pixels.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct PngWriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteStruct() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

std::string png_write_frame(const std::string& path, const VgaFrame& frame)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return "cannot create '" + path + "': " + std::strerror(errno);

    PngWriteStruct s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (s.png == nullptr)
        return "cannot write '" + path + "': out of memory";
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr)
        return "cannot write '" + path + "': out of memory";
    if (setjmp(png_jmpbuf(s.png)))
        return "cannot write '" + path + "': libpng error";

    png_init_io(s.png, file.get());
    png_set_IHDR(s.png, s.info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = dac_widen(frame.dac[i * 3]);
        palette[i].green = dac_widen(frame.dac[i * 3 + 1]);
        palette[i].blue = dac_widen(frame.dac[i * 3 + 2]);
    }
    png_set_PLTE(s.png, s.info, palette, 256);
    png_write_info(s.png, s.info);
    for (int y = 0; y < 200; ++y)
        png_write_row(s.png, frame.vram.data() + y * 320);
    png_write_end(s.png, nullptr);

    std::FILE* raw = file.release();
    if (std::ferror(raw) || std::fclose(raw) != 0)
        return "cannot write '" + path + "': " + std::strerror(errno);
    return {};
}
