// Test support: a fresh directory under the system temporary directory
// that is removed with everything in it when the owner goes out of scope,
// so a test cleans up after itself also when an assertion ends it early.
#pragma once

#include <string>
#include <string_view>

class TempDir {
public:
    // Makes <temporary directory>/demo-test-XXXXXX ($TMPDIR or /tmp);
    // throws std::runtime_error when it cannot.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the directory.
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// The names in a directory, sorted, one per line ("" when empty or missing).
std::string directory_listing(const std::string& path);
