// The player's command table: the parser that knows no command, the typed
// arguments, the bindings (mpv's keys and command lines where mpv has the
// command, each key once, names free of any toolkit's, every line valid
// against the table), the page's differences, times to frames, and the key
// tables of the README, docs/PLAYING.md and the man page in step with it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "demo/timeline.h"
#include "run/command_values.h"
#include "run/commands.h"

namespace {

// A file that cannot be opened gives an empty string, not an error. The searches below then fail
// and print the rows they wanted, so a wrong path shows up as a missing table.
std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string SOURCE_DIR = std::string(DEMO_DATA_DIR) + "/..";

// Joins a row's keys with commas in the order the row holds them. With quoted set, each keyboard
// key gets Markdown backquotes and the mouse actions stay plain, so the first row has Space, p and
// k quoted and right click bare.
std::string joined_keys(const BindingRow& row, bool quoted)
{
    std::string keys;
    for (const std::string_view key : row.keys) {
        // A space inside the name is what marks a mouse action, as in "double click". The space
        // bar is spelled "Space", so it counts as a key; a keyboard key whose name held a blank
        // would be taken for the mouse's.
        const bool mouse = key.find(' ') != std::string_view::npos;
        keys += (keys.empty() ? "" : ", ") +
                (quoted && !mouse ? "`" + std::string(key) + "`" : std::string(key));
    }
    return keys;
}

// The README's key table, as the bindings give it.
std::string readme_rows()
{
    // The result is searched for as one block of text, so the heading, the spacing and the order
    // of the rows all have to match the document to the character.
    std::string rows = "| key / mouse | command | action |\n|---|---|---|\n";
    for (const BindingRow& row : binding_rows(window_bindings()))
        rows += "| " + joined_keys(row, true) + " | `" + std::string(row.command) + "` | " +
                std::string(row.help) + " |\n";
    return rows;
}

// docs/PAGE.md's: the page's bindings without the mouse's (the page's
// mouse is its own), then each difference from the window's.
std::string page_rows()
{
    std::string rows = "| key | command | action |\n|---|---|---|\n";
    // The row is taken by value because its keys are edited before it is printed.
    for (BindingRow row : binding_rows(page_bindings())) {
        std::erase_if(row.keys, [](std::string_view key) { return key.find(' ') != std::string_view::npos; });
        rows += "| " + joined_keys(row, true) + " | `" + std::string(row.command) + "` | " +
                std::string(row.help) + " |\n";
    }
    rows += "\n| key | on the page | in the window | why |\n|---|---|---|---|\n";
    for (const BindingDifference& difference : page_binding_differences()) {
        // Null when the window does not bind this key at all, which is the case for the page's own
        // keys; the table then says "nothing" in the window column.
        const KeyBinding* window = binding_for(window_bindings(), difference.binding.key);
        // An empty command stands for a key the page leaves unbound. For q the row therefore reads
        // "nothing" on the page and "quit" in the window.
        const auto line = [](std::string_view command) {
            return command.empty() ? std::string("nothing") : "`" + std::string(command) + "`";
        };
        rows += "| `" + std::string(difference.binding.key) + "` | " + line(difference.binding.command) + " | " +
                (window != nullptr ? line(window->command) : std::string("nothing")) + " | " +
                std::string(difference.why) + " |\n";
    }
    return rows;
}

// The man page's, one tagged paragraph a row.
std::string man_entries()
{
    std::string text;
    // The keys go without backquotes, which are Markdown's, and inside double quotes, so that roff
    // takes the whole list with its blanks as one argument of .B.
    for (const BindingRow& row : binding_rows(window_bindings()))
        text += ".TP\n.B \"" + joined_keys(row, false) + "\"\n" + std::string(row.help) + " (" +
                std::string(row.command) + ")\n";
    return text;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns one. After a failed parse the test goes on with whatever the command
// holds, which is why callers check the signature they look up before using it.
ParsedCommand parsed(std::string_view line)
{
    ParsedCommand command;
    std::string error;
    EXPECT_TRUE(parse_command_line(line, command, error)) << line << ": " << error;
    return command;
}

}  // namespace

TEST(PlayerCommands, CommandLinesAndJsonArraysParseWithoutKnowingTheCommand)
{
    const struct {
        const char* line;
        std::vector<std::string> words;  // name, then the arguments
        bool no_osd;
    } lines[] = {
        {"seek 5 relative exact", {"seek", "5", "relative", "exact"}, false},
        {"  multiply\tspeed 1/1.1  ", {"multiply", "speed", "1/1.1"}, false},
        {"no-osd seek -1 exact # a comment", {"seek", "-1", "exact"}, true},
        {"show-text \"a \\\"b\\\" c\" 'd e'", {"show-text", "a \"b\" c", "d e"}, false},
        {"osd-auto async cycle pause", {"cycle", "pause"}, false},
        {"\"no-osd\" x", {"no-osd", "x"}, false},  // quoted: a name, not a prefix
        {"screenshot-to-file \"\"", {"screenshot-to-file", ""}, false},
    };
    // The name is put in front of the arguments so that one comparison covers both. The round trip
    // through command_line_text then shows that arguments with blanks, quotes or no characters at
    // all are quoted again well enough to be read back.
    for (const auto& c : lines) {
        const ParsedCommand command = parsed(c.line);
        std::vector<std::string> words{command.name};
        words.insert(words.end(), command.args.begin(), command.args.end());
        EXPECT_EQ(words, c.words) << c.line;
        EXPECT_EQ(command.no_osd, c.no_osd) << c.line;
        // Written back as a line, it parses the same.
        EXPECT_EQ(parsed(command_line_text(command)).args, command.args) << c.line;
    }
    // Two kinds of bad line: those with no command name left once blanks, comment and prefix are
    // gone, and those with a quote that is never closed. Each has to return false and also leave a
    // message.
    for (const char* bad : {"", "   ", "# only a comment", "no-osd", "show-text \"open", "x 'open"}) {
        ParsedCommand command;
        std::string error;
        EXPECT_FALSE(parse_command_line(bad, command, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }

    // One command object serves the three good parses in turn, so the parser has to replace the
    // old arguments. If it appended, the second check would find "5" and "relative+exact" ahead of
    // "pause".
    ParsedCommand command;
    std::string error;
    ASSERT_TRUE(parse_command_json(nlohmann::json::parse(R"(["seek", 5, "relative+exact"])"), command, error));
    EXPECT_EQ(command.name, "seek");
    EXPECT_EQ(command.args, (std::vector<std::string>{"5", "relative+exact"}));
    // JSON values become the text a typed line would have: true turns into "yes", and in the next
    // case -2e-1 turns into "-0.2".
    ASSERT_TRUE(parse_command_json(nlohmann::json::parse(R"(["set_property", "pause", true])"), command, error));
    EXPECT_EQ(command.args, (std::vector<std::string>{"pause", "yes"}));
    ASSERT_TRUE(parse_command_json(nlohmann::json::parse(R"(["set", "speed", 1.5, -2e-1])"), command, error));
    EXPECT_EQ(command.args, (std::vector<std::string>{"speed", "1.5", "-0.2"}));
    // Refused are an array without a name, values that are not arrays, a name that is a number or
    // empty, and a null argument, which has no text form.
    for (const char* bad : {R"([])", R"({})", R"("seek")", R"([5])", R"([""])", R"(["seek", null])"}) {
        EXPECT_FALSE(parse_command_json(nlohmann::json::parse(bad), command, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(PlayerCommands, ArgumentsAreCheckedAgainstTheirTypes)
{
    const struct {
        const char* line;
        bool fits;
    } cases[] = {
        {"seek 5", true},
        {"seek -1.5 relative+exact", true},
        {"seek 50 absolute-percent exact", true},
        {"seek", false},                    // the target is required
        {"seek five", false},               // not a number
        {"seek 5 sideways", false},         // not one of the flags
        {"seek 5 relative+sideways", false},
        {"seek 5 relative exact extra", false},  // too many
        {"multiply speed 1/1.1", true},
        {"multiply speed 1/0", false},
        {"multiply volume 2", false},       // no such property
        {"add chapter -1", true},
        {"cycle pause down", true},
        {"cycle-values osd-level 3 1", true},
        {"cycle-values osd-level", false},
        {"observe_property 1 pause", true},
        {"observe_property x pause", false},
        {"observe_property 1.5 pause", false},
        {"screenshot window", true},
        {"screenshot sideways", false},
        {"frame-step 1", false},
    };
    // Wrong arguments still have to parse, since the parser knows no command; only check_arguments
    // may object. It returns an empty text when the line fits and the complaint otherwise, so the
    // complaint is printed when the two disagree.
    for (const auto& c : cases) {
        const ParsedCommand command = parsed(c.line);
        const CommandSignature* signature = command_signature(command.name);
        // Stops the test here, because the next statement dereferences the signature.
        ASSERT_NE(signature, nullptr) << c.line;
        EXPECT_EQ(check_arguments(*signature, command).empty(), c.fits) << c.line << ": "
                                                                    << check_arguments(*signature, command);
    }
    // Numbers are read the same in any locale, never as inf or NaN.
    EXPECT_EQ(value_number("1.25"), 1.25);
    EXPECT_EQ(value_number("-2e1"), -20.0);
    EXPECT_NEAR(*value_number("1/1.1"), 1 / 1.1, 1e-15);
    // A value that is refused comes back empty. The whole text has to be a number: "5s" has a
    // tail, "1,5" is a decimal comma, and 1e99999 is beyond a double's range of about 1.8e308, so
    // it would otherwise turn into infinity.
    for (const char* bad : {"", "1,5", "inf", "nan", "1e99999", "0x10", "1.2.3", "--1", "5s"})
        EXPECT_FALSE(value_number(bad)) << bad;
}

TEST(PlayerCommands, KeysAreMpvsWhereMpvHasTheCommand)
{
    // mpv's default bindings (its input.conf) for each command it has, and
    // a video site's k and End.
    const std::map<std::string, std::string> mpv = {
        {"Space", "cycle pause"},          {"p", "cycle pause"},
        {"k", "cycle pause"},              {"right click", "cycle pause"},
        {".", "frame-step"},               {",", "frame-back-step"},
        {"Right", "seek 5"},               {"Left", "seek -5"},
        {"Up", "seek 60"},                 {"Down", "seek -60"},
        {"Shift+Right", "seek 1 exact"},   {"Shift+Left", "seek -1 exact"},
        {"PgUp", "add chapter 1"},         {"PgDn", "add chapter -1"},
        {"[", "multiply speed 1/1.1"},     {"]", "multiply speed 1.1"},
        {"{", "multiply speed 0.5"},       {"}", "multiply speed 2.0"},
        {"Backspace", "set speed 1.0"},    {"Shift+Backspace", "revert-seek"},
        {"l", "ab-loop"},                  {"L", "cycle-values loop-file inf no"},
        {"f", "cycle fullscreen"},         {"double click", "cycle fullscreen"},
        {"q", "quit"},                     {"s", "screenshot video"},
        {"Ctrl+s", "screenshot window"},   {"o", "show-progress"},
        {"P", "show-progress"},            {"O", "cycle-values osd-level 3 1"},
        {"End", "seek 100 absolute-percent"},
    };
    // Checks only the keys listed above. A window key that is missing from the list is not
    // reported here, but the loops below still check its name, its command line and its place in
    // the help.
    for (const auto& [key, line] : mpv) {
        const KeyBinding* binding = binding_for(window_bindings(), key);
        ASSERT_NE(binding, nullptr) << key;
        EXPECT_EQ(binding->command, line) << key;
    }
    // Each key once, no key of a toolkit's naming, every command line valid
    // for the table, every binding in the help.
    std::set<std::string_view> seen;
    // A row gathers several keys, so its keys are counted rather than the rows: Space, p, k and
    // right click add four from one row. A binding left out of the rows, or put in two of them,
    // makes the sum differ from the table's size.
    size_t in_rows = 0;
    for (const BindingRow& row : binding_rows(window_bindings()))
        in_rows += row.keys.size();
    EXPECT_EQ(in_rows, window_bindings().size());
    for (const KeyBinding& binding : window_bindings()) {
        // The second member of insert's result is false when the key was already in the set.
        EXPECT_TRUE(seen.insert(binding.key).second) << binding.key << " bound twice";
        // These are searched for as parts of the name and with case, so "PageUp" would fail where
        // "PgUp" passes, and "RIGHT" fails where "Right" passes.
        for (const char* foreign : {"SDLK", "Page", "Return", "Escape", "Prior", "Next", "RIGHT"})
            EXPECT_EQ(binding.key.find(foreign), std::string_view::npos) << binding.key;
        const ParsedCommand command = parsed(binding.command);
        const CommandSignature* signature = command_signature(command.name);
        ASSERT_NE(signature, nullptr) << binding.command;
        EXPECT_EQ(check_arguments(*signature, command), "") << binding.command;
    }
    // The digits are the typed frame number's, not bindings.
    for (char digit = '0'; digit <= '9'; ++digit)
        EXPECT_EQ(binding_for(window_bindings(), std::string(1, digit)), nullptr);
    // mpv's key names come to the table's.
    EXPECT_EQ(key_from_mpv_name("Shift+RIGHT"), "Shift+Right");
    EXPECT_EQ(key_from_mpv_name("MBTN_RIGHT"), "right click");
    EXPECT_EQ(key_from_mpv_name("BS"), "Backspace");
    EXPECT_EQ(key_from_mpv_name("{"), "{");
    // The plus sign also joins modifiers to keys, as in Shift+RIGHT above, so alone it has to come
    // through as a key and not be split into two empty names.
    EXPECT_EQ(key_from_mpv_name("+"), "+");
}

TEST(PlayerCommands, ThePageDiffersOnlyWhereItMust)
{
    const std::vector<KeyBinding> page = page_bindings();
    EXPECT_EQ(binding_for(page, "q"), nullptr);  // a page cannot quit
    ASSERT_NE(binding_for(page, "Esc"), nullptr);
    EXPECT_EQ(binding_for(page, "Esc")->command, "set fullscreen no");
    // Counts the window's keys that the page takes over unchanged. The sums further down rest on
    // it.
    size_t same = 0;
    for (const KeyBinding& binding : window_bindings()) {
        const KeyBinding* there = binding_for(page, binding.key);
        bool differs = false;
        for (const BindingDifference& difference : page_binding_differences()) {
            differs = differs || difference.binding.key == binding.key;
            EXPECT_FALSE(difference.why.empty());
        }
        if (differs)
            continue;
        // A key with no listed difference has to be on the page with the same command. Changing or
        // dropping one on the page without adding a difference and its reason fails here.
        ASSERT_NE(there, nullptr) << binding.key;
        EXPECT_EQ(there->command, binding.command);
        ++same;
    }
    // The others are the page's own keys, on keys the window leaves free,
    // for the page's own commands.
    size_t own = 0;
    for (const BindingDifference& difference : page_binding_differences()) {
        // The window has this key too, so the difference replaces or removes a window binding and
        // is not one of the page's own.
        if (binding_for(window_bindings(), difference.binding.key) != nullptr)
            continue;
        ++own;
        ASSERT_NE(binding_for(page, difference.binding.key), nullptr) << difference.binding.key;
        const CommandSignature* signature = command_signature(parsed(difference.binding.command).name);
        ASSERT_NE(signature, nullptr) << difference.binding.command;
        EXPECT_FALSE(signature->page_only.empty()) << difference.binding.command;
    }
    // Window keys are either unchanged or named by a difference. With 5 differences, 2 of them the
    // page's own, the window would have same + 3 keys. A difference listed twice for one key would
    // upset the sum.
    EXPECT_EQ(same + page_binding_differences().size() - own, window_bindings().size());
    EXPECT_EQ(page.size(), same + page_binding_differences().size() -
                               static_cast<size_t>(std::count_if(page_binding_differences().begin(),
                                                                 page_binding_differences().end(),
                                                                 [](const BindingDifference& d) {
                                                                     // An empty command takes the key off the page, so it
                                                                     // is a difference that adds no binding: q counts
                                                                     // among the differences but not in the page's size,
                                                                     // while Esc counts in both.
                                                                     return d.binding.command.empty();
                                                                 })));
    // Every key the page takes is a line of its table, once, for a command
    // of the command table; a page-only command only there.
    std::set<std::string_view> seen;
    for (const KeyBinding& binding : page) {
        EXPECT_TRUE(seen.insert(binding.key).second) << binding.key << " bound twice on the page";
        const CommandSignature* signature = command_signature(parsed(binding.command).name);
        ASSERT_NE(signature, nullptr) << binding.command;
        EXPECT_EQ(check_arguments(*signature, parsed(binding.command)), "") << binding.command;
    }
    for (const KeyBinding& binding : window_bindings())
        EXPECT_TRUE(command_signature(parsed(binding.command).name)->page_only.empty()) << binding.command;
    // The page's list marks each difference and each key it leaves free.
    const std::string list = page_key_list();
    for (const BindingDifference& difference : page_binding_differences()) {
        // An unbound key has no line of its own in the list, so its comment has to name the key
        // before the reason. For a key that is bound, the comment is the reason alone.
        const std::string mark = difference.binding.command.empty()
                                     ? "# " + std::string(difference.binding.key) + ": unbound; "
                                     : std::string("# ");
        EXPECT_NE(list.find(mark + std::string(difference.why)), std::string::npos) << difference.binding.key;
    }
    // The leading newline asks for a line that starts with E, such as the one for Esc, and not for
    // an E somewhere inside a comment.
    EXPECT_NE(list.find("\nE"), std::string::npos);
    EXPECT_NE(list.find("# q: unbound"), std::string::npos);
}

TEST(PlayerCommands, TimesNameTheFrameOnTheScreen)
{
    // Every frame's start time names it, and a time just before names the
    // frame before; the seek keys' seconds are the frames they always were.
    for (uint64_t frame = 0; frame <= TIMELINE_FRAMES; ++frame) {
        // ASSERT ends the test at the first wrong frame; EXPECT would repeat the failure for the
        // rest of the timeline. The loop includes TIMELINE_FRAMES itself, the time at which the
        // last frame ends.
        ASSERT_EQ(frame_of_seconds(seconds_of_frame(frame)), static_cast<int64_t>(frame));
        // Frame 0 has no frame before it.
        if (frame > 0) {
            ASSERT_EQ(frame_of_seconds(seconds_of_frame(frame) - 1e-9), static_cast<int64_t>(frame) - 1);
        }
    }
    EXPECT_EQ(frame_of_seconds(1), static_cast<int64_t>(SEEK_SHORT_FRAMES));
    EXPECT_EQ(frame_of_seconds(5), static_cast<int64_t>(SEEK_FRAMES));
    EXPECT_EQ(frame_of_seconds(60), static_cast<int64_t>(SEEK_LONG_FRAMES));
    // Negative times give negative frames, for seeking backwards, and mirror the positive ones. At
    // about 70.09 frames a second (4402 / 62.80813) 5 s is 350.4 frames: dropping the fraction
    // gives 350 both ways, where rounding down would make the step back 351.
    EXPECT_EQ(frame_of_seconds(-5), -static_cast<int64_t>(SEEK_FRAMES));
    EXPECT_EQ(frame_of_seconds(62.808), 4401);  // 4402 starts at 62.80813 s
    EXPECT_EQ(frame_of_seconds(62.809), 4402);
    // Far outside what int64_t holds, about 9.2e18. Converting such a double directly is undefined
    // in C++, so the result has to be limited first and still lie past the end.
    EXPECT_GT(frame_of_seconds(1e300), static_cast<int64_t>(TIMELINE_FRAMES));
}

TEST(PlayerCommands, TheListsAndTheHelpComeFromTheTables)
{
    const std::string keys = input_key_list(window_bindings());
    EXPECT_NE(keys.find("Right"), std::string::npos);
    EXPECT_NE(keys.find("multiply speed 1/1.1\n"), std::string::npos);
    // The digits are in the list although no binding has them, since they type a frame number.
    EXPECT_NE(keys.find("0-9"), std::string::npos);
    // The newline in front lets the first line be found the same way as the others, by a newline
    // and then the name. The blank after a command and the " (" after a property keep a name from
    // matching a longer one that begins with it.
    const std::string commands = "\n" + input_command_list();
    for (const CommandSignature& signature : command_specs())
        EXPECT_NE(commands.find("\n" + std::string(signature.name) + " "), std::string::npos) << signature.name;
    for (const PropertyEntry& signature : property_specs())
        EXPECT_NE(commands.find("\n" + std::string(signature.name) + " ("), std::string::npos) << signature.name;
    EXPECT_NE(commands.find("seek <target> [<relative|absolute|"), std::string::npos);
    // One line for each row of bindings and one more.
    ASSERT_EQ(player_help_lines().size(), binding_rows(window_bindings()).size() + 1);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // two blanks show that the key list ends there.
    EXPECT_EQ(player_help_lines()[0].rfind("Space, p, k, right click  ", 0), 0u);
}

TEST(PlayerCommands, ThePageGetsTheBindingsAndRepliesAsJson)
{
    const nlohmann::json page = bindings_json(page_bindings());
    ASSERT_EQ(page["bindings"].size(), page_bindings().size());
    // Whole objects are compared, so a renamed or additional field fails as well. The page
    // receives the bindings in the table's order, with Space first.
    EXPECT_EQ(page["bindings"][0], (nlohmann::json{{"key", "Space"}, {"command", "cycle pause"}, {"help", "pause / play"}}));
    EXPECT_EQ(page["help"].size(), binding_help_lines(page_bindings()).size());
    EXPECT_EQ(page["differences"].size(), page_binding_differences().size());
    EXPECT_EQ(page["differences"][0]["key"], "q");
    EXPECT_EQ((CommandResult{"success", 4402}).reply(), (nlohmann::json{{"error", "success"}, {"data", 4402}}));
    // A failure replies with the error alone; a data field, even a null one, would make the
    // objects differ.
    EXPECT_EQ(CommandResult::fail("property not found").reply(), (nlohmann::json{{"error", "property not found"}}));
}

TEST(PlayerCommands, TheReadmeThePlayingManualAndTheManPageListTheTablesKeys)
{
    for (const char* page : {"README.md", "docs/PLAYING.md"}) {
        const std::string text = read_text(SOURCE_DIR + "/" + page);
        // After a change to the bindings this fails until the documents are updated, and the
        // message prints the table to paste in.
        EXPECT_NE(text.find(readme_rows()), std::string::npos)
            << page << "'s key table should read:\n" << readme_rows();
    }
    const std::string man = read_text(SOURCE_DIR + "/packaging/vgademo.6.in");
    // The entries have to stand together in the page in the table's order, with no other text
    // between them.
    EXPECT_NE(man.find(man_entries()), std::string::npos)
        << "packaging/vgademo.6.in's KEYS should hold:\n" << man_entries();
    EXPECT_NE(read_text(SOURCE_DIR + "/docs/PAGE.md").find(page_rows()), std::string::npos)
        << "docs/PAGE.md's key tables should read:\n" << page_rows();
}
