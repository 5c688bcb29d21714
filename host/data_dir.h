// Finding the directory of the demo's data files.
#pragma once

#include <string>

// Picks the data directory: `requested` when given; else the current
// directory if it holds every data file; else the data installed beside the
// executable (../share/vgademo), else the source tree's data/. Returns an
// absolute path.
std::string data_dir_resolve(const std::string& requested, const std::string& argv0);

// Checks that every data file in dir can be opened for reading. Returns an
// empty string, or one line naming the file, the directory and the reason.
std::string data_dir_check(const std::string& dir);
