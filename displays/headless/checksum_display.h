// The --checksums display: one checksum line per captured frame
// (checksum_line.h), in frame order, into a file written whole or not at all.
// The lines are computed on worker threads while the demo goes on, so that
// the checksums cost the run little more than its own frames.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "displays/headless/checksum_line.h"
#include "platform/vga_device.h"
#include "run/atomic_file.h"
#include "run/display_registry.h"

class ChecksumDisplay final : public RunDisplay {
public:
    // Writes into an opened AtomicFile: the target is replaced when the run
    // ends, or left as it was when a write fails. workers: threads computing
    // lines (0: on the demo thread itself).
    explicit ChecksumDisplay(AtomicFile out, unsigned workers = default_workers(0));
    ~ChecksumDisplay() override;
    ChecksumDisplay(const ChecksumDisplay&) = delete;
    ChecksumDisplay& operator=(const ChecksumDisplay&) = delete;

    void vga_frame(const VgaFrame& frame) override;
    bool vga_ok() const override { return !out_.failed(); }
    // Writes the remaining lines and commits the file: the lines of the
    // frames shown, also when the run was stopped. Returns "" or the one
    // line saying why it was not written.
    std::string vga_finish(bool complete) override;

    // Up to four, fewer on a machine with fewer cores.
    // For a process that may run on this many processors (0: the machine's).
    static unsigned default_workers(unsigned processors);

private:
    // A frame waiting for its line, or a line waiting to be written.
    struct Slot {
        uint64_t number = 0;
        std::array<uint8_t, VGA_VRAM_BYTES> vram{};
        std::array<uint8_t, VGA_DAC_BYTES> dac{};
        std::string line;
        bool done = false;
    };

    void work();
    // Writes the finished lines at the head, in order; with wait_all, waits
    // for every queued frame first.
    void write_ready(std::unique_lock<std::mutex>& lock, bool wait_all);
    void stop_workers();

    AtomicFile out_;
    std::string error_;
    bool finished_ = false;

    std::mutex mutex_;
    std::condition_variable queued_;    // a frame to compute, or stopping
    std::condition_variable computed_;  // a line is done
    std::vector<std::unique_ptr<Slot>> slots_;  // owns them all: one a frame in flight
    std::deque<Slot*> order_;           // frames in the order shown
    std::deque<Slot*> pending_;         // frames no worker has taken yet
    std::vector<Slot*> free_;
    bool stopping_ = false;
    bool urgent_ = false;               // the demo thread waits for a line
    std::vector<std::thread> workers_;
};
