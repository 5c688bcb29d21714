// Finding the directory of the demo's data files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/regular_file.h"

// Picks the data directory: `requested` when given; else the current
// directory if it holds every data file; else the data installed beside the
// executable (../share/vgademo), else the source tree's data/. Returns an
// absolute path.
std::string data_dir_resolve(const std::string& requested, const std::string& argv0);

// The data files of one run, checked and held open from the check to the end
// of the run. Each is opened without blocking and must be a regular file (a
// FIFO would hold the logic's open for ever, a device never end).
//
// The logic opens its files itself, by name, in the directory the session
// enters. That directory is not the data directory but a private one made
// here, in which each name is a link to the file this check opened
// (/proc/self/fd/N): a data file renamed, removed or replaced (by a FIFO,
// say) after the check changes nothing in the run, and every seek reads the
// same bytes as the first pass. Where /proc does not lead back to the opened
// file the links lead to the data files' own paths instead.
class DataFiles {
    struct Private {};

public:
    explicit DataFiles(Private) {}
    // Null, with one line in `error` naming the file, the directory and the
    // reason, when a data file cannot be opened or is not a regular file.
    static std::unique_ptr<DataFiles> open(const std::string& dir, std::string& error);
    ~DataFiles();
    DataFiles(const DataFiles&) = delete;
    DataFiles& operator=(const DataFiles&) = delete;

    // The directory for the session to enter (absolute).
    const std::string& run_dir() const { return run_dir_; }

private:
    std::vector<FileHandle> files_;
    std::vector<std::string> links_;
    std::string private_dir_;  // made here, removed with the links in it
    std::string run_dir_;
};
