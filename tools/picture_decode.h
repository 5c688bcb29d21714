// Decoding a user's PNG or JPEG picture to RGBA for the picture converter,
// with its size checked from the header before any pixel is decoded. Any
// damage counts: a truncated or corrupt file is refused, never shown with
// made-up parts (libjpeg's warnings are errors here).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "datamaker/rgba.h"


// What a picture may cost. The converter allows 100 megapixels and 1 GiB
// of decoding memory (the RGBA picture, plus a progressive JPEG's
// coefficients); the fuzzer sets less so that each input stays quick.
struct PictureLimits {
    uint64_t max_pixels = 100'000'000;
    uint64_t max_bytes = uint64_t{1} << 30;
};

// Decodes the PNG or JPEG picture read from `file` (from its start). False,
// with one reason in `error` (no file name), when it is neither, is
// damaged, is too big for `limits` or uses a colour type we cannot show.
// CMYK and YCCK JPEGs are converted to RGB (Adobe's inverted CMYK too).
bool decode_picture(std::FILE* file, const PictureLimits& limits, Rgba& out, std::string& error);

// The memory a picture of this size would take to decode, in bytes:
// `extra_per_pixel` for a decoder's own whole-picture buffers.
uint64_t picture_decode_bytes(uint64_t width, uint64_t height, uint64_t extra_per_pixel);

// "" when a width x height picture fits the limits; else why not.
std::string picture_size_problem(uint64_t width, uint64_t height, uint64_t extra_per_pixel,
                                 const PictureLimits& limits);
