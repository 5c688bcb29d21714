// The tables of run/commands.h: the commands with their arguments, the
// properties, the window's key bindings and where the page differs, and the
// help and lists made from them.
#include <algorithm>

#include "run/commands.h"

namespace {

using enum ArgKind;

// The table is a function-local static: it is built once, on the first call, and never changed, so
// the spans and pointers that command_specs() and command_signature() hand out stay valid while
// the program runs. The order of the rows is the order in which input_command_list() prints them.
const std::vector<CommandSignature>& commands()
{
    // The two choice strings of seek must stay identical: input_command_list() compares
    // neighbouring arguments' choices and spells out a repeated list just once.
    static const std::vector<CommandSignature> table = {
        {"seek", {{"target", number}, {"flags", choice, true,
                   "relative|absolute|absolute-percent|relative-percent|exact|keyframes", true},
                  {"more-flags", choice, true, "relative|absolute|absolute-percent|relative-percent|exact|keyframes", true}},
         "seek by or to a time in seconds (or a percentage); always to the exact frame", true},
        {"revert-seek", {}, "go back to where the last seek started (again: undo that)"},
        {"frame-step", {}, "one frame on, paused", true},
        {"frame-back-step", {}, "one frame back, paused", true},
        {"go-to-frame", {{"frame", text, true}},
         "go to a frame (a number or a time: 62.5s, 1:02.5), or to the number typed before Enter"},
        {"set", {{"property", property}, {"value", text}}, "set a property and show it"},
        {"add", {{"property", property}, {"value", number, true}},
         "add to a property (default 1); add chapter N goes N scenes on or back", true},
        {"multiply", {{"property", property}, {"factor", number}}, "multiply a property", true},
        {"cycle", {{"property", property}, {"direction", choice, true, "up|down"}},
         "switch a flag, or the next of a property's values"},
        {"cycle-values", {{"property", property}, {"values", text, false, {}, false, true}},
         "the next of the values given for a property"},
        {"ab-loop", {}, "A-B loop: set A, then B, then clear"},
        {"screenshot", {{"flags", choice, true, "video|window|subtitles"}},
         "save a picture (PNG): video, the frame as captured (320 x 200), or window, as shown"},
        {"screenshot-to-file", {{"filename", text}, {"flags", choice, true, "video|window|subtitles"}},
         "save a picture (PNG) to this file"},
        {"clip-to-file", {{"filename", text, true}},
         "save the A-B loop (else the last 5 s) as a GIF clip (not in mpv)"},
        {"study", {}, "the study view: palette, state, pixel; again: video memory, changes, off"},
        {"show-progress", {}, "show the progress bar for a moment"},
        {"show-text", {{"text", text}}, "show a message on the picture"},
        {"statistics", {}, "show the statistics for a moment (mpv: the stats script)"},
        {"help", {}, "show or hide the list of keys"},
        {"leave-fullscreen-or-quit", {}, "leave fullscreen, else quit"},
        {"quit", {}, "quit"},
        {"keypress", {{"name", text}}, "press a key as the face's bindings have it"},
        {"set_property", {{"name", property}, {"value", text}}, "set a property"},
        {"get_property", {{"name", property}}, "a property's value"},
        {"set_property_string", {{"name", property}, {"value", text}}, "set a property from text"},
        {"get_property_string", {{"name", property}}, "a property's value as text"},
        {"observe_property", {{"id", integer}, {"name", property}},
         "report a property's changes (property-change events)", false, true},
        {"observe_property_string", {{"id", integer}, {"name", property}},
         "report a property's changes as text", false, true},
        {"unobserve_property", {{"id", integer}}, "stop reporting those changes", false, true},
        {"client_name", {}, "this connection's name", false, true},
        {"get_version", {}, "the protocol's version", false, true},
        // The page's own: what a browser gives a page and a window has not.
        {"copy-link", {}, "copy a link to this moment, or to the A-B loop (the page's; not in mpv)", false, false,
         "a link is the page's address; a window has none"},
        {"copy-embed-code", {}, "copy the code that embeds the player in a page (the page's; not in mpv)", false,
         false, "the embedded player is the page"},
        {"make-it-yours", {}, "open or close Make it yours: your words, model and picture (the page's; not in mpv)",
         false, false, "the window's data is made by vgademo-make"},
    };
    return table;
}

// Columns are the name, the type as shown to the user, whether it can be set, and the help text.
// input_command_list() prints the rows in this order and marks those with false in the third
// column as read-only.
constexpr PropertyEntry PROPERTIES[] = {
    {"pause", "flag", true, "paused"},
    {"speed", "number", true, "playing speed, 0.125 to 4"},
    {"time-pos", "number", true, "the time of the frame in seconds (set: seek)"},
    {"percent-pos", "number", true, "the position in percent of the run"},
    {"duration", "number", false, "the run's length in seconds"},
    {"estimated-frame-number", "integer", false, "the frame (exact here)"},
    {"estimated-frame-count", "integer", false, "the run's frames"},
    {"chapter", "integer", true, "the scene, from 0 (set: its start)"},
    {"chapters", "integer", false, "the number of scenes"},
    {"chapter-list", "list", false, "the scenes: title and time"},
    {"ab-loop-a", "number", true, "the A-B loop's A in seconds, or no"},
    {"ab-loop-b", "number", true, "the A-B loop's B in seconds, or no"},
    {"loop-file", "choice", true, "inf: play again at the end; no"},
    {"seeking", "flag", false, "a seek is being played"},
    {"eof-reached", "flag", false, "the run reached its end and waits"},
    {"fullscreen", "flag", true, "fullscreen"},
    {"osd-level", "integer", true, "3: the on-screen display kept on; 1: messages only"},
    {"scene", "text", false, "the scene's name (not in mpv)"},
    {"scene-frame", "integer", false, "the scene's own number of the frame (not in mpv)"},
    {"crt", "flag", true, "the CRT look (not in mpv)"},
    {"square-pixels", "flag", true, "square pixels (16:10) instead of 4:3 (not in mpv)"},
    {"integer-scale", "flag", true, "whole-factor scale (not in mpv)"},
    {"data-dir", "text", false, "the data folder the run reads (not in mpv)"},
    {"frame-state", "map", false, "the frame's state as --state gives it (not in mpv)"},
    {"palette", "list", false, "the frame's 256 colours, 6-bit [r, g, b] (not in mpv)"},
};

// mpv's keys wherever mpv has the command (its input.conf), and a video
// site's where they collide with nothing (k, End).
constexpr KeyBinding WINDOW_BINDINGS[] = {
    {"Space", "cycle pause", "pause / play"},
    {"p", "cycle pause", ""},
    {"k", "cycle pause", ""},
    {"right click", "cycle pause", ""},
    {".", "frame-step", "one frame on (pauses)"},
    {",", "frame-back-step", "one frame back (pauses)"},
    {"Right", "seek 5", "seek 5 s on"},
    {"Shift+Up", "seek 5", ""},
    {"wheel up", "seek 5", ""},
    {"Left", "seek -5", "seek 5 s back"},
    {"Shift+Down", "seek -5", ""},
    {"wheel down", "seek -5", ""},
    {"Up", "seek 60", "seek 60 s on"},
    {"Down", "seek -60", "seek 60 s back"},
    {"Shift+Right", "seek 1 exact", "seek 1 s on"},
    {"Shift+Left", "seek -1 exact", "seek 1 s back"},
    {"PgUp", "add chapter 1", "next scene (in the last: its end)"},
    {"PgDn", "add chapter -1", "scene start (in its first 5 s: the one before)"},
    {"Home", "seek 0 absolute", "frame 0 (not in mpv)"},
    {"End", "seek 100 absolute-percent", "the last frame (not in mpv)"},
    {"Enter", "go-to-frame", "after digits: go to that frame (not in mpv)"},
    {"[", "multiply speed 1/1.1", "speed / 1.1 (1/8x to 4x)"},
    {"]", "multiply speed 1.1", "speed x 1.1"},
    {"{", "multiply speed 0.5", "speed / 2"},
    {"}", "multiply speed 2.0", "speed x 2"},
    {"Backspace", "set speed 1.0", "normal speed"},
    {"Shift+Backspace", "revert-seek", "undo the last seek"},
    {"l", "ab-loop", "A-B loop: set A, set B, clear"},
    {"L", "cycle-values loop-file inf no", "loop the run on / off"},
    {"f", "cycle fullscreen", "fullscreen"},
    {"F11", "cycle fullscreen", ""},
    {"Alt+Enter", "cycle fullscreen", ""},
    {"double click", "cycle fullscreen", ""},
    {"Esc", "leave-fullscreen-or-quit", "leave fullscreen, else quit (mpv: leave only)"},
    {"q", "quit", "quit"},
    {"s", "screenshot video", "save the frame as captured (PNG)"},
    {"F12", "screenshot video", ""},
    {"Ctrl+s", "screenshot window", "save the picture as shown (PNG)"},
    {"C", "clip-to-file", "save the A-B loop (else the last 5 s) as a GIF clip (not in mpv)"},
    {"o", "show-progress", "show the progress bar"},
    {"P", "show-progress", ""},
    {"O", "cycle-values osd-level 3 1", "keep the on-screen display on / off"},
    {"Tab", "cycle-values osd-level 3 1", ""},
    {"i", "statistics", "statistics for a moment"},
    {"?", "help", "this list of keys"},
    {"F1", "help", ""},
    {"c", "cycle crt", "CRT look on / off (not in mpv)"},
    {"A", "cycle square-pixels", "square pixels / 4:3 (mpv: aspect)"},
    {"n", "cycle integer-scale", "whole-factor scale on / off (not in mpv)"},
    {"I", "study", "study view: palette, state, pixel; I again: memory, changes, off"},
};

// Where the page must differ: a window's key (replaced, or "" unbound),
// then the page's own keys, on keys the window leaves free.
constexpr BindingDifference PAGE_DIFFERENCES[] = {
    {{"q", "", ""}, "a page cannot quit: q does nothing"},
    {{"Esc", "set fullscreen no", "leave fullscreen (as mpv)"},
     "a page cannot quit: Esc only leaves fullscreen, as in mpv"},
    {{"Ctrl+s", "screenshot video", ""},
     "the picture as shown is the browser's own screenshot: Ctrl+s saves the frame as captured, as s"},
    {{"Tab", "", ""}, "Tab moves the focus, as on any page (O keeps the on-screen display)"},
    {{"y", "copy-link", "copy a link to this moment, or to this A-B loop"},
     "the page's own; y copies the page's link in browsers' keyboard habits (Vimium, qutebrowser)"},
    {{"E", "copy-embed-code", "copy the code that embeds the player in a page"}, "the page's own"},
    {{"m", "make-it-yours", "make it yours: your words, model and picture"}, "the page's own"},
};

}  // namespace

