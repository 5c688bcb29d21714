// An unseen run's worker's two pipes to the player (host/unseen_worker.h):
// its standard input and output, taken for the worker alone. One
// implementation per system: host/posix/, host/windows/.
#pragma once

#include <cstddef>
#include <string>

// Takes standard output for worker_io_write and points the C library's at
// the null device; SIGPIPE ignored (a write to a player that has gone
// fails). False with the system's reason.
bool worker_io_take(std::string& error);
// Up to size bytes from standard input: their count, 0 at its end, -1 on
// an error.
long worker_io_read(void* data, size_t size);
// All of it to the taken standard output; false when the player has gone.
bool worker_io_write(const void* data, size_t size);
