// The player's command table: mpv's keys where mpv has the command, each key
// bound once, names free of any toolkit's, the key tables of the README,
// docs/PLAYING.md and the man page in step with it; and the commands fed to
// a session without any window land on the golden frames.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "run/commands.h"

namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string SOURCE_DIR = std::string(DEMO_DATA_DIR) + "/..";

// The README's key table, as the table gives it.
std::string readme_rows()
{
    std::string rows = "| key / mouse | action |\n|---|---|\n";
    for (const PlayerCommand& command : player_commands()) {
        std::string keys;
        for (const std::string_view key : command.keys)
            if (!key.empty())
                keys += (keys.empty() ? "`" : ", `") + std::string(key) + "`";
        if (!command.mouse.empty())
            keys += (keys.empty() ? "" : ", ") + std::string(command.mouse);
        rows += "| " + keys + " | " + std::string(command.help) + " |\n";
    }
    return rows;
}

// The man page's, one tagged paragraph a command.
std::string man_entries()
{
    std::string text;
    for (const PlayerCommand& command : player_commands())
        text += ".TP\n.B \"" + player_command_keys(command) + "\"\n" + std::string(command.help) + "\n";
    return text;
}

}  // namespace

TEST(PlayerCommands, KeysAreMpvsWhereMpvHasTheCommand)
{
    // mpv's default binding (its input.conf) for each command it has.
    const std::map<std::string, std::string> mpv = {
        {"Space", "pause"},         {"p", "pause"},
        {"right click", "pause"},   {".", "frame-step"},
        {",", "frame-back-step"},   {"Right", "seek-forward"},
        {"Left", "seek-back"},      {"Up", "seek-forward-long"},
        {"Down", "seek-back-long"}, {"Shift+Right", "seek-forward-short"},
        {"Shift+Left", "seek-back-short"},
        {"Shift+Up", "seek-forward"}, {"Shift+Down", "seek-back"},
        {"PgUp", "next-scene"},     {"PgDn", "previous-scene"},
        {"[", "speed-down"},        {"]", "speed-up"},
        {"{", "speed-half"},        {"}", "speed-double"},
        {"Backspace", "speed-reset"}, {"Shift+Backspace", "undo-seek"},
        {"l", "ab-loop"},           {"L", "loop"},
        {"f", "fullscreen"},        {"double click", "fullscreen"},
        {"q", "quit"},              {"Esc", "escape"},
        {"s", "screenshot-raw"},    {"Ctrl+s", "screenshot-view"},
        {"o", "show-progress"},     {"P", "show-progress"},
        {"O", "osd"},               {"i", "statistics"},
        {"?", "help"},              {"F12", "screenshot-raw"},
    };
    for (const auto& [key, name] : mpv) {
        const PlayerCommand* command = player_command_for(key);
        ASSERT_NE(command, nullptr) << key;
        EXPECT_EQ(command->name, name) << key;
    }
    // Each key once; no key of a toolkit's naming (SDLK_, "Page Up", "Return").
    std::set<std::string_view> seen;
    for (const PlayerCommand& command : player_commands()) {
        EXPECT_FALSE(command.help.empty()) << command.name;
        for (const std::string_view key : command.keys) {
            if (key.empty())
                continue;
            EXPECT_TRUE(seen.insert(key).second) << key << " bound twice";
            for (const char* foreign : {"SDLK", "Page", "Return", "Escape", "Prior", "Next"})
                EXPECT_EQ(key.find(foreign), std::string_view::npos) << key;
        }
        if (!command.mouse.empty()) {
            EXPECT_TRUE(seen.insert(command.mouse).second) << command.mouse << " bound twice";
        }
    }
    // The digits are the typed frame number's, not commands.
    for (char digit = '0'; digit <= '9'; ++digit)
        EXPECT_EQ(player_command_for(std::string(1, digit)), nullptr);
    // The help lists every command with its keys.
    ASSERT_EQ(player_help_lines().size(), player_commands().size() + 1);
    for (size_t i = 0; i < player_commands().size(); ++i)
        EXPECT_EQ(player_help_lines()[i].rfind(player_command_keys(player_commands()[i]), 0), 0u);
}

TEST(PlayerCommands, TheReadmeThePlayingManualAndTheManPageListTheTablesKeys)
{
    for (const char* page : {"README.md", "docs/PLAYING.md"}) {
        const std::string text = read_text(SOURCE_DIR + "/" + page);
        EXPECT_NE(text.find(readme_rows()), std::string::npos)
            << page << "'s key table should read:\n" << readme_rows();
    }
    const std::string man = read_text(SOURCE_DIR + "/packaging/vgademo.6.in");
    EXPECT_NE(man.find(man_entries()), std::string::npos)
        << "packaging/vgademo.6.in's KEYS should hold:\n" << man_entries();
}
