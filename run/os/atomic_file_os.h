// The operating system's part of AtomicFile: creating a file exclusively,
// syncing it to the disk, replacing one file by another in one step. One
// implementation per system (atomic_file_posix.cpp; a Windows port adds its
// own and cmake/layers.cmake picks it).
#pragma once

#include <cstdio>
#include <string>

namespace atomic_file_os {

// Creates a new file named `path` for writing, failing if the name exists
// (O_EXCL), with the permissions a new file normally gets. Returns the open
// stream, or nullptr with errno set.
std::FILE* create_new(const std::string& path);

// A short random text for temporary names (not the demo's random numbers).
std::string unique_suffix();

// Writes the stream's buffer and makes the file's bytes durable. Returns 0 or
// an errno value.
int flush_and_sync(std::FILE* file);

// Renames `from` over `to` in one step (an existing `to` is replaced), then
// makes the directory entry durable. Returns 0 or an errno value.
int replace(const std::string& from, const std::string& to);

// Removes a file; errors are ignored (it is a temporary file).
void remove_file(const std::string& path);

}  // namespace atomic_file_os
