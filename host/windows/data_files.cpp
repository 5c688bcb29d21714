// DataFiles' streams on Windows: each open of a data file opens the held
// handle again (ReOpenFile), a new file object with a position of its own
// on the very file that was checked. The held handle shares the file for
// reading only, so nobody writes, renames or removes it while the run reads:
// its bytes are the ones read into memory at the check.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "host/data_dir.h"

std::FILE* DataFiles::stream_of(size_t index)
{
    const auto held = reinterpret_cast<HANDLE>(_get_osfhandle(files_[index].get()));
    const HANDLE again = ReOpenFile(held, GENERIC_READ, FILE_SHARE_READ, 0);
    if (again == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return nullptr;
    }
    const int own = _open_osfhandle(reinterpret_cast<intptr_t>(again), _O_RDONLY | _O_BINARY);
    if (own < 0) {
        CloseHandle(again);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* stream = _fdopen(own, "rb");
    if (stream == nullptr)
        _close(own);
    return stream;
}
