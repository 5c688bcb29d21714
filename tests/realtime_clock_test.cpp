// The real-time VGA clock on a fake time source: retraces on a fixed grid of
// deadlines, no drift, late frames, fast-forward, pause, step and speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "platform/realtime_clock.h"

namespace {

constexpr int64_t MS = 1000000;

// Time that moves only when the clock sleeps (each sleep may wake a little
// late) or when the test says so.
class FakeTime final : public ClockTime {
public:
    int64_t now = 1000 * MS;
    int64_t oversleep = 0;
    int64_t next_oversleep = 0;  // added to the next sleep's wake-up only
    std::function<void()> on_hold;  // called each time the clock is held
    int sleeps = 0;

    int64_t now_ns() override { return now; }
    void sleep_until_ns(int64_t deadline) override
    {
        ++sleeps;
        if (deadline > now)
            now = deadline + oversleep + next_oversleep;
        next_oversleep = 0;
    }
    void wait_for_release(std::unique_lock<std::mutex>& lock, std::condition_variable&) override
    {
        ASSERT_TRUE(on_hold) << "held with nothing to release the clock";
        lock.unlock();
        on_hold();
        lock.lock();
    }
};

// Notes when each frame was captured.
class CaptureTimes final : public VgaDisplay {
public:
    explicit CaptureTimes(FakeTime& time) : time_(time) {}
    void vga_frame(const VgaFrame& frame) override
    {
        EXPECT_EQ(frame.number, times.size());
        times.push_back(time_.now);
    }
    std::vector<int64_t> times;

private:
    FakeTime& time_;
};

// The demo side: the wait of one frame, as wait_retrace reads the port.
void wait_retrace(VgaDevice& device)
{
    int reads = 0;
    while ((device.port_read(0x3DA) & STATUS_VERTICAL_RETRACE) == 0)
        ASSERT_LT(++reads, 3);
    while ((device.port_read(0x3DA) & STATUS_VERTICAL_RETRACE) != 0)
        ASSERT_LT(++reads, 6);
}

// Notes the clock's record of each real-time frame as it is captured.
class SlotRecord final : public VgaDisplay {
public:
    explicit SlotRecord(const RealtimeClock& clock) : clock_(clock) {}
    void vga_frame(const VgaFrame& frame) override
    {
        const RealtimeClockStats stats = clock_.stats();
        if (stats.realtime_frames == slots.size())
            return;  // on the virtual clock
        slots.push_back(stats.last);
        EXPECT_EQ(slots.back().frame, frame.number);
    }
    std::vector<RealtimeFrameSlot> slots;

private:
    const RealtimeClock& clock_;
};

struct Rig {
    explicit Rig(uint64_t realtime_from = 0) : clock(time, realtime_from), captures(time), record(clock)
    {
        device.set_clock(&clock);
        device.attach_display(&captures);
        device.attach_display(&record);
    }
    // Runs frames, each drawn in work_ns (work(frame) when given).
    void run(uint64_t frames, std::function<int64_t(uint64_t)> work = nullptr)
    {
        for (uint64_t i = 0; i < frames; ++i) {
            time.now += work ? work(device.frames_captured()) : 0;
            wait_retrace(device);
        }
    }
    int64_t grid(int64_t epoch, int64_t frame) const
    {
        return epoch + vga_clocks_to_ns(frame * VGA_CLOCKS_PER_FRAME);
    }

    FakeTime time;
    RealtimeClock clock;
    VgaDevice device;
    CaptureTimes captures;
    SlotRecord record;
};

// What the checks of the page and the window assert on a record: the slots
// increase by one plus the refreshes counted missed there, which add up to
// the clock's count; within one grid each capture is at its slot's place
// plus a lateness under one period.
void expect_exact_record(const std::vector<RealtimeFrameSlot>& slots, const RealtimeClockStats& stats)
{
    ASSERT_FALSE(slots.empty());
    const int64_t period = vga_clocks_to_ns(VGA_CLOCKS_PER_FRAME);
    uint64_t missed = slots[0].missed;
    const RealtimeFrameSlot* origin = &slots[0];  // the first frame on the grid
    for (size_t i = 0; i < slots.size(); ++i) {
        const RealtimeFrameSlot& s = slots[i];
        EXPECT_GE(s.lateness_ns, 0) << "frame " << s.frame;
        EXPECT_LT(s.lateness_ns, period) << "frame " << s.frame;
        if (i > 0) {
            EXPECT_EQ(s.slot, slots[i - 1].slot + 1 + static_cast<int64_t>(s.missed)) << "frame " << s.frame;
            missed += s.missed;
        }
        if (s.grid != origin->grid) {
            EXPECT_GT(s.grid, origin->grid);
            origin = &s;
        }
        EXPECT_EQ(s.at_ns - s.lateness_ns,
                  origin->at_ns - origin->lateness_ns +
                      vga_clocks_to_ns((s.slot - origin->slot) * VGA_CLOCKS_PER_FRAME))
            << "frame " << s.frame;
    }
    EXPECT_EQ(missed, stats.missed_refreshes);
}

}  // namespace