// The span looks into the static table, so a caller may keep it.
std::span<const CommandSignature> command_specs()
{
    return commands();
}

// Compares the whole name, letter case included, and returns nullptr for an unknown command.
// Prefixes such as no-osd have to be taken off before, as parse_command_line() does.
const CommandSignature* command_signature(std::string_view name)
{
    for (const CommandSignature& signature : commands())
        if (signature.name == name)
            return &signature;
    return nullptr;
}

// pixel/X/Y is not among these entries, although property_entry() accepts it; code that walks this
// span to find out whether a name is valid would miss it.
std::span<const PropertyEntry> property_specs()
{
    return PROPERTIES;
}

// One property a pixel of the frame on the screen, pixel/X/Y: not listed
// with the others (there are 64000), known by its form.
constexpr PropertyEntry PIXEL_PROPERTY{"pixel/X/Y", "map", false,
                                      "the pixel's x, y, index and 6-bit rgb (not in mpv)"};

// A name beginning with "pixel/" gets the one shared entry without a look at what follows. A
// result other than nullptr therefore does not tell that X and Y are numbers or lie inside the
// picture. Other names must match a row of the table exactly.
const PropertyEntry* property_entry(std::string_view name)
{
    if (name.starts_with("pixel/"))
        return &PIXEL_PROPERTY;
    for (const PropertyEntry& signature : PROPERTIES)
        if (signature.name == name)
            return &signature;
    return nullptr;
}

