// Hostile inputs for the program's data files and for the picture converter:
// each case runs the program as a child with 1 GB of address space and a
// deadline, and must end with exit status 1, exactly one line naming the
// file and the problem, no output left behind (an older output untouched)
// and a small peak memory. A FIFO must be refused, not waited on. Also: a
// data file swapped after the check is not what the run reads; CMYK and YCCK
// JPEGs convert; the converter's output past a file-size limit leaves the
// older picture whole.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if DEMO_TESTS_HAVE_JPEG
#include <jpeglib.h>
#endif

#include "demo/demo.h"
#include "host/data_dir.h"
#include "support/bounded_run.h"
#include "support/full_disk.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// In bytes. Tests pass it through address_space(), which drops it under AddressSanitizer, so use
// that function and not this constant when adding a run.
constexpr uint64_t ADDRESS_SPACE = uint64_t{1} << 30;
// A limit for one child run, not for a whole test. expect_refused quotes it in its message when a
// child had to be stopped.
constexpr int DEADLINE_SECONDS = 60;
// A refused input is refused from its header: far below what decoding the
// claimed picture would take (the claims here are 0.4 to 17 GB).
constexpr long REFUSED_MAX_RSS_KIB = 128 * 1024;

// The tests read this file and take an empty result to mean that the tool was not built, in which
// case they skip.
const std::string CONVERTER = DEMO_TOOLS_DIR "/picture_to_bmp";

// The ASSERT_ macros return from the function they stand in, so this must return void, and a
// failure here ends the helper but not the test that called it.
void write_bytes(const std::string& path, const std::string& bytes)
{
    // Opening this way also empties an existing file, so the content afterwards is exactly
    // `bytes`, zero bytes and all.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// A socket file bound at `path` (closed again: the file stays).
void make_socket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because strcpy also writes the terminating zero: a path as long as sun_path
    // itself would run one byte past its end.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // It is bind that creates the file, and it fails when the path already exists. The whole
    // struct can be passed because it was zeroed above.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);
}

// What a hostile case puts where a file is expected.
enum class Kind { Fifo, Socket, Device, Directory, Dangling, Loop };

struct SpecialFile {
    const char* name;
    Kind kind;
    const char* reason;  // what the line must say
};

// The last three reasons are the system's own error texts (EISDIR, ENOENT, ELOOP), so they must
// match strerror word for word.
constexpr SpecialFile SPECIAL_FILES[] = {
    {"fifo", Kind::Fifo, "a FIFO (named pipe), not a regular file"},
    {"socket", Kind::Socket, "a socket, not a regular file"},
    {"device", Kind::Device, "a character device, not a regular file"},
    {"directory", Kind::Directory, "Is a directory"},
    {"dangling_link", Kind::Dangling, "No such file or directory"},
    {"link_loop", Kind::Loop, "Too many levels of symbolic links"},
};

// Nothing may exist at `path` yet: mkfifo, bind, symlink and mkdir all fail on a name that is
// taken. Callers use a fresh directory and leave this one name free.
void make_special(const std::string& path, Kind kind)
{
    switch (kind) {
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Kind::Socket: make_socket(path); break;
    // Making a device node needs privileges, so a link leads to one that exists. /dev/zero has no
    // end, so a reader that waits for end of file would never stop.
    case Kind::Device: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Kind::Directory: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
    // A relative target is looked up in the link's own directory, where no file of that name is
    // made.
    case Kind::Dangling: ASSERT_EQ(symlink("no-such-file", path.c_str()), 0); break;
    // The link names itself, so following it ends in ELOOP.
    case Kind::Loop: ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0); break;
    }
}

// The checks every refused case shares: one line, exit 1, in bounds.
void expect_refused(const BoundedResult& r, const std::string& line_start, const std::string& reason)
{
    // Fatal only for this helper: the checks below are skipped after a timeout, but the calling
    // test goes on with its own checks and its next case.
    ASSERT_FALSE(r.timed_out) << "still running after " << DEADLINE_SECONDS << " s (it hangs)";
    // A crash or an abort shows up here as a signal, apart from the orderly exit status checked
    // next.
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    // Counting newlines demands both that there is a single line and that it is ended.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
    // with" test: 0 on a match, npos otherwise.
    EXPECT_EQ(r.err.rfind(line_start, 0), 0u) << r.err;
    // An empty reason is found in any text, so a case can leave its wording open, as truncated_png
    // does.
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    // AddressSanitizer's shadow memory and held-back freed blocks raise the peak, so the bound
    // would say nothing about the program there.
    if (!built_with_asan()) {
        EXPECT_LT(r.max_rss_kib, REFUSED_MAX_RSS_KIB) << r.err;
    }
}

