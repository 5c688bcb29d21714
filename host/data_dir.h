// Finding the directory of the demo's data files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/regular_file.h"
#include "platform/data_files.h"

// Picks the data directory: `requested` when given; else the current
// directory if it holds every data file; else the data installed with the
// executable (Linux ../share/vgademo, Windows beside the .exe); else, only
// for the program of a source build run from its build folder, the source
// tree's data/. Returns an absolute path, or empty with one line in `error`
// naming the folders looked in, as the system writes them.
std::string data_dir_resolve(const std::string& requested, const std::string& argv0, std::string& error);

// Whether this build's program falls back to the source tree's data/ when
// run from its build folder (a source build; never a package).
bool data_dir_falls_back_to_source();

// The data files of one run, checked and read into memory once (about
// 67 KB). Each is opened without blocking and must be a regular file (a
// FIFO would hold the logic's open for ever, a device never end).
//
// The logic reads them through platform_open_data(), which the session
// points here: every open is a new stream of the bytes this check read, at
// their start and with a position of its own, so nothing done to a data
// file after the check (renamed, removed, replaced by a FIFO, copied over,
// truncated) changes anything in the run, and every seek reads the same
// bytes as the first pass. On POSIX systems the stream reads the memory
// (host/posix/data_files.cpp); on Windows the held handle, which shares the
// file for reading only so that nobody can write, rename or remove it
// meanwhile, is opened again with ReOpenFile (host/windows/data_files.cpp).
class DataFiles final : public DataFileSource {
    struct Private {};

public:
    explicit DataFiles(Private) {}
    // Null, with one line in `error` naming the file, the directory and the
    // reason, when a data file cannot be opened or is not a regular file.
    static std::unique_ptr<DataFiles> open(const std::string& dir, std::string& error);
    DataFiles(const DataFiles&) = delete;
    DataFiles& operator=(const DataFiles&) = delete;

    // A new stream of the checked file with this name (one of
    // DEMO_DATA_FILES); null with errno set for any other name.
    std::FILE* open(const char* name) override;

private:
    // A new stream of data file `index` from its start, with a position of
    // its own; the system's part (host/posix/, host/windows/).
    std::FILE* stream_of(size_t index);

    // In the order of DEMO_DATA_FILES: the files as opened, and their bytes.
    std::vector<FileHandle> files_;
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> bytes_;
};
