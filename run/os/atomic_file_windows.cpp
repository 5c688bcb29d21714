// AtomicFile's system calls on Windows. Paths are UTF-8, given to the wide
// ("W") calls; files are binary, byte for byte as on every other system.
#include "run/os/atomic_file_os.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "run/os/wide_text.h"

#include <cerrno>
#include <cstdio>

namespace atomic_file_os {

namespace {

// The errno value nearest to a Windows error, for AtomicFile's messages.
int errno_of(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

}  // namespace

TargetKind inspect(const std::string& path, std::string& resolved)
{
    resolved = path;
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return TargetKind::directory;
    // What it is, from a handle that asks for no access at all (NUL and
    // CON have no attributes but open): a disk file, a console or a pipe.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return TargetKind::missing;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    switch (type) {
    case FILE_TYPE_DISK:
        return TargetKind::regular;
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
        return TargetKind::stream;
    default:
        return TargetKind::other;
    }
}

TargetKind inspect_entry(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    // A symbolic link or junction: the rename replaces the link itself.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return TargetKind::regular;
    std::string resolved;
    return inspect(path, resolved);
}

std::FILE* open_stream(const std::string& path)
{
    return _wfopen(widen(path).c_str(), L"wb");
}

std::FILE* create_new(const std::string& path)
{
    const std::wstring wide = widen(path);
    const int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        const int saved = errno;
        _close(fd);
        _wunlink(wide.c_str());
        errno = saved;
    }
    return file;
}

int flush_and_sync(std::FILE* file)
{
    if (std::fflush(file) != 0)
        return errno != 0 ? errno : EIO;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    // A console or pipe has no buffers to flush to a disk: the bytes are
    // written, nothing more can be done.
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return 0;
    if (!FlushFileBuffers(handle))
        return errno_of(GetLastError());
    return 0;
}

int sync_file(const std::string& path)
{
    const HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return errno_of(GetLastError());
    const int result = FlushFileBuffers(handle) ? 0 : errno_of(GetLastError());
    CloseHandle(handle);
    return result;
}

unsigned long long regular_file_size(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int replace(const std::string& from, const std::string& to)
{
    // One step, and on the disk before it returns (MOVEFILE_WRITE_THROUGH).
    if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return errno_of(GetLastError());
    return 0;
}

void remove_file(const std::string& path)
{
    DeleteFileW(widen(path).c_str());
}

}  // namespace atomic_file_os
