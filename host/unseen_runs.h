// How the program starts an unseen run (run/unseen_run.h): itself again,
// with the worker option (host/unseen_worker.h), the request written to its
// standard input, its results read from its standard output.
#pragma once

#include <filesystem>

// From now on unseen runs start `program` (host_own_program(); a test: the
// built vgademo) as their worker.
void host_start_unseen_runs_with(const std::filesystem::path& program);
