// A file written whole or not at all. The bytes go into a new temporary file
// beside the target (same directory, a unique name, created exclusively);
// commit() flushes it to the disk and renames it over the target in one step.
// Until then the target is untouched: a failed write, a failed commit or an
// AtomicFile destroyed without commit removes the temporary file.
// A target that is a symbolic link keeps it: the file it leads to is
// replaced. A target that is a device, FIFO or socket (/dev/stdout, a pipe)
// cannot be replaced and is written in place, as a stream. A file of the
// program's own (Target::own: the window's state files) is the name
// itself: a link there is replaced as a link, never written through, and a
// device, FIFO or socket is left alone (never opened: a write would block).
//
//     AtomicFile out;
//     if (std::string e = out.open(path); !e.empty()) return e;
//     out.write(bytes);
//     return out.commit();   // "" or one line: "cannot write 'PATH': REASON"
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile() { discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;

    enum class Target { users, own };

    // Creates the temporary file for `path`. `shown` names the file in
    // messages (the name the user gave; default: path). Returns "" or
    // "cannot create 'SHOWN': REASON".
    std::string open(const std::string& path, const std::string& shown = {}, Target target = Target::users);

    // Appends bytes. The first failure is kept (its reason too) and reported
    // by commit(); later writes are ignored. Returns false once failed.
    bool write(std::span<const uint8_t> bytes);
    bool write(std::string_view text);
    bool failed() const { return !error_.empty(); }

    // Flushes, syncs, closes and renames the file over the target. Returns ""
    // or one line with the reason; on failure the temporary file is removed
    // and the target left as it was.
    std::string commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

    const std::string& path() const { return path_; }
    const std::string& temp_path() const { return temp_path_; }

private:
    void fail(int error_number);

    std::FILE* file_ = nullptr;
    bool in_place_ = false;  // a stream target, written directly
    std::string path_;      // the file replaced (symbolic links resolved)
    std::string shown_;
    std::string temp_path_;
    std::string error_;
};
