// Commands from other threads (the JSON IPC's connections) for the thread
// that serves a face: they are posted as jobs and run there, one after the
// other, in the order posted, with the face's CommandRunner, so that the
// runner and the face's view stay on their own thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

class CommandRunner;

class CommandInbox {
public:
    using Job = std::function<void(CommandRunner&)>;

    // Any thread: queues a job and wakes the face. False (the job dropped)
    // once the inbox is closed.
    bool post(Job job)
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        jobs_.push_back(std::move(job));
        if (wake_)
            wake_();
        return true;
    }

    // The face's thread: runs the jobs waiting (and those they post).
    void serve(CommandRunner& runner)
    {
        while (true) {
            Job job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job(runner);
        }
    }

    // The face: how to wake its thread when a job comes (empty: not served).
    // The call happens under the inbox's lock; it must not block.
    void set_waker(std::function<void()> wake)
    {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

    // No more jobs: those waiting are dropped, later posts refused.
    void close()
    {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            wake_ = nullptr;
            dropped.swap(jobs_);
        }
    }

private:
    std::mutex mutex_;
    std::deque<Job> jobs_;
    std::function<void()> wake_;
    bool closed_ = false;
};
