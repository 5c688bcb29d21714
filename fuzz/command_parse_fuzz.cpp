// Fuzz target for the command parser: every input as a command line and as
// the JSON of a command. Besides the sanitizers' checks: a line that parses
// is written back (command_line_text) and must parse to the same command,
// and the argument check answers every parsed command without failing.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/command_parse.h"
#include "run/command_values.h"
#include "run/commands.h"

namespace {

void check(const ParsedCommand& command)
{
    if (const CommandSignature* signature = command_signature(command.name))
        (void)check_arguments(*signature, command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParsedCommand command;
    std::string error;
    if (parse_command_line(text, command, error)) {
        check(command);
        ParsedCommand again;
        if (!parse_command_line(command_line_text(command), again, error) || again.name != command.name ||
            again.args != command.args || again.no_osd != command.no_osd)
            std::abort();  // written back, it must read the same
    }
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_discarded() && parse_command_json(json, command, error))
        check(command);
    (void)value_number(text);
    (void)value_integer(text);
    return 0;
}
