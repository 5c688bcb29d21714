#include "browser_clock.h"

#include "browser_bridge.h"

namespace {
// While the clock is held, how often it looks again (ms).
constexpr double HOLD_POLL_MS = 16.0;
}  // namespace

int64_t BrowserClockTime::now_ns()
{
    return static_cast<int64_t>(bridge_now_ms() * 1e6);
}

void BrowserClockTime::sleep_until_ns(int64_t deadline)
{
    // Browser timers fire at the earliest after the time asked for, give or
    // take their granularity: sleep again for whatever is left.
    for (int64_t now = now_ns(); now < deadline; now = now_ns())
        bridge_sleep_ms(static_cast<double>(deadline - now) / 1e6);
}

void BrowserClockTime::wait_for_release(std::unique_lock<std::mutex>& lock,
                                        std::condition_variable& /*cv*/)
{
    // One thread: the page changes the hold from its event handlers, which
    // run while this sleeps.
    lock.unlock();
    if (on_hold)
        on_hold();
    // A control (a seek, a step) ends the wait at once.
    bridge_wait_ms(HOLD_POLL_MS);
    lock.lock();
}

void BrowserClockTime::pass_turn()
{
    bridge_yield();
}
