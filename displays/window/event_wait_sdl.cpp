/*
 * Blocks in SDL's own event wait and sends wake-ups through the same queue as real input, as an
 * event type registered per object, which is filtered out before the handler sees it.
 */
#include "displays/window/event_wait.h"

namespace {

class SdlEventWait final : public EventWait {
public:
    SdlEventWait() : wake_event_(SDL_RegisterEvents(1)) {}

    void wake() override
    {
        SDL_Event event{};
        event.type = wake_event_;
        SDL_PushEvent(&event);
    }

    void wait(int timeout_ms, const std::function<void(const SDL_Event&)>& handle) override
    {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, timeout_ms))
            return;
        // A wake-up still goes on to the loop below, since other events may be queued behind it.
        if (event.type != wake_event_)
            handle(event);
        // The rest of what the wait fetched, without asking the window
        // system again for each one.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            if (event.type != wake_event_)
                handle(event);
    }

private:
    uint32_t wake_event_;
};

}  // namespace

std::unique_ptr<EventWait> event_wait_sdl()
{
    return std::make_unique<SdlEventWait>();
}
