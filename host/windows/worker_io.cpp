/*
 * Keeps the worker's pipe data apart from ordinary printing: worker_io_take must succeed first,
 * saving a duplicate of standard output that worker_io_write then uses, while reads go straight to
 * the standard input handle.
 */
#include "host/worker_io.h"

#include <windows.h>

#include <cstdio>

#include "host/windows/error_text.h"

namespace {

HANDLE output = nullptr;

}  // namespace

bool worker_io_take(std::string& error)
{
    // Our own handle of standard output first: the C library's stream
    // closes the one it had when it is pointed at NUL.
    const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &output, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        error = error_text(GetLastError());
        return false;
    }
    if (std::freopen("NUL", "w", stdout) == nullptr) {
        error = "cannot point standard output at NUL";
        return false;
    }
    return true;
}

long worker_io_read(void* data, size_t size)
{
    DWORD got = 0;
    // At most 1 GiB a call, so the count fits both a DWORD and Windows' 32-bit long; a 3 GiB
    // request returns 1 GiB or less.
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    // A pipe whose writer has closed fails with ERROR_BROKEN_PIPE, which is the normal end of
    // input.
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), data, chunk, &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long>(got);
}

bool worker_io_write(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD put = 0;
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        // Zero bytes written counts as failure, or the loop would never end.
        if (!WriteFile(output, bytes, chunk, &put, nullptr) || put == 0)
            return false;
        bytes += put;
        size -= put;
    }
    return true;
}
