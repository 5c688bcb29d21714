// DataFiles on POSIX systems: the checked files held open and reached by the
// run through links to them in a private directory (see host/data_dir.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/demo.h"
#include "host/data_dir.h"

namespace fs = std::filesystem;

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
