// DataFiles' streams on POSIX systems: each open of a data file is a stdio
// stream of its own over the bytes read at the check, with a position of
// its own. The stream shares the bytes, so it may outlive the DataFiles.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "host/data_dir.h"

namespace {

struct Reader {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    off64_t at = 0;
};

ssize_t read_at(void* cookie, char* buffer, size_t size)
{
    Reader& reader = *static_cast<Reader*>(cookie);
    const auto total = static_cast<off64_t>(reader.bytes->size());
    if (reader.at >= total)
        return 0;
    const size_t got = std::min(size, static_cast<size_t>(total - reader.at));
    std::memcpy(buffer, reader.bytes->data() + reader.at, got);
    reader.at += static_cast<off64_t>(got);
    return static_cast<ssize_t>(got);
}

int seek_to(void* cookie, off64_t* offset, int whence)
{
    Reader& reader = *static_cast<Reader*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = reader.at;
    } else if (whence == SEEK_END) {
        base = static_cast<off64_t>(reader.bytes->size());
    } else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (*offset < -base) {
        errno = EINVAL;
        return -1;
    }
    if (*offset > std::numeric_limits<off64_t>::max() - base) {
        errno = EOVERFLOW;
        return -1;
    }
    reader.at = base + *offset;
    *offset = reader.at;
    return 0;
}

int close_reader(void* cookie)
{
    std::unique_ptr<Reader> owned(static_cast<Reader*>(cookie));
    return 0;
}

}  // namespace

std::FILE* DataFiles::stream_of(size_t index)
{
    auto reader = std::make_unique<Reader>();
    reader->bytes = bytes_[index];
    const cookie_io_functions_t io{read_at, nullptr, seek_to, close_reader};
    std::FILE* stream = ::fopencookie(reader.get(), "rb", io);
    if (stream != nullptr)
        reader.release();  // closed by close_reader with the stream
    return stream;
}
