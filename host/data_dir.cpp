#include "host/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

namespace {

bool same_file(const std::string& path, int fd)
{
    struct stat linked {}, opened {};
    return ::stat(path.c_str(), &linked) == 0 && ::fstat(fd, &opened) == 0 &&
           linked.st_dev == opened.st_dev && linked.st_ino == opened.st_ino;
}

std::string private_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                          "/vgademo-data-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

}  // namespace

std::unique_ptr<DataFiles> DataFiles::open(const std::string& dir, std::string& error)
{
    auto files = std::make_unique<DataFiles>(Private{});
    for (const char* name : DEMO_DATA_FILES) {
        std::string reason;
        FileHandle file = open_regular_file((fs::path(dir) / name).string(), reason);
        if (!file) {
            error = std::string("cannot open data file '") + name + "' in '" + dir + "': " + reason;
            return nullptr;
        }
        files->files_.push_back(std::move(file));
    }
    // Without a private directory (no temporary folder to write in) the run
    // reads the data directory itself, as checked just now.
    files->private_dir_ = private_dir();
    files->run_dir_ = files->private_dir_.empty() ? dir : files->private_dir_;
    if (files->private_dir_.empty())
        return files;
    for (size_t i = 0; i < files->files_.size(); ++i) {
        const std::string link = files->run_dir_ + "/" + DEMO_DATA_FILES[i];
        const int fd = files->files_[i].get();
        const std::string opened = "/proc/self/fd/" + std::to_string(fd);
        const std::string named = (fs::path(dir) / DEMO_DATA_FILES[i]).string();
        if (::symlink(opened.c_str(), link.c_str()) == 0 && same_file(link, fd)) {
            files->links_.push_back(link);
            continue;
        }
        ::unlink(link.c_str());
        if (::symlink(named.c_str(), link.c_str()) != 0) {
            files->run_dir_ = dir;
            return files;
        }
        files->links_.push_back(link);
    }
    return files;
}

DataFiles::~DataFiles()
{
    for (const std::string& link : links_)
        ::unlink(link.c_str());
    if (!private_dir_.empty())
        ::rmdir(private_dir_.c_str());
}
