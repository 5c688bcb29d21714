// AtomicFile's system calls on POSIX systems (Linux, the BSDs, macOS and
// emscripten's file system).
#include "run/os/atomic_file_os.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomic_file_os {

TargetKind inspect(const std::string& path, std::string& resolved)
{
    resolved = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return TargetKind::missing;
    if (S_ISREG(st.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real) != nullptr)
            resolved = real;
        return TargetKind::regular;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return TargetKind::stream;
    return S_ISDIR(st.st_mode) ? TargetKind::directory : TargetKind::other;
}

TargetKind inspect_entry(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return TargetKind::missing;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return TargetKind::regular;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return TargetKind::stream;
    return S_ISDIR(st.st_mode) ? TargetKind::directory : TargetKind::other;
}

std::FILE* open_stream(const std::string& path)
{
    return std::fopen(path.c_str(), "wb");
}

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

int sync_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    ::close(fd);
    return result;
}

unsigned long long regular_file_size(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<unsigned long long>(st.st_size);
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
