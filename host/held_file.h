// Reading a held file whole into memory: the data files are read once, when
// they are checked, so that nothing done to the files afterwards (a copy
// over them, a truncation) changes what the run plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A data file larger than this is refused: the scenes read 67 KB in all.
constexpr size_t HELD_FILE_MAX_BYTES = 16u * 1024 * 1024;

// Reads the open file `fd` from where it stands to its end. False with
// `error` (the system's reason, or the limit) when it cannot.
bool held_file_read(int fd, std::vector<uint8_t>& bytes, std::string& error);
