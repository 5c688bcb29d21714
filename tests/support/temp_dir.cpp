/*
 * Creates a uniquely named directory in the constructor and deletes the whole tree in the
 * destructor. Both platform branches let the creation itself decide who owns a name, so test
 * processes running side by side can't share one. path_ is set only after success, and a
 * constructor that throws leaves nothing for the destructor to remove.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#if defined(_WIN32)
#include <process.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

TempDir::TempDir()
{
#if defined(_WIN32)
    // No mkdtemp: a name of its own from a counter, the time and the
    // process, taken by the first create_directory that makes it.
    static unsigned counter = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto candidate = base / ("demo-test-" + std::to_string(_getpid()) + "-" +
                                       std::to_string(stamp) + "-" + std::to_string(++counter));
        std::error_code ec;
        // Returns false when the directory already exists, and the next attempt then uses a new
        // stamp and counter value.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("vgademo: cannot make a temporary directory in " + base.string());
#else
    std::string name = (std::filesystem::temp_directory_path() / "demo-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why name is a modifiable string.
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("vgademo: cannot make a temporary directory " + name + ": " +
                                 std::strerror(errno));
    path_ = std::move(name);
#endif
}

TempDir::~TempDir()
{
    std::error_code ignored;  // a destructor reports nothing; the directory is best effort
    // Takes an error_code because an exception leaving a destructor would end the test program.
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
