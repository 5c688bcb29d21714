#include "host/data_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "demo/demo.h"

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

fs::path executable_dir(const std::string& argv0)
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = fs::absolute(argv0, ec);
    return exe.parent_path();
}

}  // namespace

std::string data_dir_resolve(const std::string& requested, const std::string& argv0)
{
    std::error_code ec;
    if (!requested.empty())
        return fs::absolute(requested, ec).lexically_normal().string();
    const fs::path cwd = fs::current_path(ec);
    if (!ec && holds_all_files(cwd))
        return cwd.string();
    // Installed as PREFIX/bin/vgademo with the data in PREFIX/share/vgademo:
    // found through the executable's own path, so from any working directory
    // and whatever the prefix.
    const fs::path installed = executable_dir(argv0) / ".." / "share" / "vgademo";
    if (holds_all_files(installed))
        return fs::absolute(installed, ec).lexically_normal().string();
    return DEMO_SOURCE_DATA_DIR;
}

std::string data_dir_check(const std::string& dir)
{
    for (const char* name : DEMO_DATA_FILES) {
        const fs::path path = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_directory(path, ec))
            return std::string("cannot open data file '") + name + "' in '" + dir +
                   "': Is a directory";
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return std::string("cannot open data file '") + name + "' in '" + dir +
                   "': " + std::strerror(errno);
        std::fclose(file);
    }
    return {};
}
