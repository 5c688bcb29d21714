// The program: reads the command line, finds the data files, makes the
// displays asked for and plays the demo through one session.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "host/processor_count.h"
#include "host/data_dir.h"
#include "host/data_warnings.h"
#include "host/dropped_file.h"
#include "host/ipc_server.h"
#include "host/options.h"
#include "host/player_state.h"
#include "host/resume.h"
#include "host/run_program.h"
#include "host/steady_clock_time.h"
#include "host/system.h"
#include "host/unseen_runs.h"
#include "host/unseen_worker.h"
#include "run/command_inbox.h"
#include "run/commands.h"
#include "run/display_registry.h"
#include "run/player_memory.h"
#include "run/session.h"

namespace {

volatile std::sig_atomic_t signal_received = 0;

int fail(const std::string& message)
{
    std::fprintf(stderr, "vgademo: %s\n", message.c_str());
    return 1;
}

void warn(const std::string& message)
{
    std::fprintf(stderr, "vgademo: %s\n", message.c_str());
}

// After a window run: the window's place and where the run stopped, for
// the next one. A file that cannot be written is one line; the run's exit
// status stays its own.
void remember_run(const PlayerState& state, const std::string& key, const WindowMemory& memory,
                  const Session& session)
{
    if (memory.at_close)
        if (const std::string error = player_state_save_window(state.dir, *memory.at_close); !error.empty())
            warn("cannot remember the window's place: " + error);
    if (key.find_first_of("\r\n") != std::string::npos) {
        warn("the data folder's name holds a line break: where the run stopped is not remembered");
        return;
    }
    const SessionState end = session.state();
    const auto places = resume_after_run(state, key, RunEnd{end.have_frame, end.frame, session.completed()});
    if (places && *places != state.left_off)
        if (const std::string error = player_state_save_left_off(state.dir, *places); !error.empty())
            warn("cannot remember where the run stopped: " + error);
}

}  // namespace

int main(int argc, char** argv)
{
    // The program started by itself for an unseen run: no console, no
    // options, nothing of a player.
    if (host_unseen_worker_asked(argc, argv))
        return host_unseen_worker();
    host_attach_console();
    host_start_unseen_runs_with(host_own_program(argv[0]));
    std::vector<std::string> args = host_arguments(argc, argv);
    std::string error;
    // A picture, model or data folder dropped onto the program plays.
    std::unique_ptr<DroppedData> dropped;
    if (!dropped_file_arguments(args, argv[0], dropped, error))
        return fail(error);
    auto options = host_parse_options(args, error);
    if (!options) {
        std::fprintf(stderr, "vgademo: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(host_usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("vgademo %s\n", DEMO_VERSION);
        return 0;
    }
    if (options->timeline) {
        std::fputs(timeline_text().c_str(), stdout);
        return 0;
    }
    if (options->input_keylist || options->input_keylist_page || options->input_cmdlist) {
        const std::string text = options->input_keylist        ? input_key_list(window_bindings())
                                 : options->input_keylist_page ? page_key_list()
                                                               : input_command_list();
        std::fputs(text.c_str(), stdout);
        return 0;
    }

    const std::string data_dir = data_dir_resolve(options->data_dir, argv[0], error);
    if (data_dir.empty())
        return fail(error);
    const std::unique_ptr<DataFiles> data_files = DataFiles::open(data_dir, error);
    if (!data_files)
        return fail(error);
    // A short file plays on (its missing bytes read as the end of the file),
    // but the user is told once.
    for (const std::string& warning : data_short_file_warnings(data_dir))
        std::fprintf(stderr, "vgademo: %s\n", warning.c_str());

    // What a window run remembers between runs: the window's place and,
    // per data folder, where the run stopped (--resume starts there).
    const bool window_run = !options->headless;
    PlayerState state;
    if (window_run && (options->remember || options->resume)) {
        std::vector<std::string> warnings;
        state = player_state_load(host_state_dir(), warnings);
        for (const std::string& warning : warnings)
            warn(warning);
    }
    const std::string key = resume_key(data_dir);
    if (options->resume) {
        std::string line;
        options->start_at = resume_frame(state, key, *options, line);
        warn(line);
    }
    WindowMemory memory;
    if (options->remember)
        memory.saved = state.window;

    DisplayContext context{options->start_at, options->end_at.value_or(TIMELINE_FRAMES - 1),
                           options->end_at.has_value(), host_stderr_is_terminal(),
                           &signal_received};
    context.window_memory = window_run && options->remember ? &memory : nullptr;
    context.processors = host_processor_count();
    context.data_dir = data_dir;
    // Other programs' commands (--input-ipc-server) for the player.
    CommandInbox inbox;
    if (!options->ipc_server.empty())
        context.commands = &inbox;
    // The displays asked for, in registration order; the player when no
    // headless one is. Each is checked and made before the demo starts, so
    // a bad one leaves no other output behind.
    std::vector<std::unique_ptr<RunDisplay>> displays;
    RunDisplay* driver = nullptr;
    for (const DisplayKind& kind : display_kinds()) {
        const auto given = options->displays.find(kind.name);
        const bool asked = given != options->displays.end() &&
                           (!kind.wanted || kind.wanted(given->second));
        if (!asked && !(kind.is_default && !options->headless))
            continue;
        static const DisplayArgs none;
        auto display =
            kind.make(given != options->displays.end() ? given->second : none, context, error);
        if (!display)
            return fail(error);
        if (kind.real_time)
            driver = display.get();
        displays.push_back(std::move(display));
    }
    if (!options->headless && driver == nullptr)
        return fail("this build has no window player (SDL2 was not found); use --headless");

    SteadyClockTime steady;
    SessionOptions session_options;
    session_options.data_files = data_files.get();
    session_options.realtime = driver != nullptr ? &steady : nullptr;
    session_options.start_at = options->start_at;
    session_options.pause_at = options->pause_at;
    session_options.end_at = options->end_at;
    session_options.loop = options->loop;
    session_options.ab_loop_a = options->ab_loop_a;
    session_options.ab_loop_b = options->ab_loop_b;
    session_options.signal_flag = &signal_received;
    Session session(session_options);
    for (const auto& display : displays)
        session.attach(*display);

    std::unique_ptr<IpcServer> ipc;
    if (!options->ipc_server.empty() && !(ipc = ipc_server_open(options->ipc_server, inbox, error)))
        return fail(error);

    host_catch_stop_requests(&signal_received);
    const int status = driver != nullptr ? driver->drive(session) : session.run();
    inbox.close();  // the player serves no more: then the connections end
    ipc.reset();
    if (driver != nullptr && options->remember)
        remember_run(state, key, memory, session);
    std::fflush(stdout);
    return status;
}
