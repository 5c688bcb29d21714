/*
 * Installs a starter that launches the given program as a worker process, sends it one request and
 * wraps it as an UnseenRun, whose calls all pass straight to that process.
 */
#include "host/unseen_runs.h"

#include "host/run_program.h"
#include "host/unseen_worker.h"
#include "run/unseen_run.h"

namespace {

class WorkerRun final : public UnseenRun {
public:
    explicit WorkerRun(std::unique_ptr<RunningProgram> program) : program_(std::move(program)) {}
    bool read(void* data, size_t size) override { return program_->read(data, size); }
    // Ends the process at once, while hang_up only lets it read the end of its input and stop in
    // its own way.
    void cancel() override { program_->end(); }
    void hang_up() override { program_->close_input(); }
    int wait() override { return program_->wait(); }
    int wait_or_end(int milliseconds) override { return program_->wait_or_end(milliseconds); }

private:
    std::unique_ptr<RunningProgram> program_;
};

}  // namespace

void host_start_unseen_runs_with(const std::filesystem::path& program)
{
    // The path is captured by copy because the starter runs after this function has returned.
    unseen_run_set_starter([program](const std::string& request, std::string& error) -> std::unique_ptr<UnseenRun> {
        std::unique_ptr<RunningProgram> started =
            RunningProgram::start(program, {HOST_UNSEEN_WORKER_OPTION}, error);
        if (!started)
            return nullptr;
        // (The pipe holds a whole request: this does not wait for the worker.)
        if (!started->write(request.data(), request.size())) {
            error = "the unseen run's worker took no request";
            // Dropping started ends the worker and waits for it.
            return nullptr;
        }
        return std::make_unique<WorkerRun>(std::move(started));
    });
}
