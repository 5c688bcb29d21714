#include "displays/recording/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::string errno_text(int number) { return std::strerror(number); }

// Flushes a file or folder to disk.
bool sync_path(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

}  // namespace

RecordingFile::RecordingFile(std::string target, std::string write_path, bool temporary)
    : target_(std::move(target)), write_path_(std::move(write_path)), temporary_(temporary)
{
}

RecordingFile::RecordingFile(RecordingFile&& other) noexcept
    : target_(std::move(other.target_)),
      write_path_(std::move(other.write_path_)),
      temporary_(other.temporary_)
{
    other.temporary_ = false;
}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept
{
    if (this != &other) {
        abandon();
        target_ = std::move(other.target_);
        write_path_ = std::move(other.write_path_);
        temporary_ = other.temporary_;
        other.temporary_ = false;
    }
    return *this;
}

RecordingFile::~RecordingFile() { abandon(); }

std::optional<RecordingFile> RecordingFile::create(const std::string& target, std::string& error)
{
    if (target == "-")
        return RecordingFile(target, "pipe:1", false);
    // A symbolic link stays a link: the file it names is the one replaced.
    std::error_code ec;
    fs::path resolved = target;
    if (fs::is_symlink(resolved, ec)) {
        const fs::path canonical = fs::weakly_canonical(resolved, ec);
        if (!ec)
            resolved = canonical;
    }
    struct stat info {};
    if (stat(resolved.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            error = "cannot record to '" + target + "': it is a folder";
            return std::nullopt;
        }
        return RecordingFile(resolved.string(), resolved.string(), false);
    }
    // A unique name in the same folder, so that the rename stays on one
    // file system; created with the permissions a new file gets (umask).
    static std::atomic<unsigned> counter = 0;
    const fs::path folder = resolved.parent_path();
    const std::string stem = resolved.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + stem + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(counter++) + ".part";
        const std::string path = (folder / name).string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return RecordingFile(resolved.string(), path, true);
        }
        if (errno != EEXIST) {
            error = "cannot record to '" + target + "': cannot create the file: " + errno_text(errno);
            return std::nullopt;
        }
    }
    error = "cannot record to '" + target + "': cannot create the file: no free temporary name";
    return std::nullopt;
}

unsigned long long RecordingFile::bytes() const
{
    struct stat info {};
    if (write_path_ == "pipe:1" || stat(write_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<unsigned long long>(info.st_size);
}

bool RecordingFile::commit(std::string& error)
{
    if (!temporary_)
        return true;
    const auto failed = [&](const char* what) {
        error = "cannot record to '" + target_ + "': " + what + ": " + errno_text(errno);
        abandon();
        return false;
    };
    if (!sync_path(write_path_, O_RDONLY))
        return failed("cannot write the file to disk");
    if (std::rename(write_path_.c_str(), target_.c_str()) != 0)
        return failed("cannot rename the finished file");
    temporary_ = false;
    // The rename itself reaches the disk with the folder.
    std::string folder = fs::path(target_).parent_path().string();
    sync_path(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
    return true;
}

void RecordingFile::abandon()
{
    if (temporary_)
        unlink(write_path_.c_str());
    temporary_ = false;
}