// AddressSanitizer reserves terabytes of address space at start-up, so a child built with it could
// not even start under the 1 GB limit.
uint64_t address_space() { return built_with_asan() ? 0 : ADDRESS_SPACE; }

// ---------------------------------------------------------------- pictures

std::string png_chunk(const char* type, const std::string& data)
{
    // A chunk is length, type, data and CRC, so it takes 12 bytes more than its data.
    std::string chunk;
    auto u32 = [&](uint32_t v) {
        // PNG numbers are big-endian, so the highest byte goes first: 30000 (0x7530) becomes 00 00
        // 75 30.
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(static_cast<char>(v >> shift));
    };
    // The length counts the data alone, while the CRC below covers type and data together; that is
    // why both are joined in `body` first.
    u32(static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    chunk += body;
    u32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                    static_cast<uInt>(body.size()))));
    return chunk;
}

// A PNG whose header claims width x height RGB pixels, with an (empty) image
// stream: 65 bytes.
std::string png_claiming(uint32_t width, uint32_t height)
{
    std::string ihdr;
    for (const uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<char>(v >> shift));
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // With the two sizes this makes the 13 bytes of an IHDR.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    const std::string empty_stream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    // 8 bytes of signature, 25 of IHDR, 20 of IDAT and 12 of IEND make the 65. The first 33 are
    // signature and IHDR, which the sPLT case below cuts out and reuses.
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", empty_stream) + png_chunk("IEND", "");
}

std::string png_picture(int width, int height)
{
    // Three bytes a pixel with no padding between rows; the 0 passed as row stride below tells
    // libpng so. The cast comes first so that the product is computed in size_t.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // A fixed pattern, so that runs get the same pixels. Values wrap at 256: i = 97 gives 679 + 1
    // = 680, stored as 168.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7 + i / 97);
    png_image image;
    // libpng's simplified interface wants the struct zeroed and its version set before any call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // A macro that takes `image` and `size` by name. It does a write without a buffer to learn the
    // size, so the picture is encoded twice.
    png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr);
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr));
    // The write stores the number of bytes it used back into `size`.
    bytes.resize(size);
    return bytes;
}

#if DEMO_TESTS_HAVE_JPEG
// AdobeCmyk and Ycck carry the Adobe marker and inverted inks; PlainCmyk has neither, so a decoder
// has to tell them apart by the marker.
enum class Ink { Rgb, AdobeCmyk, PlainCmyk, Ycck };

// A JPEG of width x height pixels of one colour (RGB, or CMYK inks 0..255
// stored as that layout stores them); progressive on request.
std::string jpeg_picture(int width, int height, Ink ink, const uint8_t colour[4], bool progressive)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before the compressor is created, because creating it
    // can already report an error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one with malloc and enlarges it as needed. The caller
    // owns it, hence the free at the end.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    const bool cmyk = ink != Ink::Rgb;
    c.input_components = cmyk ? 4 : 3;
    c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults are chosen from in_color_space, so that is set first. They also reset earlier
    // settings, so quality, colour space and marker come after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (ink == Ink::Ycck)
        jpeg_set_colorspace(&c, JCS_YCCK);
    // libjpeg turns this marker on by itself for CMYK output. Setting it here, after the colour
    // space, is what makes PlainCmyk plain.
    c.write_Adobe_marker = ink == Ink::AdobeCmyk || ink == Ink::Ycck;
    // The scan script depends on the colour space and the number of components, so this comes
    // after both are settled.
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Adobe's layouts store the inks inverted.
    const bool inverted = ink == Ink::AdobeCmyk || ink == Ink::Ycck;
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * c.input_components);
    for (size_t i = 0; i < row.size(); ++i) {
        const uint8_t v = colour[i % c.input_components];
        // RED_INKS {0, 255, 255, 0} goes into an Adobe layout as {255, 0, 0, 255} and into the
        // plain one unchanged.
        row[i] = static_cast<JSAMPLE>(inverted ? 255 - v : v);
    }
    // jpeg_write_scanlines advances next_scanline, which ends the loop; the same row is written
    // each time.
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // `buffer` and `size` hold their final values only once compression is finished, so the bytes
    // are copied out after this.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// The JPEG with the size in its frame header replaced.
