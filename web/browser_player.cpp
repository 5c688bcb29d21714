// The page's face of the player: the run layer's command runner over the
// page's session, with the page's bindings, and the view that hands what
// only the page can do (fullscreen, the pictures, the overlays, messages)
// to it. The page sends key names, button presses and JSON commands here
// and draws what comes back: the state after each, and the view's actions.
#include "browser_player.h"

#include <memory>
#include <string>
#include <vector>

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include "browser_bridge.h"
#include "browser_study.h"
#include "run/commands.h"
#include "run/session.h"

namespace {

using nlohmann::json;

// What the page can do of a view: fullscreen, the on-screen display, the
// study view (its record and content in the module: browser_study.cpp), the
// picture's look (the CRT look, square pixels, the whole-factor scale: the
// page's painter, in the presentation only), and its own commands (a link,
// the embed code, Make it yours). Each action is told to the page, which
// does it at once (a fullscreen request follows the key's user activation).
// The switches outlive a run (a new main on made data).
class PageView final : public PlayerView {
public:
    std::string view_action(ViewAction action, std::string& error) override
    {
        switch (action) {
        case ViewAction::show_progress: tell({{"action", "show-progress"}}); return "";
        case ViewAction::statistics: tell({{"action", "statistics"}}); return "";
        case ViewAction::help: tell({{"action", "help"}}); return "";
        case ViewAction::study: return page_study_cycle();
        default:
            // A page cannot quit (its bindings leave fullscreen instead).
            error = "unsupported";
            return "";
        }
    }

    std::optional<bool> view_flag(ViewFlag flag) const override
    {
        switch (flag) {
        case ViewFlag::fullscreen: return fullscreen;
        case ViewFlag::osd: return osd;
        case ViewFlag::crt: return look.crt;
        case ViewFlag::square_pixels: return look.square_pixels;
        case ViewFlag::integer_scale: return look.integer_scale;
        }
        return std::nullopt;
    }

    std::string set_view_flag(ViewFlag flag, bool on) override
    {
        if (flag == ViewFlag::fullscreen) {
            fullscreen = on;
            tell({{"flag", "fullscreen"}, {"on", on}});
        } else if (flag == ViewFlag::osd) {
            osd = on;
            tell({{"flag", "osd"}, {"on", on}});
        } else if (flag == ViewFlag::crt) {
            look.crt = on;
            tell({{"flag", "crt"}, {"on", on}});
            return std::string("CRT look: ") + (on ? "on" : "off") + (on && !look.crt_fits ? " (from 3x up)" : "");
        } else if (flag == ViewFlag::square_pixels) {
            look.square_pixels = on;
            tell({{"flag", "square-pixels"}, {"on", on}});
            return on ? "square pixels (16:10)" : "4:3 picture";
        } else if (flag == ViewFlag::integer_scale) {
            look.integer_scale = on;
            tell({{"flag", "integer-scale"}, {"on", on}});
            return std::string("whole-factor scale: ") + (on ? "on" : "off");
        }
        return "";
    }

    std::string page_action(std::string_view name, std::string&) override
    {
        tell({{"action", name}});
        return "";
    }

    std::string screenshot(const std::string& path, bool as_shown, std::string&) override
    {
        tell({{"action", "screenshot"}, {"path", path}, {"shown", as_shown}});
        return "";
    }

    // The page writes the clip in a worker of its own (page/clip.js) and
    // says on the picture what it made.
    std::string clip_to_file(const std::string& path, std::string&) override
    {
        tell({{"action", "clip"}, {"path", path}});
        return "";
    }

    void show_message(const std::string& text) override { tell({{"message", text}}); }

    std::optional<json> study_property(std::string_view name) const override
    {
        return page_study_property(name);
    }

    // The page's own switches, as it tells them (a fullscreen left by the
    // browser's own key, the statistics closed, ?square).
    bool fullscreen = false;
    bool osd = false;
    struct Look {
        bool crt = false, square_pixels = false, integer_scale = false;
        bool crt_fits = false;  // the picture is large enough for the CRT look (3x)
    } look;

private:
    static void tell(const json& what) { bridge_view(what.dump().c_str()); }
};

struct PagePlayer {
    PagePlayer(Session& session) : runner(session, view, RunnerInfo{"/data"}, bindings) {}
    PageView view;
    std::vector<KeyBinding> bindings = page_bindings();
    CommandRunner runner;
};

Session* session = nullptr;
std::unique_ptr<PagePlayer> player;
// The view's switches outlive a run (a new main on made data).
bool fullscreen = false;
PageView::Look look;

// The text handed to the page; valid until the next call.
const char* answer(const json& value)
{
    static std::string text;
    text = value.dump();
    return text.c_str();
}

json optional_frame(const std::optional<uint64_t>& frame)
{
    return frame ? json(*frame) : json(nullptr);
}

}  // namespace

