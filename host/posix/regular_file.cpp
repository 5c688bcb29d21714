// Opening a regular file on POSIX systems: stat, a non-blocking open, fstat.
#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Why a file of this type cannot be read as a file; "" for a regular file.
std::string regular_file_problem(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "Is a directory";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe), not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    if (S_ISCHR(mode))
        return "a character device, not a regular file";
    if (S_ISBLK(mode))
        return "a block device, not a regular file";
    return "not a regular file";
}

}  // namespace

FileHandle open_regular_file(const std::string& path, std::string& error)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return {};
    }
    if (std::string problem = regular_file_problem(info.st_mode); !problem.empty()) {
        error = std::move(problem);
        return {};
    }
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        error = std::strerror(errno);
        return {};
    }
    if (::fstat(file.get(), &info) != 0) {
        error = std::strerror(errno);
        return {};
    }
    if (std::string problem = regular_file_problem(info.st_mode); !problem.empty()) {
        error = std::move(problem);
        return {};
    }
    // Reads of a regular file never wait; blocking mode for whoever reads on.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}
