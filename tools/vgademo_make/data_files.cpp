#include "tools/vgademo_make/data_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>  // read(); mingw-w64 has it too

#include "host/regular_file.h"
#include "run/os/atomic_file_os.h"
#include "run/utf8_path.h"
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

bool data_write_folder(const std::string& dir_name, const std::map<std::string, std::vector<uint8_t>>& files,
                       bool replace, std::string& error)
{
    const fs::path dir = host_path(dir_name).lexically_normal();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(dir, ec);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_directory(status)) {
        error = "'" + dir_name + "' exists and is not a folder";
        return false;
    }
    if (exists && !replace) {
        error = "'" + dir_name + "' exists (--force replaces it)";
        return false;
    }
    fs::path temp;
    if (!make_temp_folder(dir, temp, error))
        return false;
    auto give_up = [&](const std::string& why) {
        fs::remove_all(temp, ec);
        error = why;
        return false;
    };
    for (const auto& [name, bytes] : files) {
        // The folder is not visible under its name yet: each file is written
        // and synced in place.
        const fs::path path = temp / name;
        errno = 0;
        std::FILE* file = atomic_file_os::create_new(host_path_string(path));
        if (file == nullptr)
            return give_up("cannot write '" + host_path_string(dir / name) + "': " + std::strerror(errno != 0 ? errno : EIO));
        errno = 0;
        const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        int e = written ? atomic_file_os::flush_and_sync(file) : (errno != 0 ? errno : ENOSPC);
        if (std::fclose(file) != 0 && e == 0)
            e = errno != 0 ? errno : EIO;
        if (e != 0)
            return give_up("cannot write '" + host_path_string(dir / name) + "': " + std::strerror(e));
    }
    if (exists) {
        // The old folder steps aside only now that the new one is whole, and
        // is removed once the new one has its name.
        fs::path old = temp;
        old += ".old";
        fs::rename(dir, old, ec);
        if (ec)
            return give_up("cannot replace '" + dir_name + "': " + ec.message());
        fs::rename(temp, dir, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::rename(old, dir, ec);
            return give_up("cannot replace '" + dir_name + "': " + why);
        }
        fs::remove_all(old, ec);
        return true;
    }
    fs::rename(temp, dir, ec);
    if (ec)
        return give_up("cannot create '" + dir_name + "': " + ec.message());
    return true;
}

bool data_read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error)
{
    FileHandle file = open_regular_file(path, error);
    if (!file)
        return false;
    // Read to the end in steps, so that a file growing meanwhile is still
    // held to the limit.
    bytes.clear();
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
