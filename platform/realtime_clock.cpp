#include "platform/realtime_clock.h"

#include <algorithm>

uint8_t RealtimeClock::read_input_status(VgaDevice& device)
{
    return device.phase() == VgaPhase::display ? begin(device) : end(device);
}

uint8_t RealtimeClock::begin(VgaDevice& device)
{
    if (lead_in_.begin_frame(device)) {
        {
            std::lock_guard lock(mutex_);
            ++stats_.frames;
        }
        return virtual_input_status(device);
    }

    int64_t now = time_.now_ns();
    const uint64_t number = device.frames_captured();
    if (host_paced_) {
        // The host's refreshes pace the frames (in hold()): no grid, one
        // slot a frame.
        {
            std::lock_guard lock(mutex_);
            ++stats_.frames;
            ++stats_.realtime_frames;
            if (stats_.realtime_frames == 1)
                stats_.first_start_ns = now;
            stats_.last = RealtimeFrameSlot{number, next_slot_, 0, 0, now, 0};
            ++next_slot_;
        }
        device.begin_retrace();  // (outside the lock: the displays take theirs)
        return STATUS_VERTICAL_RETRACE;
    }
    if (speed_changed_.exchange(false)) {
        grid_speed_ = speed_.load();
        anchored_ = false;
    }
    bool grid_start = false;
    if (!anchored_) {
        anchored_ = true;
        grid_start = true;
        epoch_ns_ = now;
        retrace_index_ = 0;
        slot_base_ = next_slot_;
    }
    // A frame that arrives after the end of its retrace waits for the next
    // one on the grid; each refresh passed is missed.
    uint64_t missed = 0;
    while (grid_ns(retrace_index_ * VGA_CLOCKS_PER_FRAME + VGA_CLOCKS_PER_RETRACE) <= now) {
        ++retrace_index_;
        ++missed;
    }
    int64_t start = grid_ns(retrace_index_ * VGA_CLOCKS_PER_FRAME);
    if (now < start) {
        time_.sleep_until_ns(start);
        now = time_.now_ns();
        // A wait that woke up a whole period late or more: the frame is shown
        // at the refresh it woke in, and the refreshes slept through are
        // missed (not shown by this frame and then again by the next).
        while (grid_ns((retrace_index_ + 1) * VGA_CLOCKS_PER_FRAME) <= now) {
            ++retrace_index_;
            ++missed;
        }
        start = grid_ns(retrace_index_ * VGA_CLOCKS_PER_FRAME);
    }
    const int64_t slot = slot_base_ + retrace_index_;
    {
        std::lock_guard lock(mutex_);
        ++stats_.frames;
        ++stats_.realtime_frames;
        if (stats_.realtime_frames == 1)
            stats_.first_start_ns = now;
        else if (grid_start)
            ++stats_.grid_restarts;
        stats_.missed_refreshes += missed;
        stats_.worst_lateness_ns = std::max(stats_.worst_lateness_ns, now - start);
        stats_.lateness_sum_ns += now - start;
        if (have_previous_) {
            ++stats_.intervals;
            stats_.interval_sum_ns += now - previous_start_ns_;
        }
        stats_.last = RealtimeFrameSlot{number, slot, missed, now - start, now, stats_.grid_restarts};
    }
    next_slot_ = slot + 1;
    have_previous_ = true;
    previous_start_ns_ = now;
    device.begin_retrace();
    return STATUS_VERTICAL_RETRACE;
}

uint8_t RealtimeClock::end(VgaDevice& device)
{
    const uint64_t frame = device.frames_captured() - 1;  // the frame of this retrace
    const bool held = hold(frame);
    if (!lead_in_.retrace_virtual() && host_paced_) {
        std::lock_guard lock(mutex_);
        stats_.last_end_ns = time_.now_ns();
    } else if (!lead_in_.retrace_virtual()) {
        if (held) {
            // Restart the grid: this retrace ends now, the next one starts a
            // display period later. The interval across the hold is not a
            // refresh interval.
            const int64_t now = time_.now_ns();
            epoch_ns_ = now - static_cast<int64_t>(
                                  static_cast<double>(vga_clocks_to_ns(VGA_CLOCKS_PER_RETRACE)) /
                                  grid_speed_);
            // Grid point 0 is the held frame's slot: the slots go on from it.
            slot_base_ += retrace_index_;
            retrace_index_ = 0;
            have_previous_ = false;
            std::lock_guard lock(mutex_);
            ++stats_.grid_restarts;
        } else {
            const int64_t end_time =
                grid_ns(retrace_index_ * VGA_CLOCKS_PER_FRAME + VGA_CLOCKS_PER_RETRACE);
            if (time_.now_ns() < end_time)
                time_.sleep_until_ns(end_time);
        }
        ++retrace_index_;
        const int64_t now = time_.now_ns();
        std::lock_guard lock(mutex_);
        stats_.last_end_ns = now;
    }
    device.end_retrace();
    return 0;
}

