// Opening a user's file for reading only when it is a regular file. A FIFO
// holds open() (and the first read) until a writer comes, a device may
// never end, a directory opens but cannot be read: each is refused with a
// reason instead. Shared by the program (its data files) and the tools
// (their inputs). host/posix/ and host/windows/ implement the opening.
#pragma once

#include <unistd.h>  // close(); mingw-w64 has it too, over the C runtime's descriptors

#include <string>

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
// file swapped in between is caught too); the open itself never blocks. On Windows
// the file is opened without sharing writes or deletion: it cannot change
// while it is held.
FileHandle open_regular_file(const std::string& path, std::string& error);
