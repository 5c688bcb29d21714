// Reads a whole PNG file through libpng's simplified API, converted to the
// given layout (PNG_FORMAT_RGB, PNG_FORMAT_RGBA, ...). Shared by the tools.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// False with error set when the file cannot be read as a PNG.
inline bool png_read_file(const std::string& path, png_uint_32 format, int& width, int& height,
                          std::vector<uint8_t>& pixels, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    image.format = format;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
