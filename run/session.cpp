#include "run/session.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "demo/demo.h"
#include "demo/timeline.h"
#include "platform/virtual_clock.h"
#include "run/os/system_os.h"

namespace {

// Thrown from a wait of the demo logic when the session stops or seeks: it
// unwinds the logic back into the session. The logic holds nothing that
// needs the unwinding other than its own scoped objects; what it keeps in
// globals demo_reset() frees.
struct RunStopped {};
// Thrown when the frame after end_at is due: the run has ended.
struct RunEnded {};
// Thrown when the frame after an A-B loop's end is due, the run having
// played into it: it starts again at the loop's start.
struct RunLooped {};

// The logic keeps its large tables on its stack.
constexpr size_t DEMO_STACK_BYTES = size_t{64} << 20;
// How often frames played unseen let a one-thread host serve its events.
constexpr uint64_t PASS_TURN_FRAMES = 256;

}  // namespace

// The adapter's and the logic's state where a scene starts.
struct Session::SceneStart {
    VgaRegisters adapter;
    DemoSceneStart logic;
};

// The clock of the adapter during a session: virtual up to the frame to show,
// then real time (or virtual throughout, headless). Every wait of the logic
// passes here, so this is where a stop reaches it.
class Session::Clock final : public VgaClock {
public:
    Clock(Session& session, RealtimeClock* realtime)
        : session_(session), realtime_(realtime), lead_in_(first_real(0), true) {}

    void begin_run(uint64_t show_from)
    {
        show_from_ = show_from;
        lead_in_.restart(first_real(show_from), true);
    }

    uint8_t read_input_status(VgaDevice& device) override
    {
        check_stop(device);
        if (device.phase() == VgaPhase::display) {
            const uint64_t frame = device.frames_captured();
            if (session_.prerolling_.load(std::memory_order_relaxed) && frame > *session_.options_.preroll_to)
                throw RunStopped{};
            if (session_.options_.end_at && frame > *session_.options_.end_at)
                throw RunEnded{};
            for (int64_t b = session_.ab_end_.load(); b >= 0 && frame == static_cast<uint64_t>(b) + 1 &&
                                                      show_from_ <= static_cast<uint64_t>(b);
                 b = session_.ab_end_.load()) {
                // A loop of one frame is a picture that stands: held here,
                // as a pause holds, instead of being played again and again.
                if (realtime_ == nullptr || session_.ab_start_.load() != b)
                    throw RunLooped{};
                session_.hold_one_frame_loop(b);
                check_stop(device);
                realtime_->rearm();  // the grid starts anew with the next frame
            }
            const bool virtual_frame = lead_in_.begin_frame(device);
            if (virtual_frame && session_.realtime_ && !session_.prerolling_.load(std::memory_order_relaxed))
                session_.unseen_frames_.fetch_add(1, std::memory_order_relaxed);
            if (virtual_frame && session_.options_.realtime != nullptr &&
                ++virtual_frames_ % PASS_TURN_FRAMES == 0)
                session_.options_.realtime->pass_turn();
            if (virtual_frame)
                return virtual_input_status(device);
            return realtime_->read_input_status(device);
        }
        if (lead_in_.retrace_virtual())
            return virtual_input_status(device);
        const uint8_t status = realtime_->read_input_status(device);  // may hold
        check_stop(device);
        return status;
    }

    void delay_ms(uint32_t milliseconds) override
    {
        check_stop(vga_device());
        // Delays before the first frame shown pass at once, as the frames do.
        if (realtime_ != nullptr && lead_in_.real_time_started())
            realtime_->delay_ms(milliseconds);
        check_stop(vga_device());
    }

private:
    // Headless, every frame is virtual; else those before the one to show.
    uint64_t first_real(uint64_t show_from) const
    {
        return realtime_ == nullptr ? VirtualLeadIn::EVERY_FRAME : show_from;
    }

    void check_stop(const VgaDevice& device)
    {
        session_.check_signal();
        if (!session_.interrupt_.load(std::memory_order_relaxed))
            return;
        // A seek ahead plays on from here, unseen, when that is shorter than
        // replaying from a scene start: the logic is already on its way. A
        // preroll ends first, so that its frames stay unshown.
        if (session_.prerolling_.load(std::memory_order_relaxed))
            throw RunStopped{};
        if (const std::optional<uint64_t> target = session_.take_seek_ahead(device.frames_captured())) {
            begin_run(*target);
            return;
        }
        throw RunStopped{};
    }

