// Test support: runs a command through the shell and collects its output;
// reads a file or the rest of a stream whole.
#pragma once

#include <cstdio>
#include <string>

struct ProcessResult {
    int exit_status = -1;  // -1 when it did not exit normally
    std::string out;       // standard output
    std::string err;       // standard error
};

// Runs `command` with /bin/sh; standard error is collected separately.
ProcessResult run_process(const std::string& command);

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// The rest of a stream, read in small pieces (so that the stream's buffer
// is refilled many times).
std::string rest_of(std::FILE* stream);
