// Test support: the demo with a pseudo-terminal as standard error, so that
// it draws its progress bar, and standard output to /dev/null. Killed and
// reaped when the test ends before the demo exits.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class DemoOnTerminal {
public:
    // Runs `demo --data DIR ARGS...`.
    DemoOnTerminal(const std::string& demo, const std::string& data_dir,
                   const std::vector<std::string>& args);
    ~DemoOnTerminal();
    DemoOnTerminal(const DemoOnTerminal&) = delete;
    DemoOnTerminal& operator=(const DemoOnTerminal&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Appends what the demo writes next; false once it has closed the
    // terminal (the read then fails with EIO).
    bool read_more(std::string& screen) const;
    // Reads until the progress bar counts at least one encoded frame: the
    // signal handlers are in place and the file is being written. false
    // when the demo ended first.
    bool wait_for_progress(std::string& screen) const;
    // The wait status once the demo has exited.
    int wait();

private:
    int terminal_ = -1;
    pid_t pid_ = -1;
};
