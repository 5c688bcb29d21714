/*
 * Writes a file through a hidden temporary beside it, so that the target holds its old contents or
 * the whole new ones. open() picks, by the kind of target, between creating such a temporary and
 * writing a stream in place; write() appends; commit() syncs, closes and renames. The first
 * failure lands in error_, which turns later writes into no-ops and keeps commit() from renaming.
 * discard() closes and removes what is left, and open(), commit(), move assignment and the
 * destructor rely on it.
 */
#include "run/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "run/os/atomic_file_os.h"

namespace {

// ".NAME.XXXXXXXX.tmp" in the target's directory: the rename stays within
// one file system, and the dot keeps it out of ordinary listings.
std::string temp_name_for(const std::string& path, const std::string& suffix)
{
#if defined(_WIN32)
    const size_t slash = path.find_last_of("/\\:");  // either separator, or a drive's colon
#else
    const size_t slash = path.find_last_of('/');
#endif
    // Without a separator the directory part is empty. "out/run.gif" with suffix "k3x9a0bz" gives
    // "out/.run.gif.k3x9a0bz.tmp".
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + "." + path.substr(base) + "." + suffix + ".tmp";
}

}  // namespace

// The source's file_ and temp_path_ are emptied because its destructor calls discard(), which
// would otherwise close the stream and remove the temporary that now belong to this object.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      in_place_(other.in_place_),
      path_(std::move(other.path_)),
      shown_(std::move(other.shown_)),
      temp_path_(std::exchange(other.temp_path_, {})),
      error_(std::move(other.error_))
{
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept
{
    // Without this test a self-assignment would discard the file being written.
    if (this != &other) {
        discard();
        file_ = std::exchange(other.file_, nullptr);
        in_place_ = other.in_place_;
        path_ = std::move(other.path_);
        shown_ = std::move(other.shown_);
        temp_path_ = std::exchange(other.temp_path_, {});
        error_ = std::move(other.error_);
    }
    return *this;
}

std::string AtomicFile::open(const std::string& path, const std::string& shown, Target target)
{
    discard();
    shown_ = shown.empty() ? path : shown;
    error_.clear();
    in_place_ = false;
    path_ = path;
    // For Target::own, path_ keeps the name as given; otherwise inspect() may put the resolved
    // file there. The temporary's directory and the rename both follow path_.
    const atomic_file_os::TargetKind kind =
        target == Target::own ? atomic_file_os::inspect_entry(path) : atomic_file_os::inspect(path, path_);
    if (target == Target::own && kind == atomic_file_os::TargetKind::stream)
        return "cannot write '" + shown_ + "': it is a FIFO, device or socket, not a file (left alone)";
    switch (kind) {
    case atomic_file_os::TargetKind::missing:
    case atomic_file_os::TargetKind::regular:
        break;
    case atomic_file_os::TargetKind::stream:
        errno = 0;
        file_ = atomic_file_os::open_stream(path_);
        if (file_ == nullptr)
            return "cannot open '" + shown_ + "': " + std::strerror(errno != 0 ? errno : EIO);
        in_place_ = true;
        return {};
    case atomic_file_os::TargetKind::directory:
        return "cannot create '" + shown_ + "': " + std::strerror(EISDIR);
    case atomic_file_os::TargetKind::other:
        return "cannot create '" + shown_ + "': not a regular file, device or pipe";
    }
    // A name taken by someone else's temporary file is tried again with
    // another suffix; any other failure is the answer.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = temp_name_for(path_, atomic_file_os::unique_suffix());
        errno = 0;
        file_ = atomic_file_os::create_new(temp);
        if (file_ != nullptr) {
            temp_path_ = std::move(temp);
            return {};
        }
        if (errno != EEXIST)
            break;
    }
    return "cannot create '" + shown_ + "': " + std::strerror(errno != 0 ? errno : EEXIST);
}

void AtomicFile::fail(int error_number)
{
    // Later failures often follow from the first, so the first reason stays. An errno of 0 becomes
    // EIO, so that the message does not read as a success.
    if (error_.empty())
        error_ = "cannot write '" + shown_ + "': " + std::strerror(error_number != 0 ? error_number : EIO);
}

bool AtomicFile::write(std::span<const uint8_t> bytes)
{
    if (file_ == nullptr && error_.empty())
        error_ = "cannot write '" + shown_ + "': not open";
    if (!error_.empty())
        return false;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail(errno);
    return error_.empty();
}

bool AtomicFile::write(std::string_view text)
{
    return write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string AtomicFile::commit()
{
    if (file_ == nullptr && error_.empty())
        error_ = "cannot write '" + shown_ + "': not open";
    if (error_.empty()) {
        // The sync comes before the rename: in the other order a crash could leave the target's
        // name on a file whose bytes had not reached the disk.
        if (const int e = atomic_file_os::flush_and_sync(file_); e != 0)
            fail(e);
    }
    // The stream is closed even after a failure. fclose() can report a late write error, so its
    // result is checked before the rename.
    if (file_ != nullptr) {
        errno = 0;
        if (std::fclose(file_) != 0)
            fail(errno);
        file_ = nullptr;
    }
    // Once renamed, the temporary no longer exists under its own name; clearing temp_path_ leaves
    // discard() nothing to remove.
    if (error_.empty() && !in_place_) {
        if (const int e = atomic_file_os::replace(temp_path_, path_); e != 0)
            fail(e);
        else
            temp_path_.clear();
    }
    std::string error = error_;
    discard();
    return error;
}

void AtomicFile::discard()
{
    // Closing comes first because Windows generally refuses to delete an open file. error_ is
    // kept, so failed() still answers afterwards.
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_path_.empty()) {
        atomic_file_os::remove_file(temp_path_);
        temp_path_.clear();
    }
}

namespace atomic_file_os {

std::string unique_suffix()
{
    // Eight of 36 digits make about 2.8 million million suffixes, and no two differ in letter case
    // alone.
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += digits[device() % 36];
    return suffix;
}

}  // namespace atomic_file_os
