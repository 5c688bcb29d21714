// A contact sheet of a data folder: nine frames of the demo played on it
// (each flat shape in the swarm, the cloud before, at and after its shape,
// three moments under the lenses), so that one picture shows what the
// files make without playing the whole demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Plays the demo unseen on the data folder `data_dir` and makes the sheet
// as the bytes of a PNG file. Returns "" or one line saying what went
// wrong, naming the preview as `path` (the name the user gave).
std::string preview_png(const std::string& data_dir, const std::string& path, std::vector<uint8_t>& png);
