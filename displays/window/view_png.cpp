/*
 * Writes a 0xFFRRGGBB picture to a file as an 8-bit RGB PNG. png_write_rgb() checks the size,
 * creates the file and hands it to write(), which drives libpng; then it closes the file itself
 * and removes it if any step failed. An existing file of that name is emptied on opening, so a
 * failed write does not leave the earlier contents behind.
 */
#include "displays/window/view_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "run/utf8_path.h"

namespace {

struct FileCloser {
    // Runs only when an exception leaves png_write_rgb() early; otherwise the file is released and
    // closed there, where the result of fclose can be tested.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct PngWriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteStruct() { png_destroy_write_struct(&png, &info); }
};

std::string write(std::FILE* file, const std::string& path, int width, int height,
                  std::span<const uint32_t> pixels)
{
    PngWriteStruct s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (s.png == nullptr)
        return "cannot write '" + path + "': out of memory";
    s.info = png_create_info_struct(s.png);
    if (s.info == nullptr)
        return "cannot write '" + path + "': out of memory";
    // Allocated before setjmp, like s above: a libpng error jumps back to that line, and the
    // return there then destroys both normally.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(s.png)))
        return "cannot write '" + path + "': libpng error";
    png_init_io(s.png, file);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // The casts keep the low eight bits and the top byte is dropped: 0xFF102030 is stored
            // as 10 20 30.
            row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(in[x] >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(in[x] >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(s.png, row.data());
    }
    png_write_end(s.png, nullptr);
    return {};
}

// fopen for a UTF-8 name: on Windows through the wide name, since the
// narrow call takes the code page's encoding.
std::FILE* create_for_writing(const std::string& path)
{
#ifdef _WIN32
    return _wfopen(host_path(path).c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace

std::string png_write_rgb(const std::string& path, int width, int height,
                          std::span<const uint32_t> pixels)
{
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height)
        return "cannot write '" + path + "': no picture";
    std::unique_ptr<std::FILE, FileCloser> file(create_for_writing(path));
    if (!file)
        return "cannot create '" + path + "': " + std::strerror(errno);
    std::string error = write(file.get(), path, width, height, pixels);
    std::FILE* raw = file.release();
    // Read before fclose, after which the FILE may not be touched.
    const bool failed = std::ferror(raw) != 0;
    // fclose writes out what is still buffered, so a full disk may show only here. It comes first
    // in the condition so that it runs in every case; an earlier message from write() is kept.
    if ((std::fclose(raw) != 0 || failed) && error.empty())
        error = "cannot write '" + path + "': " + std::strerror(errno);
    if (!error.empty()) {
        std::error_code ignored;
        std::filesystem::remove(host_path(path), ignored);
    }
    return error;
}