    Session& session_;
    RealtimeClock* realtime_;
    uint64_t show_from_ = 0;
    VirtualLeadIn lead_in_;
    uint64_t virtual_frames_ = 0;
};

// The one display the adapter sees: hands the frames from the one to show on
// to the session's displays, keeps the newest for stepping back, and tells
// the displays of a mode change only when it changes what they show.
class Session::Fanout final : public VgaDisplay {
public:
    explicit Fanout(Session& session) : session_(session) {}

    void add(VgaDisplay& display) { displays_.push_back(&display); }
    const std::vector<VgaDisplay*>& displays() const { return displays_; }

    // A new run that shows frames from show_from on. A kept copy of that
    // frame is shown at once.
    void begin_run(uint64_t show_from)
    {
        show_from_ = show_from;
        shown_early_ = false;
        for (const Kept& kept : history_) {
            if (kept.valid && kept.number == show_from && shown_mode_ == 0x13) {
                deliver(VgaFrame{kept.number, kept.vram, kept.dac});
                shown_early_ = true;
                break;
            }
        }
    }

    void vga_mode_set(uint8_t mode) override
    {
        if (mode == shown_mode_)
            return;
        shown_mode_ = mode;
        for (VgaDisplay* display : displays_)
            display->vga_mode_set(mode);
        // The credit line is written once in a run: a pass that plays to
        // the end again (a loop, a replay after the end) ends at the text
        // mode, the displays told, before the demo writes it again.
        if (mode == 0x03 && session_.credit_written_ && !session_.prerolling_.load(std::memory_order_relaxed))
            throw RunEnded{};
    }

    void vga_frame(const VgaFrame& frame) override
    {
        logic_frame_ = frame.number;
        // Only a player steps back; a headless run keeps nothing, nor a
        // preroll.
        if (session_.realtime_ && !session_.prerolling_.load(std::memory_order_relaxed) && frame.number + session_.options_.history_frames > show_from_)
            keep(frame);
        if (frame.number < show_from_ || (shown_early_ && frame.number == show_from_))
            return;
        deliver(frame);
    }

    // The frame the logic made last, shown or not (a seek plays on from it).
    uint64_t logic_frame() const { return logic_frame_; }

    // A kept copy of this frame is there (begin_run would show it at once).
    bool keeps(uint64_t frame) const
    {
        if (history_.empty())
            return false;
        const Kept& slot = history_[frame % history_.size()];
        return slot.valid && slot.number == frame;
    }

    bool displays_ok() const
    {
        return std::all_of(displays_.begin(), displays_.end(),
                           [](const VgaDisplay* display) { return display->vga_ok(); });
    }

private:
    struct Kept {
        bool valid = false;
        uint64_t number = 0;
        std::array<uint8_t, VGA_VRAM_BYTES> vram;
        std::array<uint8_t, VGA_DAC_BYTES> dac;
    };

    void keep(const VgaFrame& frame)
    {
        if (history_.empty())
            history_.resize(std::max<size_t>(session_.options_.history_frames, 1));
        Kept& slot = history_[frame.number % history_.size()];
        slot.valid = true;
        slot.number = frame.number;
        std::copy(frame.vram.begin(), frame.vram.end(), slot.vram.begin());
        std::copy(frame.dac.begin(), frame.dac.end(), slot.dac.begin());
    }

    // The session counts the frame as shown before the displays take it:
    // a display that reads the state as it takes a frame (the page's posts
    // it with the frame) finds that frame, and the seek to it arrived.
    void deliver(const VgaFrame& frame)
    {
        session_.frame_shown(frame.number);
        for (VgaDisplay* display : displays_)
            display->vga_frame(frame);
        if (!displays_ok())
            session_.stop(1);
    }

    Session& session_;
    std::vector<VgaDisplay*> displays_;
    std::vector<Kept> history_;
    uint64_t logic_frame_ = 0;
    uint64_t show_from_ = 0;
    bool shown_early_ = false;
    uint8_t shown_mode_ = 0x03;
};

struct Session::Thread {
    std::unique_ptr<system_os::Thread> thread;
    int status = 0;
};

