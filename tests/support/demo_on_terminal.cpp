/*
 * Opens a pseudo-terminal and forks a child that execs the demo with the terminal's far side as
 * standard error, while the test reads the near side. A failed constructor doesn't throw: pid_
 * just stays below 1, so started() has to be checked first. wait_for_progress() is built on
 * read_more(), and either wait() or the destructor reaps the child.
 */
#include "support/demo_on_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <regex>

DemoOnTerminal::DemoOnTerminal(const std::string& demo, const std::string& data_dir,
                               const std::vector<std::string>& args)
{
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0)
        return;
    const std::string terminal_name = ptsname(terminal_);
    std::vector<std::string> all = {demo, "--data", data_dir};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        const int err = open(terminal_name.c_str(), O_RDWR);
        const int out = open("/dev/null", O_WRONLY);
        if (err < 0 || out < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
            _exit(127);
        execv(demo.c_str(), argv.data());
        _exit(127);
    }
}

DemoOnTerminal::~DemoOnTerminal()
{
    // SIGKILL goes first so that waitpid can't hang on a demo still running. After a successful
    // wait() pid_ is -1 and both are skipped.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0)
        close(terminal_);
}

bool DemoOnTerminal::read_more(std::string& screen) const
{
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = read(terminal_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        screen.append(buffer.data(), static_cast<size_t>(n));
        return true;
    }
}

bool DemoOnTerminal::wait_for_progress(std::string& screen) const
{
    // Text such as "] 12/300 frames" gives 12. The search covers all of screen, so a count split
    // between two reads is still found.
    const std::regex progress(R"(\] ([0-9]+)/[0-9]+ frames)");
    while (read_more(screen)) {
        std::smatch counted;
        if (std::regex_search(screen, counted, progress) && std::stoul(counted[1]) > 0)
            return true;
    }
    return false;
}

int DemoOnTerminal::wait()
{
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_)
        pid_ = -1;
    return status;
}