// The order carries meaning: binding_rows() joins a key without help to the entry with help above
// it, so moving a row can change the help.
std::span<const KeyBinding> window_bindings()
{
    return WINDOW_BINDINGS;
}

// An entry whose key the window also binds replaces that binding, or removes it when the command
// is empty; an entry with another key is an addition. page_bindings() applies these rules.
std::span<const BindingDifference> page_binding_differences()
{
    return PAGE_DIFFERENCES;
}

// Starts from the window's bindings and keeps their order. A key that differs is replaced in its
// place, so Esc becomes "set fullscreen no", or left out when its command is empty, as q and Tab
// are. The page's own keys y, E and m follow at the end. Place matters for the help as well:
// Ctrl+s now has the command of s and no help text, so binding_rows() lists it with s and F12.
std::vector<KeyBinding> page_bindings()
{
    std::vector<KeyBinding> out;
    for (const KeyBinding& binding : WINDOW_BINDINGS) {
        const auto differs = std::find_if(std::begin(PAGE_DIFFERENCES), std::end(PAGE_DIFFERENCES),
                                          [&](const BindingDifference& d) { return d.binding.key == binding.key; });
        if (differs == std::end(PAGE_DIFFERENCES))
            out.push_back(binding);
        else if (!differs->binding.command.empty())
            out.push_back(differs->binding);
    }
    // Keys known to the window were dealt with above; without this test Esc and Ctrl+s would
    // appear twice and q and Tab would come back. The command is not checked here, so an own key
    // needs one in the table.
    for (const BindingDifference& own : PAGE_DIFFERENCES)
        if (binding_for(WINDOW_BINDINGS, own.binding.key) == nullptr)
            out.push_back(own.binding);
    return out;
}