bool RealtimeClock::hold(uint64_t frame)
{
    std::unique_lock lock(mutex_);
    if (pause_at_ && *pause_at_ == frame) {
        paused_ = true;
        steps_ = 0;
        pause_at_.reset();
    }
    // A run being stopped (a seek) neither waits nor spends a step: the
    // steps asked for after the seek belong to the frame it goes to.
    if (interrupted_)
        return paused_;
    if (host_paced_ && !paused_) {
        // One retrace per tick's worth of credit.
        while (tick_credit_ < 1.0 && !paused_ && !interrupted_)
            time_.wait_for_release(lock, changed_);
        if (!paused_) {
            if (tick_credit_ >= 1.0 && !interrupted_)
                tick_credit_ -= 1.0;
            return true;
        }
    }
    if (!paused_)
        return false;
    if (steps_ > 0) {
        --steps_;
        return true;  // a step: the grid restarts as after a hold
    }
    held_frame_ = frame;
    const int64_t start = time_.now_ns();
    hold_start_ns_ = start;
    while (paused_ && steps_ == 0 && !interrupted_)
        time_.wait_for_release(lock, changed_);
    if (steps_ > 0 && !interrupted_)
        --steps_;
    held_frame_.reset();
    stats_.held_ns += time_.now_ns() - start;
    return true;
}

void RealtimeClock::host_tick()
{
    {
        std::lock_guard lock(mutex_);
        // A slow frame does not bank refreshes: at most one tick ahead.
        tick_credit_ = std::min(tick_credit_ + speed_.load(), std::max(speed_.load(), 1.0) + 1.0);
    }
    changed_.notify_all();
}

void RealtimeClock::delay_ms(uint32_t milliseconds)
{
    if (host_paced_) {
        time_.sleep_until_ns(time_.now_ns() + static_cast<int64_t>(static_cast<double>(milliseconds) *
                                                                   1e6 / speed_.load()));
        return;
    }
    if (!lead_in_.real_time_started())
        return;  // still on the virtual clock
    time_.sleep_until_ns(time_.now_ns() +
                         static_cast<int64_t>(static_cast<double>(milliseconds) * 1e6 / grid_speed_));
}

void RealtimeClock::set_speed(double speed)
{
    speed_ = speed;
    speed_changed_ = true;
}

void RealtimeClock::rearm()
{
    anchored_ = false;
    have_previous_ = false;
    lead_in_.restart(0, false);
    std::lock_guard lock(mutex_);
    interrupted_ = false;
}

void RealtimeClock::cancel_steps()
{
    std::lock_guard lock(mutex_);
    steps_ = 0;
}

void RealtimeClock::interrupt()
{
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

void RealtimeClock::set_paused(bool paused)
{
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
        steps_ = 0;
    }
    changed_.notify_all();
}

void RealtimeClock::toggle_paused()
{
    {
        std::lock_guard lock(mutex_);
        paused_ = !paused_;
        steps_ = 0;
    }
    changed_.notify_all();
}

bool RealtimeClock::paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

void RealtimeClock::step()
{
    {
        std::lock_guard lock(mutex_);
        if (!paused_)
            return;
        ++steps_;
    }
    changed_.notify_all();
}

void RealtimeClock::pause_at(uint64_t frame)
{
    std::lock_guard lock(mutex_);
    pause_at_ = frame;
}

std::optional<uint64_t> RealtimeClock::held_frame() const
{
    std::lock_guard lock(mutex_);
    return held_frame_;
}

RealtimeClockStats RealtimeClock::stats() const
{
    std::lock_guard lock(mutex_);
    RealtimeClockStats stats = stats_;
    if (held_frame_)
        stats.held_ns += time_.now_ns() - hold_start_ns_;  // the hold going on
    return stats;
}
