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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/regular_file.h"
#include "host/system.h"
#include "datamaker/lens_bmp.h"
#include "tools/picture_decode.h"
#include "tools/picture_quantise.h"

namespace {

// Opened only when it is a regular file: a FIFO would hold the converter
// until a writer came, a directory is named as one.
bool read_picture(const std::string& path, Rgba& out, std::string& error)
{
    FileHandle handle = open_regular_file(path, error);
    if (!handle)
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(handle.get(), "rb"), std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    handle.release();  // the stream closes it now
    return decode_picture(file.get(), PictureLimits{}, out, error);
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

The input must be a regular file of at most 100 megapixels that decodes in
1 GiB of memory; a damaged (truncated, corrupt) picture is refused. CMYK
and YCCK JPEGs are converted to RGB. OUTPUT.bmp is written whole or not at
all: into a temporary file beside it, renamed over it when complete.

Exit status: 0 on success, 1 when the input cannot be read or converted,
the output cannot be written, or the command line is wrong.
)";

}  // namespace

int convert(std::vector<std::string> args)
{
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

    std::vector<uint8_t> frame = picture_fit(picture, crop);
    picture = {};  // the decoded picture may be large; only the frame is needed now
    const std::vector<uint8_t> bmp = picture_quantise(frame);
    if (bmp.empty())
        return fail("cannot quantise " + input);

    if (const std::string problem = lens_bmp::write_file(output, bmp); !problem.empty())
        return fail(problem);
    return 0;
}

int main(int argc, char** argv)
{
    // UTF-8 arguments (on Windows from the wide command line) and a console
    // that shows UTF-8.
    host_attach_console();
    if (argc > 0 && argv[0][0] != '\0') {
        const std::filesystem::path name = std::filesystem::path(argv[0]).filename();
        program_name = (name.extension() == ".exe" ? name.stem() : name).string();
    }
    try {
        return convert(host_arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for this picture");
    }
}
