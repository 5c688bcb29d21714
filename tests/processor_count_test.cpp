// The processors the program may run on (host/processor_count.h): its
// affinity, as taskset sets it, and a cgroup's CPU quota, as a container's
// limit sets it; not the machine's count.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "host/processor_count.h"

TEST(HostProcessors, ACgroupQuotaAllowsItsProcessorsRoundedUp)
{
    struct Case {
        const char* text;
        std::optional<unsigned> processors;
    } cases[] = {
        {"max 100000\n", std::nullopt},  // cgroup v2 cpu.max: no quota
        {"200000 100000\n", 2u},
        {"150000 100000\n", 2u},          // one and a half processors: two threads
        {"50000 100000\n", 1u},
        {"-1\n 100000\n", std::nullopt},  // cgroup v1: cfs_quota_us -1, no quota
        {"400000\n 100000\n", 4u},
        {" ", std::nullopt},              // no such files
        {"100000 0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_quota_processors(c.text), c.processors) << c.text;
}

#if defined(__linux__)
// host_processor_count() in a child process whose affinity is these
// processors (as `taskset -c` would set them); 0 when it could not be set.
unsigned count_with_affinity(const std::vector<int>& cpus)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus)
            CPU_SET(cpu, &set);
        unsigned count = 0;
        if (sched_setaffinity(0, sizeof set, &set) == 0)
            count = host_processor_count();
        const ssize_t written = write(pipe_ends[1], &count, sizeof count);
        _exit(written == sizeof count ? 0 : 1);
    }
    close(pipe_ends[1]);
    unsigned count = 0;
    if (read(pipe_ends[0], &count, sizeof count) != sizeof count)
        count = 0;
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return count;
}

TEST(HostProcessors, FollowTheAffinityMaskNotTheMachine)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    const unsigned here = host_processor_count();
    EXPECT_GE(here, 1u);
    EXPECT_LE(here, cpus.size());
    // A quota caps every mask alike: a mask of n processors gives
    // min(n, the count with every processor allowed).
    for (const size_t n : {size_t{1}, size_t{2}, cpus.size()}) {
        if (n > cpus.size())
            continue;
        const std::vector<int> mask(cpus.begin(), cpus.begin() + static_cast<long>(n));
        EXPECT_EQ(count_with_affinity(mask), std::min<unsigned>(static_cast<unsigned>(n), here))
            << n << " processors allowed";
    }
}
#endif
