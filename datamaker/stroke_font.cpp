/*
 * Turns UTF-8 text into the capitals and signs of a stroke font, and turns such a character into
 * polylines inside a box the caller gives. Decoding comes first: font_decode checks the bytes,
 * joins combining marks, folds to upper case and refuses what has no glyph. The width, accent and
 * drawing functions expect characters in that folded form. They share one table, compose, which
 * splits an accented capital into a base letter and a mark, so both halves are measured and drawn
 * by the same code wherever they occur. Nothing is kept between calls.
 */
#include "datamaker/stroke_font.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr char32_t HEART = 0x2665;
constexpr char32_t HEART_HEAVY = 0x2764;  // drawn as the same heart
constexpr char32_t STAR = 0x2605;

// The marks from grave to ring sit above the letter, cedilla hangs below it, and stroke and bar
// cross it. font_has_accent relies on this split, so a new mark has to be placed there as well as
// in draw_accent.
enum class Accent { none, grave, acute, circumflex, tilde, diaeresis, ring, cedilla, stroke, bar };

// A character without a mark is its own base with Accent::none, so callers can use base without
// testing for an accent first.
struct Composed {
    char32_t base;
    Accent accent;
};

// The accented capitals of Latin-1 (0xC0..0xDD) as a base letter and a mark.
Composed compose(char32_t c)
{
    // The gaps are deliberate: 0xC6 and 0xDE fall to the default because they are drawn whole, and
    // 0xD7 is the multiplication sign, which then counts as not drawable.
    switch (c) {
    case 0xC0: return {'A', Accent::grave};
    case 0xC1: return {'A', Accent::acute};
    case 0xC2: return {'A', Accent::circumflex};
    case 0xC3: return {'A', Accent::tilde};
    case 0xC4: return {'A', Accent::diaeresis};
    case 0xC5: return {'A', Accent::ring};
    case 0xC7: return {'C', Accent::cedilla};
    case 0xC8: return {'E', Accent::grave};
    case 0xC9: return {'E', Accent::acute};
    case 0xCA: return {'E', Accent::circumflex};
    case 0xCB: return {'E', Accent::diaeresis};
    case 0xCC: return {'I', Accent::grave};
    case 0xCD: return {'I', Accent::acute};
    case 0xCE: return {'I', Accent::circumflex};
    case 0xCF: return {'I', Accent::diaeresis};
    case 0xD0: return {'D', Accent::bar};
    case 0xD1: return {'N', Accent::tilde};
    case 0xD2: return {'O', Accent::grave};
    case 0xD3: return {'O', Accent::acute};
    case 0xD4: return {'O', Accent::circumflex};
    case 0xD5: return {'O', Accent::tilde};
    case 0xD6: return {'O', Accent::diaeresis};
    case 0xD8: return {'O', Accent::stroke};
    case 0xD9: return {'U', Accent::grave};
    case 0xDA: return {'U', Accent::acute};
    case 0xDB: return {'U', Accent::circumflex};
    case 0xDC: return {'U', Accent::diaeresis};
    case 0xDD: return {'Y', Accent::acute};
    case 0x178: return {'Y', Accent::diaeresis};  // the capital of y with diaeresis
    default: return {c, Accent::none};
    }
}

// True for characters that draw_base can draw without a mark. A glyph added there must be listed
// here too, or font_decode refuses it. Lower case is absent because text is folded before it is
// tested.
bool plain(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (char32_t p : {U' ', U'!', U'?', U'.', U',', U'-', U'\'', U'&', U'+', U':'})
        if (c == p)
            return true;
    // Æ, Þ and ß have glyphs of their own.
    return c == HEART || c == STAR || c == 0xC6 || c == 0xDE || c == 0xDF;
}

// Lower case to upper case, in ASCII and Latin-1.
char32_t upper(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    // Latin-1 keeps its small letters 32 above the capitals: 0xE9 becomes 0xC9. The division sign
    // 0xF7 lies in that range but is no letter; without the exception it would turn into 0xD7, and
    // the error message would show the wrong sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    // The capital of this letter lies outside Latin-1; subtracting 32 would give 0xDF, which is a
    // different letter.
    if (c == 0xFF)
        return 0x178;
    if (c == HEART_HEAVY)
        return HEART;
    return c;
}

