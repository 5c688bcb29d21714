#include "host/steady_clock_time.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int64_t NS_PER_S = 1000000000;
// The time left to spin after the kernel's sleep: the usual lateness of
// the kernel's wake-up plus a little, within bounds. Rare long delays (a
// busy machine) are not chased with longer spins: they would cost a core
// and still not help when the thread is not running.
constexpr int64_t SPIN_MIN_NS = 20000;
constexpr int64_t SPIN_MAX_NS = 500000;
constexpr int64_t SPIN_EXTRA_NS = 20000;

void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

int64_t SteadyClockTime::now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * NS_PER_S + ts.tv_nsec;
}

void SteadyClockTime::sleep_until_ns(int64_t deadline)
{
    if (!slack_set_) {
        // The default timer slack of 50 us would be added to every wake-up.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        slack_set_ = true;
    }
    const int64_t margin = std::clamp(typical_oversleep_ns_ + SPIN_EXTRA_NS, SPIN_MIN_NS, SPIN_MAX_NS);
    const int64_t wake = deadline - margin;
    if (now_ns() < wake) {
        const timespec ts{static_cast<time_t>(wake / NS_PER_S), static_cast<long>(wake % NS_PER_S)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        const int64_t oversleep = now_ns() - wake;
        // Moving average, with each sample capped so one long delay does
        // not keep the spin long for a while.
        const int64_t sample = std::min(oversleep, SPIN_MAX_NS);
        typical_oversleep_ns_ += (sample - typical_oversleep_ns_) / 16;
    }
    while (now_ns() < deadline)
        cpu_relax();
}
