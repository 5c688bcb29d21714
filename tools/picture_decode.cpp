#include "tools/picture_decode.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace {

constexpr uint64_t MIB = uint64_t{1} << 20;

// libpng's simplified reader, from its header to the last pixel. Interlaced
// pictures are read pass by pass into the one output picture, so the
// picture itself is all the memory it takes.
bool read_png(std::FILE* file, const PictureLimits& limits, Rgba& out, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        error = image.message;
        return false;
    }
    if (std::string problem = picture_size_problem(image.width, image.height, 0, limits);
        !problem.empty()) {
        png_image_free(&image);
        error = std::move(problem);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    // (On failure the reader frees the image itself.)
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    return true;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warning = false;
};

void jpeg_fail(j_common_ptr info)
{
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, e->message);
    std::longjmp(e->jump, 1);
}

// libjpeg goes on after a warning (a premature end of the data, a corrupt
// segment) with made-up pixels; here a warning ends the decoding like an
// error. Trace messages (level 0 and up) stay quiet.
void jpeg_warning_fails(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    reinterpret_cast<JpegError*>(info->err)->warning = true;
    jpeg_fail(info);
}

// One CMYK pixel to RGB. Adobe's programs store the inks inverted (0 is full
// ink) and mark the file with their APP14 segment; other writers store them
// as they are.
void cmyk_to_rgb(const JSAMPLE* cmyk, bool inverted, uint8_t* rgb)
{
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
        const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
        rgb[c] = static_cast<uint8_t>((ink * k + 127) / 255);
    }
}

// Only plain data and objects made before setjmp live in this function, so
// the jump out of libjpeg skips no destructor.
bool read_jpeg(std::FILE* file, const PictureLimits& limits, Rgba& out, std::string& error)
{
    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = jpeg_fail;
    jerr.manager.emit_message = jpeg_warning_fails;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        error = std::string(jerr.warning ? "damaged JPEG picture: " : "") + jerr.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);

    // A progressive (or otherwise multi-scan) picture keeps every
    // component's coefficients, 2 bytes each, until the last scan.
    const uint64_t extra =
        jpeg_has_multiple_scans(&info) ? 2 * static_cast<uint64_t>(info.num_components) : 0;
    if (std::string problem = picture_size_problem(info.image_width, info.image_height, extra, limits);
        !problem.empty()) {
        jpeg_destroy_decompress(&info);
        error = std::move(problem);
        return false;
    }
    // A backstop for whatever else libjpeg would allocate: past this it
    // fails (it has no backing store) instead of taking more.
    info.mem->max_memory_to_use =
        static_cast<long>(limits.max_bytes - uint64_t{info.image_width} * info.image_height * 4);

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const bool inverted = cmyk && info.saw_Adobe_marker;
    jpeg_start_decompress(&info);
    const unsigned channels = cmyk ? 4 : 3;
    if (info.output_components != static_cast<int>(channels)) {
        jpeg_destroy_decompress(&info);
        error = "unsupported JPEG colour layout";
        return false;
    }
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    uint8_t* const pixels = out.pixels.data();
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * channels, 1);
    while (info.output_scanline < info.output_height) {
        const size_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            continue;  // (only a suspending data source returns 0)
        for (size_t x = 0; x < info.output_width; ++x) {
            uint8_t* p = pixels + (y * info.output_width + x) * 4;
            const JSAMPLE* s = row[0] + x * channels;
            if (cmyk) {
                cmyk_to_rgb(s, inverted, p);
            } else {
                p[0] = s[0];
                p[1] = s[1];
                p[2] = s[2];
            }
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);  // reads on to the end marker: a cut file fails here
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

uint64_t picture_decode_bytes(uint64_t width, uint64_t height, uint64_t extra_per_pixel)
{
    return width * height * (4 + extra_per_pixel);
}

std::string picture_size_problem(uint64_t width, uint64_t height, uint64_t extra_per_pixel,
                                 const PictureLimits& limits)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width == 0 || height == 0)
        return "the picture is " + size;
    const uint64_t pixels = width * height;  // both below 2^32: no overflow
    if (pixels > limits.max_pixels)
        return "the picture is " + size + " (" + std::to_string(pixels / 1'000'000) +
               " megapixels), more than the " + std::to_string(limits.max_pixels / 1'000'000) +
               " megapixels allowed";
    const uint64_t bytes = picture_decode_bytes(width, height, extra_per_pixel);
    if (bytes > limits.max_bytes)
        return "the picture (" + size + ") needs about " + std::to_string((bytes + MIB - 1) / MIB) +
               " MiB to decode, more than the " + std::to_string(limits.max_bytes / MIB) +
               " MiB allowed";
    return {};
}

bool decode_picture(std::FILE* file, const PictureLimits& limits, Rgba& out, std::string& error)
{
    uint8_t magic[8] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file);
    if (std::ferror(file)) {
        error = std::strerror(errno);
        return false;
    }
    std::rewind(file);
    if (got == 8 && png_sig_cmp(magic, 0, 8) == 0)
        return read_png(file, limits, out, error);
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return read_jpeg(file, limits, out, error);
    error = "not a PNG or JPEG picture";
    return false;
}
