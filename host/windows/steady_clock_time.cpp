#include "host/steady_clock_time.h"

#include <windows.h>

#include <algorithm>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int64_t NS_PER_S = 1000000000;

int64_t counter_frequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

}  // namespace

// A waitable timer of the high-resolution kind (Windows 10 1803 and later):
// it fires within a fraction of a millisecond of its due time without
// raising the whole system's timer rate. Where the system does not have
// that kind, an ordinary timer with the system's timer rate at 1 ms.
struct SteadyClockTime::Timer {
    HANDLE handle = nullptr;
    bool raised_period = false;

    Timer()
    {
        handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
        if (handle == nullptr) {
            handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
            raised_period = timeBeginPeriod(1) == TIMERR_NOERROR;
        }
    }
    ~Timer()
    {
        if (handle != nullptr)
            CloseHandle(handle);
        if (raised_period)
            timeEndPeriod(1);
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
};

SteadyClockTime::SteadyClockTime() = default;
SteadyClockTime::~SteadyClockTime() = default;

int64_t SteadyClockTime::now_ns()
{
    static const int64_t frequency = counter_frequency();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const int64_t seconds = count.QuadPart / frequency;
    const int64_t rest = count.QuadPart % frequency;
    return seconds * NS_PER_S + rest * NS_PER_S / frequency;
}

void SteadyClockTime::sleep_until_ns(int64_t deadline)
{
    if (!timer_)
        timer_ = std::make_unique<Timer>();
    // The timer counts on another clock than the performance counter: it is
    // set again for what is left until the counter has passed the deadline.
    for (int64_t left = deadline - now_ns(); left > 0; left = deadline - now_ns()) {
        if (timer_->handle == nullptr) {
            Sleep(static_cast<DWORD>(std::max<int64_t>(1, left / 1000000)));
            continue;
        }
        LARGE_INTEGER due;
        due.QuadPart = -std::max<int64_t>(1, left / 100);  // relative, in 100 ns units
        if (!SetWaitableTimer(timer_->handle, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(static_cast<DWORD>(std::max<int64_t>(1, left / 1000000)));
            continue;
        }
        WaitForSingleObject(timer_->handle, INFINITE);
    }
}
