// The real-time clock of the emulated VGA: the retrace status of port 0x3DA
// follows the mode 13h refresh, 25.175 MHz / (800 x 449) = 70.086 Hz, on a
// steady clock.
//
// Retraces sit on a fixed grid of deadlines (retrace k starts epoch + k
// periods, computed exactly in pixel clocks), so the demo time never drifts.
// A wait for the retrace sleeps until the deadline (an absolute sleep of the
// time source); no core burns while waiting. A frame whose drawing
// overran the retrace of its refresh catches the next one: it is simply late,
// as on the hardware, and the grid stays where it was.
//
// The accounting is exact, refresh by refresh: every refresh of the grid
// either shows one frame (the frame's slot) or is counted missed, once. A
// frame is shown at the refresh during which it is captured: one that
// arrives after its retrace has ended waits for the next; one whose wait for
// its retrace wakes up a whole period late or more (a loaded machine) is
// shown at the refresh it woke in, the ones slept through counted missed.
// So a frame is always less than one period late (lateness < 14.3 ms), the
// slots of the frames increase by one plus the refreshes missed in between,
// and the time of each capture is its slot's place on the grid plus its
// lateness. The slot of the latest frame is in the figures, for the checks
// and displays that keep a record of them.
//
// The first frames can run on a virtual clock (each wait ends at once, as
// headless) up to a given frame; real time starts there. The viewer can hold
// the clock (pause, step one frame, pause at a frame): a hold keeps the
// adapter in the retrace of the frame on screen, so video memory and the DAC
// still hold that frame, and the grid restarts where the hold is released.
// Host-paced, the host's refreshes replace the grid (one tick, `speed`
// retraces), so that pause, steps and speed have one source of truth in
// either mode.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/vga_device.h"
#include "platform/virtual_clock.h"

// Mode 13h timing in pixel clocks of 25.175 MHz.
constexpr int64_t VGA_PIXEL_CLOCK_HZ = 25175000;
constexpr int64_t VGA_CLOCKS_PER_FRAME = 800 * 449;
// The vertical retrace (sync) runs from line 412 to line 414.
constexpr int64_t VGA_CLOCKS_PER_RETRACE = 800 * 2;
// 14.268 ms: the nominal refresh period in nanoseconds (not rounded further).
constexpr double VGA_REFRESH_PERIOD_NS =
    1e9 * static_cast<double>(VGA_CLOCKS_PER_FRAME) / static_cast<double>(VGA_PIXEL_CLOCK_HZ);

// Nanoseconds taken by a number of pixel clocks, rounded down.
constexpr int64_t vga_clocks_to_ns(int64_t clocks)
{
    // 1 pixel clock = 40000 / 1007 ns exactly. Whole groups of 1007 clocks
    // first, so that no product needs more than 64 bits (32-bit targets have
    // no 128-bit integer); both parts truncate toward zero, as one division
    // of the exact product would.
    return clocks / 1007 * 40000 + clocks % 1007 * 40000 / 1007;
}

// Where the time comes from: a steady clock in nanoseconds and a way to wait.
class ClockTime {
public:
    virtual ~ClockTime() = default;
    virtual int64_t now_ns() = 0;
    // Returns once now_ns() >= deadline (returns at once for a past deadline).
    virtual void sleep_until_ns(int64_t deadline) = 0;
    // While the clock is held: blocks on cv until notified (spurious wake-ups
    // allowed). lock is held on entry and on return.
    virtual void wait_for_release(std::unique_lock<std::mutex>& lock, std::condition_variable& cv)
    {
        cv.wait(lock);
    }
    // Called now and then while frames are played at full speed (a seek), so
    // that a host with one thread can serve its events; nothing by default.
    virtual void pass_turn() {}
};

// Where one frame was shown on the refresh grid.
struct RealtimeFrameSlot {
    uint64_t frame = 0;       // the frame's number
    // The refresh it was shown at, counted from 0 (the clock's first real-time
    // frame) over every grid this clock ran: a grid restarted (a hold
    // released, a step, a seek, a new speed) goes on from the slot of the
    // frame before. The refreshes during a hold are not counted.
    int64_t slot = -1;
    uint64_t missed = 0;      // refreshes counted missed just before it
    int64_t lateness_ns = 0;  // its capture after the start of its slot's retrace, < one period
    int64_t at_ns = 0;        // the time of its capture (the time source's)
    // The grid it was shown on: 0 the first, one more at each restart (a
    // hold released, a step, a seek, a new speed). On one grid every frame's
    // at_ns - lateness_ns is the grid's origin plus its slot's refreshes.
    uint64_t grid = 0;
};

