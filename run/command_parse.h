// A command as a person or a program gives one, parsed without knowing any
// command: a command line as in a key binding or mpv's input.conf
// (`seek 5 relative exact`, `multiply speed 1/1.1`, `show-text "a b"`), or a
// JSON array as mpv's JSON IPC sends it (`["seek", 5, "relative+exact"]`).
// Either way the result is a name and its arguments as text; the command
// table (run/commands.h) gives them their types.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

struct ParsedCommand {
    std::string name;
    std::vector<std::string> args;
    bool no_osd = false;  // the `no-osd` prefix: no message on the picture
};

// Parses one command line: words separated by blanks, "double quoted" (with
// \" \\ \n \t escapes) or 'single quoted' (as is); mpv's prefixes no-osd,
// osd-auto, osd-msg, osd-bar, osd-msg-bar, raw, async and sync are taken
// and ignored but for no-osd; a # outside quotes starts a comment. Returns
// false with a one-line error for an empty line or an open quote.
bool parse_command_line(std::string_view line, ParsedCommand& command, std::string& error);

// Parses a JSON array: its first element the name, then the arguments
// (strings as they are, numbers as JSON writes them, true/false as yes/no,
// null: an error). Returns false with a one-line error otherwise.
bool parse_command_json(const nlohmann::json& array, ParsedCommand& command, std::string& error);

// A command line from a parsed command, quoted where needed (the key list
// and the messages show commands this way).
std::string command_line_text(const ParsedCommand& command);
