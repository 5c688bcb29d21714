/*
 * Keeps the worker's results apart from anything else the process prints: worker_io_take must come
 * first, as it moves the real standard output to a private descriptor, which worker_io_write uses,
 * and puts the null device in its place.
 */
#include "host/worker_io.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int output = -1;

}  // namespace

bool worker_io_take(std::string& error)
{
    ::signal(SIGPIPE, SIG_IGN);
    // The copy gets number 3 or higher, so it cannot land on a closed standard descriptor.
    output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (output < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(null);
    return true;
}

long worker_io_read(void* data, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means end of input, negative an error.
        return static_cast<long>(got);
    }
}

bool worker_io_write(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(output, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}
