// The console of a Windows program. vgademo.exe is a GUI program: Windows
// gives it no console and cmd.exe does not wait for it. Started from a
// console it attaches to that one, for --help, errors and the credit line;
// started through vgademo.com (host/windows/console_companion.cpp, as
// mpv.com starts mpv.exe) it always does, and that wrapper gives the console
// its exit status. Started with no console at all (a double-click, a
// shortcut, a file dropped onto it), it runs itself again with standard
// error kept, and a run that fails shows its error in a message box.
#include "host/system.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/os/wide_text.h"

namespace {

// What the console companion sets for the program it starts (mpv's name).
constexpr wchar_t STARTED_FROM_CONSOLE[] = L"_started_from_console";

UINT console_output_cp_before = 0;

void restore_console_output_cp()
{
    SetConsoleOutputCP(console_output_cp_before);
}

bool has_handle(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool is_console(DWORD which)
{
    DWORD mode = 0;
    return has_handle(which) && GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool started_by_the_companion()
{
    wchar_t value[4] = {};
    const DWORD length = GetEnvironmentVariableW(STARTED_FROM_CONSOLE, value, 4);
    // Once: a program this one starts is not told so.
    SetEnvironmentVariableW(STARTED_FROM_CONSOLE, nullptr);
    return length == 3 && std::wstring(value) == L"yes";
}

// The last lines written, as a message box shows them: without the
// program's name before each line, at most a few lines.
std::string message_of(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string out;
    size_t start = 0, lines = 0;
    while (start <= text.size() && lines < 12) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("vgademo: ", 0) == 0)
            line.erase(0, 9);
        out += (out.empty() ? "" : "\r\n") + line;
        ++lines;
        start = end + 1;
    }
    return out;
}

// A program started with no standard handles at all (a double-click, a
// shortcut, a file dropped onto it) has a C runtime whose standard streams
// cannot be opened again. It runs itself once more, the same command line
// with a pipe for standard error and NUL for the rest, keeps what comes
// through the pipe, and exits with the run's status, first showing a
// failed run's error in a message box.
void run_again_keeping_errors()
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    const HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    std::wstring program(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    program.resize(length < program.size() ? length : 0);
    if (program.empty() || null == INVALID_HANDLE_VALUE || !CreatePipe(&read, &write, &inherit, 0))
        return;  // (not reached in practice) the run goes on unseen
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = null;
    startup.hStdError = write;
    PROCESS_INFORMATION process{};
    std::wstring command_line = GetCommandLineW();
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const std::wstring why = L"cannot start vgademo.exe (Windows error " + std::to_wstring(GetLastError()) + L")";
        MessageBoxW(nullptr, why.c_str(), L"vgademo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        ExitProcess(1);
    }
    CloseHandle(write);  // the child holds the pipe's only writer now
    CloseHandle(null);
    CloseHandle(process.hThread);
    std::string text;
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(read, chunk, sizeof chunk, &n, nullptr) && n > 0)
        if (text.size() < 64 * 1024)
            text.append(chunk, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    // A run that failed says why; warnings of a run that went well, and a
    // stop the user asked for (128 + a signal), need no box.
    if (status != 0 && status < 128 && !text.empty())
        MessageBoxW(nullptr, widen(message_of(text)).c_str(), L"vgademo", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    ExitProcess(status);
}

}  // namespace

void host_attach_console()
{
    const bool out = has_handle(STD_OUTPUT_HANDLE), err = has_handle(STD_ERROR_HANDLE);
    if (started_by_the_companion()) {
        // The companion passes its own standard handles; those that are its
        // console are opened again here, now attached to that console.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            if (!out || is_console(STD_OUTPUT_HANDLE))
                std::freopen("CONOUT$", "w", stdout);
            if (!err || is_console(STD_ERROR_HANDLE))
                std::freopen("CONOUT$", "w", stderr);
        }
    } else if (!(out && err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Started from a console: it writes there, except to the streams the
        // caller redirected.
        if (!out)
            std::freopen("CONOUT$", "w", stdout);
        if (!err)
            std::freopen("CONOUT$", "w", stderr);
    } else if (!out && !err && GetStdHandle(STD_INPUT_HANDLE) == nullptr) {
        run_again_keeping_errors();
    }
    // Text is UTF-8 throughout; a console shows it so while the program runs.
    if (is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE) ||
        GetConsoleWindow() != nullptr) {
        const UINT before = GetConsoleOutputCP();
        if (before != CP_UTF8 && before != 0 && SetConsoleOutputCP(CP_UTF8)) {
            console_output_cp_before = before;
            std::atexit(restore_console_output_cp);
        }
    }
}
