#include "host/run_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

int host_run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::string& error)
{
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int e = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
        error = "cannot start '" + program.string() + "': " + std::strerror(e);
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = "cannot wait for '" + program.string() + "': " + std::strerror(errno);
            return -1;
        }
    if (!WIFEXITED(status)) {
        error = "'" + program.string() + "' ended by signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string host_program_file_name(const std::string& name)
{
    return name;
}
