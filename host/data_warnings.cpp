#include "host/data_warnings.h"

#include <filesystem>
#include <system_error>

#include "run/utf8_path.h"
#include "scenes/cloud/cloud_ops.h"
#include "scenes/lens/lens_ops.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

struct ExpectedFile {
    const char* name;
    const char* scene;
    uintmax_t bytes;    // what the scene reads, from the start of the file
    const char* parts;  // what those bytes are
};

// The swarm glides to shapes 0, 1 and 2 of plavik.dat; the cloud gathers
// into shape 0 of kelvine.dat; the lens scene reads the picture's colour
// table after the 54 header bytes, then its 320 x 200 pixel rows.
constexpr uintmax_t SWARM_SHAPES_READ = 3;
constexpr uintmax_t CLOUD_SHAPES_READ = 1;
constexpr uintmax_t LENS_PIXELS_AT = 54 + 256 * 4;

constexpr ExpectedFile EXPECTED_FILES[] = {
    {SWARM_SHAPE_FILE, "swarm", SWARM_SHAPES_READ * SWARM_SHAPE_RECORD,
     "3 shapes of 384 points, 2 bytes each"},
    {CLOUD_SHAPE_FILE, "cloud", CLOUD_SHAPES_READ * CLOUD_SHAPE_RECORD_BYTES,
     "1 shape of 64 points, 3 bytes each"},
    {"qurak.bmp", "lens",
     LENS_PIXELS_AT + uintmax_t{LENS_CANVAS_WIDTH} * (LENS_CANVAS_HEIGHT - 64),
     "54 header bytes, 256 colours of 4 bytes, 320 x 200 pixels"},
};

}  // namespace

std::vector<std::string> data_short_file_warnings(const std::string& data_dir)
{
    std::vector<std::string> warnings;
    for (const ExpectedFile& file : EXPECTED_FILES) {
        std::error_code ec;
        const std::filesystem::path path = host_path(data_dir) / file.name;
        if (!std::filesystem::is_regular_file(path, ec))
            continue;
        const uintmax_t size = std::filesystem::file_size(path, ec);
        if (ec || size >= file.bytes)
            continue;
        warnings.push_back("data file '" + std::string(file.name) + "' in '" + data_dir +
                           "' is " + std::to_string(size) + " bytes, " +
                           std::to_string(file.bytes - size) + " short of the " +
                           std::to_string(file.bytes) + " the " + file.scene + " scene reads (" +
                           file.parts + "); playing on with the missing bytes as end of file");
    }
    return warnings;
}
