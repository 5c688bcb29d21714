/*
 * Decides where a recording is written and makes it appear under its final name only when
 * complete. For a missing or regular target, create reserves a hidden file in the same folder, the
 * recording goes to that path, and commit syncs it and renames it over the target. Without a
 * successful commit the destructor removes it through abandon. temporary_ marks that duty and
 * moves with the object; standard output and special files are written directly and have nothing
 * to rename or remove.
 */
#include "displays/recording/recording_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "run/os/atomic_file_os.h"
#include "run/utf8_path.h"

namespace {

namespace fs = std::filesystem;

// Copied into a string at once, since a later strerror call may overwrite the text it returned.
std::string errno_text(int number) { return std::strerror(number); }

// Temporary files of earlier recordings to the same target that a SIGKILL
// or a power cut left behind (".NAME.XXXXXXXX-N.part", hidden): named in
// one line, never removed, since another recording may be writing one now.
void tell_of_stale_parts(const fs::path& folder, const std::string& stem, const std::string& ours)
{
    const std::string prefix = "." + stem + ".";
    std::error_code ec;
    std::string first;
    uintmax_t bytes = 0;
    size_t count = 0;
    // A bare file name has an empty parent path, which cannot be listed, hence ".". An error while
    // listing just ends the search, as the notice is only a help.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = host_path_string(it->path().filename());
        // The length test comes before the suffix test, which needs at least 5 characters to step
        // back from the end. For "out.mp4" the prefix ".out.mp4." has 9, so a name needs 15 or
        // more.
        if (name == ours || name.size() <= prefix.size() + 5 || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - 5, 5, ".part") != 0 || !it->is_regular_file(ec))
            continue;
        // Directory order is unspecified; taking the smallest name makes the notice the same each
        // time.
        if (first.empty() || name < first)
            first = name;
        bytes += it->file_size(ec);
        ++count;
    }
    if (count == 0)
        return;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(bytes) / 1e6);
    std::fprintf(stderr,
                 "vgademo: '%s'%s (%s) beside '%s' %s left by a recording that was killed; remove %s "
                 "once no other recording is writing it\n",
                 host_path_string(folder / host_path(first)).c_str(),
                 count > 1 ? (" and " + std::to_string(count - 1) + " more").c_str() : "", size, stem.c_str(),
                 count > 1 ? "were" : "was", count > 1 ? "them" : "it");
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
    // Otherwise the destructor of the moved-from object could remove a file that now belongs to
    // this one.
    other.temporary_ = false;
}

RecordingFile& RecordingFile::operator=(RecordingFile&& other) noexcept
{
    if (this != &other) {
        // A file still pending here is removed before its path is overwritten; the self-assignment
        // test above keeps that from hitting the file being assigned.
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
    // "pipe:1" is FFmpeg's name for standard output, file descriptor 1.
    if (target == "-")
        return RecordingFile(target, "pipe:1", false);
    // A symbolic link stays a link: the file it names is the one replaced.
    std::error_code ec;
    fs::path resolved = host_path(target);  // UTF-8, as FFmpeg takes it
    if (fs::is_symlink(resolved, ec)) {
        const fs::path canonical = fs::weakly_canonical(resolved, ec);
        if (!ec)
            resolved = canonical;
    }
    std::string ignored;
    switch (atomic_file_os::inspect(host_path_string(resolved), ignored)) {
    case atomic_file_os::TargetKind::missing:
    case atomic_file_os::TargetKind::regular:
        break;
    case atomic_file_os::TargetKind::directory:
        error = "cannot record to '" + target + "': it is a folder";
        return std::nullopt;
    case atomic_file_os::TargetKind::stream:
    case atomic_file_os::TargetKind::other:
        // Written in place: a rename would put an ordinary file where the special one was.
        return RecordingFile(host_path_string(resolved), host_path_string(resolved), false);
    }
    // A unique name in the same folder, so that the rename stays on one
    // file system; created with the permissions a new file gets (umask).
    static std::atomic<unsigned> counter = 0;
    const fs::path folder = resolved.parent_path();
    const std::string stem = host_path_string(resolved.filename());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + stem + "." + atomic_file_os::unique_suffix() + "-" +
                                 std::to_string(counter++) + ".part";
        const std::string path = host_path_string(folder / host_path(name));
        // Cleared so that an old error is not taken for this call's; if the call fails and sets
        // none, EIO is reported below.
        errno = 0;
        if (std::FILE* file = atomic_file_os::create_new(path); file != nullptr) {
            // Only the name had to be reserved; the file is written later through its path.
            std::fclose(file);
            tell_of_stale_parts(folder, stem, name);
            return RecordingFile(host_path_string(resolved), path, true);
        }
        // Only a name already taken is worth another attempt; a missing permission would fail for
        // the next name too.
        if (errno != EEXIST) {
            error = "cannot record to '" + target + "': cannot create the file: " +
                    errno_text(errno != 0 ? errno : EIO);
            return std::nullopt;
        }
    }
    error = "cannot record to '" + target + "': cannot create the file: no free temporary name";
    return std::nullopt;
}

unsigned long long RecordingFile::bytes() const
{
    return write_path_ == "pipe:1" ? 0 : atomic_file_os::regular_file_size(write_path_);
}

bool RecordingFile::commit(std::string& error)
{
    if (!temporary_)
        return true;
    // The error number arrives as an argument, so the removal in abandon cannot change what is
    // reported.
    const auto failed = [&](const char* what, int number) {
        error = "cannot record to '" + target_ + "': " + what + ": " + errno_text(number);
        abandon();
        return false;
    };
    // The contents must reach the disk before the rename, or a power cut could leave the final
    // name on an incomplete file. Writing has to be over by now.
    if (const int e = atomic_file_os::sync_file(write_path_); e != 0)
        return failed("cannot write the file to disk", e);
    // The rename itself reaches the disk with the folder.
    if (const int e = atomic_file_os::replace(write_path_, target_); e != 0)
        return failed("cannot rename the finished file", e);
    // The temporary name is gone after the rename, so the destructor has nothing left to remove.
    temporary_ = false;
    return true;
}

void RecordingFile::abandon()
{
    if (temporary_)
        atomic_file_os::remove_file(write_path_);
    // Makes a second call do nothing, as when the destructor follows a failed commit.
    temporary_ = false;
}
