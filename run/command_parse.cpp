/*
 * Turns a command line or a JSON array into a name and text arguments, and a parsed command back
 * into a line. parse_command_line() takes one word at a time through next_word() and drops leading
 * prefixes; parse_command_json() converts the array's elements in order. Both reset the result
 * first; when they return false it may be partly filled. command_line_text() quotes by the rules
 * the line parser reads, so its text parses back to the same name, arguments and no_osd.
 */
#include "run/command_parse.h"

#include <nlohmann/json.hpp>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_prefix(std::string_view word)
{
    for (const char* prefix : {"no-osd", "osd-auto", "osd-msg", "osd-bar", "osd-msg-bar", "raw",
                               "async", "sync", "expand-properties"})
        if (word == prefix)
            return true;
    return false;
}

// One word from `at` on; false (and error) on an open quote.
bool next_word(std::string_view line, size_t& at, std::string& word, bool& quoted, std::string& error)
{
    word.clear();
    quoted = false;
    // Quoted and bare pieces that touch make one word: a"b c"d is read as "ab cd".
    while (at < line.size() && !is_blank(line[at])) {
        const char c = line[at];
        if (c == '"') {
            quoted = true;
            for (++at;; ++at) {
                if (at >= line.size()) {
                    error = "a double quote is not closed";
                    return false;
                }
                if (line[at] == '"')
                    break;
                // An escape other than \n and \t gives the character itself, which covers \" and
                // \\. A backslash that ends the line is kept as text, and the next turn reports
                // the open quote.
                if (line[at] == '\\' && at + 1 < line.size()) {
                    const char e = line[++at];
                    word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    word += line[at];
                }
            }
            ++at;
        } else if (c == '\'') {
            quoted = true;
            // Nothing is escaped here, so the next single quote closes the piece.
            const size_t end = line.find('\'', at + 1);
            if (end == std::string_view::npos) {
                error = "a single quote is not closed";
                return false;
            }
            word.append(line.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            word += c;
            ++at;
        }
    }
    return true;
}

}  // namespace

bool parse_command_line(std::string_view line, ParsedCommand& command, std::string& error)
{
    command = {};
    std::vector<std::string> words;
    size_t at = 0;
    while (true) {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        // A # is looked for where a word would begin; inside a word, as in a#b, it is an ordinary
        // character.
        if (at >= line.size() || line[at] == '#')
            break;
        std::string word;
        bool quoted = false;
        if (!next_word(line, at, word, quoted, error))
            return false;
        // Prefixes count before the name and unquoted: raw is skipped, while "raw" in quotes
        // becomes the name.
        if (words.empty() && command.name.empty() && !quoted && is_prefix(word)) {
            command.no_osd = command.no_osd || word == "no-osd";
            continue;
        }
        words.push_back(std::move(word));
    }
    // A line of blanks, prefixes or a comment alone also ends here.
    if (words.empty()) {
        error = "an empty command";
        return false;
    }
    command.name = std::move(words.front());
    command.args.assign(words.begin() + 1, words.end());
    return true;
}

bool parse_command_json(const nlohmann::json& array, ParsedCommand& command, std::string& error)
{
    command = {};
    if (!array.is_array() || array.empty()) {
        error = "a command is a non-empty array: [\"name\", arguments...]";
        return false;
    }
    // Prefixes are not looked for in an array: a first element "no-osd" becomes the name, and
    // no_osd stays false.
    for (size_t i = 0; i < array.size(); ++i) {
        const nlohmann::json& item = array[i];
        std::string text;
        if (item.is_string())
            text = item.get<std::string>();
        else if (i == 0) {
            error = "a command's name is a string";
            return false;
        } else if (item.is_boolean())
            text = item.get<bool>() ? "yes" : "no";
        else if (item.is_number())
            text = item.dump();
        else if (item.is_array() || item.is_object())
            text = item.dump();
        else {
            // The name is element 0, so i is the argument's number from 1: ["set", "pause", null]
            // reports argument 2.
            error = "argument " + std::to_string(i) + " is null";
            return false;
        }
        if (i == 0)
            command.name = std::move(text);
        else
            command.args.push_back(std::move(text));
    }
    if (command.name.empty()) {
        error = "a command's name is empty";
        return false;
    }
    return true;
}

std::string command_line_text(const ParsedCommand& command)
{
    std::string text = command.no_osd ? "no-osd " : "";
    std::vector<std::string> words{command.name};
    words.insert(words.end(), command.args.begin(), command.args.end());
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& arg = words[i];
        if (i > 0)
            text += ' ';
        // A name spelled like a prefix is quoted, or parsing the text again would skip it. An
        // empty word needs quotes to exist at all.
        bool plain = !arg.empty() && !(i == 0 && is_prefix(arg));
        for (const char c : arg)
            plain = plain && !is_blank(c) && c != '"' && c != '\'' && c != '#' && c != '\\';
        if (plain) {
            text += arg;
            continue;
        }
        text += "\"";
        // Within double quotes the parser gives a meaning to the quote and the backslash, so both
        // are escaped; a newline is written as \n to keep the text on one line.
        for (const char c : arg)
            text += c == '"' ? "\\\"" : c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
        text += "\"";
    }
    return text;
}
