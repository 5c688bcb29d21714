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
    // With an error code, a missing or unreadable path counts as not there instead of throwing.
    std::error_code ec;
    for (const char* name : DEMO_DATA_FILES)
        if (!fs::is_regular_file(dir / name, ec))
            return false;
    return true;
}

// A folder as the system writes it (backslashes on Windows), absolute.
fs::path system_form(const fs::path& dir)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec).lexically_normal();
    absolute.make_preferred();
    // "C:\x\" and "C:\x" name one folder: the error shows the short one.
    if (!absolute.has_filename() && absolute.has_relative_path())
        absolute = absolute.parent_path();
    return absolute;
}

#ifdef DEMO_BUILD_DIR
// The build tree's program (build/vgademo) falls back to the source tree's
// data/; an installed or packaged copy never does, so that a missing file is
// named, not played from the builder's disk.
bool runs_from_build_dir(const fs::path& executable_dir)
{
    std::error_code ec;
    return fs::equivalent(executable_dir, host_path(DEMO_BUILD_DIR), ec);
}
#endif

}  // namespace

bool data_dir_falls_back_to_source()
{
#ifdef DEMO_BUILD_DIR
    return true;
#else
    return false;
#endif
}

std::string data_dir_resolve(const std::string& requested, const std::string& argv0, std::string& error)
{
    std::error_code ec;
    if (!requested.empty())
        return host_path_string(fs::absolute(host_path(requested), ec).lexically_normal());
    const fs::path cwd = fs::current_path(ec);
    if (!ec && holds_all_files(cwd))
        return host_path_string(system_form(cwd));
    // Installed as PREFIX/bin/vgademo with the data in PREFIX/share/vgademo
    // (on Windows beside vgademo.exe): found through the executable's own
    // path, so from any working directory and whatever the prefix.
    const fs::path executable_dir = host_executable_dir(argv0);
    const fs::path installed = host_installed_data_dir(executable_dir);
    if (holds_all_files(installed))
        return host_path_string(system_form(installed));
#ifdef DEMO_BUILD_DIR
    if (runs_from_build_dir(executable_dir) && holds_all_files(host_path(DEMO_SOURCE_DATA_DIR)))
        return host_path_string(system_form(host_path(DEMO_SOURCE_DATA_DIR)));
#endif
    std::string names;
    for (const char* name : DEMO_DATA_FILES)
        names += std::string(names.empty() ? "" : ", ") + name;
    const std::string here = ec ? std::string("?") : host_path_string(system_form(cwd));
    const std::string beside = host_path_string(system_form(installed));
    error = "no data files (" + names + ") " +
            (here == beside ? "in '" + here + "' (the current folder and the program's)"
                            : "in the current folder '" + here + "' nor in '" + beside + "'") +
            "; --data DIR names another folder";
    return {};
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
