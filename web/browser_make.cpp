// Making a user's own data files in the page: the same code as vgademo-make
// (the stroke font and the particles' assignment, the model sampling, the
// picture's scaling), called by the worker with its input in the module's
// file system. The worker writes the input to MAKE_INPUT, calls
// browser_make(kind) and reads the file made from MAKE_OUTPUT, or the one
// line of MAKE_ERROR when it returns nonzero.
//   kind 0  words: up to three shapes' words, each ended by a zero byte
//           (an empty one keeps the built-in shape)
//   kind 1  a 3D model file (OBJ, PLY, STL)
//   kind 2  a picture: width and height (32-bit little-endian), then RGBA
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <emscripten.h>

#include "datamaker/lens_bmp.h"
#include "datamaker/picture_fit.h"
#include "datamaker/picture_median_cut.h"
#include "datamaker/cloud_points.h"
#include "datamaker/flat_shapes.h"
#include "datamaker/model_file.h"
#include "datamaker/swarm_targets.h"

namespace {

constexpr const char* MAKE_INPUT = "/make/input";
constexpr const char* MAKE_OUTPUT = "/make/output";
constexpr const char* MAKE_ERROR = "/make/error";

// Through the C library rather than iostreams, which would triple the
// module's size.
std::vector<uint8_t> read_input()
{
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(MAKE_INPUT, "rb");
    if (file == nullptr)
        return bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

int write(const char* path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}

int fail(const std::string& error)
{
    write(MAKE_ERROR, std::vector<uint8_t>(error.begin(), error.end()));
    return 1;
}

int make_words(const std::vector<uint8_t>& input)
{
    std::array<std::vector<GridCell>, 3> targets;
    size_t at = 0;
    for (size_t n = 0; n < 3; ++n) {
        std::string words;
        while (at < input.size() && input[at] != 0)
            words.push_back(static_cast<char>(input[at++]));
        ++at;
        if (words.empty()) {
            targets[n] = swarm_builtin_targets(n);
            continue;
        }
        StrokeShape shape;
        std::string error;
        if (!flat_words(words, shape, error))
            return fail("words '" + words + "' " + error);
        targets[n] = flat_spread(flat_stroke_cells(shape));
    }
    return write(MAKE_OUTPUT, swarm_shape_file(targets));
}

int make_model(const std::vector<uint8_t>& input)
{
    Model model;
    CloudShape shape;
    std::string error;
    if (input.size() > MODEL_MAX_FILE_BYTES)
        return fail("the file is too large for a model");
    if (!model_parse(input, model, error) || !cloud_shape_from_model(model, shape, error))
        return fail(error);
    return write(MAKE_OUTPUT, cloud_shape_file(shape));
}

uint32_t u32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

int make_picture(const std::vector<uint8_t>& input)
{
    if (input.size() < 8)
        return fail("the picture is empty");
    Rgba picture;
    picture.width = static_cast<int>(u32(input, 0));
    picture.height = static_cast<int>(u32(input, 4));
    if (picture.width <= 0 || picture.height <= 0 ||
        input.size() - 8 != uint64_t(picture.width) * uint64_t(picture.height) * 4)
        return fail("the picture has no pixels");
    picture.pixels.assign(input.begin() + 8, input.end());
    return write(MAKE_OUTPUT, picture_median_cut(picture_fit(picture, false)));
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int browser_make(int kind)
{
    const std::vector<uint8_t> input = read_input();
    switch (kind) {
    case 0: return make_words(input);
    case 1: return make_model(input);
    case 2: return make_picture(input);
    default: return fail("unknown kind of input");
    }
}
