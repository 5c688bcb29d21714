/*
 * A one-slot hand-over between two threads: publish overwrites the slot and marks it fresh, take
 * copies it out and clears the mark, and one mutex guards slot, mark and count.
 */
#include "displays/window/frame_mailbox.h"

#include <algorithm>

void FrameMailbox::publish(const VgaFrame& frame)
{
    std::lock_guard lock(mutex_);
    slot_.number = frame.number;
    slot_.sequence = ++published_;
    std::copy(frame.vram.begin(), frame.vram.end(), slot_.vram.begin());
    std::copy(frame.dac.begin(), frame.dac.end(), slot_.dac.begin());
    fresh_ = true;
}

bool FrameMailbox::take(CapturedFrame& out)
{
    std::lock_guard lock(mutex_);
    if (!fresh_)
        return false;
    out = slot_;
    fresh_ = false;
    return true;
}

uint64_t FrameMailbox::published() const
{
    std::lock_guard lock(mutex_);
    return published_;
}
