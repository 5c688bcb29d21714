// How the demo logic opens its data files: by name, through
// platform_open_data(), from whatever source the run has installed. The
// program installs the files its host checked and holds open (so a file
// replaced on disk during the run changes nothing the logic reads); the
// page, the tools and the tests install a folder; with nothing installed a
// name is opened in the current directory.
#pragma once

#include <cstdio>
#include <string>

class DataFileSource {
public:
    // A new read-only stream at the start of the named file, independent of
    // every other stream of it (its own position), which the caller
    // fcloses; null with errno set when there is no such file.
    virtual std::FILE* open(const char* name) = 0;

protected:
    ~DataFileSource() = default;
};

// The logic's one way to its data files.
std::FILE* platform_open_data(const char* name);

// Makes `source` the one platform_open_data() reads from while this lives
// (null: the current directory), then puts back the one before. Installed
// before the demo thread starts or on it, never while the logic runs.
class UsingDataFiles {
public:
    explicit UsingDataFiles(DataFileSource* source);
    ~UsingDataFiles();
    UsingDataFiles(const UsingDataFiles&) = delete;
    UsingDataFiles& operator=(const UsingDataFiles&) = delete;

private:
    DataFileSource* previous_;
};

// The data files of a folder, opened by name with std::fopen (the page's
// in-memory file system, the tools and the tests; a name that is not ASCII
// on Windows needs the host's DataFiles instead).
class DataFolder final : public DataFileSource {
public:
    explicit DataFolder(std::string dir) : dir_(std::move(dir)) {}
    std::FILE* open(const char* name) override;

private:
    std::string dir_;
};
