// Test support: two ways to make a write fail as on a full disk.
//  - FileSizeLimit lowers this process's RLIMIT_FSIZE and ignores SIGXFSZ, so
//    that a write past the limit fails with EFBIG; both are restored after.
//  - SmallDisk mounts a tmpfs of a few kilobytes (root only: without root or
//    without mount rights the test is skipped, saying why); writes past its
//    size fail with ENOSPC, as on a real full disk.
// A child process gets the limit from the shell: see file_size_limited().
#pragma once

#include <csignal>
#include <string>

#include <sys/resource.h>

#include "support/temp_dir.h"

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*saved_handler_)(int) = nullptr;
};

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted, else why not (the test skips).
    const std::string& unavailable() const { return unavailable_; }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string unavailable_;
};

// `command` run by the shell with SIGXFSZ ignored and files limited to
// `blocks` x 512 bytes (the shell's `ulimit -f` unit).
std::string file_size_limited(const std::string& command, int blocks);

// The names in a directory, sorted, one per line ("" when empty).
std::string directory_listing(const std::string& path);