TEST(RealtimeClock, RefreshPeriodIsTheModeThirteenTiming)
{
    EXPECT_NEAR(VGA_REFRESH_PERIOD_NS, 14268123.1, 0.1);  // 70.086 Hz
    EXPECT_EQ(vga_clocks_to_ns(VGA_CLOCKS_PER_FRAME), 14268123);
    EXPECT_EQ(vga_clocks_to_ns(VGA_CLOCKS_PER_RETRACE), 63555);
    // The whole demo of 7106 refreshes lasts 101.39 s, exactly on the grid.
    EXPECT_EQ(vga_clocks_to_ns(7106 * VGA_CLOCKS_PER_FRAME), 101389283018);
}

TEST(RealtimeClock, RetracesStayOnTheGridWhateverTheWorkAndWakeUpDelay)
{
    // Work of varying length below one period, and a kernel that wakes every
    // sleep 40 us late: frame k is still captured at its own deadline (plus
    // the one wake-up delay), so the error never accumulates.
    struct Case {
        int64_t oversleep;
        int64_t work_ms;
    } cases[] = {{0, 0}, {40000, 3}, {40000, 13}, {0, 14}};
    for (const Case& c : cases) {
        Rig rig;
        rig.time.oversleep = c.oversleep;
        rig.run(7106, [&](uint64_t frame) { return (frame % 3 == 0 ? c.work_ms : 1) * MS; });
        const auto& t = rig.captures.times;
        ASSERT_EQ(t.size(), 7106u);
        const int64_t epoch = t[0];
        for (int64_t k = 1; k < 7106; ++k) {
            const int64_t error = t[k] - rig.grid(epoch, k);
            ASSERT_GE(error, 0) << "frame " << k;
            ASSERT_LE(error, c.oversleep) << "frame " << k;
        }
        const RealtimeClockStats s = rig.clock.stats();
        EXPECT_EQ(s.frames, 7106u);
        EXPECT_EQ(s.realtime_frames, 7106u);
        EXPECT_EQ(s.missed_refreshes, 0u);
        EXPECT_LE(s.worst_lateness_ns, c.oversleep);
        // 7106 refreshes: 101.39 s from the first retrace to the end of the last.
        EXPECT_NEAR(static_cast<double>(s.played_ns()),
                    static_cast<double>(vga_clocks_to_ns(7105 * VGA_CLOCKS_PER_FRAME +
                                                         VGA_CLOCKS_PER_RETRACE)),
                    2.0 * c.oversleep + 1);
        EXPECT_NEAR(s.mean_interval_ns(), VGA_REFRESH_PERIOD_NS, 10.0);
        EXPECT_GT(rig.time.sleeps, 7000);  // it slept; nothing polled in a loop
        expect_exact_record(rig.record.slots, s);
    }
}

TEST(RealtimeClock, ALateFrameCatchesTheNextRetraceAndTheGridStays)
{
    Rig rig;
    const int64_t period = vga_clocks_to_ns(VGA_CLOCKS_PER_FRAME);
    // Frame 5 takes 1.5 periods to draw, frame 8 two and a half.
    rig.run(12, [&](uint64_t frame) {
        return frame == 5 ? period * 3 / 2 : frame == 8 ? period * 5 / 2 : 2 * MS;
    });
    const auto& t = rig.captures.times;
    const int64_t epoch = t[0];
    const int64_t expected_slot[] = {0, 1, 2, 3, 4, 6, 7, 8, 11, 12, 13, 14};
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(t[k], rig.grid(epoch, expected_slot[k])) << "frame " << k;
    EXPECT_EQ(rig.clock.stats().missed_refreshes, 3u);
    expect_exact_record(rig.record.slots, rig.clock.stats());
}

