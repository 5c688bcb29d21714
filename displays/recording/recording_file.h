// Where a recording is written: a file of its own beside the target (same
// folder, a unique name), renamed over the target only once it is complete
// and on disk. An interrupted, failed or killed recording so never touches
// a file that already has the target's name. A target that is not a
// regular file (a device, a pipe, "-" for standard output) is written to
// directly.
#pragma once

#include <optional>
#include <string>

class RecordingFile {
public:
    // Creates the temporary file; nullopt and a one-line error (naming the
    // target) when the folder does not take it.
    static std::optional<RecordingFile> create(const std::string& target, std::string& error);
    RecordingFile(RecordingFile&& other) noexcept;
    RecordingFile& operator=(RecordingFile&& other) noexcept;
    RecordingFile(const RecordingFile&) = delete;
    ~RecordingFile();  // abandon()s unless committed

    // The name to open for writing: the temporary file, the target itself,
    // or "pipe:1" for standard output.
    const std::string& write_path() const { return write_path_; }
    const std::string& target() const { return target_; }
    // The bytes written so far (0 when they cannot be told, as on a pipe).
    unsigned long long bytes() const;

    // Flushes the written file to disk and renames it over the target;
    // false and a one-line error when that fails (the temporary file is
    // then removed). Call after the writer has closed the file.
    bool commit(std::string& error);
    // Removes the temporary file; the target is left as it was.
    void abandon();

private:
    RecordingFile(std::string target, std::string write_path, bool temporary);
    std::string target_;      // the name the user gave, symbolic links followed
    std::string write_path_;
    bool temporary_ = false;  // write_path_ is ours, to rename or remove
};
