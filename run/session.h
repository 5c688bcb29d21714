// A run of the demo that every display shares: the session owns the demo
// logic's thread, the clock (virtual or real time) and the displays attached
// to the emulated adapter; it hands the logic its data files (a
// DataFileSource) and it can seek.
//
// The demo logic is one blocking procedure; it reaches the adapter only
// through the platform operations. The session runs it, and to seek it stops
// it wherever it is (the next wait for the retrace or delay throws a stop
// that unwinds the logic), returns every piece of its state to a known start
// and plays again on the virtual clock, showing nothing, up to the frame
// asked for; from there on the frames go to the displays in real time (or
// the clock holds them, when paused). The known starts are the start of the
// run and the start of each scene: the first time a run passes a scene start
// the session saves the adapter's and the logic's state there, so a later
// seek replays at most one scene. A seek ahead of the running logic, when
// no known scene start lies between, plays on from where the logic is
// instead (unseen, as a replay). The newest frames are kept too, so that a
// step back shows its frame at once while the logic catches up.
//
// Controls may be called from any thread. The run itself goes on in run()
// (the web page calls it on its only thread) or on a thread of its own
// (start(), then wait()).
#pragma once

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_files.h"
#include "platform/realtime_clock.h"
#include "platform/vga_device.h"

struct SessionOptions {
    // Where the logic opens its data files for the run; null: by name in
    // the current directory.
    DataFileSource* data_files = nullptr;
    ClockTime* realtime = nullptr;     // real-time frames from this time source; null: virtual clock
    uint64_t start_at = 0;             // the first frame shown; earlier ones are played unseen
    std::optional<uint64_t> pause_at;  // hold once this frame is shown
    std::optional<uint64_t> end_at;    // the last frame played; the run ends after it
    bool loop = false;                 // at the end, play again (from start_at with end_at, else 0)
    // A-B loop: playing on past frame b goes back to frame a (a seek past b
    // plays on, as in video players). Either alone: from the run's start, or
    // to its last frame.
    std::optional<uint64_t> ab_loop_a, ab_loop_b;
    bool hold_at_end = false;          // at the end, wait for a seek or a stop (a player)
    // The newest frames a player keeps, so that a seek back to one of them
    // shows it at once while the logic replays (2 s: a step back; 64 KB each).
    size_t history_frames = 140;
    // Called when the run has ended and waits (hold_at_end), on its thread.
    std::function<void()> on_end;
    // Before the first frame is shown (start_at below it): play unseen, once,
    // up to this frame, so that every scene start up to it is known and no
    // later seek replays more than one scene; then call on_prerolled (on the
    // run's thread; it may wait, e.g. for the viewer to start) and play from
    // start_at, or from a seek given meanwhile. end_preroll(), a seek or a
    // stop cuts the preroll short at the next wait of the logic.
    std::optional<uint64_t> preroll_to;
    std::function<void()> on_prerolled;
    // Set by a signal handler: the run stops at the next frame with exit
    // status 128 + the signal number.
    const volatile std::sig_atomic_t* signal_flag = nullptr;
};

// What a player shows about the run.
struct SessionState {
    uint64_t frame = 0;        // the newest frame handed (or being handed) to the displays
    bool have_frame = false;
    bool paused = false;
    bool loop = false;
    double speed = 1.0;
    bool ended = false;        // the demo ran to its end (or end_at) and waits
    bool seeking = false;      // a seek is being played, unseen
    bool held = false;         // paused, and the clock holds the frame shown
    std::optional<uint64_t> ab_a, ab_b;  // the A-B loop's points, as set so far
    uint64_t position = 0;     // where the commands given so far lead (see Session::position)
    uint64_t unseen_frames = 0;  // frames a player's seeks have played unseen, in all
};

class Session {
public:
    explicit Session(SessionOptions options);
    ~Session();  // stops the run and joins its thread
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before the run starts.
    void attach(VgaDisplay& display);

    // Runs the demo on this thread until it ends or is stopped; returns the
    // exit status: the demo's own, 1 when a display failed, 128 + N after
    // signal N, or the status given to stop(). Every display's end is reported on standard error.
    int run();
    // Or on a thread of its own (a large stack, as the logic keeps big
    // tables there); wait() joins it and returns run()'s status.
    bool start(std::string& error);
    int wait();
    // True once run() has returned (any thread).
    bool finished() const { return finished_.load(); }
    // True once run() has returned after the demo played to its end (or
    // end_at), not stopped on the way.
    bool completed() const { return completed_.load(); }

