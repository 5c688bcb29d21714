// Opening a user's file for reading only when it is a regular file. A FIFO
// holds open() (and the first read) until a writer comes, a device may
// never end, a directory opens but cannot be read: each is refused with a
// reason instead. Shared by the program (its data files) and the tools
// (their inputs).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Why a file of this type cannot be read as a file; "" for a regular file.
inline std::string regular_file_problem(mode_t mode)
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

// A file descriptor closed with its owner.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Opens `path` for reading if it is a regular file; otherwise an empty
// handle and the reason in `error` (the system's message, or what the file
// is instead). The type is looked at before the file is opened (so that no
// device or FIFO is opened at all) and again on the opened file (so that a
// file swapped in between is caught too); the open itself never blocks.
// `size`, when given, receives the opened file's size.
inline FileHandle open_regular_file(const std::string& path, std::string& error,
                                    off_t* size = nullptr)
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
    if (size != nullptr)
        *size = info.st_size;
    return file;
}
