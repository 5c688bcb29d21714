// The processors of the process on Linux: its affinity mask, then the CPU
// quota of its cgroup and of every cgroup above it (the smallest counts).
// Other POSIX systems: the processors online.
#include "host/processor_count.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

#if defined(__linux__)
std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// The smallest quota of the cgroup at path (under a hierarchy's mount) and
// of those above it, read by read(dir) ("QUOTA PERIOD" or "").
template <typename Read>
std::optional<unsigned> smallest_quota(const std::string& mount, std::string path, Read read)
{
    std::optional<unsigned> smallest;
    for (;;) {
        if (const std::optional<unsigned> n = host_quota_processors(read(mount + path)))
            smallest = std::min(smallest.value_or(*n), *n);
        if (path.empty() || path == "/")
            break;
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
    }
    return smallest;
}

// The CPU quota of the process's cgroups, v2 or v1 (in a cgroup namespace
// the path is "/" and the mount is the process's own cgroup).
std::optional<unsigned> cgroup_quota_processors()
{
    std::istringstream lines(file_text("/proc/self/cgroup"));
    std::optional<unsigned> smallest;
    auto keep = [&](std::optional<unsigned> n) {
        if (n)
            smallest = std::min(smallest.value_or(*n), *n);
    };
    for (std::string line; std::getline(lines, line);) {
        // "0::/path" (v2) or "4:cpu,cpuacct:/path" (v1).
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        if (controllers.empty()) {
            keep(smallest_quota("/sys/fs/cgroup", path,
                                [](const std::string& dir) { return file_text(dir + "/cpu.max"); }));
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"})
                keep(smallest_quota(mount, path, [](const std::string& dir) {
                    return file_text(dir + "/cpu.cfs_quota_us") + " " + file_text(dir + "/cpu.cfs_period_us");
                }));
        }
    }
    return smallest;
}
#endif

}  // namespace

unsigned host_processor_count()
{
#if defined(__linux__)
    unsigned count = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = static_cast<unsigned>(CPU_COUNT(&set));
    if (count == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    if (const std::optional<unsigned> quota = cgroup_quota_processors())
        count = std::min(count, *quota);
    return std::max(count, 1u);
#else
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
#endif
}
