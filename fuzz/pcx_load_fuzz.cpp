// Fuzz target for pcx_load: every input is written to one in-memory file per
// process and loaded through its /proc/self/fd path. Besides the sanitizers'
// checks, the result is compared with a small decoder over the input bytes:
// a file that decodes completely within the accepted sizes must load with
// exactly those pixels, and every other file must give null.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "gfx/pcx.h"

namespace {

// What decode() expects pcx_load to produce: width * height bytes, row after row, with the padding
// of each line left out.
struct Expected {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;
};

// Low byte first: 0x3F 0x01 gives 319. There is no bounds check, so decode() calls it only once
// the 128 header bytes are known to be there.
int32_t u16(const uint8_t* data, size_t offset)
{
    return int32_t{data[offset]} | (int32_t{data[offset + 1]} << 8);
}

// The accepted files and their pictures, decoded straight from memory.
std::optional<Expected> decode(const uint8_t* data, size_t size)
{
    if (size < 128)
        return std::nullopt;
    // The corners are inclusive, so columns 0 to 319 make a width of 320. Swapped corners give
    // zero or less and are refused below.
    const int32_t width = u16(data, 8) - u16(data, 4) + 1;
    const int32_t height = u16(data, 10) - u16(data, 6) + 1;
    const int32_t bytes_per_line = u16(data, 66);
    // Each side can reach 65536, whose square overflows 32 bits, hence the 64-bit product. The
    // limit also bounds the reserve() below.
    if (width <= 0 || height <= 0 || bytes_per_line < width ||
        int64_t{width} * height > PCX_MAX_PIXELS)
        return std::nullopt;

    Expected out{width, height, {}};
    out.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    size_t at = 128;
    int32_t column = 0;
    int32_t row = 0;
    while (row < height) {
        if (at >= size)
            return std::nullopt;
        int count = 1;
        uint8_t value = data[at++];
        // Both top bits set mark a run: 0xC5 0x07 stands for five 7s. 0xC0 is a run of none, yet
        // its value byte is still consumed.
        if (value >= 0xC0) {
            if (at >= size)
                return std::nullopt;
            count = value & 0x3F;
            value = data[at++];
        }
        // A run may cross into the next row, since column and row carry over; what is left of it
        // after the last row is dropped.
        while (count-- > 0 && row < height) {
            // With width 5 and 6 bytes per line, the sixth byte moves the column on but is not
            // stored.
            if (column < width)
                out.pixels.push_back(value);
            if (++column == bytes_per_line) {
                column = 0;
                ++row;
            }
        }
    }
    return out;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "pcx_load_fuzz: %s\n", what);
    std::abort();
}

class InputFile {
public:
    InputFile()
    {
        fd_ = memfd_create("pcx_load_fuzz", MFD_CLOEXEC);
        if (fd_ < 0) {
            char name[] = "/tmp/pcx_load_fuzz-XXXXXX";
            fd_ = mkstemp(name);
            if (fd_ >= 0)
                unlink(name);  // still reachable through /proc/self/fd
        }
        if (fd_ < 0)
            fail("cannot create the input file");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~InputFile() { close(fd_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const char* hold(const uint8_t* data, size_t size)
    {
        // Emptied first, so that a shorter input keeps no tail of the one before it.
        if (ftruncate(fd_, 0) != 0)
            fail("cannot truncate the input file");
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                fail("cannot write the input file");
            done += static_cast<size_t>(n);
        }
        // The path is the same for every input and stays valid as long as this object lives.
        return path_.c_str();
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InputFile file;
    Bitmap* bitmap = pcx_load(file.hold(data, size));
    const std::optional<Expected> expected = decode(data, size);

    if (!expected) {
        if (bitmap != nullptr)
            fail("loaded a file that should have been refused");
        return 0;
    }
    if (bitmap == nullptr)
        fail("refused a file that decodes completely");
    // The sizes must agree before the loop below may index both pixel arrays by the expected
    // count.
    if (bitmap->width != expected->width || bitmap->height != expected->height ||
        bitmap->pixel_count != static_cast<int32_t>(expected->pixels.size()) ||
        bitmap->cursor != bitmap->pixel_count)
        fail("wrong picture size");
    for (size_t i = 0; i < expected->pixels.size(); ++i)
        if (bitmap->pixels[i] != expected->pixels[i])
            fail("wrong pixel");
    bitmap_destroy(bitmap);
    return 0;
}