// Room for a text from the page (a key's name, a command), size bytes with
// its terminating zero: the page writes it there, then calls with it. (Not
// through emscripten's ccall: while the demo sleeps in a wait, ccall takes
// every call for one that slept.)
extern "C" EMSCRIPTEN_KEEPALIVE char* browser_text(int size)
{
    static std::vector<char> text;
    text.assign(static_cast<size_t>(size > 0 ? size : 1), '\0');
    return text.data();
}

void page_player_begin(Session& playing)
{
    session = &playing;
    page_study_reset();
    player = std::make_unique<PagePlayer>(playing);
    player->view.fullscreen = fullscreen;
    player->view.look = look;
}

void page_player_end()
{
    player.reset();
    session = nullptr;
}

// A key by the bindings' name ("Right", "Shift+Backspace", "3"), repeat:
// a held key's repetition: 1 when something is bound to it.
extern "C" EMSCRIPTEN_KEEPALIVE int browser_press(const char* key, int repeat)
{
    return player != nullptr && player->runner.press(key, repeat != 0) ? 1 : 0;
}

// A command as mpv's JSON IPC has it (["seek", 5, "relative"]): its answer
// as the IPC gives it, {"error": "success", "data": ...}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* browser_command(const char* text)
{
    const json array = json::parse(text, nullptr, false);
    if (array.is_discarded() || !array.is_array())
        return answer({{"error", "invalid parameter"}, {"data", nullptr}});
    if (player == nullptr)
        return answer({{"error", "property unavailable"}, {"data", nullptr}});
    return answer(player->runner.execute_json(array).reply());
}

// A click or a drag on the timeline: to that frame (undoable).
extern "C" EMSCRIPTEN_KEEPALIVE void browser_seek_to(int frame)
{
    if (player != nullptr)
        player->runner.seek_to(frame < 0 ? 0 : static_cast<uint64_t>(frame));
}

// The page's own switches as they are (the browser left fullscreen, ?square,
// a module that takes over the playing).
extern "C" EMSCRIPTEN_KEEPALIVE void browser_view_changed(int is_fullscreen, int osd, int crt, int square_pixels,
                                                          int integer_scale, int crt_fits)
{
    fullscreen = is_fullscreen != 0;
    look = {crt != 0, square_pixels != 0, integer_scale != 0, crt_fits != 0};
    if (player != nullptr) {
        player->view.fullscreen = fullscreen;
        player->view.osd = osd != 0;
        player->view.look = look;
    }
}

// What the page draws: the session's state, the number being typed, and the
// unseen frames a seek to `cost_of` would play (-1: none asked), for the
// page's choice of the module that plays it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* browser_state(int cost_of)
{
    if (session == nullptr)
        return answer(nullptr);
    const SessionState state = session->state();
    json out = {
        {"frame", state.frame},       {"position", state.position}, {"pause", state.paused},
        {"speed", state.speed},       {"loop", state.loop},         {"ended", state.ended},
        {"seeking", state.seeking},   {"a", optional_frame(state.ab_a)},
        {"b", optional_frame(state.ab_b)},
        {"typed", player != nullptr ? player->runner.typed() : std::string()},
    };
    if (cost_of >= 0)
        out["cost"] = session->seek_cost(static_cast<uint64_t>(cost_of));
    return answer(out);
}

// The page's bindings and help: {"keys": {key: command line}, "rows":
// [{keys, command, help}], "differences": [{key, command, why}], "speeds":
// [slowest, fastest]}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* browser_bindings()
{
    const std::vector<KeyBinding> bindings = page_bindings();
    json keys = json::object();
    for (const KeyBinding& binding : bindings)
        keys[std::string(binding.key)] = binding.command;
    json rows = json::array();
    for (const BindingRow& row : binding_rows(bindings))
        rows.push_back({{"keys", row.keys}, {"command", row.command}, {"help", row.help}});
    json differences = json::array();
    for (const BindingDifference& difference : page_binding_differences())
        differences.push_back({{"key", difference.binding.key},
                               {"command", difference.binding.command},
                               {"why", difference.why}});
    return answer({{"keys", keys}, {"rows", rows}, {"differences", differences},
                   {"speeds", {MIN_SPEED, MAX_SPEED}}});
}
