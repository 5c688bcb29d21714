// `vgademo --unseen-worker`: the program as an unseen run's worker
// (run/unseen_run.h), for the program's own use only (it is in no --help).
// It reads one request line from standard input (run/unseen_run.h: what to
// make, the data folder and the fingerprint of what the player read there),
// opens and checks that folder as every run does, and makes what was asked
// (run/unseen_work.h), writing it to standard output; an error is one line
// there, in the request's framing. Nothing else reaches standard output (the
// demo's credit line goes to the null device). Its standard input stays
// open while the player wants the work: at its end (the player hung up or
// has gone) the run stops in its own way, and the worker ends within
// WORKER_ORPHAN_MS even if the run does not.
#pragma once

inline constexpr const char* HOST_UNSEEN_WORKER_OPTION = "--unseen-worker";
inline constexpr int WORKER_ORPHAN_MS = 5000;

// Whether the command line asks for the worker (the option alone).
bool host_unseen_worker_asked(int argc, char** argv);
// The worker's whole run: its exit status.
int host_unseen_worker();