std::string page_key_list()
{
    // input_key_list's lines, one a bound key in the bindings' order, each
    // difference's reason after them.
    const std::vector<KeyBinding> bindings = page_bindings();
    const std::string listed = input_key_list(bindings);
    std::vector<std::string> lines;
    size_t width = 0;
    for (size_t at = 0; at < listed.size();) {
        // input_key_list() ends its last line with a newline too, so the search succeeds on each
        // turn. If it did not, end + 1 would wrap to 0 and the loop would start over.
        const size_t end = listed.find('\n', at);
        lines.push_back(listed.substr(at, end - at));
        // The line about digits comes after the bindings and is much longer, so it is kept out of
        // the width. The widest binding is that of L: 17 characters of padded key and 29 of
        // command make 46, and the reasons start after 48.
        if (lines.size() <= bindings.size())
            width = std::max(width, lines.back().size());
        at = end + 1;
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        for (const BindingDifference& difference : PAGE_DIFFERENCES)
            if (i < bindings.size() && difference.binding.key == bindings[i].key) {
                // Padding is added just to lines that get a reason, so the others carry no
                // trailing blanks.
                line.resize(width + 2, ' ');
                line += "# " + std::string(difference.why);
            }
        text += line + "\n";
    }
    // Unbound keys have no line of their own above, so they are told as comments at the end: "# q:
    // unbound; a page cannot quit: q does nothing".
    for (const BindingDifference& difference : PAGE_DIFFERENCES)
        if (difference.binding.command.empty())
            text += "# " + std::string(difference.binding.key) + ": unbound; " + std::string(difference.why) + "\n";
    return text;
}

// The first entry with exactly this key wins, and letter case counts: l sets the A-B loop, L loops
// the run. The pointer leads into the caller's bindings, so a vector from page_bindings() must be
// kept for as long as the result is used.
const KeyBinding* binding_for(std::span<const KeyBinding> bindings, std::string_view key)
{
    if (key.empty())
        return nullptr;
    for (const KeyBinding& binding : bindings)
        if (binding.key == key)
            return &binding;
    return nullptr;
}

