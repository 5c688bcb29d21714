#include "tools/vgademo_make/data_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/regular_file.h"
#include "run/atomic_file.h"

namespace fs = std::filesystem;

bool data_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    AtomicFile out;
    error = out.open(path);
    if (error.empty()) {
        out.write(bytes);
        error = out.commit();
    }
    return error.empty();
}

namespace {

// A fresh folder beside `dir` whose name no other run can take.
bool make_temp_folder(const fs::path& dir, fs::path& temp, std::string& error)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(entropy()));
        temp = dir;
        temp += suffix;
        if (::mkdir(temp.c_str(), 0777) == 0)
            return true;
        if (errno != EEXIST) {
            error = "cannot create '" + temp.string() + "': " + std::strerror(errno);
            return false;
        }
    }
    error = "cannot create a temporary folder beside '" + dir.string() + "'";
    return false;
}

}  // namespace

bool data_write_folder(const std::string& dir_name, const std::map<std::string, std::vector<uint8_t>>& files,
                       bool replace, std::string& error)
{
    const fs::path dir = fs::path(dir_name).lexically_normal();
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
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return give_up("cannot write '" + (dir / name).string() + "': " + std::strerror(errno));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int e = n < 0 ? errno : ENOSPC;
                ::close(fd);
                return give_up("cannot write '" + (dir / name).string() + "': " + std::strerror(e));
            }
            done += static_cast<size_t>(n);
        }
        const bool synced = ::fsync(fd) == 0;
        const int e = errno;
        if (::close(fd) != 0 || !synced)
            return give_up("cannot write '" + (dir / name).string() + "': " + std::strerror(synced ? errno : e));
    }
    if (exists) {
        // The old folder steps aside only now that the new one is whole, and
        // is removed once the new one has its name.
        fs::path old = temp;
        old += ".old";
        if (::rename(dir.c_str(), old.c_str()) != 0)
            return give_up("cannot replace '" + dir_name + "': " + std::strerror(errno));
        if (::rename(temp.c_str(), dir.c_str()) != 0) {
            const int e = errno;
            ::rename(old.c_str(), dir.c_str());
            return give_up("cannot replace '" + dir_name + "': " + std::strerror(e));
        }
        fs::remove_all(old, ec);
        return true;
    }
    if (::rename(temp.c_str(), dir.c_str()) != 0)
        return give_up("cannot create '" + dir_name + "': " + std::strerror(errno));
    return true;
}

bool data_read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error)
{
    off_t size = 0;
    FileHandle file = open_regular_file(path, error, &size);
    if (!file)
        return false;
    if (static_cast<uint64_t>(size) > limit) {
        error = "is larger than " + std::to_string(limit / (1024 * 1024)) + " MB";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}
