#include "displays/headless/frame_selection.h"

#include <algorithm>
#include <charconv>

bool FrameSelection::contains(uint64_t frame) const
{
    if (ranges.empty())
        return true;
    return std::any_of(ranges.begin(), ranges.end(),
                       [frame](const auto& r) { return frame >= r.first && frame <= r.second; });
}

std::optional<uint64_t> FrameSelection::last() const
{
    if (ranges.empty())
        return std::nullopt;
    uint64_t last = 0;
    for (const auto& r : ranges)
        last = std::max(last, r.second);
    return last;
}

namespace {
bool parse_number(std::string_view text, uint64_t& value)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}
}  // namespace

std::optional<FrameSelection> frame_selection_parse(const std::string& text, std::string& error)
{
    FrameSelection selection;
    std::string_view rest = text;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        uint64_t first = 0;
        uint64_t last = 0;
        bool ok = dash == std::string_view::npos
                      ? parse_number(item, first) && ((last = first), true)
                      : parse_number(item.substr(0, dash), first) &&
                            parse_number(item.substr(dash + 1), last) && first <= last;
        if (!ok) {
            error = "bad frame list item '" + std::string(item) +
                    "' (expected N or N-M with N <= M, separated by commas)";
            return std::nullopt;
        }
        selection.ranges.emplace_back(first, last);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return selection;
}