TEST(RealtimeClock, EveryRefreshIsShownOrCountedMissedOnceWhateverTheLateness)
{
    // Each frame arrives late by a scripted part of a refresh after the start
    // of the retrace it was due at (the one after the previous frame's):
    // negative is early. A frame late by 0.5 refreshes waits for the next
    // retrace (1 missed), by 1.2 for the one after (2), by exactly 3 it
    // arrives as the retrace 3 later starts and is captured at once (3);
    // then on time again.
    Rig rig;
    const double late[] = {-0.2, -0.2, -0.2, 0.5, 1.2, 3.0, -0.2, -0.2, 0.0, -0.5};
    const uint64_t want_missed[] = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0};
    const int64_t want_lateness[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int64_t epoch = 0, due = 0;
    for (size_t i = 0; i < std::size(late); ++i) {
        // (A whole number of refreshes late: exactly at that retrace's start.)
        const double whole = std::floor(late[i]);
        if (i > 0)
            rig.time.now = std::max(rig.time.now, rig.grid(epoch, due + static_cast<int64_t>(whole)) +
                                                      static_cast<int64_t>(std::llround((late[i] - whole) * VGA_REFRESH_PERIOD_NS)));
        wait_retrace(rig.device);
        if (i == 0)
            epoch = rig.captures.times[0];
        const RealtimeFrameSlot& s = rig.record.slots.back();
        EXPECT_EQ(s.missed, want_missed[i]) << "frame " << i;
        EXPECT_EQ(s.slot, due + static_cast<int64_t>(want_missed[i])) << "frame " << i;
        EXPECT_EQ(s.lateness_ns, want_lateness[i]) << "frame " << i;
        EXPECT_EQ(rig.captures.times[i], rig.grid(epoch, s.slot) + s.lateness_ns) << "frame " << i;
        due = s.slot + 1;
    }
    const RealtimeClockStats stats = rig.clock.stats();
    EXPECT_EQ(stats.missed_refreshes, 6u);
    EXPECT_EQ(stats.last.slot, 15);  // 10 frames shown, 6 refreshes missed: slots 0 to 15
    EXPECT_EQ(stats.grid_restarts, 0u);
    expect_exact_record(rig.record.slots, stats);
}

TEST(RealtimeClock, AWaitThatWakesUpPeriodsLateShowsItsFrameAtTheRefreshItWokeIn)
{
    // Frame 3 arrives in time but its wait for the retrace wakes up 1.5
    // periods late (a loaded machine): it is shown at the refresh it woke in,
    // slot 4, one refresh missed, and is half a period late there. Frame 4
    // then keeps to the grid: slot 5, not a second frame at once. A wake-up
    // late by less than a period leaves the frame at its slot, late.
    Rig rig;
    const int64_t period = vga_clocks_to_ns(VGA_CLOCKS_PER_FRAME);
    rig.run(3, [](uint64_t) { return 1 * MS; });
    rig.time.now += 1 * MS;
    rig.time.next_oversleep = period * 3 / 2;
    wait_retrace(rig.device);
    rig.run(2, [](uint64_t) { return 1 * MS; });
    rig.time.now += 1 * MS;
    rig.time.next_oversleep = period / 2;
    wait_retrace(rig.device);
    rig.run(2, [](uint64_t) { return 1 * MS; });
    const auto& r = rig.record.slots;
    ASSERT_EQ(r.size(), 9u);
    const int64_t want_slot[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    for (size_t k = 0; k < r.size(); ++k)
        EXPECT_EQ(r[k].slot, want_slot[k]) << "frame " << k;
    EXPECT_EQ(r[3].missed, 1u);
    EXPECT_EQ(r[3].lateness_ns, period / 2);
    EXPECT_EQ(r[6].missed, 0u);
    EXPECT_EQ(r[6].lateness_ns, period / 2);
    const RealtimeClockStats stats = rig.clock.stats();
    EXPECT_EQ(stats.missed_refreshes, 1u);
    EXPECT_LT(stats.worst_lateness_ns, period);
    expect_exact_record(r, stats);
}

TEST(RealtimeClock, SlotsGoOnAcrossHoldsSeeksAndSpeeds)
{
    // A hold, a seek (a new run: rearm) and a new speed each start a new
    // grid; the slots go on from the frame before, and only refreshes of a
    // grid can be missed.
    Rig rig;
    rig.clock.pause_at(2);
    rig.time.on_hold = [&] {
        rig.time.now += 3000 * MS;
        rig.clock.set_paused(false);
    };
    rig.run(5, [](uint64_t) { return 1 * MS; });
    rig.clock.rearm();
    rig.run(3, [](uint64_t frame) { return frame == 6 ? 20 * MS : 1 * MS; });
    rig.clock.set_speed(2.0);
    rig.run(3, [](uint64_t) { return 1 * MS; });
    const auto& r = rig.record.slots;
    ASSERT_EQ(r.size(), 11u);
    const int64_t want_slot[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11};
    for (size_t k = 0; k < r.size(); ++k)
        EXPECT_EQ(r[k].slot, want_slot[k]) << "frame " << k;
    const uint64_t want_grid[] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 3};
    for (size_t k = 0; k < r.size(); ++k)
        EXPECT_EQ(r[k].grid, want_grid[k]) << "frame " << k;
    const RealtimeClockStats stats = rig.clock.stats();
    EXPECT_EQ(stats.grid_restarts, 3u);  // the hold, the seek, the speed
    EXPECT_EQ(stats.missed_refreshes, 1u);  // frame 6, drawn in 20 ms
    for (size_t k = 1; k < r.size(); ++k)
        EXPECT_EQ(r[k].slot, r[k - 1].slot + 1 + static_cast<int64_t>(r[k].missed)) << "frame " << k;
}

