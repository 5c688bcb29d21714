#include "datamaker/excerpt.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` (a
// printable character of two to four bytes), or 0.
size_t utf8_sequence(std::string_view s)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n)
        return 0;
    for (size_t i = 1; i < n; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, surrogates or code points past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
        return 0;
    // C1 controls (U+0080..U+009F) are escaped like the C0 ones.
    if (lead == 0xC2 && byte(1) < 0xA0)
        return 0;
    return n;
}

}  // namespace

std::string excerpt(std::string_view input)
{
    std::string out;
    size_t i = 0;
    while (i < input.size() && out.size() < EXCERPT_MAX_BYTES) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = c >= 0x80 ? utf8_sequence(input.substr(i)) : 0; n != 0) {
            out.append(input.substr(i, n));
            i += n;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            ++i;
        }
    }
    if (i < input.size())
        out += "...";
    return out;
}
