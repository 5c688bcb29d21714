// A run of the demo apart from the one playing, for what a player makes in
// the background (the timeline's thumbnails, a clip of a loop) while play
// goes on.
//
// The demo logic keeps its state in the process's globals (the adapter, the
// random sequence, the screen picture, the scenes' tables), so two runs
// cannot share one process. An unseen run is a copy of the process (fork on
// POSIX systems) whose only thread runs `body`: there it makes a Session of
// its own, headless, which plays from a fresh start exactly as a seek does,
// and sends what it makes back through a pipe. The playing run is never
// touched and never waits: the copy shares nothing with it but the
// read-only data files (read with pread, each stream at its own position).
//
// In the copy, standard output and standard error go to /dev/null (the
// demo's credit line, anything the parent had left unflushed, a progress
// bar over the player's status line): the body says what it has to say
// through the pipe. The signals the parent
// handles are back to their defaults, it ends when the parent does (Linux),
// and it leaves with _exit: no exit handler of the parent runs twice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The copy's end of the pipe.
class UnseenPipe {
public:
    explicit UnseenPipe(int fd) : fd_(fd) {}
    // Writes all of it; false once the player has gone (or stopped reading).
    bool write(const void* data, size_t size);

private:
    int fd_;
};

class UnseenRun {
public:
    // Starts body in a copy of this process; its return value is the copy's
    // exit status. Null with a one-line error when no copy can be made (or
    // the system has no such copies: Windows, the page).
    static std::unique_ptr<UnseenRun> start(const std::function<int(UnseenPipe&)>& body,
                                            std::string& error);
    ~UnseenRun();  // ends the copy if it still runs, and waits for it
    UnseenRun(const UnseenRun&) = delete;
    UnseenRun& operator=(const UnseenRun&) = delete;

    // Reads exactly size bytes from the copy; false at the pipe's end (the
    // copy has ended or been cancelled) before they all came.
    bool read(void* data, size_t size);
    // Ends the copy now (a read waiting on it returns false).
    void cancel();
    // Shuts the pipe (any thread; a read waiting on it returns false): the
    // copy's next write fails, so that it stops in its own way (a recording
    // removes its part file).
    void hang_up();
    // Waits for the copy to end: its exit status, 128 + N when signal N
    // ended it.
    int wait();
    // Waits at most this long for the copy to end by itself (after a
    // hang_up), then ends it; its status as wait() gives it.
    int wait_or_end(int milliseconds);

private:
    UnseenRun(int pid, int fd) : pid_(pid), fd_(fd) {}

    int pid_;
    int fd_;
    std::atomic<bool> reaped_{false};  // (cancel() may come from another thread)
    int status_ = 0;
};
