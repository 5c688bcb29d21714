// The window's pacing record (--pacing FILE): for each frame the run hands
// the window, the refresh of the clock's grid it was shown at, the
// refreshes the clock counted missed just before it, and what the window did
// with it: presented at a refresh of the monitor, dropped (a newer frame
// replaced it before a refresh took it) or taken while the window was hidden
// (nothing presented). So every refresh of the grid is accounted for once:
// missed, or one frame's slot, and every frame once: presented, dropped or
// hidden. Bounded: the newest PACING_LOG_FRAMES frames. Needs no SDL.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/realtime_clock.h"

constexpr size_t PACING_LOG_FRAMES = 8192;

class PacingLog {
public:
    enum class Fate : char { dropped = 'd', presented = 'p', hidden = 'h' };

    // Demo thread, before the frame is published: the frame handed over as
    // the sequence'th (1, 2, ...), with the clock's record of it (slot -1
    // when the clock did not capture it just now: a kept frame that a seek
    // shows at once).
    void handed(uint64_t sequence, uint64_t frame, const RealtimeFrameSlot& slot);
    // Presenting thread: what became of the sequence'th frame.
    void mark(uint64_t sequence, Fate fate);

    // One line a frame, oldest first: "frame slot missed fate" (fate:
    // presented, dropped or hidden; slot "-" for a frame not from the
    // clock), after a comment line with the clock's count of missed
    // refreshes and the frames presented.
    std::string text(uint64_t clock_missed) const;

private:
    struct Entry {
        uint64_t sequence = 0;  // 0: empty
        uint64_t frame = 0;
        int64_t slot = -1;
        uint64_t missed = 0;
        Fate fate = Fate::dropped;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_ = std::vector<Entry>(PACING_LOG_FRAMES);
    uint64_t newest_ = 0;
};