std::string jpeg_claiming(std::string jpeg, uint16_t width, uint16_t height)
{
    // Starts after the two-byte start marker and looks for FF C0 (baseline) or FF C2
    // (progressive). The bound keeps i + 8, the last byte written below, inside the string.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && (uint8_t(jpeg[i + 1]) == 0xC0 || uint8_t(jpeg[i + 1]) == 0xC2)) {
            // After the marker come two bytes of length and one of precision, then the height,
            // then the width: the reverse of PNG's order. 20000 (0x4E20) is stored as 4E 20.
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width);
            return jpeg;
        }
    // The test is marked failed but continues with the unchanged picture.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// The fourth value only fills the array that jpeg_picture takes; with three components it is not
// read.
const uint8_t RED_RGB[4] = {255, 0, 0, 0};
const uint8_t RED_INKS[4] = {0, 255, 255, 0};  // no cyan, full magenta and yellow, no black

#endif

class HostileInput : public ::testing::Test {
protected:
    // Declared before `dir`, which refers to its path: members are initialised in this order.
    // googletest builds a new fixture for each test, but the cases inside one test share this
    // directory.
    const TempDir temp;
    const std::string& dir = temp.path();
};

}  // namespace

TEST_F(HostileInput, DataFilesThatAreNotRegularFilesAreRefusedByName)
{
    for (const char* data_file : DEMO_DATA_FILES) {
        for (const SpecialFile& special : SPECIAL_FILES) {
            SCOPED_TRACE(std::string(data_file) + " as " + special.name);
            const TempDir data;
            // The other data files are real copies, so a refusal can only come from the one
            // replaced, whose name stays free for make_special.
            for (const char* name : DEMO_DATA_FILES)
                if (std::strcmp(name, data_file) != 0)
                    fs::copy_file(std::string(DEMO_DATA_DIR) + "/" + name, data.file(name));
            make_special(data.file(data_file), special.kind);
            const std::string sums = dir + "/sums.txt";
            const BoundedResult r = run_bounded(
                {DEMO_EXECUTABLE, "--headless", "--data", data.path(), "--checksums", sums},
                address_space(), DEADLINE_SECONDS);
            // The file's name belongs to the required start of the line, so blaming another data
            // file fails the case.
            expect_refused(r,
                           "vgademo: cannot open data file '" + std::string(data_file) + "' in '" +
                               data.path() + "': ",
                           special.reason);
            EXPECT_FALSE(fs::exists(sums)) << "no output";
        }
    }
}

TEST_F(HostileInput, DataFileReplacedAfterTheCheckIsNotWhatTheRunReads)
{
    // After the check, each data file in turn: swapped for a FIFO (which
    // would hold an open by name for ever), removed, renamed over by other
    // bytes, copied over in place (cp writes into the same file), cut to
    // nothing (: > file).
    const struct {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(const std::string& path);
    } changes[] = {
        {"a FIFO", [](const std::string& path) {
             // The name has to be freed first, as mkfifo does not replace a file.
             ASSERT_EQ(std::remove(path.c_str()), 0);
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         }},
        {"removed", [](const std::string& path) { ASSERT_EQ(std::remove(path.c_str()), 0); }},
        {"renamed over", [](const std::string& path) {
             // The rename puts a new file under the name, while a descriptor opened earlier still
             // reaches the old one.
             write_bytes(path + ".other", std::string(192, 'x'));
             fs::rename(path + ".other", path);
         }},
        {"copied over", [](const std::string& path) {
             // Opened for reading and writing, the file is not emptied: the write changes the very
             // file that was checked. A kept descriptor would see the new bytes, so DataFiles must
             // hold the content itself to pass.
             std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << std::string(4096, 'x');
         }},
        {"truncated", [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc); }},
    };
    for (const auto& change : changes) {
        const TempDir data;
        for (const char* name : DEMO_DATA_FILES)
            fs::copy_file(std::string(DEMO_DATA_DIR) + "/" + name, data.file(name));
        std::string error;
        std::unique_ptr<DataFiles> files = DataFiles::open(data.path(), error);
        ASSERT_TRUE(files) << error;
        // All the files are changed before the first is read, so nothing can be fetched late from
        // a file still intact.
        for (const char* name : DEMO_DATA_FILES)
            change.change(data.file(name));
        for (const char* name : DEMO_DATA_FILES) {
            SCOPED_TRACE(std::string(name) + " " + change.what);
            // Compared with the source directory, since the copies in `data` have been changed by
            // now.
            const std::string checked = read_file(std::string(DEMO_DATA_DIR) + "/" + name);
            // Every open starts at the beginning, whatever an earlier one read.
            for (int pass = 0; pass < 2; ++pass) {
                std::FILE* stream = files->open(name);
                ASSERT_NE(stream, nullptr) << std::strerror(errno);
                const std::string read = rest_of(stream);
                // EXPECT_TRUE on a comparison, so that a failure prints two sizes and not the
                // binary content.
                EXPECT_TRUE(read == checked) << read.size() << " bytes read, " << checked.size() << " checked";
                std::fclose(stream);
            }
        }
    }
}

