/*
 * Keeps the newest frames in a ring indexed by sequence modulo its size: handed() fills an entry,
 * mark() later sets its fate, and text() reads the ring in sequence order, all under one mutex.
 */
#include "displays/window/pacing_log.h"

#include <algorithm>

void PacingLog::handed(uint64_t sequence, uint64_t frame, const RealtimeFrameSlot& slot)
{
    std::lock_guard lock(mutex_);
    Entry& e = entries_[sequence % entries_.size()];
    e.sequence = sequence;
    e.frame = frame;
    e.slot = slot.slot;
    e.missed = slot.slot < 0 ? 0 : slot.missed;
    // A frame that mark() never reaches stays dropped.
    e.fate = Fate::dropped;
    newest_ = std::max(newest_, sequence);
}

void PacingLog::mark(uint64_t sequence, Fate fate)
{
    std::lock_guard lock(mutex_);
    Entry& e = entries_[sequence % entries_.size()];
    // The entry may already hold a newer frame, 8192 sequences on; a late mark must not change
    // that one's fate.
    if (e.sequence == sequence)
        e.fate = fate;
}

std::string PacingLog::text(uint64_t clock_missed) const
{
    std::lock_guard lock(mutex_);
    // Starts at the oldest sequence the ring can still hold: with newest_ at 10000 and 8192
    // entries, 1809.
    const uint64_t first = newest_ >= entries_.size() ? newest_ - entries_.size() + 1 : 1;
    uint64_t presented = 0;
    std::string lines;
    for (uint64_t sequence = first; sequence <= newest_; ++sequence) {
        const Entry& e = entries_[sequence % entries_.size()];
        if (e.sequence != sequence)
            continue;
        presented += e.fate == Fate::presented ? 1 : 0;
        lines += std::to_string(e.frame) + " " + (e.slot < 0 ? std::string("-") : std::to_string(e.slot)) +
                 " " + std::to_string(e.missed) + " " +
                 (e.fate == Fate::presented ? "presented" : e.fate == Fate::hidden ? "hidden" : "dropped") +
                 "\n";
    }
    return "# vgademo pacing: frame slot missed fate; the clock missed " + std::to_string(clock_missed) +
           " refreshes, " + std::to_string(presented) + " of these frames presented\n" + lines;
}
