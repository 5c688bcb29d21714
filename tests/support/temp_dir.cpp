#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

TempDir::TempDir()
{
    std::string name = (std::filesystem::temp_directory_path() / "demo-test-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("vgademo: cannot make a temporary directory " + name + ": " +
                                 std::strerror(errno));
    path_ = std::move(name);
}

TempDir::~TempDir()
{
    std::error_code ignored;  // a destructor reports nothing; the directory is best effort
    std::filesystem::remove_all(path_, ignored);
}

std::string directory_listing(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto& name : names)
        listing += name + "\n";
    return listing;
}
