/*
 * Turns argument text into numbers and flags, and checks a parsed command against its table entry.
 * The number readers share one hand-written scanner that takes a point as the decimal mark
 * whatever the locale, accepts text only when it has consumed the whole of it, and refuses results
 * that are not finite. The argument check calls those same readers, so a numeric argument that
 * passed it can be read again the same way and dereferenced. No state is kept between calls.
 */
#include "run/command_values.h"

#include <cmath>

namespace {

// [+-]digits[.digits][e[+-]digits], the whole text.
std::optional<double> decimal(std::string_view text)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long double value = 0;
    bool digits = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        digits = true;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        long double scale = 0.1L;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value += (text[at++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    // One flag serves both halves, so "5." and ".5" pass, while empty text, "-" and "." do not.
    if (!digits)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool minus = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            minus = text[at++] == '-';
        int exponent = 0;
        bool any = false;
        // The bound keeps the int from overflowing. Digits left unread then fail the full-length
        // test below: 1e123456 stops at 12345 with the 6 remaining.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && exponent < 10000) {
            exponent = exponent * 10 + (text[at++] - '0');
            any = true;
        }
        if (!any)
            return std::nullopt;
        value *= std::pow(10.0L, minus ? -exponent : exponent);
    }
    if (at != text.size())
        return std::nullopt;
    const double out = static_cast<double>(negative ? -value : value);
    if (!std::isfinite(out))
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<double> value_number(std::string_view text)
{
    // mpv's ratio form: 1/1.1, 16:9.
    const size_t ratio = text.find_first_of("/:");
    // The split is at the first separator and both sides must be complete numbers, so 1/2/3 fails
    // on "2/3".
    if (ratio != std::string_view::npos) {
        const auto top = decimal(text.substr(0, ratio));
        const auto bottom = decimal(text.substr(ratio + 1));
        if (!top || !bottom || *bottom == 0)
            return std::nullopt;
        return *top / *bottom;
    }
    return decimal(text);
}

std::optional<int64_t> value_integer(std::string_view text)
{
    const auto number = decimal(text);
    // The size test precedes the cast and keeps it in range; 1e15 is below 2^53, where a double
    // still holds whole numbers exactly. Ratios are not read here, so "4/2" is refused although it
    // equals 2.
    if (!number || std::floor(*number) != *number || std::fabs(*number) > 1e15)
        return std::nullopt;
    return static_cast<int64_t>(*number);
}

std::optional<bool> value_flag(std::string_view text)
{
    if (text == "yes" || text == "true" || text == "1" || text == "on")
        return true;
    if (text == "no" || text == "false" || text == "0" || text == "off")
        return false;
    return std::nullopt;
}

std::string check_arguments(const CommandSignature& signature, const ParsedCommand& command)
{
    const std::string name(signature.name);
    size_t required = 0;
    bool rest = false;
    for (const ArgSignature& arg : signature.args) {
        required += arg.optional ? 0 : 1;
        rest = rest || arg.rest;
    }
    if (command.args.size() < required)
        return name + ": " + std::to_string(required) + " argument" + (required == 1 ? "" : "s") +
               " needed, " + std::to_string(command.args.size()) + " given";
    if (!rest && command.args.size() > signature.args.size())
        return name + ": at most " + std::to_string(signature.args.size()) + " argument" +
               (signature.args.size() == 1 ? "" : "s") + ", " + std::to_string(command.args.size()) +
               " given";
    for (size_t i = 0; i < command.args.size(); ++i) {
        // Arguments past the end of the signature are checked against its last entry, which is how
        // a rest argument covers many values. An empty signature cannot make size() - 1 wrap,
        // because the count test above has already returned if there were arguments.
        const ArgSignature& arg = signature.args[std::min(i, signature.args.size() - 1)];
        const std::string& value = command.args[i];
        const std::string where = name + ": '" + value + "' ";
        switch (arg.kind) {
        case ArgKind::number:
            if (!value_number(value))
                return where + "is not a number for <" + std::string(arg.name) + ">";
            break;
        case ArgKind::integer:
            if (!value_integer(value))
                return where + "is not a whole number for <" + std::string(arg.name) + ">";
            break;
        case ArgKind::property:
            if (property_entry(value) == nullptr)
                return where + "is not a property (see --input-cmdlist)";
            break;
        case ArgKind::choice: {
            std::string_view rest_of = value;
            while (true) {
                // With flags set, the value is split at '+' and each piece must equal a whole
                // choice: "a+b" is tested as "a", then "b". Without flags the value is one piece,
                // plus signs included.
                const size_t plus = arg.flags ? rest_of.find('+') : std::string_view::npos;
                const std::string_view one = rest_of.substr(0, plus);
                bool known = false;
                std::string_view choices = arg.choices;
                while (!choices.empty()) {
                    const size_t bar = choices.find('|');
                    known = known || choices.substr(0, bar) == one;
                    choices = bar == std::string_view::npos ? "" : choices.substr(bar + 1);
                }
                if (!known)
                    return where + "is not one of " + std::string(arg.choices);
                if (plus == std::string_view::npos)
                    break;
                rest_of.remove_prefix(plus + 1);
            }
            break;
        }
        case ArgKind::text:
            break;
        }
    }
    return {};
}
