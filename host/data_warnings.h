// Data files shorter than the scenes read. The demo plays on with such a
// file (a byte past the end reads as end of file: a glide target off the
// top-left corner, a black colour, pixel colour 255), but the user is told
// once which file is short and by how much.
#pragma once

#include <string>
#include <vector>

// One line per data file in data_dir that is shorter than its scene reads:
// the file, the directory, its size, what is missing and what it holds.
// Files that cannot be read are data_dir_check's to report; they are left
// out here.
std::vector<std::string> data_short_file_warnings(const std::string& data_dir);
