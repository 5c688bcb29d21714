#include "support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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
