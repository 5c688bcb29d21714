#include "host/system.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <system_error>

namespace {

volatile std::sig_atomic_t* stop_flag = nullptr;

extern "C" void on_signal(int number)
{
    // The run stops at its next frame; a second signal ends the program the
    // usual way.
    *stop_flag = number;
    signal(number, SIG_DFL);
}

}  // namespace

std::vector<std::string> host_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void host_attach_console() {}

// SIGINT, SIGTERM and SIGHUP stop the run the same way, so that every display
// ends properly (a recording removes its unfinished file). A signal that the
// shell set to be ignored (a job started in the background) stays ignored.
void host_catch_stop_requests(volatile std::sig_atomic_t* flag)
{
    stop_flag = flag;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        sigaction(number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG and
    // the output is removed with a message, instead of the kernel killing
    // the program over a half-written file.
    signal(SIGXFSZ, SIG_IGN);
}

bool host_stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

std::filesystem::path host_executable_dir(const std::string& argv0)
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::absolute(argv0, ec);
    return exe.parent_path();
}

std::filesystem::path host_installed_data_dir(const std::filesystem::path& executable_dir)
{
    return executable_dir / ".." / "share" / "vgademo";
}

// The XDG base directory rules: a relative $XDG_STATE_HOME is to be ignored.
std::filesystem::path host_state_dir()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "vgademo";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        return {};
    return std::filesystem::path(home) / ".local" / "state" / "vgademo";
}

std::FILE* host_fopen(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}
