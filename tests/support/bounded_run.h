// Test support: runs a program (no shell) as a child with its address space
// limited (RLIMIT_AS) and a deadline, so that a case that would take all the
// memory fails by itself and a case that would hang is killed and reported
// instead of holding the test. The wait is on the child's pidfd: the test
// goes on the moment the child ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BoundedResult {
    int exit_status = -1;   // -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, if one did
    bool timed_out = false; // killed at the deadline
    std::string out;
    std::string err;
    long max_rss_kib = 0;   // its peak resident memory
};

// True when this build runs under AddressSanitizer, whose shadow memory
// does not fit an address space limit (the limit is then left out).
bool built_with_asan();

// Runs argv[0] with the arguments; stdin is /dev/null. address_space_bytes 0:
// no limit.
BoundedResult run_bounded(const std::vector<std::string>& argv, uint64_t address_space_bytes,
                          int deadline_seconds);