Session::Session(SessionOptions options)
    : options_(std::move(options)), loop_(options_.loop)
{
    if (options_.ab_loop_a || options_.ab_loop_b)
        set_ab_loop(options_.ab_loop_a.value_or(options_.start_at),
                    options_.ab_loop_b.value_or(last_frame()));
    if (options_.realtime != nullptr) {
        realtime_ = std::make_unique<RealtimeClock>(*options_.realtime);
        if (options_.pause_at)
            realtime_->pause_at(*options_.pause_at);
    }
    clock_ = std::make_unique<Clock>(*this, realtime_.get());
    fanout_ = std::make_unique<Fanout>(*this);
    scene_starts_.resize(DEMO_SCENE_COUNT);
}

Session::~Session()
{
    if (thread_) {
        stop(0);
        wait();
    }
}

void Session::attach(VgaDisplay& display)
{
    fanout_->add(display);
}

bool Session::start(std::string& error)
{
    thread_ = std::make_unique<Thread>();
    std::string why;
    thread_->thread = system_os::start_thread(DEMO_STACK_BYTES, [this] { thread_->status = run(); }, why);
    if (!thread_->thread) {
        thread_.reset();
        error = "cannot start the demo thread: " + why;
        return false;
    }
    return true;
}

int Session::wait()
{
    if (!thread_)
        return 1;
    thread_->thread->join();
    const int status = thread_->status;
    thread_.reset();
    return status;
}

int Session::run()
{
    int status;
    {
        const UsingDataFiles data(options_.data_files);
        status = play();
    }
    finished_ = true;
    changed_.notify_all();
    return status;
}

int Session::play()
{
    VgaDevice& device = vga_device();
    device.detach_all();
    device.attach_display(fanout_.get());
    device.set_clock(clock_.get());

    uint64_t target = std::min(options_.start_at, TIMELINE_FRAMES - 1);
    int demo_status = 0;
    bool complete = false;
    bool playing = true;
    if (options_.preroll_to && target < std::min(*options_.preroll_to, last_frame()))
        playing = preroll(target);
    while (playing) {
        interrupt_ = false;
        const size_t scene = replay_scene(target);
        demo_reset();
        device.reset();
        if (realtime_)
            realtime_->rearm();
        clock_->begin_run(target);
        fanout_->begin_run(target);
        first_scene_ = scene;
        complete = false;
        bool looped = false;
        try {
            demo_status = demo_play_from(scene, &Session::scene_hook, this);
            complete = true;
            credit_written_ = true;
        } catch (const RunStopped&) {
        } catch (const RunEnded&) {
            complete = true;
        } catch (const RunLooped&) {
            looped = true;
        }
        std::fflush(stdout);
        if (!take_command(target, complete, looped))
            break;
    }
    demo_reset();
    device.detach_all();

    std::optional<int> stopped;
    {
        std::lock_guard lock(mutex_);
        stopped = stop_status_;
    }
    const bool failed = !fanout_->displays_ok();
    completed_ = complete && !stopped;
    int status = stopped ? *stopped : demo_status;
    for (VgaDisplay* display : fanout_->displays()) {
        const std::string error = display->vga_finish(complete && !stopped);
        if (!error.empty()) {
            std::fprintf(stderr, "vgademo: %s\n", error.c_str());
            if (!stopped || failed)
                status = 1;
        }
    }
    return status;
}

bool Session::preroll(uint64_t& target)
{
    // Cleared before the look at the flags, so that an end_preroll() after
    // the look still interrupts the logic.
    interrupt_ = false;
    const uint64_t last = std::min(*options_.preroll_to, last_frame());
    bool wanted = false;
    {
        std::lock_guard lock(mutex_);
        wanted = !preroll_ended_ && !stop_status_ && !pending_seek_;
        prerolling_ = wanted;
    }
    if (wanted) {
        VgaDevice& device = vga_device();
        demo_reset();
        device.reset();
        clock_->begin_run(last + 1);
        fanout_->begin_run(last + 1);
        first_scene_ = 0;
        try {
            demo_play_from(0, &Session::scene_hook, this);
        } catch (const RunStopped&) {
        } catch (const RunEnded&) {
        } catch (const RunLooped&) {
        }
        std::lock_guard lock(mutex_);
        prerolling_ = false;
    }
    {
        std::lock_guard lock(mutex_);
        if (stop_status_)
            return false;
    }
    if (options_.on_prerolled)
        options_.on_prerolled();
    std::lock_guard lock(mutex_);
    if (stop_status_)
        return false;
    if (pending_seek_) {
        target = *pending_seek_;
        pending_seek_.reset();
    }
    return true;
}