TEST(RealtimeClock, AFrameArrivingDuringTheRetraceIsCapturedAtOnce)
{
    Rig rig;
    rig.run(1);
    const int64_t epoch = rig.captures.times[0];
    // Arrive 20 us into the retrace of grid slot 1 (it lasts 63.6 us).
    rig.time.now = rig.grid(epoch, 1) + 20000;
    wait_retrace(rig.device);
    EXPECT_EQ(rig.captures.times[1], rig.grid(epoch, 1) + 20000);
    EXPECT_EQ(rig.time.now, rig.grid(epoch, 1) + vga_clocks_to_ns(VGA_CLOCKS_PER_RETRACE));
    EXPECT_EQ(rig.clock.stats().worst_lateness_ns, 20000);
    EXPECT_EQ(rig.clock.stats().mean_lateness_ns(), 10000.0);
    EXPECT_EQ(rig.clock.stats().missed_refreshes, 0u);
}

TEST(RealtimeClock, FramesBeforeTheStartFrameTakeNoTime)
{
    Rig rig(100);
    const int64_t before = rig.time.now;
    rig.run(100);
    EXPECT_EQ(rig.time.now, before);
    EXPECT_EQ(rig.time.sleeps, 0);
    rig.clock.delay_ms(500);  // a delay on the virtual clock passes at once
    EXPECT_EQ(rig.time.now, before);
    rig.run(10, [](uint64_t) { return 1 * MS; });
    const auto& t = rig.captures.times;
    const int64_t epoch = t[100];
    EXPECT_EQ(epoch, before + 1 * MS);
    for (int64_t k = 1; k < 10; ++k)
        EXPECT_EQ(t[100 + k], rig.grid(epoch, k));
    const RealtimeClockStats s = rig.clock.stats();
    EXPECT_EQ(s.frames, 110u);
    EXPECT_EQ(s.realtime_frames, 10u);
    rig.clock.delay_ms(5);  // real time now
    EXPECT_EQ(rig.time.now, t[109] + vga_clocks_to_ns(VGA_CLOCKS_PER_RETRACE) + 5 * MS);
}

