// Hands captured frames from the demo thread to the thread that presents
// them: only the newest complete frame is kept, copied whole under a lock,
// so a frame is never seen half written. Frames that are replaced before
// anyone takes them are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "displays/captured_frame.h"
#include "platform/vga_device.h"

class FrameMailbox {
public:
    // Demo thread: keeps a copy of the frame, replacing an untaken one. It
    // is the published() + 1'th.
    void publish(const VgaFrame& frame);
    // Presenting thread: copies the newest frame into out when one arrived
    // since the last take; returns false (out untouched) otherwise.
    bool take(CapturedFrame& out);
    uint64_t published() const;

private:
    mutable std::mutex mutex_;
    CapturedFrame slot_;
    bool fresh_ = false;
    uint64_t published_ = 0;
};
