// A contact sheet of a data folder: nine frames of the demo played on it
// (each flat shape in the swarm, the cloud before, at and after its shape,
// three moments under the lenses), so that one picture shows what the
// files make without playing the whole demo.
#pragma once

#include <string>

// Plays the demo unseen on the data folder `data_dir` and writes the sheet
// as a PNG file to `path` (whole or not at all). Returns "" or one line
// saying what went wrong.
std::string preview_write(const std::string& data_dir, const std::string& path);
