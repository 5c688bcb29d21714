#include "tools/vgademo_make/data_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>  // read(), fstat(); mingw-w64 has them too

#include "host/regular_file.h"
#include "run/os/atomic_file_os.h"
#include "run/utf8_path.h"
#include "datamaker/excerpt.h"
#include "datamaker/write_output.h"

namespace fs = std::filesystem;

bool data_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    error = tools::write_output(path, bytes);
    return error.empty();
}

namespace {

// A fresh folder beside `dir` whose name no other run can take.
bool make_temp_folder(const fs::path& dir, fs::path& temp, std::string& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = dir;
        temp += ".part-" + atomic_file_os::unique_suffix();
        std::error_code ec;
        if (fs::create_directory(temp, ec))
            return true;
        if (ec) {
            error = "cannot create '" + host_path_string(temp) + "': " + ec.message();
            return false;
        }
    }
    error = "cannot create a temporary folder beside '" + host_path_string(dir) + "'";
    return false;
}

}  // namespace

fs::path data_folder_path(const std::string& dir)
{
    fs::path path = host_path(dir).lexically_normal();
    while (path.filename().empty() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

DataFolderWriter::~DataFolderWriter()
{
    std::error_code ec;
    if (!temp_.empty())
        fs::remove_all(temp_, ec);
}

bool DataFolderWriter::check(const std::string& dir_name, bool replace, const std::set<std::string>& ours,
                             std::string& error)
{
    shown_ = dir_name;
    ours_ = ours;
    dir_ = data_folder_path(dir_name);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(dir_, ec);
    exists_ = fs::exists(status);
    if (exists_ && !fs::is_directory(status)) {
        error = "'" + dir_name + "' exists and is not a folder";
        return false;
    }
    if (exists_ && !replace) {
        error = "'" + dir_name + "' exists (--force replaces it)";
        return false;
    }
    if (!exists_)
        return true;
    // --force replaces a data folder, never a folder of other things.
    std::vector<std::string> foreign;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = host_path_string(it->path().filename());
        if (ours.count(name) != 0 && it->is_regular_file(ec) && !it->is_symlink(ec))
            continue;
        foreign.push_back(name);
    }
    if (ec) {
        error = "cannot look into '" + dir_name + "': " + ec.message();
        return false;
    }
    if (!foreign.empty()) {
        std::sort(foreign.begin(), foreign.end());
        constexpr size_t SHOWN = 4;
        std::string names;
        for (size_t i = 0; i < foreign.size() && i < SHOWN; ++i)
            names += (i == 0 ? "'" : ", '") + excerpt(foreign[i]) + "'";
        if (foreign.size() > SHOWN)
            names += " and " + std::to_string(foreign.size() - SHOWN) + " more";
        error = "'" + dir_name + "' is not a data folder of vgademo-make's: --force replaces only what it wrote, "
                "and it also holds " + names;
        return false;
    }
    return true;
}

bool DataFolderWriter::stage(const std::map<std::string, std::vector<uint8_t>>& files, std::string& error)
{
    if (!make_temp_folder(dir_, temp_, error)) {
        temp_.clear();
        return false;
    }
    for (const auto& [name, bytes] : files) {
        // The folder is not visible under its name yet: each file is written
        // and synced in place.
        const fs::path path = temp_ / name;
        errno = 0;
        std::FILE* file = atomic_file_os::create_new(host_path_string(path));
        if (file == nullptr) {
            error = "cannot write '" + host_path_string(dir_ / name) + "': " + std::strerror(errno != 0 ? errno : EIO);
            return false;
        }
        errno = 0;
        const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        int e = written ? atomic_file_os::flush_and_sync(file) : (errno != 0 ? errno : ENOSPC);
        if (std::fclose(file) != 0 && e == 0)
            e = errno != 0 ? errno : EIO;
        if (e != 0) {
            error = "cannot write '" + host_path_string(dir_ / name) + "': " + std::strerror(e);
            return false;
        }
    }
    return true;
}

bool DataFolderWriter::publish(std::string& error)
{
    std::error_code ec;
    if (exists_) {
        // The old folder steps aside only now that the new one is whole, and
        // is removed once the new one has its name.
        fs::path old = temp_;
        old += ".old";
        fs::rename(dir_, old, ec);
        if (ec) {
            error = "cannot replace '" + shown_ + "': " + ec.message();
            return false;
        }
        fs::rename(temp_, dir_, ec);
        if (ec) {
            error = "cannot replace '" + shown_ + "': " + ec.message();
            fs::rename(old, dir_, ec);
            return false;
        }
        temp_.clear();
        // Only what was checked to be ours is removed: anything put into
        // the folder since keeps it (under the old folder's new name).
        for (const std::string& name : ours_)
            fs::remove(old / name, ec);
        fs::remove(old, ec);
        return true;
    }
    fs::rename(temp_, dir_, ec);
    if (ec) {
        error = "cannot create '" + shown_ + "': " + ec.message();
        return false;
    }
    temp_.clear();
    return true;
}

bool data_read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error)
{
    FileHandle file = open_regular_file(path, error);
    if (!file)
        return false;
    // Read to the end in steps, so that a file growing meanwhile is still
    // held to the limit; room for its size as it is now is made at once
    // (growing by doubling would hold up to twice the file meanwhile).
    bytes.clear();
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) {
        if (static_cast<uintmax_t>(info.st_size) > limit) {
            error = "is larger than " + std::to_string(limit / (1024 * 1024)) + " MB";
            return false;
        }
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            error = "is larger than " + std::to_string(limit / (1024 * 1024)) + " MB";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}
