#include "support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

ProcessResult run_process(const std::string& command)
{
    ProcessResult result;
    char err_template[] = "/tmp/demo-test-stderr-XXXXXX";
    const int err_fd = mkstemp(err_template);
    if (err_fd < 0)
        return result;
    close(err_fd);
    const std::string full = command + " 2>" + err_template;
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe != nullptr) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            result.out.append(buffer.data(), n);
        const int status = pclose(pipe);
        if (WIFEXITED(status))
            result.exit_status = WEXITSTATUS(status);
    }
    result.err = read_file(err_template);
    std::remove(err_template);
    return result;
}

std::string make_temp_dir()
{
    char dir_template[] = "/tmp/demo-test-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    return dir != nullptr ? dir : "";
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
