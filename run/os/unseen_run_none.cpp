// No unseen runs where a process cannot be copied (Windows, the page): the
// players do without the timeline's thumbnails and clips. (Nothing is ever
// made, so the members are never set.)
#include "run/unseen_run.h"

bool UnseenPipe::write(const void*, size_t)
{
    (void)fd_;
    return false;
}

std::unique_ptr<UnseenRun> UnseenRun::start(const std::function<int(UnseenPipe&)>&, std::string& error)
{
    error = "unseen runs are not available on this system";
    return nullptr;
}

UnseenRun::~UnseenRun() = default;

bool UnseenRun::read(void*, size_t)
{
    return false;
}

void UnseenRun::cancel() {}

void UnseenRun::hang_up() {}

int UnseenRun::wait()
{
    (void)pid_;
    (void)fd_;
    (void)reaped_;
    return status_;
}

int UnseenRun::wait_or_end(int)
{
    return wait();
}

