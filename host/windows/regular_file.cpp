// Opening a regular file on Windows: CreateFileW, which never waits (a named
// pipe without a free instance fails at once), then GetFileType on the open
// handle, so that a console, NUL, a pipe or another device is refused. The
// file is shared for reading only: nobody writes, renames or removes it
// while it is held.
#include "host/regular_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

#include "host/windows/error_text.h"
#include "run/os/wide_text.h"

FileHandle open_regular_file(const std::string& path, std::string& error)
{
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "Is a directory";
        return {};
    }
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = error_text(GetLastError());
        return {};
    }
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        error = type == FILE_TYPE_PIPE ? "a pipe, not a regular file"
                : type == FILE_TYPE_CHAR ? "a character device, not a regular file"
                                         : "not a regular file";
        return {};
    }
    // A C runtime descriptor, closed with the handle (as on POSIX systems,
    // the caller may make a stream of it).
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        error = "cannot open it";
        return {};
    }
    return FileHandle(fd);
}