// compose hands back unknown characters with Accent::none, so that result alone does not mean a
// glyph exists; plain has to settle those.
bool drawable(char32_t c)
{
    return plain(c) || compose(c).accent != Accent::none;
}

// Encodes one character for the error message. U+20AC, for instance, takes the three-byte branch
// and gives E2 82 AC. The value must be a valid code point, which next_utf8 has ensured by then.
std::string utf8_of(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// A glyph under construction: points given as fractions of its box.
struct Pen {
    // The box: top-left corner and size in the caller's units. Fractions below 0 or above 1 are
    // allowed and reach outside it, which is how accents and tails are drawn.
    double x, y, w, h;
    StrokeShape shape;

    StrokePoint at(double fx, double fy) const { return {x + fx * w, y + fy * h}; }
    // Adds one connected stroke. Each inner list must hold at least two numbers, x then y, since
    // both are read without a check.
    void line(std::initializer_list<std::initializer_list<double>> points)
    {
        Stroke s;
        for (const auto& p : points)
            s.push_back(at(*p.begin(), *(p.begin() + 1)));
        shape.push_back(s);
    }
    // A dot is a stroke of two equal points, so it has a position but no length.
    void dot(double fx, double fy) { line({{fx, fy}, {fx, fy}}); }
    // An arc of the ellipse about (fx, fy) with radii (frx, fry), in box fractions.
    void arc(double fx, double fy, double frx, double fry, double from, double to)
    {
        shape.push_back(stroke_arc(x + fx * w, y + fy * h, frx * w, fry * h, from, to));
    }
};

// Appends the strokes of one unaccented character. The pen's shape must be empty on entry, because
// H, E, L, O and Q assign to it and would discard earlier strokes. Angles grow clockwise on screen
// as y points down, so an arc whose second angle is smaller runs anticlockwise.
void draw_base(Pen& p, char32_t c)
{
    // H, E, L and O are drawn exactly as the built-in "HELLO" always was.
    const double x = p.x, y = p.y, w = p.w, h = p.h;
    // Right edge, bottom edge and middle height, in the caller's units rather than in fractions.
    const double r = x + w, b = y + h, m = y + h / 2;
    switch (c) {
    case 'H': p.shape = {{{x, y}, {x, b}}, {{r, y}, {r, b}}, {{x, m}, {r, m}}}; return;
    case 'E': p.shape = {{{r, y}, {x, y}, {x, b}, {r, b}}, {{x, m}, {r - w / 6, m}}}; return;
    case 'L': p.shape = {{{x, y}, {x, b}, {r, b}}}; return;
    case 'O': p.shape = {stroke_rounded_box(x, y, r, b, w * 0.4)}; return;
    case 'A': p.line({{0, 1}, {0.5, 0}, {1, 1}}); p.line({{0.22, 0.6}, {0.78, 0.6}}); return;
    case 'B':
        p.line({{0, 0.5}, {0.7, 0.5}, {0.92, 0.4}, {0.92, 0.1}, {0.7, 0}, {0, 0}, {0, 1}, {0.75, 1},
                {1, 0.88}, {1, 0.62}, {0.75, 0.5}});
        return;
    case 'C': p.arc(0.5, 0.5, 0.5, 0.5, -40, -320); return;
    // The arc runs from (0.45, 1) round the right side to (0.45, 0), the two open ends of the line
    // before it.
    case 'D': p.line({{0.45, 0}, {0, 0}, {0, 1}, {0.45, 1}}); p.arc(0.45, 0.5, 0.55, 0.5, 90, -90); return;
    case 'F': p.line({{1, 0}, {0, 0}, {0, 1}}); p.line({{0, 0.5}, {0.8, 0.5}}); return;
    case 'G': p.arc(0.5, 0.5, 0.5, 0.5, -40, -360); p.line({{1, 0.5}, {0.55, 0.5}}); return;
    case 'I': p.line({{0.5, 0}, {0.5, 1}}); return;
    case 'J': p.line({{1, 0}, {1, 0.7}}); p.arc(0.5, 0.7, 0.5, 0.3, 0, 180); return;
    case 'K': p.line({{0, 0}, {0, 1}}); p.line({{1, 0}, {0, 0.6}}); p.line({{0.3, 0.42}, {1, 1}}); return;
    case 'M': p.line({{0, 1}, {0, 0}, {0.5, 0.6}, {1, 0}, {1, 1}}); return;
    case 'N': p.line({{0, 1}, {0, 0}, {1, 1}, {1, 0}}); return;
    case 'P': p.line({{0, 1}, {0, 0}, {0.75, 0}, {1, 0.13}, {1, 0.42}, {0.75, 0.55}, {0, 0.55}}); return;
    case 'Q': p.shape = {stroke_rounded_box(x, y, r, b, w * 0.4)}; p.line({{0.6, 0.7}, {1, 1.05}}); return;
    case 'R':
        p.line({{0, 1}, {0, 0}, {0.75, 0}, {1, 0.13}, {1, 0.42}, {0.75, 0.55}, {0, 0.55}});
        p.line({{0.45, 0.55}, {1, 1}});
        return;
    case 'S':
        p.line({{1, 0.12}, {0.8, 0}, {0.2, 0}, {0, 0.13}, {0, 0.38}, {0.2, 0.5}, {0.8, 0.5}, {1, 0.62},
                {1, 0.87}, {0.8, 1}, {0.2, 1}, {0, 0.88}});
        return;
    case 'T': p.line({{0, 0}, {1, 0}}); p.line({{0.5, 0}, {0.5, 1}}); return;
    case 'U': p.line({{0, 0}, {0, 0.65}}); p.arc(0.5, 0.65, 0.5, 0.35, 180, 0); p.line({{1, 0.65}, {1, 0}}); return;
    case 'V': p.line({{0, 0}, {0.5, 1}, {1, 0}}); return;
    case 'W': p.line({{0, 0}, {0.22, 1}, {0.5, 0.35}, {0.78, 1}, {1, 0}}); return;
    case 'X': p.line({{0, 0}, {1, 1}}); p.line({{1, 0}, {0, 1}}); return;
    case 'Y': p.line({{0, 0}, {0.5, 0.5}, {1, 0}}); p.line({{0.5, 0.5}, {0.5, 1}}); return;
    case 'Z': p.line({{0, 0}, {1, 0}, {0, 1}, {1, 1}}); return;
    case 0xC6:  // Æ
        p.line({{0, 1}, {0.5, 0}, {1, 0}});
        p.line({{0.5, 0}, {0.5, 1}, {1, 1}});
        p.line({{0.5, 0.5}, {0.9, 0.5}});
        p.line({{0.22, 0.6}, {0.5, 0.6}});
        return;
    case 0xDE:  // Þ
        p.line({{0, 0}, {0, 1}});
        p.line({{0, 0.2}, {0.7, 0.2}, {1, 0.33}, {1, 0.62}, {0.7, 0.75}, {0, 0.75}});
        return;
    case 0xDF:  // ß
        p.line({{0, 1}, {0, 0.2}, {0.15, 0.03}, {0.5, 0}, {0.8, 0.12}, {0.8, 0.33}, {0.45, 0.47}, {0.9, 0.6},
                {1, 0.8}, {0.85, 0.97}, {0.45, 1}});
        return;
    case '0': p.arc(0.5, 0.5, 0.5, 0.5, 0, 360); p.line({{0.82, 0.18}, {0.18, 0.82}}); return;
    case '1': p.line({{0.15, 0.22}, {0.55, 0}, {0.55, 1}}); p.line({{0.15, 1}, {0.95, 1}}); return;
    // At 25 degrees the arc has reached (0.95, 0.40), rounded, which is where the diagonal starts.
    // Changing the radii or the angle means moving that point too.
    case '2': p.arc(0.5, 0.28, 0.5, 0.28, -180, 25); p.line({{0.95, 0.4}, {0, 1}, {1, 1}}); return;
    case '3': p.arc(0.5, 0.25, 0.45, 0.25, -160, 90); p.arc(0.5, 0.74, 0.5, 0.26, -90, 160); return;
    case '4': p.line({{0.75, 1}, {0.75, 0}, {0, 0.7}, {1, 0.7}}); return;
    case '5':
        p.line({{1, 0}, {0.05, 0}, {0, 0.45}, {0.55, 0.38}, {0.9, 0.48}, {1, 0.7}, {0.9, 0.9}, {0.55, 1},
                {0, 0.93}});
        return;
    // The upper arc ends at (0, 0.5), the line carries on down to (0, 0.68), and the closed loop
    // starts there because 180 degrees is its left end.
    case '6': p.arc(0.5, 0.5, 0.5, 0.5, -60, -180); p.line({{0, 0.5}, {0, 0.68}}); p.arc(0.5, 0.68, 0.5, 0.32, 180, 540); return;
    case '7': p.line({{0, 0}, {1, 0}, {0.35, 1}}); return;
    case '8': p.arc(0.5, 0.25, 0.42, 0.25, 90, 450); p.arc(0.5, 0.74, 0.5, 0.26, -90, 270); return;
    case '9': p.arc(0.5, 0.32, 0.5, 0.32, 0, 360); p.line({{1, 0.32}, {1, 0.5}}); p.arc(0.5, 0.5, 0.5, 0.5, 0, 120); return;
    case '!': p.line({{0.5, 0}, {0.5, 0.68}}); p.dot(0.5, 0.95); return;
    case '?': p.arc(0.5, 0.25, 0.5, 0.25, -180, 90); p.line({{0.5, 0.5}, {0.5, 0.68}}); p.dot(0.5, 0.95); return;
    case '.': p.dot(0.5, 0.95); return;
    case ',': p.line({{0.6, 0.9}, {0.6, 1}, {0.3, 1.18}}); return;
    case '-': p.line({{0.1, 0.55}, {0.9, 0.55}}); return;
    case '\'': p.line({{0.5, 0}, {0.5, 0.25}}); return;
    case ':': p.dot(0.5, 0.3); p.dot(0.5, 0.9); return;
    case '+': p.line({{0.5, 0.25}, {0.5, 0.85}}); p.line({{0.05, 0.55}, {0.95, 0.55}}); return;
    case '&':
        p.line({{1, 1}, {0.22, 0.35}, {0.22, 0.12}, {0.42, 0}, {0.62, 0.12}, {0.62, 0.3}, {0, 0.68}, {0, 0.88},
                {0.25, 1}, {0.55, 1}, {1, 0.55}});
        return;
    case HEART: {
        // The heart curve fitted into the box: x from -16 to 16, y from -17 to 12.
        Stroke s;
        const int steps = 120;
        // Runs to steps inclusive, giving 121 points, so that the last one returns to the first
        // and closes the outline.
        for (int i = 0; i <= steps; ++i) {
            const double t = 2 * 3.14159265358979323846 * i / steps;
            const double hx = 16 * std::pow(std::sin(t), 3);
            const double hy = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
            // Maps the curve to the box and flips it, since its y grows upwards. At t = 0, hy is
            // 5, so the notch lies 7/29 of the height down; at half way hy is -17 and the tip
            // lands exactly on the bottom edge.
            s.push_back({x + w * (0.5 + hx / 32), y + h * (12 - hy) / 29});
        }
        p.shape.push_back(s);
        return;
    }
    case STAR: {
        // Point up; the outer points span the box: sin 54 degrees below the
        // centre, one radius above it.
        Stroke s;
        // The outer radius in height. For h = 100 it is about 55.3: the top point is at y, and the
        // two lower points, at 54 degrees, are 1.809 radii below it, at y + 100.
        const double ry = h / (1 + std::sin(54 * 3.14159265358979323846 / 180));
        // Ten corners 36 degrees apart, plus the first one again to close the outline.
        for (int i = 0; i <= 10; ++i) {
            const double a = (-90 + 36 * i) * 3.14159265358979323846 / 180;
            // Even steps are the outer points and odd steps the inner corners. Below, dividing by
            // the cosine of 18 degrees makes the widest outer points touch both sides of the box.
            const double k = i % 2 == 0 ? 1.0 : 0.42;
            s.push_back({x + w * (0.5 + 0.5 * k * std::cos(a) / std::cos(18 * 3.14159265358979323846 / 180)),
                         y + ry + k * ry * std::sin(a)});
        }
        p.shape.push_back(s);
        return;
    }
    default: return;  // the space
    }
}

// Draws the mark in the same fractions as the letter, with negative y above the box. The highest
// marks reach -0.3 and the cedilla 1.22, so they keep within FONT_ACCENT_RISE and FONT_TAIL_DROP;
// a new mark must do the same or those constants must grow.
void draw_accent(Pen& p, Accent accent)
{
    switch (accent) {
    case Accent::none: return;
    case Accent::grave: p.line({{0.3, -0.3}, {0.6, -0.1}}); return;
    case Accent::acute: p.line({{0.4, -0.1}, {0.7, -0.3}}); return;
    case Accent::circumflex: p.line({{0.2, -0.1}, {0.5, -0.3}, {0.8, -0.1}}); return;
    case Accent::tilde: p.line({{0.15, -0.12}, {0.35, -0.26}, {0.65, -0.14}, {0.85, -0.28}}); return;
    case Accent::diaeresis: p.dot(0.25, -0.18); p.dot(0.75, -0.18); return;
    case Accent::ring: p.arc(0.5, -0.19, 0.17, 0.11, 0, 360); return;
    case Accent::cedilla: p.line({{0.5, 1}, {0.5, 1.08}, {0.7, 1.13}, {0.45, 1.22}}); return;
    case Accent::stroke: p.line({{1, -0.05}, {0, 1.05}}); return;
    case Accent::bar: p.line({{-0.2, 0.5}, {0.35, 0.5}}); return;
    }
}

}  // namespace

