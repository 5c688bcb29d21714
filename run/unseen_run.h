// A run of the demo apart from the one playing, for what a player makes in
// the background (the timeline's thumbnails, a clip of a loop) while play
// goes on.
//
// The demo logic keeps its state in the process's globals (the adapter,
// the random sequence, the screen picture, the scenes' tables), so two runs
// cannot share one process. An unseen run is this program started again as
// a worker (`--unseen-worker`, host/unseen_worker.h): it reads one request
// from its standard input, makes a headless Session of its own, which plays
// from a fresh start exactly as a seek does, and writes what it makes to
// its standard output (unseen_work.h). The playing run is never touched and
// never waits: the worker shares nothing with it but the data folder, and
// reads there the bytes the player read or nothing (the request's
// fingerprint of them).
//
// The player keeps the worker's standard input open: once it closes (a
// hang_up, or the player ends in any way) the worker stops in its own way
// (a recording removes its part file). The program installs how workers
// are started (unseen_run_set_starter, host/unseen_runs.h); with none (the
// page) start() fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_files.h"

// What a worker is asked to make: one request, one JSON line.
struct UnseenRequest {
    enum class Make { thumbnails, clip };
    Make make = Make::thumbnails;
    // Thumbnails: these frames (ascending, each once), width x height each.
    std::vector<uint64_t> frames;
    int width = 0, height = 0;
    // A clip: frames first..last to path, its format from the name as
    // --record takes it; processors for the encoder (0: the machine's).
    uint64_t first = 0, last = 0;
    std::string path;
    unsigned processors = 0;
    // The data folder the player reads and what it read there
    // (unseen_data_fingerprint).
    std::string data_dir;
    std::string data_fingerprint;
};

// The request as the worker reads it: one line of JSON, '\n' at its end.
std::string unseen_request_text(const UnseenRequest& request);
// Reads a request line back; false with one line in `error` for anything
// but a well-formed request within bounds.
bool unseen_request_parse(std::string_view line, UnseenRequest& request, std::string& error);
// Each data file's name, size and FNV-1a hash as `source` gives it (null:
// the current directory): the player's and the worker's must be equal.
std::string unseen_data_fingerprint(DataFileSource* source);

// The worker's way back to the player (its standard output).
class UnseenPipe {
public:
    // Writes all of it; false once the player has gone (or hung up).
    virtual bool write(const void* data, size_t size) = 0;

protected:
    ~UnseenPipe() = default;
};

// The player's end of a worker.
class UnseenRun {
public:
    // Starts a worker on this request. Null with a one-line error when none
    // can start (or none are started here: the page).
    static std::unique_ptr<UnseenRun> start(const UnseenRequest& request, std::string& error);
    virtual ~UnseenRun() = default;  // ends the worker if it still runs, and waits for it

    // Reads exactly size bytes from the worker; false at the pipe's end (the
    // worker has ended or been cancelled) before they all came.
    virtual bool read(void* data, size_t size) = 0;
    // Ends the worker now (any thread: a read waiting on it returns false).
    virtual void cancel() = 0;
    // Closes the worker's input (any thread): it stops in its own way and
    // ends, and a read waiting on it then returns false.
    virtual void hang_up() = 0;
    // Waits for the worker to end: its exit status, 128 + N when signal N
    // ended it.
    virtual int wait() = 0;
    // Waits at most this long for the worker to end by itself (after a
    // hang_up), then ends it; its status as wait() gives it.
    virtual int wait_or_end(int milliseconds) = 0;
};

// Starts a worker on the request's line; null with a one-line error.
using UnseenStarter =
    std::function<std::unique_ptr<UnseenRun>(const std::string& request_line, std::string& error)>;
// How this program starts its workers, for every start() after it.
void unseen_run_set_starter(UnseenStarter starter);
