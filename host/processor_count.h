// How many processors this process may run on: the size of its thread
// pools (checksum workers, the recorder's painters and encoders). Not the
// machine's count (std::thread::hardware_concurrency()): on Linux the CPU
// affinity (taskset, a container's cpuset) and a cgroup CPU quota (v2
// cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us) where one is set, the
// smaller; on Windows the process's affinity mask. At least 1.
// host/posix/processor_count.cpp and host/windows/processor_count.cpp.
#pragma once

#include <optional>
#include <string_view>

unsigned host_processor_count();

// The processors a cgroup CPU quota allows, rounded up: from cgroup v2's
// cpu.max ("200000 100000"; "max 100000": no quota) or from cgroup v1's
// cpu.cfs_quota_us and cpu.cfs_period_us given as "QUOTA PERIOD" in one text
// ("-1 100000": no quota). nullopt for no quota or a text it cannot read.
std::optional<unsigned> host_quota_processors(std::string_view quota_and_period);
