// Fuzz target for the picture converter's reader (tools/picture_decode.cpp):
// every input is a user's file, PNG or JPEG (or neither), read through a
// memory stream the way the converter reads its opened file. The limits are
// lower than the converter's so that each input stays quick; the fuzzer's
// own allocation limit (fuzz/CMakeLists.txt) fails any run that takes more
// than the cap allows. Besides the sanitizers' checks: a decoded picture is
// within the limits and has exactly its pixels, and a refusal says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tools/picture_decode.h"

namespace {

constexpr PictureLimits LIMITS{4'000'000, 48u << 20};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "picture_decode_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;  // (fmemopen refuses an empty buffer; the converter's test covers it)
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr)
        fail("cannot open a memory stream");
    Rgba picture;
    std::string error;
    const bool decoded = decode_picture(file, LIMITS, picture, error);
    std::fclose(file);
    if (!decoded) {
        if (error.empty())
            fail("refused without a reason");
        return 0;
    }
    if (!error.empty())
        fail("decoded with an error");
    if (picture.width <= 0 || picture.height <= 0)
        fail("decoded an empty picture");
    const uint64_t pixels = uint64_t(picture.width) * uint64_t(picture.height);
    if (pixels > LIMITS.max_pixels)
        fail("decoded a picture above the cap");
    if (picture.pixels.size() != pixels * 4)
        fail("wrong number of pixel bytes");
    for (size_t i = 3; i < picture.pixels.size(); i += 4)
        if (data[0] == 0xFF && picture.pixels[i] != 255)
            fail("a JPEG pixel is not opaque");
    return 0;
}
