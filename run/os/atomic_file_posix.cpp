// AtomicFile's system calls on POSIX systems (Linux, the BSDs, macOS and
// emscripten's file system).
#include "run/os/atomic_file_os.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomic_file_os {

std::FILE* create_new(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int saved = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = saved;
    }
    return file;
}

std::string unique_suffix()
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += digits[device() % 36];
    return suffix;
}

int flush_and_sync(std::FILE* file)
{
    if (std::fflush(file) != 0)
        return errno != 0 ? errno : EIO;
    // A file system without sync (a pipe-like target, some FUSE file
    // systems) says EINVAL: the bytes are written, nothing more can be done.
    if (::fsync(::fileno(file)) != 0 && errno != EINVAL && errno != ENOTSUP)
        return errno;
    return 0;
}

int replace(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return errno;
    // The rename itself is durable once its directory is synced; a failure
    // here cannot be undone and leaves a complete file, so it is ignored.
    const size_t slash = to.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return 0;
}

void remove_file(const std::string& path)
{
    ::unlink(path.c_str());
}

}  // namespace atomic_file_os