namespace {

// The next character of well-formed UTF-8 at `i` (no overlong forms, no
// surrogates, nothing past U+10FFFF), or false.
bool next_utf8(std::string_view s, size_t& i, char32_t& c)
{
    // Goes through unsigned char because plain char may be signed, and bytes from 0x80 up would
    // then compare as negative. The caller must pass an i inside the string.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    // The sequence length from its first byte, 0 for one that cannot start a character. 0xC0 and
    // 0xC1 are left out because they could only begin overlong forms.
    const size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Tested before any further byte is read, so a sequence cut off by the end of the text does
    // not run past it.
    if (n == 0 || s.size() - i < n)
        return false;
    // Keeps the payload bits of the first byte: 5, 4 or 3 of them for lengths 2, 3 and 4. For C3
    // A9 this leaves 3, and the loop makes it 3 * 64 + 0x29 = 0xE9.
    c = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest value that needs each length, indexed by n. E0 80 80 decodes to 0, below 0x800,
    // and is refused as overlong.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return false;
    // Moves on only after success, so on failure i still points at the start of the bad sequence.
    i += n;
    return true;
}

// A capital followed by a combining mark (decomposed text, as macOS types
// it) as the one precomposed capital, for the marks of Latin-1 (what
// Unicode's composed form makes of them); 0 when they do not compose there.
char32_t composed(char32_t capital, char32_t mark)
{
    static constexpr struct {
        char32_t mark;
        const char* bases;  // the capitals that take the mark
        char32_t first[8];  // their precomposed capitals, in that order
    } MARKS[] = {
        {0x300, "AEIOU", {0xC0, 0xC8, 0xCC, 0xD2, 0xD9}},
        {0x301, "AEIOUY", {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD}},
        {0x302, "AEIOU", {0xC2, 0xCA, 0xCE, 0xD4, 0xDB}},
        {0x303, "ANO", {0xC3, 0xD1, 0xD5}},
        {0x308, "AEIOUY", {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0x178}},
        {0x30A, "A", {0xC5}},
        {0x327, "C", {0xC7}},
    };
    for (const auto& m : MARKS) {
        if (m.mark != mark)
            continue;
        // bases and first run in parallel, so a letter added to one needs its capital at the same
        // place in the other. 'E' with 0x301 is found at index 1 and gives 0xC9.
        for (size_t k = 0; m.bases[k] != 0; ++k) {
            if (static_cast<char32_t>(m.bases[k]) == capital)
                return m.first[k];
        }
    }
    return 0;
}

}  // namespace

