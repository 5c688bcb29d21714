// DataFiles on Windows: each checked file is held open, shared for reading
// only, until the run ends. Windows then lets nobody write, rename or remove
// it, so the run reads, by name, in the data folder itself, the very bytes
// that were checked (where Linux needs links to the open files instead).
#include <filesystem>
#include <string>

#include "demo/demo.h"
#include "host/data_dir.h"
#include "run/utf8_path.h"

std::unique_ptr<DataFiles> DataFiles::open(const std::string& dir, std::string& error)
{
    auto files = std::make_unique<DataFiles>(Private{});
    for (const char* name : DEMO_DATA_FILES) {
        std::string reason;
        FileHandle file = open_regular_file(host_path_string(host_path(dir) / name), reason);
        if (!file) {
            error = std::string("cannot open data file '") + name + "' in '" + dir + "': " + reason;
            return nullptr;
        }
        files->files_.push_back(std::move(file));
    }
    files->run_dir_ = dir;
    return files;
}

DataFiles::~DataFiles() = default;
