#include "host/system.h"

#include <windows.h>
#include <shellapi.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "run/os/wide_text.h"

namespace {

// Windows has no SIGHUP; its number on POSIX systems, so that closing the
// console ends the run with the status a closed terminal gives on Linux.
constexpr int HANGUP = 1;
constexpr int INTERRUPT = 2;  // SIGINT

volatile std::sig_atomic_t* stop_flag = nullptr;

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The run stops at its next frame; a second press ends the program
        // the system's usual way.
        if (*stop_flag != 0)
            return FALSE;
        *stop_flag = INTERRUPT;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process as soon as this returns: it waits here
        // while the run stops and the program exits (a recording removes
        // its unfinished file); the system allows a few seconds.
        *stop_flag = HANGUP;
        Sleep(10000);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

std::vector<std::string> host_arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

void host_catch_stop_requests(volatile std::sig_atomic_t* flag)
{
    stop_flag = flag;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool host_stderr_is_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

std::filesystem::path host_executable_dir(const std::string& argv0)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return std::filesystem::path(widen(argv0)).parent_path();
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

std::filesystem::path host_installed_data_dir(const std::filesystem::path& executable_dir)
{
    return executable_dir;
}

std::filesystem::path host_state_dir()
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || local[0] == L'\0')
        return {};
    return std::filesystem::path(local) / L"vgademo";
}

std::FILE* host_fopen(const std::string& path, const char* mode)
{
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
}