bool font_decode(std::string_view utf8, std::u32string& text, std::string& error)
{
    // On failure the text keeps the characters decoded before the bad one, so it should be used
    // only when the result is true.
    text.clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        char32_t c = 0;
        if (!next_utf8(utf8, i, c)) {
            char hex[8];
            // Reports the first byte of the bad sequence, with its position counted from 1: the
            // bytes 41 FF give 0xFF at 2.
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(utf8[at]));
            error = std::string("is not UTF-8 text (byte ") + hex + " at " + std::to_string(at + 1) + ")";
            return false;
        }
        // A combining mark joins the letter before it.
        if (c >= 0x300 && c <= 0x36F && !text.empty()) {
            // The text is held in capitals already.
            if (const char32_t joined = composed(text.back(), c); joined != 0) {
                // The mark replaces the letter before it and adds no character of its own. A mark
                // that does not combine goes on to the checks below and is refused there, as is a
                // second mark on an already accented letter.
                text.back() = joined;
                continue;
            }
        }
        if (c == '\t')
            c = U' ';
        // Folding comes before the test because only capitals count as drawable, and before
        // storing because the joining step above looks up capitals.
        c = upper(c);
        // Line breaks are kept in the text although they have no glyph; a carriage return is
        // refused.
        if (c != '\n' && !drawable(c)) {
            error = "has '" + utf8_of(c) + "', which the stroke font cannot draw (it has " + FONT_REPERTOIRE + ")";
            // Control characters and lone combining marks would be invisible or garbled between
            // quotes, so the message gives their code instead, such as U+0301.
            if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x300 && c <= 0x36F)) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                error = std::string("has ") + code + ", which the stroke font cannot draw (it has " +
                        FONT_REPERTOIRE + ")";
            }
            return false;
        }
        text += c;
    }
    return true;
}