TEST(RealtimeClock, PauseHoldsTheCapturedFrameAndStepsOneFrameAtATime)
{
    Rig rig;
    const int64_t period = vga_clocks_to_ns(VGA_CLOCKS_PER_FRAME);
    const int64_t display = period - vga_clocks_to_ns(VGA_CLOCKS_PER_RETRACE);
    rig.clock.pause_at(3);
    std::vector<uint64_t> held;
    std::vector<int64_t> released_at;
    rig.time.on_hold = [&] {
        // The adapter is still in the retrace of the held frame, so video
        // memory and the DAC still hold what was captured.
        EXPECT_EQ(rig.device.phase(), VgaPhase::retrace);
        held.push_back(rig.clock.held_frame().value());
        const int64_t held_before = rig.clock.stats().held_ns;
        rig.time.now += 1000 * MS;
        EXPECT_EQ(rig.clock.stats().held_ns, held_before + 1000 * MS);  // counts the hold going on
        rig.time.now -= 1000 * MS;
        EXPECT_TRUE(rig.clock.paused());
        rig.time.now += 5000 * MS;
        released_at.push_back(rig.time.now);
        if (held.size() < 3)
            rig.clock.step();
        else
            rig.clock.set_paused(false);
    };
    rig.run(8, [](uint64_t) { return 1 * MS; });
    EXPECT_EQ(held, (std::vector<uint64_t>{3, 4, 5}));
    const auto& t = rig.captures.times;
    // After each release the grid restarts: the retrace ends at the release
    // and the next starts one display period later.
    EXPECT_EQ(t[4], released_at[0] + display);
    EXPECT_EQ(t[5], released_at[1] + display);
    EXPECT_EQ(t[6], released_at[2] + display);
    EXPECT_EQ(t[7], t[6] + period);
    EXPECT_FALSE(rig.clock.held_frame());
    const RealtimeClockStats s = rig.clock.stats();
    EXPECT_EQ(s.held_ns, 15000 * MS);
    EXPECT_EQ(s.missed_refreshes, 0u);
    EXPECT_NEAR(s.mean_interval_ns(), VGA_REFRESH_PERIOD_NS, 1.0);  // holds not counted
}

TEST(RealtimeClock, PauseRequestedWhileRunningHoldsTheNextFrame)
{
    Rig rig;
    int holds = 0;
    rig.time.on_hold = [&] {
        ++holds;
        EXPECT_EQ(rig.clock.held_frame(), 3u);
        rig.clock.step();            // releases the held frame once
        rig.clock.toggle_paused();   // and resumes
    };
    rig.run(2);
    rig.clock.toggle_paused();
    rig.clock.step();  // a step while paused but not yet held lets frame 2 through;
                       // frame 3 is held
    rig.run(4);
    EXPECT_EQ(holds, 1);
    EXPECT_FALSE(rig.clock.paused());
    rig.clock.step();  // not paused: no effect
    rig.run(2);
    EXPECT_EQ(holds, 1);
}

TEST(RealtimeClock, HostPacedLetsSpeedRetracesThroughEachTickAndStillPauses)
{
    Rig rig;
    rig.clock.set_host_paced(true);
    rig.clock.set_speed(0.5);
    rig.clock.pause_at(4);
    int ticks = 0;
    std::vector<uint64_t> held;
    rig.time.on_hold = [&] {
        if (const std::optional<uint64_t> frame = rig.clock.held_frame()) {
            held.push_back(*frame);  // paused there: released by the viewer, not by ticks
            rig.clock.set_paused(false);
            return;
        }
        ++ticks;  // a refresh of the host
        rig.clock.host_tick();
    };
    const int64_t start = rig.time.now;
    rig.run(8);
    EXPECT_EQ(held, (std::vector<uint64_t>{4}));
    // Half speed: two refreshes a retrace, for the 7 frames not paused at.
    EXPECT_EQ(ticks, 14);
    // The refreshes pace it: no grid, no sleeps.
    EXPECT_EQ(rig.time.sleeps, 0);
    EXPECT_EQ(rig.time.now, start);
    EXPECT_EQ(rig.captures.times.size(), 8u);
}

TEST(RealtimeClock, EachSpeedThePlayerOffersScalesTheRetraceInterval)
{
    // Retrace to retrace on a fake time at each speed the player offers.
    struct Time final : ClockTime {
        int64_t now = 0;
        int64_t now_ns() override { return now; }
        void sleep_until_ns(int64_t deadline) override { now = std::max(now, deadline); }
    };
    for (const double speed : {0.125, 0.25, 0.5, 1.0, 2.0, 4.0}) {
        Time time;
        RealtimeClock clock(time);
        VgaDevice device;
        device.set_clock(&clock);
        clock.set_speed(speed);
        std::vector<int64_t> starts;
        for (int frame = 0; frame < 8; ++frame) {
            while ((device.port_read(0x3DA) & STATUS_VERTICAL_RETRACE) == 0) {
            }
            starts.push_back(time.now);
            while ((device.port_read(0x3DA) & STATUS_VERTICAL_RETRACE) != 0) {
            }
        }
        const double interval = static_cast<double>(starts.back() - starts[1]) / 6.0;
        EXPECT_NEAR(interval, VGA_REFRESH_PERIOD_NS / speed, 2.0) << speed;
    }
}