// Splits off the modifiers, translates the key that remains and puts the modifiers back in front:
// "Ctrl+LEFT" becomes "Ctrl+Left". The result is meant for binding_for(), which compares whole
// names.
std::string key_from_mpv_name(std::string_view key)
{
    // The right-hand names must be spelled as in the binding tables, "right click" for instance,
    // or the translated key would match no binding. ENTER and KP_ENTER share one name, so the
    // keypad's key does the same as the main one.
    static constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
        {"SPACE", "Space"},     {"RIGHT", "Right"},     {"LEFT", "Left"},     {"UP", "Up"},
        {"DOWN", "Down"},       {"PGUP", "PgUp"},       {"PGDWN", "PgDn"},    {"HOME", "Home"},
        {"END", "End"},         {"BS", "Backspace"},    {"ENTER", "Enter"},   {"KP_ENTER", "Enter"},
        {"ESC", "Esc"},         {"TAB", "Tab"},         {"MBTN_RIGHT", "right click"},
        {"MBTN_LEFT_DBL", "double click"}, {"WHEEL_UP", "wheel up"}, {"WHEEL_DOWN", "wheel down"},
    };
    std::string prefix;
    std::string_view rest = key;
    // Modifiers as mpv writes them (Shift+, Ctrl+, Alt+), before the key.
    for (size_t plus = rest.find('+'); plus != std::string_view::npos && plus + 1 < rest.size();
         plus = rest.find('+')) {
        // The loop's test asks for something after the plus sign, so a plus that is the key itself
        // is not taken for a modifier: "Ctrl++" leaves "+" as the key.
        prefix += std::string(rest.substr(0, plus + 1));
        rest.remove_prefix(plus + 1);
    }
    for (const auto& [mpv, ours] : NAMES)
        if (rest == mpv)
            return prefix + std::string(ours);
    // Names without a translation, such as "a", "F11" or "Space", come back unchanged with their
    // modifiers.
    return std::string(key);
}

