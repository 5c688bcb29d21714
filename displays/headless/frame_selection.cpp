/*
 * Parses a comma-separated list into inclusive ranges and answers membership and the highest frame
 * from them. Ranges keep the order given and may overlap, so both queries scan the list instead of
 * relying on sorting.
 */
#include "displays/headless/frame_selection.h"

#include <algorithm>
#include <string_view>

#include "run/frame_text.h"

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

std::optional<FrameSelection> frame_selection_parse(const std::string& text, std::string& error)
{
    FrameSelection selection;
    std::string_view rest = text;
    // The loop ends at the item with no comma after it, so empty text or a trailing comma still
    // gives frame_from_text an empty item to judge.
    while (true) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        uint64_t first = 0;
        uint64_t last = 0;
        std::string why;
        // A single N becomes the range N-N: the comma expression copies first into last only after
        // a successful parse, then yields true.
        const bool ok = dash == std::string_view::npos
                            ? frame_from_text(item, first, why) && ((last = first), true)
                            : frame_from_text(item.substr(0, dash), first, why) &&
                                  frame_from_text(item.substr(dash + 1), last, why);
        if (!ok || first > last) {
            error = "bad frame list item '" + std::string(item) + "': " +
                    (ok ? "the range ends before it starts" : why) +
                    "; a list is N or N-M, separated by commas";
            return std::nullopt;
        }
        selection.ranges.emplace_back(first, last);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return selection;
}
