/*
 * Turns two small records, a window's place and the frames where runs left off, into line-based
 * text and back; it opens no file itself. Both readers split the text with lines_of, skip blank
 * and '#' lines, and give up on the whole text at the first bad line, with the reason in why.
 * left_off_updated changes the list between a read and a write, keeping it to what the reader
 * accepts: each folder once, and no more than LEFT_OFF_MAX_ENTRIES.
 */
#include "run/player_memory.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "demo/timeline.h"

namespace {

// The lines of a text without their line ends; a last line without one too.
std::vector<std::string_view> lines_of(std::string_view text)
{
    // The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b": the final
    // line end adds no empty line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

bool is_comment_or_blank(std::string_view line)
{
    return line.empty() || line.front() == '#';
}

// A whole decimal number (an optional '-' first) within [low, high].
template <typename T>
bool number_in(std::string_view text, T low, T high, T& out)
{
    T value{};
    // from_chars takes no leading space or '+', and reports overflow as an error. The end check
    // refuses trailing characters such as "12px". On failure out keeps its old value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = value;
    return true;
}

// A position is kept within this of the origin: far beyond any desktop.
constexpr int MAX_POSITION = 1 << 20;

}  // namespace

std::string window_place_text(const WindowPlace& place)
{
    return "# where the vgademo window was when it last closed\n"
           "x=" + std::to_string(place.x) + "\ny=" + std::to_string(place.y) +
           "\nwidth=" + std::to_string(place.width) + "\nheight=" + std::to_string(place.height) +
           "\nfullscreen=" + (place.fullscreen ? "yes" : "no") + "\n";
}

std::optional<WindowPlace> window_place_from_text(std::string_view text, std::string& why)
{
    // The positions here are the case numbers of the switch below and the indexes of seen, so all
    // three must change together.
    static constexpr std::array<std::string_view, 5> KEYS = {"x", "y", "width", "height", "fullscreen"};
    std::array<bool, KEYS.size()> seen{};
    WindowPlace place;
    const std::vector<std::string_view> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Skipped lines are counted too, so the number matches what an editor shows.
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (is_comment_or_blank(line))
            continue;
        const size_t equals = line.find('=');
        const std::string_view key = line.substr(0, equals);
        const auto known = std::find(KEYS.begin(), KEYS.end(), key);
        // The test for '=' is needed besides the key lookup: a bare "width" has the whole line as
        // its key and would be found in KEYS.
        if (equals == std::string_view::npos || known == KEYS.end()) {
            why = where + "not one of x=, y=, width=, height=, fullscreen=";
            return std::nullopt;
        }
        const size_t index = static_cast<size_t>(known - KEYS.begin());
        if (seen[index]) {
            why = where + std::string(key) + " is given twice";
            return std::nullopt;
        }
        seen[index] = true;
        const std::string_view value = line.substr(equals + 1);
        bool ok = true;
        switch (index) {
        case 0: ok = number_in(value, -MAX_POSITION, MAX_POSITION, place.x); break;
        case 1: ok = number_in(value, -MAX_POSITION, MAX_POSITION, place.y); break;
        case 2: ok = number_in(value, 1, WINDOW_PLACE_MAX_SIZE, place.width); break;
        case 3: ok = number_in(value, 1, WINDOW_PLACE_MAX_SIZE, place.height); break;
        default:
            ok = value == "yes" || value == "no";
            place.fullscreen = value == "yes";
            break;
        }
        if (!ok) {
            // The value is cut to 40 bytes so that a damaged file cannot make a huge message.
            why = where + "bad " + std::string(key) + " '" + std::string(value.substr(0, 40)) + "'";
            return std::nullopt;
        }
    }
    // All five keys are required, so a returned place never mixes read values with defaults.
    for (size_t k = 0; k < KEYS.size(); ++k)
        if (!seen[k]) {
            why = "no " + std::string(KEYS[k]) + "=";
            return std::nullopt;
        }
    return place;
}

std::string left_off_text(const std::vector<LeftOff>& places)
{
    std::string text = "# where vgademo runs left off: frame, then the data folder (newest first)\n";
    // A line break in a folder's name would split its entry in two, and the reader refuses an
    // empty name; either would cost the whole list, so such entries are left out.
    for (const LeftOff& place : places)
        if (place.data_dir.find_first_of("\r\n") == std::string::npos && !place.data_dir.empty())
            text += std::to_string(place.frame) + " " + place.data_dir + "\n";
    return text;
}

std::optional<std::vector<LeftOff>> left_off_from_text(std::string_view text, std::string& why)
{
    std::vector<LeftOff> places;
    const std::vector<std::string_view> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (is_comment_or_blank(line))
            continue;
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        // Only the first space separates, so a folder may contain spaces: "4402 my data" is frame
        // 4402 and folder "my data".
        const size_t space = line.find(' ');
        LeftOff place;
        if (space == std::string_view::npos || space + 1 == line.size() ||
            !number_in<uint64_t>(line.substr(0, space), 0, TIMELINE_FRAMES - 1, place.frame)) {
            why = where + "not a frame from 0 to " + std::to_string(TIMELINE_FRAMES - 1) +
                  " and a folder";
            return std::nullopt;
        }
        place.data_dir = std::string(line.substr(space + 1));
        const bool again = std::any_of(places.begin(), places.end(),
                                       [&](const LeftOff& p) { return p.data_dir == place.data_dir; });
        if (again) {
            why = where + "the folder is named twice";
            return std::nullopt;
        }
        // Tested before the entry is added: a list of exactly LEFT_OFF_MAX_ENTRIES is accepted,
        // one more is refused.
        if (places.size() == LEFT_OFF_MAX_ENTRIES) {
            why = "more than " + std::to_string(LEFT_OFF_MAX_ENTRIES) + " folders";
            return std::nullopt;
        }
        places.push_back(std::move(place));
    }
    return places;
}

std::vector<LeftOff> left_off_updated(std::vector<LeftOff> places, const std::string& data_dir,
                                      std::optional<uint64_t> frame)
{
    // Removing the folder's old entry first keeps it from being listed twice. Without a frame
    // nothing is put back, so the folder is forgotten.
    std::erase_if(places, [&](const LeftOff& p) { return p.data_dir == data_dir; });
    if (frame)
        places.insert(places.begin(), LeftOff{data_dir, *frame});
    // The newest entry is at the front, so the cut drops the oldest.
    if (places.size() > LEFT_OFF_MAX_ENTRIES)
        places.resize(LEFT_OFF_MAX_ENTRIES);
    return places;
}
