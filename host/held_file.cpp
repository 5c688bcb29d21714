#include "host/held_file.h"

#include <unistd.h>  // read(); mingw-w64 has it too

#include <cerrno>
#include <cstring>

bool held_file_read(int fd, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        const auto got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        // Held to the limit as it is read: a file growing meanwhile too.
        if (bytes.size() + static_cast<size_t>(got) > HELD_FILE_MAX_BYTES) {
            error = "larger than " + std::to_string(HELD_FILE_MAX_BYTES / (1024 * 1024)) + " MiB";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}
