/*
 * Runs commands with popen and reads files and streams into strings. Standard output comes through
 * the pipe and standard error through a scratch file, since popen carries just one stream.
 */
#include "support/process.h"

#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

ProcessResult run_process(const std::string& command)
{
    ProcessResult result;
    const TempDir scratch;
    const std::string err_file = scratch.file("stderr");
    const std::string full = command + " 2>" + err_file;
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe != nullptr) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            result.out.append(buffer.data(), n);
        // Called after reading to the end, so the command isn't cut off by a closed pipe. If popen
        // fails or a signal ends the shell, exit_status stays -1.
        const int status = pclose(pipe);
#if defined(_WIN32)
        result.exit_status = status;  // the command's exit status itself
#else
        if (WIFEXITED(status))
            result.exit_status = WEXITSTATUS(status);
#endif
    }
    result.err = read_file(err_file);
    return result;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string rest_of(std::FILE* stream)
{
    std::string bytes;
    char piece[100];
    // Only a count of 0 ends the loop, so a short last piece is kept.
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, stream)) > 0;)
        bytes.append(piece, got);
    return bytes;
}
