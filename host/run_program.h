// Running another program: waiting for it (vgademo-make, for a file
// dropped onto the player), or talking to it through pipes while it runs
// (this program again as an unseen run's worker). One implementation per
// system: host/posix/, host/windows/. Names and arguments are UTF-8.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Runs `program` with `args`, its standard output and error the caller's,
// and waits for it. Returns its exit status, or -1 with `error` saying why
// it could not be started or did not exit normally.
int host_run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::string& error);

// The file name of a program of this package on this system (".exe" on
// Windows).
std::string host_program_file_name(const std::string& name);

// A program started to talk to while it runs (a worker): its standard input
// a pipe we write, its standard output a pipe we read, its standard error
// the null device. It runs in a process group of its own (POSIX: the
// terminal's Ctrl-C is ours to answer) or in a job that ends with this
// program (Windows); nothing else of ours is inherited. Dropping it ends
// the program if it still runs and waits for it.
class RunningProgram {
public:
    // Null with one line in `error` when it cannot be started.
    static std::unique_ptr<RunningProgram> start(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args, std::string& error);
    virtual ~RunningProgram() = default;

    // All of it to its standard input; false once it has gone.
    virtual bool write(const void* data, size_t size) = 0;
    // Closes its standard input (any thread): it reads the end there.
    virtual void close_input() = 0;
    // Exactly size bytes of its standard output; false at its end before
    // they all came.
    virtual bool read(void* data, size_t size) = 0;
    // Ends it now (any thread).
    virtual void end() = 0;
    // Waits for it to end: its exit status, 128 + N when signal N ended it.
    virtual int wait() = 0;
    // Waits at most this long for it to end by itself, then ends it.
    virtual int wait_or_end(int milliseconds) = 0;
};

// This program's own executable, to start again: on Linux /proc/self/exe
// (the very file running, even if it has been replaced or removed since),
// on Windows the module's file name (a running .exe cannot be replaced);
// elsewhere argv0 made absolute at the start.
std::filesystem::path host_own_program(const std::string& argv0);