// Gathers the keys that do the same into one row of help. An entry with help text opens a row;
// entries without it, directly below and with the same command, add their keys. Space thus
// collects p, k and right click under "pause / play".
std::vector<BindingRow> binding_rows(std::span<const KeyBinding> bindings)
{
    std::vector<BindingRow> rows;
    for (size_t i = 0; i < bindings.size(); ++i) {
        if (bindings[i].help.empty() || bindings[i].command.empty())
            continue;
        BindingRow row{{bindings[i].key}, bindings[i].command, bindings[i].help};
        // The search stops at the next entry with help text, so a further key placed beyond that
        // point would be listed nowhere. A key without help whose command differs from the opening
        // entry's is passed over, and the search goes on.
        for (size_t j = i + 1; j < bindings.size() && bindings[j].help.empty(); ++j)
            if (bindings[j].command == bindings[i].command)
                row.keys.push_back(bindings[j].key);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Makes two columns from binding_rows(): the keys joined by commas, then the help. The first row
// of the window's list begins "Space, p, k, right click".
std::vector<std::string> binding_help_lines(std::span<const KeyBinding> bindings)
{
    std::vector<std::pair<std::string, std::string_view>> rows;
    for (const BindingRow& row : binding_rows(bindings)) {
        std::string keys;
        for (const std::string_view key : row.keys)
            keys += (keys.empty() ? "" : ", ") + std::string(key);
        rows.emplace_back(std::move(keys), row.help);
    }
    // The width can be known only once the keys are joined, hence a pass of its own before the
    // lines are put together.
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::vector<std::string> lines;
    for (auto& [keys, help] : rows) {
        keys.resize(width + 2, ' ');
        lines.push_back(keys + std::string(help));
    }
    // The timeline's mouse actions are not key bindings, so this line is added by hand; the result
    // has it even when bindings is empty.
    lines.push_back("Click or drag the timeline bar to seek (a scene mark: its start)");
    return lines;
}

// The lines are made on the first call and kept. That is sound because WINDOW_BINDINGS is a
// constant; the span stays valid while the program runs. For other bindings, binding_help_lines()
// has to be called directly.
std::span<const std::string> player_help_lines()
{
    static const std::vector<std::string> lines = binding_help_lines(WINDOW_BINDINGS);
    return lines;
}

// Writes one line per bound key, the key padded to a common width and then its command, and closes
// with a line about typed digits. page_key_list() takes this text apart again and counts on that
// shape: one line for a binding, one at the end, and a newline after each.
std::string input_key_list(std::span<const KeyBinding> bindings)
{
    size_t width = 0;
    for (const KeyBinding& binding : bindings)
        width = std::max(width, binding.key.size());
    std::string text;
    for (const KeyBinding& binding : bindings) {
        // An unbound key gets no line, though its length has already counted towards the width.
        if (binding.command.empty())
            continue;
        std::string key(binding.key);
        key.resize(width + 2, ' ');
        text += key + std::string(binding.command) + "\n";
    }
    // "0-9" takes three characters, so width - 1 blanks bring the text to the commands' column:
    // with Shift+Backspace as the longest key, width is 15 and 3 + 14 equals the 17 used above.
    // For a width of 0 the subtraction would wrap round to a huge count, hence the fixed two
    // blanks.
    text += "0-9" + std::string(width > 1 ? width - 1 : 2, ' ') +
            "(a frame number, for Enter; Backspace takes a digit back, Esc drops it)\n";
    return text;
}

nlohmann::json bindings_json(std::span<const KeyBinding> bindings)
{
    // The two lists start as empty arrays, so that they are written as [] rather than null when
    // nothing is added.
    nlohmann::json out = {{"bindings", nlohmann::json::array()}, {"help", binding_help_lines(bindings)},
                          {"differences", nlohmann::json::array()}};
    // Here each binding appears, keys without help text included; in "help" those are folded into
    // the row of another key.
    for (const KeyBinding& binding : bindings)
        out["bindings"].push_back({{"key", binding.key}, {"command", binding.command}, {"help", binding.help}});
    // The differences are the page's whatever bindings were passed in, so they also accompany the
    // window's own list.
    for (const BindingDifference& difference : PAGE_DIFFERENCES)
        out["differences"].push_back({{"key", difference.binding.key},
                                      {"command", difference.binding.command},
                                      {"why", difference.why}});
    return out;
}

// Prints the commands and then the properties, one a line, as name and arguments followed by the
// help. For add the line begins "add <property> [<value>]".
std::string input_command_list()
{
    std::string text;
    for (const CommandSignature& signature : commands()) {
        std::string line(signature.name);
        // Declared inside the loop, so the comparison starts afresh with each command and a list
        // of choices is spelled out again for the next one.
        std::string_view previous_choices;
        for (const ArgSignature& arg : signature.args) {
            std::string name = "<" + std::string(arg.name) + ">";
            // A choice's words, once (seek's second flags take the same).
            if (!arg.choices.empty() && arg.choices != previous_choices)
                name = "<" + std::string(arg.choices) + ">";
            // This is set for arguments without choices as well, so a list is shortened only when
            // it repeats that of the argument directly before it; seek's second flags then show as
            // <more-flags>.
            previous_choices = arg.choices;
            if (arg.rest)
                name += "...";
            // The brackets go round the dots too, so an optional argument that repeats would read
            // [<name>...].
            line += " " + (arg.optional ? "[" + name + "]" : name);
        }
        // The help starts after 44 characters, or two blanks after a line that is already longer,
        // as seek's is. The explicit size_t is needed because size() and the literal 44 have
        // different types.
        line.resize(std::max<size_t>(line.size() + 2, 44), ' ');
        text += line + std::string(signature.help) + "\n";
    }
    text += "\nProperties (get_property, set_property, set, add, multiply, cycle, observe_property):\n";
    for (const PropertyEntry& signature : PROPERTIES) {
        // This gives "duration (number, read-only)" and "speed (number)"; a property that can be
        // set carries no mark.
        std::string line = std::string(signature.name) + " (" + std::string(signature.type) +
                           (signature.writable ? "" : ", read-only") + ")";
        line.resize(std::max<size_t>(line.size() + 2, 44), ' ');
        text += line + std::string(signature.help) + "\n";
    }
    return text;
}
