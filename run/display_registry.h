// The kinds of display a run can have, each registered from its own folder
// with its command-line options and help text, so that the host program
// knows none of them by name. A display folder adds itself with
//
//     VGADEMO_REGISTER_DISPLAY(my_display_kind);
//
// where my_display_kind() returns its DisplayKind, and its CMakeLists.txt
// adds its object library to the program with vgademo_add_display().
#pragma once

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga_device.h"

class CommandInbox;
class Session;
struct WindowMemory;

// The options of one kind as given on the command line: flag to value ("" for
// a switch). Only the kind's own flags are in it.
struct DisplayArgs {
    std::map<std::string, std::string, std::less<>> values;

    bool has(std::string_view flag) const { return values.find(flag) != values.end(); }
    // The value of a flag, or "" when it was not given.
    const std::string& value(std::string_view flag) const;
};

// What every display is told when it is made.
struct DisplayContext {
    uint64_t first_frame;  // the first frame the run shows
    uint64_t last_frame;   // the last one it plays
    bool end_given;        // the last frame was asked for (--end-at)
    bool stderr_terminal = false;  // standard error goes to a terminal (a player's status line)
    // Set to the signal's number when one asks the run to stop; a display
    // that can keep the demo thread waiting on its own work looks at it.
    const volatile std::sig_atomic_t* signal_flag = nullptr;
    // What a player remembers of its window between runs (run/player_memory.h);
    // null when nothing is to be remembered (--no-remember).
    WindowMemory* window_memory = nullptr;
    // The processors the program may run on (host_processor_count(): its
    // affinity and CPU quota), which sizes the displays' thread pools; 0:
    // not told (a test), the machine's count.
    unsigned processors = 0;
    // Commands from other programs (the JSON IPC) for the player to run on
    // its own thread; null when none are taken.
    CommandInbox* commands = nullptr;
    std::string data_dir = {};  // the data folder the run reads (a player's data-dir property)
};

// A display made for a run. The one that plays in real time also owns the
// program's main thread while the demo plays (a window's event loop).
class RunDisplay : public VgaDisplay {
public:
    // Runs the session to its end and returns its exit status. The default
    // runs it on this thread; a window starts it on a thread of its own and
    // serves its events meanwhile.
    virtual int drive(Session& session);
};

struct DisplayOption {
    std::string_view flag;        // "--checksums"
    bool takes_value;             // FILE, DIR, N, ...
    // Values that follow the first ("--diff A B OUT"); the kind gets them
    // all as one value, a line each.
    int more_values = 0;
};

struct DisplayKind {
    std::string_view name;              // "checksums"
    int order;                          // place of its help section and of its attaching
    std::string_view help;              // its section of --help, ending in a newline
    std::vector<DisplayOption> options;
    bool real_time = false;             // a player: the run follows the real VGA clock
    bool is_default = false;            // made when no headless display is asked for
    // Checks the values at parse time: "" or a one-line error (exit status 2).
    std::function<std::string(const DisplayArgs&)> check;
    // Checks the values against the frames to play (first..last, the last
    // asked for or not) once the whole command line is read: "" or a
    // one-line error (exit status 2). Optional.
    std::function<std::string(const DisplayArgs&, uint64_t first, uint64_t last, bool end_given)> check_frames;
    // True when the options given ask for this display (some only modify it).
    std::function<bool(const DisplayArgs&)> wanted;
    // The last frame the options given need, when the run may end there
    // (--state's last frame); a run whose every display says so, and that
    // is not given --end-at, ends after the highest. Unset or nullopt: the
    // whole run.
    std::function<std::optional<uint64_t>(const DisplayArgs&)> last_frame;
    // Makes the display, or returns null with a one-line error.
    std::function<std::unique_ptr<RunDisplay>(const DisplayArgs&, const DisplayContext&,
                                              std::string& error)>
        make;
};

void display_register(DisplayKind kind);
// Every registered kind, in order.
const std::vector<DisplayKind>& display_kinds();
// The kind that has this flag, or nullptr.
const DisplayKind* display_kind_with_flag(std::string_view flag);

#define VGADEMO_REGISTER_DISPLAY(kind_function)                      \
    namespace {                                                      \
    [[maybe_unused]] const bool kind_function##_registered = [] {     \
        display_register(kind_function());                           \
        return true;                                                 \
    }();                                                             \
    }