// Looks at the base letter, so an accented capital is as wide as the plain one: 0xCD takes 20 like
// I. Characters not listed get 100.
int font_advance(char32_t c)
{
    switch (compose(c).base) {
    case 'I': case '!': case '.': case ',': case '\'': case ':': return 20;
    case ' ': return 60;
    case '-': return 70;
    case '1': return 80;
    case 'M': case 'W': case 0xC6: return 120;
    case HEART: case STAR: return 130;
    default: return 100;
    }
}

// True only for marks above the letter, those that need room over the box; the cedilla hangs below
// and the stroke and bar cross the letter.
bool font_has_accent(char32_t c)
{
    const Accent a = compose(c).accent;
    return a != Accent::none && a != Accent::cedilla && a != Accent::bar && a != Accent::stroke;
}

bool font_has_tail(char32_t c)
{
    return c == ',' || compose(c).accent == Accent::cedilla;
}

// Draws the letter and its mark with two pens, as their boxes can differ in width, and returns the
// strokes of both, letter first.
StrokeShape font_glyph(char32_t c, double x, double y, double w, double h)
{
    const Composed parts = compose(c);
    // The box is as wide as the character's advance; H, E, L and O are 100.
    const int advance = font_advance(c);
    // A width of 100 uses w untouched, because multiplying and dividing could round it and shift
    // the letters slightly.
    const double box = advance == 100 ? w : w * advance / 100;
    Pen pen{x, y, box, h, {}};
    draw_base(pen, parts.base);
    // Accents keep a readable width over narrow letters (the I).
    const double accent_w = box < 0.6 * w ? 0.6 * w : box;
    Pen mark{x + box / 2 - accent_w / 2, y, accent_w, h, {}};
    draw_accent(mark, parts.accent);
    pen.shape.insert(pen.shape.end(), mark.shape.begin(), mark.shape.end());
    return pen.shape;
}
