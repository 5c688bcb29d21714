/*
 * Forks a child that redirects its standard streams, applies the limit and execs the program,
 * while the parent waits on a pidfd and then reaps it. Output goes to files in a scratch directory
 * and is read once the child has ended, so a child that writes a lot can't block on a full pipe.
 * The scratch directory lives until the result is filled.
 */
#include "support/bounded_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "support/process.h"
#include "support/temp_dir.h"

#ifndef __has_feature
// Without this, a compiler lacking __has_feature could not parse the #if in built_with_asan().
#define __has_feature(x) 0
#endif

bool built_with_asan()
{
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
}

BoundedResult run_bounded(const std::vector<std::string>& argv, uint64_t address_space_bytes,
                          int deadline_seconds)
{
    const TempDir scratch;
    const std::string out_file = scratch.file("stdout"), err_file = scratch.file("stderr");
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips flushing the stdio buffers copied from the parent, which could otherwise be
        // written twice. 126 marks a failed set-up, 127 a failed execv.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (address_space_bytes != 0) {
            // rlim_t is 32 bits wide on 32-bit systems: 1 GB fits.
            const rlim_t bytes = static_cast<rlim_t>(address_space_bytes);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }

    BoundedResult result;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ready{pidfd, POLLIN, 0};
        // poll returns 0 only when the time runs out. The child isn't reaped yet, so its pid can't
        // belong to another process when kill uses it.
        if (poll(&ready, 1, deadline_seconds * 1000) == 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
        }
        close(pidfd);
    }
    // (Without pidfds, a kernel older than 5.3, the wait has no deadline.)
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.max_rss_kib = usage.ru_maxrss;
    result.out = read_file(out_file);
    result.err = read_file(err_file);
    return result;
}
