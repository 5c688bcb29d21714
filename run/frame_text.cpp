#include "run/frame_text.h"

#include <charconv>

#include "demo/timeline.h"

namespace {

// Above this many seconds every time is past the end; keeping the whole
// part this small keeps the exact product below in 64 bits.
constexpr uint64_t MAX_SECONDS = 10000;
constexpr size_t MAX_DECIMALS = 9;

bool all_digits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool parse_digits(std::string_view text, uint64_t& value)
{
    if (!all_digits(text))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        value = UINT64_MAX;  // certainly past the end
        return true;
    }
    return ec == std::errc{} && end == text.data() + text.size();
}

// "SS" or "SS.DDD": whole seconds and the decimals as numerator over 10^k.
bool parse_seconds(std::string_view text, uint64_t& whole, uint64_t& fraction, uint64_t& scale)
{
    const size_t dot = text.find('.');
    if (!parse_digits(text.substr(0, dot), whole))
        return false;
    fraction = 0;
    scale = 1;
    if (dot == std::string_view::npos)
        return true;
    const std::string_view decimals = text.substr(dot + 1);
    if (!all_digits(decimals) || decimals.size() > MAX_DECIMALS)
        return false;
    for (const char c : decimals) {
        fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
        scale *= 10;
    }
    return true;
}

// The frame on the screen at whole + fraction / scale seconds: exact,
// floor((whole * scale + fraction) * RATE_NUM / (scale * RATE_DEN)).
uint64_t frame_at(uint64_t whole, uint64_t fraction, uint64_t scale)
{
    if (whole > MAX_SECONDS)
        return UINT64_MAX;
    return (whole * scale + fraction) * TIMELINE_RATE_NUM / (scale * TIMELINE_RATE_DEN);
}

// The text as a frame, not yet checked against the run's length.
bool parse_frame(std::string_view text, uint64_t& frame)
{
    uint64_t whole = 0;
    uint64_t fraction = 0;
    uint64_t scale = 1;
    if (!text.empty() && text.back() == 's') {
        if (!parse_seconds(text.substr(0, text.size() - 1), whole, fraction, scale))
            return false;
        frame = frame_at(whole, fraction, scale);
        return true;
    }
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        uint64_t minutes = 0;
        const std::string_view seconds = text.substr(colon + 1);
        const size_t dot = seconds.find('.');
        // m:ss as a clock shows it: two digits of seconds, below 60.
        if (!parse_digits(text.substr(0, colon), minutes) || seconds.substr(0, dot).size() != 2 ||
            !parse_seconds(seconds, whole, fraction, scale) || whole >= 60)
            return false;
        frame = minutes > MAX_SECONDS / 60 ? UINT64_MAX : frame_at(minutes * 60 + whole, fraction, scale);
        return true;
    }
    return parse_digits(text, frame);
}

}  // namespace

std::string frame_text_hint()
{
    return "give a frame number from 0 to " + std::to_string(TIMELINE_FRAMES - 1) +
           " or a time up to " + timeline_clock_text(TIMELINE_FRAMES) + " (e.g. 62.5s, 1:02.5)";
}

bool frame_from_text(std::string_view text, uint64_t& frame, std::string& error)
{
    uint64_t parsed = 0;
    if (!parse_frame(text, parsed) || parsed >= TIMELINE_FRAMES) {
        error = frame_text_hint();
        return false;
    }
    frame = parsed;
    return true;
}
