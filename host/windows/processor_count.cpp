// The processors of the process on Windows: its affinity mask (the
// processors of its group that it may run on; start /affinity, a job).
#include "host/processor_count.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>

unsigned host_processor_count()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
    return std::max<DWORD>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS), 1);
}
