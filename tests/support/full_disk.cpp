/*
 * Constructors set up the shortage of space and destructors undo it, so it lasts as long as the
 * object. The file size limit covers the whole process, the small disk only its own directory.
 */
#include "support/full_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard
    // limit again.
    limit.rlim_cur = std::min(bytes, saved_.rlim_max);
    setrlimit(RLIMIT_FSIZE, &limit);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit goes back before the handler, so SIGXFSZ can't kill the process in between.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
}

SmallDisk::SmallDisk(size_t bytes)
{
    if (geteuid() != 0) {
        unavailable_ = "mounting a small tmpfs needs root";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
        unavailable_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    // Comes before dir_ is destroyed, so TempDir can remove the bare mount point.
    if (mounted_)
        umount2(dir_.path().c_str(), MNT_DETACH);
}

std::string file_size_limited(const std::string& command, int blocks)
{
    return "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; " + command;
}

std::string directory_listing(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names)
        listing += name + "\n";
    return listing;
}
