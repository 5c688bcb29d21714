#include "host/steady_clock_time.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace {

constexpr int64_t NS_PER_S = 1000000000;

}  // namespace

// Linux needs no timer object: the first sleep lowers the thread's timer
// slack, and the Timer records that it did.
struct SteadyClockTime::Timer {};

SteadyClockTime::SteadyClockTime() = default;
SteadyClockTime::~SteadyClockTime() = default;

int64_t SteadyClockTime::now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * NS_PER_S + ts.tv_nsec;
}

void SteadyClockTime::sleep_until_ns(int64_t deadline)
{
    if (!timer_) {
        // The default timer slack of 50 us would be added to every wake-up.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        timer_ = std::make_unique<Timer>();
    }
    const timespec ts{static_cast<time_t>(deadline / NS_PER_S), static_cast<long>(deadline % NS_PER_S)};
    // An absolute sleep never returns before its deadline, except when a
    // signal interrupts it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