    // Viewer controls; any thread. They hold or release the clock, or seek.
    void set_paused(bool paused);
    void toggle_paused();
    void step();                  // one frame on (pauses first; not past the last frame)
    void step_back();             // one frame back (pauses first)
    void seek(uint64_t frame);    // clamped to the run; keeps playing or paused
    void restart() { seek(0); }
    void set_loop(bool loop);
    // The A-B loop's points (nullopt: not set); both set: a loop from the
    // lower to the higher.
    void set_ab_loop(std::optional<uint64_t> a, std::optional<uint64_t> b);
    // Before the run starts: the real-time clock follows host_tick() (one
    // host refresh, `speed` retraces on) instead of the VGA timing.
    void set_host_paced(bool paced);
    void host_tick();
    // The frame the controls given so far lead to: a seek's target while it
    // is played, the frame the steps lead to while paused, else the newest
    // frame shown. Relative seeks count from here, so that keys given
    // faster than the run follows add up.
    uint64_t position() const;
    // The frames a seek to `target` would play unseen: 0 for a kept frame
    // while paused, else the fewer of playing on from the logic's frame and
    // replaying from the latest known scene start. For a player that has
    // another way there (the page's second module); on the run's own
    // thread, or while it waits in a control's call (the page).
    uint64_t seek_cost(uint64_t target) const;
    // The run's last frame (end_at, else the demo's last).
    uint64_t last_frame() const;
    // Where the run's logic opens its data files (an unseen run of the
    // player's reads the same ones).
    DataFileSource* data_files() const { return options_.data_files; }
    // The frame a loop (set_loop) starts again at.
    uint64_t loop_start() const { return options_.end_at ? options_.start_at : 0; }
    // Playing speed, from 1/8 to 4 times the VGA refresh (clamped).
    void set_speed(double speed);
    // Ends the run with this exit status at once (or after the current frame).
    void stop(int status);
    // Cuts the preroll (preroll_to) short, or skips it if it has not begun;
    // the scene starts it has passed stay known.
    void end_preroll();
    // Stops the run when the signal flag is set. The demo thread looks at
    // each frame; a thread that serves a paused run calls this as it waits.
    void check_signal();
    // The signal the flag holds, 0 for none (for what a player shows after
    // the run has ended).
    int signal_number() const;

    SessionState state() const;
    // The frame the run was asked to pause at, if any (a player that paces
    // the clock itself pauses there).
    std::optional<uint64_t> pause_at() const { return options_.pause_at; }
    // Real-time figures (all zero on the virtual clock).
    RealtimeClockStats clock_stats() const;

private:
    class Clock;
    class Fanout;
    struct SceneStart;

    static void scene_hook(size_t scene, void* self);
    void on_scene(size_t scene);
    // The scene a seek to `target` replays from.
    size_t replay_scene(uint64_t target) const;
    // On the demo thread, at a wait before frame next_frame: a pending seek
    // that is shorter to reach by playing on than by replaying, taken.
    std::optional<uint64_t> take_seek_ahead(uint64_t next_frame);
    int play();  // the body of run(), with the data files given to the logic
    // Plays the preroll unseen; false when the run is to stop.
    bool preroll(uint64_t& target);
    void interrupt_logic();
    // Demo thread: blocks while the A-B loop is the one frame `frame`, until
    // the loop changes or a seek or stop interrupts.
    void hold_one_frame_loop(int64_t frame);
    void frame_shown(uint64_t frame);
    bool take_command(uint64_t& target, bool ended, bool looped);
    uint64_t position_locked() const;

    SessionOptions options_;
    std::unique_ptr<RealtimeClock> realtime_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Fanout> fanout_;
    std::vector<std::unique_ptr<SceneStart>> scene_starts_;  // one per scene once passed
    size_t first_scene_ = 0;  // where the current run started

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<uint64_t> pending_seek_;
    std::optional<uint64_t> seek_target_;  // until its frame reaches the displays
    // While paused: the frame the seeks and steps given so far lead to (the
    // frame on the screen may still be on its way there); a step back goes
    // one before it.
    std::optional<uint64_t> aim_;
    uint64_t shown_frame_ = 0;
    bool have_frame_ = false;
    std::optional<int> stop_status_;
    bool loop_ = false;
    bool ended_ = false;
    std::optional<uint64_t> ab_a_, ab_b_;
    std::atomic<int64_t> ab_end_{-1};  // the frame after which playing loops, -1: none
    std::atomic<int64_t> ab_start_{0};
    bool credit_written_ = false;  // demo thread: a pass has written the credit line
    std::atomic<bool> interrupt_{false};  // the logic is to stop at its next wait
    std::atomic<bool> prerolling_{false};  // the run plays the preroll
    bool preroll_ended_ = false;  // end_preroll() was called (under mutex_)
    std::atomic<bool> finished_{false};
    std::atomic<bool> completed_{false};
    std::atomic<uint64_t> unseen_frames_{0};
    // Seeks and stops asked for (under mutex_), and those whose interrupt
    // has reached the clocks.
    uint64_t interrupts_asked_ = 0;
    std::atomic<uint64_t> interrupts_told_{0};

    struct Thread;
    std::unique_ptr<Thread> thread_;
};
