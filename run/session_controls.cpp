// The session's controls, called from any thread (a player's keys, the
// page's messages): each changes what the run aims at under the session's
// lock and wakes the demo thread where it waits. The run itself is in
// session.cpp.
#include "run/session.h"

#include <algorithm>

#include "demo/timeline.h"

void Session::set_paused(bool paused)
{
    if (!realtime_)
        return;
    std::lock_guard lock(mutex_);
    aim_.reset();
    realtime_->set_paused(paused);
}

void Session::toggle_paused()
{
    if (!realtime_)
        return;
    std::lock_guard lock(mutex_);
    aim_.reset();
    realtime_->toggle_paused();
}

uint64_t Session::last_frame() const
{
    return options_.end_at ? std::min(*options_.end_at, TIMELINE_FRAMES - 1) : TIMELINE_FRAMES - 1;
}

void Session::step()
{
    if (!realtime_)
        return;
    std::lock_guard lock(mutex_);
    if (!realtime_->paused()) {
        aim_.reset();
        realtime_->set_paused(true);
        return;
    }
    // Stepping on from the last frame would end the run: it stays there.
    const uint64_t from = position_locked();
    if (from >= last_frame())
        return;
    if (aim_ || realtime_->held_frame() == std::optional<uint64_t>(shown_frame_))
        aim_ = from + 1;
    realtime_->step();
}

void Session::step_back()
{
    uint64_t frame = 0;
    {
        std::lock_guard lock(mutex_);
        frame = position_locked();
    }
    set_paused(true);
    seek(frame == 0 ? 0 : frame - 1);
}

void Session::seek(uint64_t frame)
{
    {
        std::lock_guard lock(mutex_);
        if (stop_status_)
            return;
        pending_seek_ = std::min(frame, last_frame());
        ++interrupts_asked_;
        seek_target_ = pending_seek_;
        // Steps and seeks count in the order given: the steps not yet taken
        // were asked for somewhere else, and the steps after this seek count
        // from its frame.
        if (realtime_) {
            realtime_->cancel_steps();
            if (realtime_->paused())
                aim_ = pending_seek_;
            else
                aim_.reset();
        }
    }
    interrupt_logic();
}

void Session::set_loop(bool loop)
{
    std::lock_guard lock(mutex_);
    loop_ = loop;
}

void Session::set_ab_loop(std::optional<uint64_t> a, std::optional<uint64_t> b)
{
    std::lock_guard lock(mutex_);
    ab_a_ = a;
    ab_b_ = b;
    if (a && b) {
        ab_start_ = static_cast<int64_t>(std::min(*a, *b));
        ab_end_ = static_cast<int64_t>(std::max(*a, *b));
    } else {
        ab_end_ = -1;
    }
    changed_.notify_all();  // a loop of one frame held on the demo thread lets go
}

void Session::set_host_paced(bool paced)
{
    if (realtime_)
        realtime_->set_host_paced(paced);
}

void Session::host_tick()
{
    if (realtime_)
        realtime_->host_tick();
}

uint64_t Session::position_locked() const
{
    if (aim_)
        return *aim_;  // a paused seek's target and the steps after it
    if (pending_seek_)
        return *pending_seek_;
    if (seek_target_)
        return *seek_target_;
    return shown_frame_;
}

uint64_t Session::position() const
{
    std::lock_guard lock(mutex_);
    return position_locked();
}

void Session::set_speed(double speed)
{
    if (realtime_)
        realtime_->set_speed(std::clamp(speed, 0.125, 4.0));
}

void Session::stop(int status)
{
    {
        std::lock_guard lock(mutex_);
        if (!stop_status_)
            stop_status_ = status;
        ++interrupts_asked_;
    }
    interrupt_logic();
}

void Session::end_preroll()
{
    {
        std::lock_guard lock(mutex_);
        if (preroll_ended_)
            return;
        preroll_ended_ = true;
        if (!prerolling_)
            return;
        ++interrupts_asked_;
    }
    interrupt_logic();
}

void Session::check_signal()
{
    if (const int signal = signal_number(); signal != 0)
        stop(128 + signal);
}

int Session::signal_number() const
{
    const volatile std::sig_atomic_t* flag = options_.signal_flag;
    return flag != nullptr ? static_cast<int>(*flag) : 0;
}

SessionState Session::state() const
{
    std::lock_guard lock(mutex_);
    SessionState state;
    state.frame = shown_frame_;
    state.have_frame = have_frame_;
    state.paused = realtime_ && realtime_->paused();
    state.loop = loop_;
    state.speed = realtime_ ? realtime_->speed() : 1.0;
    state.ended = ended_;
    state.seeking = pending_seek_.has_value() || seek_target_.has_value();
    state.held = state.paused && realtime_->held_frame() == std::optional<uint64_t>(shown_frame_);
    state.ab_a = ab_a_;
    state.ab_b = ab_b_;
    state.position = position_locked();
    state.unseen_frames = unseen_frames_.load(std::memory_order_relaxed);
    return state;
}

RealtimeClockStats Session::clock_stats() const
{
    return realtime_ ? realtime_->stats() : RealtimeClockStats{};
}
