#include "host/run_program.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "host/windows/error_text.h"
#include "run/utf8_path.h"
#include "run/os/wide_text.h"

namespace {

constexpr DWORD INPUT_PIPE_BYTES = 1 << 20;  // a whole request written without waiting
constexpr DWORD ENDED_STATUS = 137;          // what an ended program's status reads (128 + SIGKILL's 9)

// Inheritable handles exist from their making until the program they are
// for has started: one start at a time, so that no other program started
// meanwhile inherits another's pipe (it would keep it open).
std::mutex starting;

// One argument as CommandLineToArgvW reads it back: quoted, with the
// backslashes before a quote (and before the closing quote) doubled.
std::wstring quoted(const std::wstring& arg)
{
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::wstring command_line_of(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    std::wstring command_line = quoted(program.wstring());
    for (const std::string& arg : args)
        command_line += L" " + quoted(widen(arg));
    return command_line;
}

// The job every started worker is put in: closed when this program ends,
// in any way, which ends them all.
HANDLE workers_job()
{
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr)
            return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    return job;
}

void close_handle(HANDLE& handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = nullptr;
}

class WindowsProgram final : public RunningProgram {
public:
    WindowsProgram(HANDLE process, HANDLE in, HANDLE out) : process_(process), in_(in), out_(out) {}
    ~WindowsProgram() override
    {
        end();
        wait();
        close_input();
        CloseHandle(out_);
        CloseHandle(process_);
    }

    bool write(const void* data, size_t size) override
    {
        const HANDLE in = in_.load();
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && in != nullptr) {
            DWORD put = 0;
            const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
            if (!WriteFile(in, bytes, chunk, &put, nullptr) || put == 0)
                return false;
            bytes += put;
            size -= put;
        }
        return size == 0;
    }

    void close_input() override
    {
        if (HANDLE in = in_.exchange(nullptr); in != nullptr)
            CloseHandle(in);
    }

    bool read(void* data, size_t size) override
    {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            DWORD got = 0;
            const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
            // (ERROR_BROKEN_PIPE: it has ended.)
            if (!ReadFile(out_, bytes, chunk, &got, nullptr) || got == 0)
                return false;
            bytes += got;
            size -= got;
        }
        return true;
    }

    void end() override
    {
        // (The handle stays open until we go, so it is this process's still;
        // one that has ended refuses.)
        TerminateProcess(process_, ENDED_STATUS);
    }

    int wait() override { return wait_for(INFINITE) ? status() : 1; }

    int wait_or_end(int milliseconds) override
    {
        if (wait_for(static_cast<DWORD>(milliseconds)))
            return status();
        end();
        return wait();
    }

private:
    bool wait_for(DWORD milliseconds) { return WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0; }
    int status()
    {
        DWORD code = 1;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

    const HANDLE process_;
    std::atomic<HANDLE> in_;
    const HANDLE out_;
};

}  // namespace

int host_run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::string& error)
{
    std::wstring command_line = command_line_of(program, args);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // In our console when we have one; else no console window of its own
    // (its messages come through our standard error).
    const DWORD flags = GetConsoleWindow() != nullptr ? 0 : CREATE_NO_WINDOW;
    BOOL started = FALSE;
    {
        std::lock_guard lock(starting);
        started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                 nullptr, &startup, &process);
    }
    if (!started) {
        error = "cannot start '" + host_path_string(program) + "': " + error_text(GetLastError());
        return -1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

std::unique_ptr<RunningProgram> RunningProgram::start(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args, std::string& error)
{
    const std::string where = "cannot start '" + host_path_string(program) + "': ";
    std::wstring command_line = command_line_of(program, args);
    std::lock_guard lock(starting);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                              0, nullptr);
    auto close_all = [&] {
        for (HANDLE* handle : {&in_read, &in_write, &out_read, &out_write, &null})
            close_handle(*handle);
    };
    if (null == INVALID_HANDLE_VALUE || !CreatePipe(&in_read, &in_write, &inherit, INPUT_PIPE_BYTES) ||
        !CreatePipe(&out_read, &out_write, &inherit, 0) ||
        !SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0) ||
        !SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0)) {
        error = where + error_text(GetLastError());
        close_all();
        return nullptr;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = null;
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job; no console of its own.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        error = where + error_text(GetLastError());
        close_all();
        return nullptr;
    }
    // (Where a job cannot be had, its closed input still ends it.)
    if (const HANDLE job = workers_job(); job != nullptr)
        AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    close_handle(in_read);
    close_handle(out_write);
    close_handle(null);
    return std::make_unique<WindowsProgram>(process.hProcess, in_write, out_read);
}

std::filesystem::path host_own_program(const std::string& argv0)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return std::filesystem::path(widen(argv0));
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

std::string host_program_file_name(const std::string& name)
{
    return name + ".exe";
}
