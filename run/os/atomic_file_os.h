// The operating system's part of AtomicFile: creating a file exclusively,
// syncing it to the disk, replacing one file by another in one step. One
// implementation per system (atomic_file_posix.cpp, atomic_file_windows.cpp;
// cmake/layers.cmake picks one). The recording's file uses them too.
#pragma once

#include <cstdio>
#include <string>

namespace atomic_file_os {

enum class TargetKind {
    missing,  // nothing of that name yet
    regular,  // a file: replaced by the new one
    stream,   // a device, FIFO or socket (/dev/stdout, a pipe): written in place
    directory,
    other,    // anything else (a block device...): not written
};

// What `path` names now, following symbolic links. For an existing target
// `resolved` is the file the links lead to (the new file replaces that one
// and the links stay); else it is `path`. A target that cannot be looked at
// counts as missing: creating the file then says why.
TargetKind inspect(const std::string& path, std::string& resolved);

// What the name `path` itself is, links not followed: a symbolic link is
// `regular` (a rename over it replaces the link, never what it leads to).
TargetKind inspect_entry(const std::string& path);

// Opens an existing device, FIFO or socket for writing. Returns nullptr with
// errno set on failure.
std::FILE* open_stream(const std::string& path);

// Creates a new file named `path` for writing, failing if the name exists
// (O_EXCL), with the permissions a new file normally gets. Returns the open
// stream, or nullptr with errno set.
std::FILE* create_new(const std::string& path);

// A short random text for temporary names (not the demo's random numbers);
// the same on every system (run/atomic_file.cpp).
std::string unique_suffix();

// Writes the stream's buffer and makes the file's bytes durable. Returns 0 or
// an errno value.
int flush_and_sync(std::FILE* file);

// Makes the bytes of a closed file, named by path, durable (a file that
// another library wrote). Returns 0 or an errno value.
int sync_file(const std::string& path);

// The size of a regular file, or 0 when it is none or cannot be looked at.
unsigned long long regular_file_size(const std::string& path);

// Renames `from` over `to` in one step (an existing `to` is replaced), then
// makes the directory entry durable. Returns 0 or an errno value.
int replace(const std::string& from, const std::string& to);

// Removes a file; errors are ignored (it is a temporary file).
void remove_file(const std::string& path);

}  // namespace atomic_file_os
