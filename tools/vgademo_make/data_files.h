// Writing the demo's data files: one file whole or not at all, or a whole
// data folder that appears under its name only once every file is in it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Writes one file through a temporary file and a rename. False with `error`
// (one line naming the file) when it cannot.
bool data_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Writes the files (name -> bytes) as the folder `dir`: into a new folder
// beside it, then renamed to `dir`. An existing `dir` is replaced only with
// `replace` (and then only once the new folder is complete). False with
// `error` when it cannot; nothing is left half-written.
bool data_write_folder(const std::string& dir, const std::map<std::string, std::vector<uint8_t>>& files,
                       bool replace, std::string& error);

// Reads a whole file, refusing anything but a regular file and anything
// larger than `limit` bytes. False with `error` (without the file's name).
bool data_read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error);
