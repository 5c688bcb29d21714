// Finding the directory of the demo's data files.
#pragma once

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

// The data files of one run, checked and held open from the check to the end
// of the run. Each is opened without blocking and must be a regular file (a
// FIFO would hold the logic's open for ever, a device never end).
//
// The logic reads them through platform_open_data(), which the session
// points here: every open is a new stream of the file this check opened, at
// its start and with a position of its own, so a data file renamed, removed
// or replaced (by a FIFO, say) after the check changes nothing in the run,
// and every seek reads the same bytes as the first pass. On POSIX systems
// the stream reads the held descriptor with pread (host/posix/data_files.cpp);
// on Windows the held handle is opened again with ReOpenFile, and nobody can
// write, rename or remove the file meanwhile, since it is held shared for
// reading only (host/windows/data_files.cpp).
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
    // A new stream reading the held file `fd` from its start, with a
    // position of its own; the system's part (host/posix/, host/windows/).
    static std::FILE* stream_of(int fd);

    std::vector<FileHandle> files_;  // in the order of DEMO_DATA_FILES
};
