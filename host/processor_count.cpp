// Reading a cgroup CPU quota (the same text on every system: the tests read
// it everywhere).
#include "host/processor_count.h"

#include <algorithm>
#include <charconv>

namespace {

// The text's leading whole number after blanks, or nullopt; text moves past it.
std::optional<long long> leading_number(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

}  // namespace

std::optional<unsigned> host_quota_processors(std::string_view text)
{
    const std::optional<long long> quota = leading_number(text);  // ("max": none)
    const std::optional<long long> period = leading_number(text);
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    return static_cast<unsigned>(std::max<long long>(1, (*quota + *period - 1) / *period));
}