TEST_F(HostileInput, ConverterInputsAreRefusedInOneLineWithinBounds)
{
    if (read_file(CONVERTER).empty())
        GTEST_SKIP() << "picture_to_bmp is not built (no libimagequant or libjpeg)";
    const std::string png = png_picture(64, 64);
    // The image data's last byte changed (and its CRC made to match), or its
    // CRC: the last 4 bytes before the 12 of the end chunk.
    const size_t idat_start = png.find("IDAT") - 4;
    // The data starts after length and type (8 bytes) and stops before its CRC (4) and the end
    // chunk (12). With 1000 bytes and the chunk at 33 that is 943 bytes. This counts on a single
    // IDAT chunk right before the end chunk.
    const std::string idat = png.substr(idat_start + 8, png.size() - 12 - 4 - idat_start - 8);
    // The changed byte is in the checksum that ends the zlib stream. png_chunk computes a fitting
    // CRC, so the chunk passes and only zlib can object.
    const std::string corrupt_png = png.substr(0, idat_start) +
                  png_chunk("IDAT", idat.substr(0, idat.size() - 1) + char(idat.back() ^ 0x55)) +
                  png.substr(png.size() - 12);
    std::string bad_crc_png = png;
    // The last byte of the IDAT chunk's CRC; the image data itself stays intact.
    bad_crc_png[png.size() - 13] ^= 0x55;

    struct Case {
        const char* name;
        // std::function and not a function pointer, because these lambdas capture their content.
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    // The content is captured by value, so it outlives the temporary strings it is built from.
    auto bytes = [](std::string content) {
        return [content](const std::string& path) { write_bytes(path, content); };
    };
    // Pixel counts decide the first two: 30000 x 30000 is 900 million. 9000 x 9000 is only 81
    // million, but 243 MB of RGB cannot come out of 65 bytes. The sPLT length 6F 2D 46 46 reads as
    // 1865238086.
    std::vector<Case> cases = {
        {"png_claiming_30000x30000", bytes(png_claiming(30000, 30000)), "900 megapixels"},
        {"png_claiming_100000x100000", bytes(png_claiming(100000, 100000)), "10000 megapixels"},
        // Found by picture_decode_fuzz: libpng allocated the claimed 1.8 GB.
        {"png_chunk_longer_than_the_file",
         bytes(png_claiming(1, 1).substr(0, 33) + std::string("\x6f\x2d\x46\x46sPLT", 8) +
               std::string(30, '\x01')),
         "chunk 'sPLT' at byte 33 claims 1865238086 bytes, past the end of the file"},
        {"png_claiming_9000x9000", bytes(png_claiming(9000, 9000)),
         "claims 9000 x 9000 pixels, more than a file of 65 bytes can hold"},
        {"truncated_png", bytes(png.substr(0, png.size() / 2)), ""},
        {"png_with_corrupt_image_data", bytes(corrupt_png), "IDAT: incorrect data check"},
        {"png_with_a_bad_crc", bytes(bad_crc_png), "IDAT: CRC error"},
        {"empty", bytes(""), "not a PNG or JPEG picture"},
        {"text", bytes("not a picture\n"), "not a PNG or JPEG picture"},
        {"missing", [](const std::string&) {}, "No such file or directory"},
    };
#if DEMO_TESTS_HAVE_JPEG
    const std::string jpeg = jpeg_picture(640, 400, Ink::Rgb, RED_RGB, false);
    // Unlike truncated_jpeg, which simply stops, this half ends in a proper end marker, so the
    // decoder meets the end of the picture and not the end of the file.
    const std::string marker_in_scan = jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9";
    // The progressive case has just 100 megapixels, but such a decoder must hold all coefficients
    // at once: 10000 x 10000 x 4 components x 2 bytes is 800 MB before any pixels.
    cases.insert(cases.end(), {
        {"jpeg_claiming_65500x65500", bytes(jpeg_claiming(jpeg, 65500, 65500)), "4290 megapixels"},
        {"jpeg_claiming_20000x20000", bytes(jpeg_claiming(jpeg, 20000, 20000)), "400 megapixels"},
        {"progressive_cmyk_claiming_10000x10000",
         bytes(jpeg_claiming(jpeg_picture(64, 64, Ink::AdobeCmyk, RED_INKS, true), 10000, 10000)),
         "needs about 1145 MiB to decode, more than the 1024 MiB allowed"},
        {"truncated_jpeg", bytes(jpeg.substr(0, jpeg.size() / 2)),
         "damaged JPEG picture: Premature end of JPEG file"},
        {"end_marker_inside_the_scan", bytes(marker_in_scan), "damaged JPEG picture: Corrupt JPEG data"},
    });
#endif
    // Capturing by reference works because SPECIAL_FILES is static and outlives the cases.
    for (const SpecialFile& special : SPECIAL_FILES)
        cases.push_back({special.name, [&special](const std::string& p) { make_special(p, special.kind); },
                         special.reason});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own for each case, so that the count of leftovers below is exact.
        const TempDir work;
        const std::string input = work.file(std::string(c.name) + ".in");
        c.make(input);
        const std::string output = work.file("qurak.bmp");
        write_bytes(output, "an older picture");
        const BoundedResult r =
            run_bounded({CONVERTER, input, output}, address_space(), DEADLINE_SECONDS);
        expect_refused(r, "picture_to_bmp: cannot read " + input + ": ", c.reason);
        EXPECT_EQ(read_file(output), "an older picture") << "the older output stays as it was";
        size_t entries = 0;
        // Adds 1 for an entry that is neither input nor output, such as a temporary file. It also
        // holds for "missing", where there is no input.
        for (const auto& entry : fs::directory_iterator(work.path()))
            entries += entry.path() != input && entry.path() != output;
        EXPECT_EQ(entries, 0u) << "nothing else is left in the output's directory";
    }
}

