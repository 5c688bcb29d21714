// The argument and property values of the command table as text: reals
// without the C library's locale ("1.5", "-5", "1/1.1", "2e-1"), flags
// (yes/no, true/false, 1/0, on/off), and the check of a command's
// arguments against its ArgSpecs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/commands.h"

// A finite real, or nullopt.
std::optional<double> value_number(std::string_view text);
// A whole number (a real with no fraction, as JSON may write 2.0), or nullopt.
std::optional<int64_t> value_integer(std::string_view text);
std::optional<bool> value_flag(std::string_view text);
// The command's arguments against its signature: "" when they fit, else what is
// wrong ("seek: 'x' is not a number for <target>").
std::string check_arguments(const CommandSignature& signature, const ParsedCommand& command);
