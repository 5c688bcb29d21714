// DataFiles' streams on POSIX systems: each open of a data file is a stdio
// stream of its own over a duplicate of the held descriptor, read with
// pread at the stream's own position. Descriptors made by dup share one file
// position, so reading them with read would let two streams move each
// other; pread leaves that position alone. The duplicate keeps the checked
// file open for as long as the stream lives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include "host/data_dir.h"

namespace {

struct Reader {
    FileHandle file;
    off64_t at = 0;
};

ssize_t read_at(void* cookie, char* buffer, size_t size)
{
    Reader& reader = *static_cast<Reader*>(cookie);
    ssize_t got;
    do
        got = ::pread(reader.file.get(), buffer, size, reader.at);
    while (got < 0 && errno == EINTR);
    if (got > 0)
        reader.at += got;
    return got;
}

int seek_to(void* cookie, off64_t* offset, int whence)
{
    Reader& reader = *static_cast<Reader*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = reader.at;
    } else if (whence == SEEK_END) {
        struct stat info {};
        if (::fstat(reader.file.get(), &info) != 0)
            return -1;
        base = info.st_size;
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

std::FILE* DataFiles::stream_of(int fd)
{
    auto reader = std::make_unique<Reader>();
    reader->file = FileHandle(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!reader->file)
        return nullptr;
    const cookie_io_functions_t io{read_at, nullptr, seek_to, close_reader};
    std::FILE* stream = ::fopencookie(reader.get(), "rb", io);
    if (stream != nullptr)
        reader.release();  // closed by close_reader with the stream
    return stream;
}
