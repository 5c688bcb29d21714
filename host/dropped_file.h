// A file or folder dropped onto the program: Windows starts it with that one
// path as its only argument (so does a file manager's "open with").
#pragma once

#include <memory>
#include <string>
#include <vector>

// The data folder made for a dropped file; removed with it.
class DroppedData {
public:
    virtual ~DroppedData() = default;
};

// When `args` is one existing path and no option, rewrites them to play it:
// a folder as --data DIR; a picture (PNG, JPEG) or a model (OBJ, PLY, STL)
// through vgademo-make (beside the program, or in the build folder's tools/)
// into a temporary folder, played with --data and removed when the returned
// object goes. Other arguments are left as they are. Returns false with one
// line in `error` when the maker fails (it has said why on standard error).
bool dropped_file_arguments(std::vector<std::string>& args, const std::string& argv0,
                            std::unique_ptr<DroppedData>& made, std::string& error);