TEST_F(HostileInput, DataMakerInputsAreRefusedInOneLineWithinBounds)
{
    const std::string make = DEMO_TOOLS_DIR "/vgademo-make";
    if (read_file(make).empty())
        GTEST_SKIP() << "vgademo-make is not built (no libimagequant or libjpeg)";
    const std::string ply_head = "ply\nformat binary_little_endian 1.0\n";
    const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
    // 21 words of 6000 letters, each with a space, make the 126021 bytes that the expected message
    // names.
    const std::string words_of_6000 = [] {
        std::string text;
        for (int i = 0; i < 21; ++i)
            text += std::string(6000, 'W') + " ";
        return text;
    }();
    // The billion-face file has 36 bytes after its header, just its three vertices of 12 bytes,
    // and no face data. The escape case checks that control bytes are printed as text and do not
    // reach the terminal raw.
    const struct {
        const char* name;
        std::string model;  // written as the --model file, when not empty
        std::string words;  // else given as --words
        const char* reason;
    } cases[] = {
        // Ran for ever at 100 % CPU; 10^9 took 0.94 s.
        {"ply_element_of_2^64-1_bytes", ply_head + "element junk 18446744073709551615\nproperty uchar a\n"
                                                   "element vertex 3\n" + xyz + "end_header\nabc", "",
         "needs more bytes than the file holds"},
        {"ply_of_a_billion_faces", ply_head + "element vertex 3\n" + xyz + "element face 1000000000\n"
                                              "property list uchar int vertex_indices\nend_header\n" +
                                              std::string(36, '\0'), "", "more than 4000000 triangles"},
        {"obj_with_a_trailing_zero_byte", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n", 24) + std::string(200, '\0'),
         "", "has no faces"},
        {"obj_with_escapes_in_an_index", "v 0 0 0\nf 1 \x1b]0;pwned\x07 3\n", "", "'\\x1B]0;pwned\\x07'"},
        // 11.8 s before being refused.
        {"words_of_126000_bytes", "", words_of_6000, "is too long to be read in the swarm (126021 bytes)"},
        {"words_overlong_utf8", "", "\xC0\xAF", "is not UTF-8 text (byte 0xC0 at 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir work;
        const std::string out = work.file("out");
        std::vector<std::string> args = {make};
        // An empty model selects --words, so a case with an empty model file cannot be written in
        // this table.
        if (!c.model.empty()) {
            write_bytes(work.file("model"), c.model);
            args.insert(args.end(), {"--model", work.file("model")});
        } else {
            args.insert(args.end(), {"--words", c.words});
        }
        args.push_back(out);
        const BoundedResult r = run_bounded(args, address_space(), DEADLINE_SECONDS);
        expect_refused(r, "vgademo-make: ", c.reason);
        // The words case passes over 126000 bytes, so a message that quoted its input in full
        // would fail here.
        EXPECT_LT(r.err.size(), 300u) << "a short excerpt of the input at most";
        EXPECT_FALSE(fs::exists(out));
    }
}

#if DEMO_TESTS_HAVE_JPEG
TEST_F(HostileInput, CmykAndYcckJpegsAreConvertedToTheirColour)
{
    if (read_file(CONVERTER).empty())
        GTEST_SKIP() << "picture_to_bmp is not built (no libimagequant or libjpeg)";
    const struct {
        const char* name;
        Ink ink;
        bool progressive;
    } cases[] = {
        {"rgb", Ink::Rgb, false},
        {"adobe_cmyk", Ink::AdobeCmyk, false},
        {"plain_cmyk", Ink::PlainCmyk, false},
        {"ycck", Ink::Ycck, false},
        {"progressive_ycck", Ink::Ycck, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir + "/" + c.name + ".jpg";
        write_bytes(input, jpeg_picture(320, 200, c.ink, c.ink == Ink::Rgb ? RED_RGB : RED_INKS,
                                        c.progressive));
        const std::string output = dir + "/" + c.name + ".bmp";
        const BoundedResult r = run_bounded({CONVERTER, input, output}, address_space(), DEADLINE_SECONDS);
        // Fatal, like the size check below: the indexing further down needs a complete picture.
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string bmp = read_file(output);
        // 14 + 40 bytes of headers, 256 colours of 4 bytes and 320 x 200 pixels of one byte.
        ASSERT_EQ(bmp.size(), 65078u);
        // The middle pixel's colour table entry (blue, green, red): red.
        const uint8_t index = static_cast<uint8_t>(bmp[1078 + 100 * 320 + 160]);
        const size_t entry = 54 + 4 * size_t{index};
        // The margins allow for JPEG's losses and the colour conversion. Inks read the wrong way
        // round would have full black and miss them by far.
        EXPECT_GE(uint8_t(bmp[entry + 2]), 240) << "red";
        EXPECT_LE(uint8_t(bmp[entry + 1]), 12) << "green";
        EXPECT_LE(uint8_t(bmp[entry]), 12) << "blue";
    }
}
#endif

TEST_F(HostileInput, ConverterOutputPastAFileSizeLimitLeavesTheOldPictureWhole)
{
    if (read_file(CONVERTER).empty())
        GTEST_SKIP() << "picture_to_bmp is not built (no libimagequant or libjpeg)";
    const std::string input = dir + "/in.png";
    write_bytes(input, png_picture(320, 200));
    const std::string output = dir + "/qurak.bmp";
    write_bytes(output, "an older picture");
    // 32 blocks of 512 bytes: half of the 65078-byte picture.
    const ProcessResult r = run_process(file_size_limited(CONVERTER + " " + input + " " + output, 32));
    EXPECT_EQ(r.exit_status, 1) << r.err;
    // By default, passing the limit kills a process with SIGXFSZ; the write returns this error
    // only where that signal is ignored or handled.
    EXPECT_EQ(r.err, "picture_to_bmp: cannot write '" + output + "': File too large\n");
    EXPECT_EQ(read_file(output), "an older picture");
    // A temporary file left by the failed write would show as a further line.
    EXPECT_EQ(directory_listing(dir), "in.png\nqurak.bmp\n") << "no partial file left";
}
