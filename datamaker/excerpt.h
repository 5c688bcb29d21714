// A short, printable excerpt of a user's input for an error line: at most
// EXCERPT_MAX_BYTES of it, control characters and bytes that are not UTF-8
// written as \xNN, and "..." where it was cut. An error never echoes a
// whole input (a 10 KB word, a terminal's escape sequences).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t EXCERPT_MAX_BYTES = 40;

std::string excerpt(std::string_view input);
