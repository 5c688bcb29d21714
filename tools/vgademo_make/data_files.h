// Writing the demo's data files: one file whole or not at all, or a whole
// data folder that appears under its name only once every file is in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// Writes one file through a temporary file and a rename. False with `error`
// (one line naming the file) when it cannot.
bool data_write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// The folder a user named, as written: "o/" and "o/." are the folder "o".
std::filesystem::path data_folder_path(const std::string& dir);

// A data folder written in three steps: check() before any work (the name
// is free, or with `replace` a folder holding only files named in `ours`:
// a folder with anything else is refused, with those names), stage() into
// a new folder beside it, publish() under its name (an old folder steps
// aside only then, and is removed once the new one has its name). A staged
// folder not published is removed with the writer: nothing is left
// half-written, and nothing but what this program writes is ever replaced.
class DataFolderWriter {
public:
    DataFolderWriter() = default;
    ~DataFolderWriter();
    DataFolderWriter(const DataFolderWriter&) = delete;
    DataFolderWriter& operator=(const DataFolderWriter&) = delete;

    bool check(const std::string& dir, bool replace, const std::set<std::string>& ours, std::string& error);
    bool stage(const std::map<std::string, std::vector<uint8_t>>& files, std::string& error);
    const std::filesystem::path& staged() const { return temp_; }
    bool publish(std::string& error);

private:
    std::string shown_;
    std::filesystem::path dir_;
    std::filesystem::path temp_;
    std::set<std::string> ours_;
    bool exists_ = false;
};

// Reads a whole file, refusing anything but a regular file and anything
// larger than `limit` bytes. False with `error` (without the file's name).
bool data_read_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& error);
