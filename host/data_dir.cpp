#include "host/data_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "demo/demo.h"
#include "host/held_file.h"
#include "host/system.h"
#include "run/utf8_path.h"

namespace fs = std::filesystem;

namespace {

bool holds_all_files(const fs::path& dir)
{
    std::error_code ec;
    for (const char* name : DEMO_DATA_FILES)
        if (!fs::is_regular_file(dir / name, ec))
            return false;
    return true;
}

}  // namespace

std::string data_dir_resolve(const std::string& requested, const std::string& argv0)
{
    std::error_code ec;
    if (!requested.empty())
        return host_path_string(fs::absolute(host_path(requested), ec).lexically_normal());
    const fs::path cwd = fs::current_path(ec);
    if (!ec && holds_all_files(cwd))
        return host_path_string(cwd);
    // Installed as PREFIX/bin/vgademo with the data in PREFIX/share/vgademo
    // (on Windows beside vgademo.exe): found through the executable's own
    // path, so from any working directory and whatever the prefix.
    const fs::path installed = host_installed_data_dir(host_executable_dir(argv0));
    if (holds_all_files(installed))
        return host_path_string(fs::absolute(installed, ec).lexically_normal());
    return DEMO_SOURCE_DATA_DIR;
}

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
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (!held_file_read(file.get(), *bytes, reason)) {
            error = std::string("cannot read data file '") + name + "' in '" + dir + "': " + reason;
            return nullptr;
        }
        files->files_.push_back(std::move(file));
        files->bytes_.push_back(std::move(bytes));
    }
    return files;
}

std::FILE* DataFiles::open(const char* name)
{
    for (size_t i = 0; i < files_.size(); ++i)
        if (std::strcmp(name, DEMO_DATA_FILES[i]) == 0)
            return stream_of(i);
    errno = ENOENT;
    return nullptr;
}