struct RealtimeClockStats {
    uint64_t frames = 0;             // every captured frame, virtual or real
    uint64_t realtime_frames = 0;    // captured in real time
    uint64_t intervals = 0;          // measured retrace-to-retrace intervals
    int64_t interval_sum_ns = 0;     // their sum (intervals spanning a hold excluded)
    int64_t worst_lateness_ns = 0;   // latest start of a retrace after its deadline
    int64_t lateness_sum_ns = 0;     // over the real-time frames
    uint64_t missed_refreshes = 0;   // refreshes that passed while a frame was late
    int64_t held_ns = 0;             // time the viewer held the clock
    int64_t first_start_ns = 0;      // start of the first real-time retrace
    int64_t last_end_ns = 0;         // end of the latest real-time retrace
    uint64_t grid_restarts = 0;      // grids started after the first (holds, steps, seeks, speeds)
    RealtimeFrameSlot last;          // the latest real-time frame (slot -1: none yet)

    // Real time from the first retrace to the end of the latest, holds included.
    int64_t played_ns() const { return realtime_frames == 0 ? 0 : last_end_ns - first_start_ns; }
    double mean_lateness_ns() const
    {
        return realtime_frames == 0 ? 0.0
                                    : static_cast<double>(lateness_sum_ns) /
                                          static_cast<double>(realtime_frames);
    }
    double mean_interval_ns() const
    {
        return intervals == 0 ? 0.0
                              : static_cast<double>(interval_sum_ns) / static_cast<double>(intervals);
    }
};

class RealtimeClock final : public VgaClock {
public:
    // Frames before realtime_from_frame are captured on the virtual clock.
    explicit RealtimeClock(ClockTime& time, uint64_t realtime_from_frame = 0)
        : time_(time), lead_in_(realtime_from_frame, false) {}

    uint8_t read_input_status(VgaDevice& device) override;
    void delay_ms(uint32_t milliseconds) override;

    // Viewer controls; any thread. A pause takes effect at the next retrace
    // and holds the frame captured there.
    void set_paused(bool paused);
    void toggle_paused();
    bool paused() const;
    // While paused: lets exactly one more frame through.
    void step();
    // Forgets the steps not yet taken: a seek puts the run somewhere else,
    // and only steps asked for after it count from there. Any thread.
    void cancel_steps();
    // Pauses once the retrace of this frame has captured it.
    void pause_at(uint64_t frame);
    // The frame on hold while the clock is held, else nullopt.
    std::optional<uint64_t> held_frame() const;

    RealtimeClockStats stats() const;

    // Host-paced mode (before the first frame): the retraces follow the
    // host's refreshes instead of the VGA timing. Each host_tick() lets
    // `speed` retraces through (fractions add up), at once; pause, steps and
    // pause-at work as on the VGA timing.
    void set_host_paced(bool paced) { host_paced_ = paced; }
    void host_tick();

    // Playing speed: 1 is the VGA refresh, 2 twice as fast, 0.5 half. The
    // grid restarts at the next frame. Any thread.
    void set_speed(double speed);
    double speed() const { return speed_.load(); }

    // For a host that plays the demo again (a seek): the next frame starts a
    // new grid in real time; pause state, pause-at and figures carry over.
    // Demo thread, between runs.
    void rearm();
    // Ends a hold at once, without a step, so that a run being stopped does
    // not wait for the viewer; holds stay open (and steps stay untaken) until
    // the next rearm. Any thread.
    void interrupt();

private:
    int64_t grid_ns(int64_t clocks) const
    {
        return epoch_ns_ + static_cast<int64_t>(static_cast<double>(vga_clocks_to_ns(clocks)) /
                                                grid_speed_);
    }
    uint8_t begin(VgaDevice& device);
    uint8_t end(VgaDevice& device);
    // Blocks while the viewer holds the clock; true when it did.
    bool hold(uint64_t frame);

    ClockTime& time_;
    VirtualLeadIn lead_in_;  // demo thread only
    bool host_paced_ = false;

    std::atomic<double> speed_{1.0};
    std::atomic<bool> speed_changed_{false};

    // Demo thread only.
    double grid_speed_ = 1.0;
    bool anchored_ = false;
    int64_t epoch_ns_ = 0;       // time of grid point 0
    int64_t retrace_index_ = 0;  // grid index of the next (or current) retrace
    int64_t slot_base_ = 0;      // the slot of grid point 0
    int64_t next_slot_ = 0;      // the slot after the latest frame's
    bool have_previous_ = false;
    int64_t previous_start_ns_ = 0;

    // Shared with the viewer's thread.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    uint64_t steps_ = 0;
    double tick_credit_ = 0;  // host-paced: retraces the host's refreshes allow
    std::optional<uint64_t> pause_at_;
    std::optional<uint64_t> held_frame_;
    bool interrupted_ = false;
    int64_t hold_start_ns_ = 0;
    RealtimeClockStats stats_;
};