bool Session::take_command(uint64_t& target, bool ended, bool looped)
{
    std::unique_lock lock(mutex_);
    if (looped && !stop_status_ && !pending_seek_) {
        target = static_cast<uint64_t>(ab_start_.load());
        return true;
    }
    if (ended && !stop_status_ && !pending_seek_) {
        if (loop_) {
            target = loop_start();
            return true;
        }
        if (!options_.hold_at_end)
            return false;
        ended_ = true;
        changed_.notify_all();
        if (options_.on_end) {
            lock.unlock();
            options_.on_end();
            lock.lock();
        }
        while (!stop_status_ && !pending_seek_) {
            if (options_.realtime != nullptr)
                options_.realtime->wait_for_release(lock, changed_);
            else
                changed_.wait(lock);
        }
    }
    if (stop_status_)
        return false;
    if (pending_seek_) {
        target = *pending_seek_;
        pending_seek_.reset();
        ended_ = false;
        return true;
    }
    return false;  // stopped by a display
}

size_t Session::replay_scene(uint64_t target) const
{
    // The latest scene start already known, at or before the target.
    size_t scene = 0;
    for (size_t s = 1; s < DEMO_SCENE_COUNT; ++s)
        if (scene_starts_[s] && TIMELINE_SCENES[s].first_frame <= target)
            scene = s;
    return scene;
}

uint64_t Session::seek_cost(uint64_t target) const
{
    std::lock_guard lock(mutex_);
    target = std::min(target, last_frame());
    if (realtime_ && realtime_->paused() && fanout_->keeps(target))
        return 0;
    const uint64_t replay = target - TIMELINE_SCENES[replay_scene(target)].first_frame;
    // Playing on from where the logic is, when that is the shorter way
    // (take_seek_ahead's choice).
    const uint64_t logic = fanout_->logic_frame();
    return target >= logic ? std::min(replay, target - logic) : replay;
}

std::optional<uint64_t> Session::take_seek_ahead(uint64_t next_frame)
{
    uint64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        if (stop_status_ || !pending_seek_ || *pending_seek_ < next_frame ||
            TIMELINE_SCENES[replay_scene(*pending_seek_)].first_frame >= next_frame)
            return std::nullopt;
        // The seek's thread may not have interrupted the real-time clock
        // yet (a few instructions away, taking no lock of ours); re-armed
        // before that, the clock would stay interrupted for no seek.
        while (interrupts_told_.load(std::memory_order_acquire) != interrupts_asked_)
            std::this_thread::yield();
        target = *pending_seek_;
        pending_seek_.reset();
        // A seek given after this one sets the flag again once it has let
        // go of the lock, so none is lost.
        interrupt_ = false;
        if (realtime_)
            realtime_->rearm();
    }
    fanout_->begin_run(target);
    return target;
}

void Session::scene_hook(size_t scene, void* self)
{
    static_cast<Session*>(self)->on_scene(scene);
}

void Session::on_scene(size_t scene)
{
    VgaDevice& device = vga_device();
    std::unique_ptr<SceneStart>& start = scene_starts_[scene];
    if (scene == first_scene_ && scene > 0 && start) {
        device.restore(start->adapter);
        demo_scene_start_restore(start->logic);
    } else if (!start) {
        start = std::make_unique<SceneStart>(SceneStart{device.registers(), demo_scene_start_save()});
    }
}

void Session::frame_shown(uint64_t frame)
{
    std::lock_guard lock(mutex_);
    shown_frame_ = frame;
    have_frame_ = true;
    if (seek_target_ && *seek_target_ == frame)
        seek_target_.reset();
}

void Session::hold_one_frame_loop(int64_t frame)
{
    std::unique_lock lock(mutex_);
    while (!interrupt_.load() && !stop_status_ && ab_start_.load() == frame && ab_end_.load() == frame)
        changed_.wait(lock);
}

void Session::interrupt_logic()
{
    interrupt_ = true;
    if (realtime_)
        realtime_->interrupt();
    interrupts_told_.fetch_add(1, std::memory_order_release);
    changed_.notify_all();
}
