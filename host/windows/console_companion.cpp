// vgademo.com: the console companion of vgademo.exe, as mpv.com is mpv's.
// vgademo.exe is a GUI program, so cmd.exe neither waits for it nor takes its
// exit status; this console program starts vgademo.exe beside it with the
// same command line and its own standard handles, tells it so (it then
// attaches to this console), waits, and exits with its status. Ctrl-C
// reaches both: the player stops its run, this one waits for it. Typed as
// `vgademo`, cmd.exe finds vgademo.com before vgademo.exe.
#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) {
            std::fputs("vgademo: cannot find vgademo.exe beside vgademo.com\n", stderr);
            return 1;
        }
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const size_t dot = program.find_last_of(L'.');
    const size_t slash = program.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        program += L".exe";
    else
        program.replace(dot, std::wstring::npos, L".exe");

    SetEnvironmentVariableW(L"_started_from_console", L"yes");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring command_line = GetCommandLineW();
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        std::fprintf(stderr, "vgademo: cannot start vgademo.exe beside vgademo.com (Windows error %lu)\n",
                     static_cast<unsigned long>(error));
        return 1;
    }
    // The player takes Ctrl-C and Ctrl-Break; this program waits for it.
    SetConsoleCtrlHandler(nullptr, TRUE);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
