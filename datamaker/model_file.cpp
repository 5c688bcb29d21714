/*
 * Turns the bytes of an OBJ, PLY or STL file into a Model: a list of vertices, and triangles that
 * hold zero-based indices into it. model_parse tells the format from the leading bytes, the zero
 * bytes and the size, then hands the bytes to one parser. The text parsers cut their input with
 * TextReader and next_word and grow the model through add_vertex and add_fan, which keep the
 * limits; binary STL checks its triangle count first and appends directly. The first problem ends
 * the parse with false and a phrase without a subject in `error` ("has ...", "is ..."), and the
 * model may then be partly filled.
 */
#include "datamaker/model_file.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "datamaker/excerpt.h"

namespace {

// ---- text ----

// Lines of a text file, one at a time, with their words.
class TextReader {
public:
    // Views the bytes without copying them, so they must outlive the reader and the lines and
    // words taken from it.
    explicit TextReader(std::span<const uint8_t> bytes)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size())
    {
    }
    bool next_line(std::string_view& line)
    {
        // A text that ends in a newline gives no extra empty line after it.
        if (pos_ >= text_.size())
            return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        // Drops the carriage return of a CRLF line end, which next_word would otherwise leave
        // attached to the last word.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Steps over the newline. When the last line has none, this lands one past the end of the
        // text, which is why offset() clamps.
        pos_ = end + 1;
        ++number_;
        return true;
    }
    size_t line_number() const { return number_; }
    // The first byte after the line last read: parse_ply starts the body here once it has seen
    // end_header.
    size_t offset() const { return pos_ > text_.size() ? text_.size() : pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    // Lines handed out so far, so the line in hand counts from 1 in error messages.
    size_t number_ = 0;
};

// Takes the next word off the front of `s`: from "v 1 2" it returns "v" and leaves " 1 2". The
// result is a view into the same text, and it is empty when the line has no more words.
std::string_view next_word(std::string_view& s)
{
    size_t a = 0;
    while (a < s.size() && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    size_t b = a;
    while (b < s.size() && s[b] != ' ' && s[b] != '\t')
        ++b;
    std::string_view word = s.substr(a, b - a);
    s.remove_prefix(b);
    return word;
}

// Reads a whole word as a real number. Callers pass next_word's result unchecked, so a missing
// number arrives as an empty word and is refused here.
bool to_double(std::string_view word, double& value)
{
    if (word.empty())
        return false;
    // from_chars does not accept a leading plus sign, though it may stand in a model file: "+1.5"
    // is read as 1.5.
    if (word.front() == '+')
        word.remove_prefix(1);
#if defined(_LIBCPP_VERSION)
    // The page's C++ library (emscripten's libc++) has no from_chars for
    // reals: strtod in the "C" locale reads the same numbers, once the
    // hexadecimal ones from_chars refuses are refused here too.
    if (word.find_first_of("xX") != std::string_view::npos)
        return false;
    // strtod needs a terminated string, and the word is only a view into the file.
    const std::string text(word);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value has
    // to go first.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno != ERANGE && end == text.c_str() + text.size();
#else
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The number must use up the word: "1.5abc" stops at the "a" and is refused, as is a value out
    // of range.
    return ec == std::errc() && end == word.data() + word.size();
#endif
}

// Follows the range of Int: a negative OBJ index is read into a signed type, while a PLY element
// count is unsigned, so "-1" fails there.
template <typename Int>
bool to_int(std::string_view word, Int& value)
{
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

std::string at_line(size_t n)
{
    return " (line " + std::to_string(n) + ")";
}

// Needed after to_double, which accepts words such as "nan" and "inf", and for binary floats,
// whose bits may encode the same.
bool finite(const ModelPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Declared early because add_fan uses it; the definition is further down.
std::string too_many_triangles();

std::string too_many_vertices()
{
    return "has more than " + std::to_string(MODEL_MAX_VERTICES) +
           " vertices (the cloud shows 64 points: a simpler model does as well)";
}

// Tests the limit before adding, so a model of exactly MODEL_MAX_VERTICES vertices passes and the
// next one is refused.
bool add_vertex(Model& model, const ModelPoint& p, std::string& error)
{
    if (model.vertices.size() >= MODEL_MAX_VERTICES) {
        error = too_many_vertices();
        return false;
    }
    model.vertices.push_back(p);
    return true;
}

// Splits a polygon into triangles that share its first corner: corners 4, 5, 6, 7 give (4, 5, 6)
// and (4, 6, 7), so n corners give n - 2 triangles. Fewer than three corners would add nothing
// without an error, so callers refuse those first. The limit is tested for each triangle, as one
// polygon can cross it midway.
bool add_fan(Model& model, const std::vector<uint32_t>& polygon, std::string& error)
{
    for (size_t k = 2; k < polygon.size(); ++k) {
        if (model.triangles.size() >= MODEL_MAX_TRIANGLES) {
            error = too_many_triangles();
            return false;
        }
        model.triangles.push_back({polygon[0], polygon[k - 1], polygon[k]});
    }
    return true;
}

// ---- OBJ ----

// The vertex statements of an OBJ text, counted before any is held: the
// vertex list is allocated once, at its size, or refused.
size_t obj_vertex_count(std::string_view text)
{
    size_t count = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        size_t k = at;
        while (k < end && (text[k] == ' ' || text[k] == '\t'))
            ++k;
        // The blank after the "v" keeps normals (vn) and texture coordinates (vt) out of the
        // count. A bare "v" is not counted either, but parse_obj refuses it for its missing
        // numbers.
        count += k + 1 < end && text[k] == 'v' && (text[k + 1] == ' ' || text[k + 1] == '\t');
        at = end + 1;
    }
    return count;
}

bool parse_obj(std::span<const uint8_t> bytes, Model& model, std::string& error)
{
    const size_t vertex_count =
        obj_vertex_count(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (vertex_count > MODEL_MAX_VERTICES) {
        error = too_many_vertices();
        return false;
    }
    model.vertices.reserve(vertex_count);
    TextReader reader(bytes);
    std::string_view line;
    std::vector<uint32_t> polygon;
    while (reader.next_line(line)) {
        const std::string_view keyword = next_word(line);
        if (keyword == "v") {
            ModelPoint p{};
            // The tests run from left to right and stop at the first failure, so the words are
            // taken in the order x, y, z. Anything after the third number on the line is ignored.
            if (!to_double(next_word(line), p.x) || !to_double(next_word(line), p.y) ||
                !to_double(next_word(line), p.z)) {
                error = "has a vertex without three numbers" + at_line(reader.line_number());
                return false;
            }
            if (!finite(p)) {
                error = "has a vertex that is not a finite number" + at_line(reader.line_number());
                return false;
            }
            if (!add_vertex(model, p, error))
                return false;
        } else if (keyword == "f") {
            polygon.clear();
            for (std::string_view word = next_word(line); !word.empty(); word = next_word(line)) {
                // v, v/vt, v//vn or v/vt/vn: only the position counts.
                const std::string_view index = word.substr(0, word.find('/'));
                int64_t i = 0;
                // OBJ counts vertices from 1, so 0 names none.
                if (!to_int(index, i) || i == 0) {
                    error = "has a face with a bad vertex index '" + excerpt(word) + "'" +
                            at_line(reader.line_number());
                    return false;
                }
                // Negative indices count back from the newest vertex.
                const int64_t n = static_cast<int64_t>(model.vertices.size());
                // With 8 vertices read so far, 1 becomes 0, 8 becomes 7, -1 becomes 7 and -8
                // becomes 0; 9 and -9 fall outside and are refused. As n counts only the vertices
                // above this line, a face cannot name one that comes later.
                const int64_t zero_based = i > 0 ? i - 1 : n + i;
                if (zero_based < 0 || zero_based >= n) {
                    error = "has a face with vertex " + std::to_string(i) + " of " + std::to_string(n) +
                            at_line(reader.line_number());
                    return false;
                }
                polygon.push_back(static_cast<uint32_t>(zero_based));
            }
            if (polygon.size() < 3) {
                error = "has a face with fewer than three vertices" + at_line(reader.line_number());
                return false;
            }
            if (!add_fan(model, polygon, error))
                return false;
        }
        // Every other statement (normals, texture coordinates, groups,
        // materials, comments) does not change the shape.
    }
    return true;
}

// ---- STL ----

bool parse_stl_text(std::span<const uint8_t> bytes, Model& model, std::string& error)
{
    TextReader reader(bytes);
    std::string_view line;
    // Indices of the corners read since the last endloop. Each facet brings its own vertices, so
    // corners shared by neighbouring facets are stored again for each.
    std::vector<uint32_t> loop;
    while (reader.next_line(line)) {
        const std::string_view keyword = next_word(line);
        if (keyword == "vertex") {
            ModelPoint p{};
            if (!to_double(next_word(line), p.x) || !to_double(next_word(line), p.y) ||
                !to_double(next_word(line), p.z) || !finite(p)) {
                error = "has a vertex without three finite numbers" + at_line(reader.line_number());
                return false;
            }
            // The index is taken before the vertex is added: the old size of the list is the place
            // the new vertex gets.
            loop.push_back(static_cast<uint32_t>(model.vertices.size()));
            if (!add_vertex(model, p, error))
                return false;
        } else if (keyword == "endloop") {
            if (loop.size() < 3) {
                error = "has a facet with fewer than three vertices" + at_line(reader.line_number());
                return false;
            }
            if (!add_fan(model, loop, error))
                return false;
            // Without this the next facet would be fanned together with the corners of this one.
            loop.clear();
        }
    }
    return true;
}

// Builds the bits by shifts, so the result does not depend on the machine's byte order, and copies
// them because `p` need not be aligned for a float. The bytes 00 00 80 3F give 0x3F800000, which
// is 1.0.
float read_f32le(const uint8_t* p)
{
    const uint32_t bits = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint64_t binary_stl_count(std::span<const uint8_t> bytes);

// A binary STL has an 80-byte header, a 4-byte triangle count and 50 bytes for each triangle: a
// count of 2 needs exactly 184 bytes. The size is tested first because the count is read from
// bytes 80 to 83. The sum is made in 64 bits, where even the largest 32-bit count does not
// overflow.
bool binary_stl_size_matches(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 84 && bytes.size() == 84 + 50 * binary_stl_count(bytes);
}

std::string too_many_triangles()
{
    return "has more than " + std::to_string(MODEL_MAX_TRIANGLES) +
           " triangles (the cloud shows 64 points: a simpler model does as well)";
}

uint64_t binary_stl_count(std::span<const uint8_t> bytes)
{
    return uint64_t{bytes[80]} | uint64_t{bytes[81]} << 8 | uint64_t{bytes[82]} << 16 | uint64_t{bytes[83]} << 24;
}

// Also reached with files whose size does not match, when they hold zero bytes that no text would,
// so that a binary STL cut short gets its own message.
bool parse_stl_binary(std::span<const uint8_t> bytes, Model& model, std::string& error)
{
    // Comes before the size test so that a count over the limit is reported as such, even when the
    // file is cut short as well.
    if (bytes.size() >= 84 && binary_stl_count(bytes) > MODEL_MAX_TRIANGLES) {
        error = too_many_triangles();
        return false;
    }
    if (!binary_stl_size_matches(bytes)) {
        error = "is a binary STL whose size does not match its triangle count (cut short?)";
        return false;
    }
    const size_t count = (bytes.size() - 84) / 50;
    for (size_t t = 0; t < count; ++t) {
        const uint8_t* facet = bytes.data() + 84 + 50 * t + 12;  // after the normal
        const uint32_t first = static_cast<uint32_t>(model.vertices.size());
        for (int v = 0; v < 3; ++v) {
            // Each corner is three floats, 12 bytes in all. For triangle 1 (the second) and corner
            // 2, x lies at byte 84 + 50 + 12 + 24 = 170. The two bytes after the last corner are
            // stepped over by the stride of 50.
            const ModelPoint p{read_f32le(facet + 12 * v), read_f32le(facet + 12 * v + 4),
                               read_f32le(facet + 12 * v + 8)};
            if (!finite(p)) {
                error = "has a vertex that is not a finite number (triangle " + std::to_string(t + 1) + ")";
                return false;
            }
            model.vertices.push_back(p);
        }
        model.triangles.push_back({first, first + 1, first + 2});
    }
    return true;
}

// ---- PLY ----

enum class PlyType { i8, u8, i16, u16, i32, u32, f32, f64, none };

PlyType ply_type(std::string_view name)
{
    if (name == "char" || name == "int8") return PlyType::i8;
    if (name == "uchar" || name == "uint8") return PlyType::u8;
    if (name == "short" || name == "int16") return PlyType::i16;
    if (name == "ushort" || name == "uint16") return PlyType::u16;
    if (name == "int" || name == "int32") return PlyType::i32;
    if (name == "uint" || name == "uint32") return PlyType::u32;
    if (name == "float" || name == "float32") return PlyType::f32;
    if (name == "double" || name == "float64") return PlyType::f64;
    return PlyType::none;
}

// Bytes of one value in a binary body.
size_t ply_size(PlyType t)
{
    switch (t) {
    case PlyType::i8: case PlyType::u8: return 1;
    case PlyType::i16: case PlyType::u16: return 2;
    case PlyType::i32: case PlyType::u32: case PlyType::f32: return 4;
    case PlyType::f64: return 8;
    case PlyType::none: return 0;
    }
    return 0;
}

struct PlyProperty {
    std::string name;
    PlyType type = PlyType::none;
    PlyType count_type = PlyType::none;  // a list when not none
};

// One element declaration of the header. The body holds the elements in the order declared, and
// each row holds its properties in their order, so both orders must be kept.
struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

// The values of a PLY body, ASCII or binary, one at a time.
class PlyBody {
public:
    PlyBody(std::span<const uint8_t> bytes, size_t start, int format)
        : bytes_(bytes), pos_(start), format_(format)
    {
    }
    // Reads the next value as a double, which holds each of the integer types exactly. False when
    // the bytes run out or an ASCII word is not a number. In an ASCII body the type is not looked
    // at.
    bool read(PlyType type, double& value)
    {
        if (format_ == 0)
            return read_text(value);
        const size_t n = ply_size(type);
        if (pos_ + n > bytes_.size())
            return false;
        uint8_t b[8];
        // A big-endian value is copied in reverse: the bytes 01 02 become 02 01, and the shifts
        // below make 0x0102 = 258 of them.
        for (size_t i = 0; i < n; ++i)
            b[i] = bytes_[pos_ + (format_ == 1 ? i : n - 1 - i)];  // to little-endian
        pos_ += n;
        uint64_t u = 0;
        for (size_t i = 0; i < n; ++i)
            u |= uint64_t{b[i]} << (8 * i);
        switch (type) {
        // The cast to the narrow signed type restores the sign: the byte 0xFF is 255 in `u` and
        // becomes -1 here.
        case PlyType::i8: value = static_cast<int8_t>(u); break;
        case PlyType::u8: value = static_cast<uint8_t>(u); break;
        case PlyType::i16: value = static_cast<int16_t>(u); break;
        case PlyType::u16: value = static_cast<uint16_t>(u); break;
        case PlyType::i32: value = static_cast<int32_t>(u); break;
        case PlyType::u32: value = static_cast<uint32_t>(u); break;
        case PlyType::f32: {
            float f;
            const uint32_t bits = static_cast<uint32_t>(u);
            std::memcpy(&f, &bits, 4);
            value = f;
            break;
        }
        case PlyType::f64: {
            double d;
            std::memcpy(&d, &u, 8);
            value = d;
            break;
        }
        case PlyType::none: return false;
        }
        return true;
    }

private:
    // Line breaks separate values just as blanks do, so a row may be spread over several lines. At
    // the end of the file the word is empty and to_double refuses it.
    bool read_text(double& value)
    {
        while (pos_ < bytes_.size() && std::strchr(" \t\r\n", bytes_[pos_]) != nullptr)
            ++pos_;
        size_t end = pos_;
        while (end < bytes_.size() && std::strchr(" \t\r\n", bytes_[end]) == nullptr)
            ++end;
        const std::string_view word(reinterpret_cast<const char*>(bytes_.data()) + pos_, end - pos_);
        pos_ = end;
        return to_double(word, value);
    }

    std::span<const uint8_t> bytes_;
    size_t pos_;
    int format_;  // 0 ASCII, 1 little-endian, 2 big-endian
};

// Reads the header into a list of elements, checks their counts against the limits and the bytes
// left, then walks the body in the declared order. Header lines with other keywords, such as the
// opening "ply" and comments, are passed over.
bool parse_ply(std::span<const uint8_t> bytes, Model& model, std::string& error)
{
    TextReader reader(bytes);
    std::string_view line;
    int format = -1;
    std::vector<PlyElement> elements;
    bool ended = false;
    while (!ended && reader.next_line(line)) {
        std::string_view rest = line;
        const std::string_view keyword = next_word(rest);
        if (keyword == "format") {
            const std::string_view name = next_word(rest);
            format = name == "ascii" ? 0 : name == "binary_little_endian" ? 1 : name == "binary_big_endian" ? 2 : -1;
            if (format < 0) {
                error = "is a PLY file of an unknown format '" + excerpt(name) + "'";
                return false;
            }
        } else if (keyword == "element") {
            PlyElement e;
            e.name = next_word(rest);
            if (!to_int(next_word(rest), e.count)) {
                error = "is a PLY file with a bad element count" + at_line(reader.line_number());
                return false;
            }
            elements.push_back(e);
        } else if (keyword == "property") {
            if (elements.empty()) {
                error = "is a PLY file with a property before any element" + at_line(reader.line_number());
                return false;
            }
            PlyProperty p;
            std::string_view type = next_word(rest);
            // A list names two types: "property list uchar int vertex_indices" has a one-byte
            // count followed by that many 4-byte integers.
            if (type == "list") {
                p.count_type = ply_type(next_word(rest));
                type = next_word(rest);
                if (p.count_type == PlyType::none || p.count_type == PlyType::f32 || p.count_type == PlyType::f64) {
                    error = "is a PLY file with a bad list count type" + at_line(reader.line_number());
                    return false;
                }
            }
            p.type = ply_type(type);
            p.name = next_word(rest);
            if (p.type == PlyType::none) {
                error = "is a PLY file with an unknown type '" + excerpt(type) + "'" +
                        at_line(reader.line_number());
                return false;
            }
            // A property belongs to the element declared last before it.
            elements.back().properties.push_back(p);
        } else if (keyword == "end_header") {
            ended = true;
        }
    }
    if (!ended || format < 0) {
        error = "is a PLY file without a complete header";
        return false;
    }
    // Counts beyond what we take are refused before any value is read.
    for (const PlyElement& e : elements) {
        if ((e.name == "face" && e.count > MODEL_MAX_TRIANGLES) ||
            (e.name == "vertex" && e.count > MODEL_MAX_VERTICES)) {
            error = e.name == "face" ? too_many_triangles() : too_many_vertices();
            return false;
        }
    }
    // Each element's least size (a value of its type, or a list's count;
    // in ASCII a digit and a separator), so that a count the file's bytes
    // cannot hold is refused before anything is read.
    size_t left = bytes.size() - reader.offset();
    for (const PlyElement& e : elements) {
        uint64_t least = 0;
        // A list may be empty, so only its count is certain to be there. A binary vertex of three
        // floats needs at least 12 bytes, an ASCII one 6.
        for (const PlyProperty& prop : e.properties)
            least += format == 0 ? 2 : ply_size(prop.count_type != PlyType::none ? prop.count_type : prop.type);
        // An element without properties takes no bytes, and its zero must not reach the division
        // below.
        if (least == 0)
            continue;
        // The last ASCII value may end the file without a separator.
        const uint64_t room = format == 0 ? uint64_t{left} + 1 : uint64_t{left};
        // Divides rather than multiplies, since a huge count times `least` could overflow. "1 2 3"
        // has 5 bytes: the room is 6, and 6 / 2 allows the 3 single values it holds.
        if (e.count > room / least) {
            error = "is a PLY file cut short: its " + excerpt(e.name) + " element of " + std::to_string(e.count) +
                    " needs more bytes than the file holds";
            return false;
        }
        // The product can be one more than `left`, thanks to the separator granted above; the
        // minimum keeps the subtraction from wrapping around.
        left -= std::min<uint64_t>(left, e.count * least);
    }
    // The count has passed the limit above, so this reserves no more than MODEL_MAX_VERTICES.
    if (elements.size() > 0 && elements.front().name == "vertex")
        model.vertices.reserve(static_cast<size_t>(elements.front().count));
    PlyBody body(bytes, reader.offset(), format);
    const std::string cut = "is a PLY file cut short or with a bad value in its ";
    for (const PlyElement& e : elements) {
        // An element without properties holds nothing to read, whatever
        // its count.
        if (e.properties.empty())
            continue;
        const bool vertices = e.name == "vertex";
        const bool faces = e.name == "face";
        // The positions of x, y and z among the properties, which may stand in any order and
        // between others; -1 means not declared.
        int xyz[3] = {-1, -1, -1};
        int indices = -1;
        for (size_t k = 0; k < e.properties.size(); ++k) {
            const std::string& n = e.properties[k].name;
            if (n == "x" || n == "y" || n == "z")
                xyz[n[0] - 'x'] = static_cast<int>(k);
            if (n == "vertex_indices" || n == "vertex_index")
                indices = static_cast<int>(k);
        }
        if (vertices && (xyz[0] < 0 || xyz[1] < 0 || xyz[2] < 0)) {
            error = "is a PLY file whose vertices have no x, y and z";
            return false;
        }
        // Each value is read, so that even elements we do not use are stepped
        // over; a count beyond the file ends at the first missing value.
        for (uint64_t i = 0; i < e.count; ++i) {
            ModelPoint p{};
            std::vector<uint32_t> polygon;
            for (size_t k = 0; k < e.properties.size(); ++k) {
                const PlyProperty& prop = e.properties[k];
                double v = 0;
                if (prop.count_type == PlyType::none) {
                    if (!body.read(prop.type, v)) {
                        error = cut + excerpt(e.name) + " list";
                        return false;
                    }
                    if (vertices && static_cast<int>(k) == xyz[0]) p.x = v;
                    if (vertices && static_cast<int>(k) == xyz[1]) p.y = v;
                    if (vertices && static_cast<int>(k) == xyz[2]) p.z = v;
                    continue;
                }
                double count = 0;
                if (!body.read(prop.count_type, count) || count < 0 || count > 1e6) {
                    error = cut + excerpt(e.name) + " list";
                    return false;
                }
                for (int j = 0; j < static_cast<int>(count); ++j) {
                    if (!body.read(prop.type, v)) {
                        error = cut + excerpt(e.name) + " list";
                        return false;
                    }
                    if (faces && static_cast<int>(k) == indices) {
                        // Written as a negation so that a NaN, which fails both comparisons, is
                        // refused too. The faces are checked against the vertices read so far, so
                        // the vertex element has to come before them.
                        if (!(v >= 0 && v < static_cast<double>(model.vertices.size()))) {
                            error = "is a PLY file with a face that names vertex " + std::to_string(v) +
                                    " of " + std::to_string(model.vertices.size());
                            return false;
                        }
                        polygon.push_back(static_cast<uint32_t>(v));
                    }
                }
            }
            // Acts only after the whole row is read, when all three coordinates are in place.
            if (vertices) {
                if (!finite(p)) {
                    error = "has a vertex that is not a finite number (vertex " + std::to_string(i + 1) + ")";
                    return false;
                }
                if (!add_vertex(model, p, error))
                    return false;
            }
            // Faces without an index list are read past and give no triangles; model_parse then
            // reports a model without faces if nothing else gave any.
            if (faces && indices >= 0) {
                if (polygon.size() < 3) {
                    error = "has a face with fewer than three vertices (face " + std::to_string(i + 1) + ")";
                    return false;
                }
                if (!add_fan(model, polygon, error))
                    return false;
            }
        }
    }
    return true;
}

bool starts_with(std::span<const uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

namespace {

// Where the text of a file that holds text lies: after a UTF-8 byte
// order mark and before zero bytes of padding. False when zero bytes
// remain inside.
bool text_span(std::span<const uint8_t> bytes, size_t& begin, size_t& end)
{
    begin = starts_with(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    end = bytes.size();
    // Stops at `begin`, so a file of nothing but zero bytes leaves an empty text.
    while (end > begin && bytes[end - 1] == 0)
        --end;
    return std::find(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                     uint8_t{0}) == bytes.begin() + static_cast<std::ptrdiff_t>(end);
}

}  // namespace

// Replaces whatever `model` held. The order of the tests below matters, as some files fit more
// than one of them. On false the model is not to be used, as it may hold what was read before the
// error.
bool model_parse(const std::vector<uint8_t>& file, Model& model, std::string& error)
{
    model = Model();
    bool parsed = false;
    // Text formats hold no zero byte (past their padding); a binary STL
    // (whose 80-byte header may start with "solid" too) nearly always does,
    // and its size tells for sure. A text with a byte order mark or padding
    // is read without them.
    const bool binary_stl = binary_stl_size_matches(file);
    size_t begin = 0, end = 0;
    const bool text = !binary_stl && text_span(file, begin, end);
    const std::span<const uint8_t> bytes =
        text ? std::span<const uint8_t>(file).subspan(begin, end - begin) : std::span<const uint8_t>(file);
    // Tested on the untrimmed file and before the rest: a binary PLY holds zero bytes, and those
    // at its end may be values rather than padding.
    if (starts_with(file, "ply\n") || starts_with(file, "ply\r\n")) {
        parsed = parse_ply(file, model, error);
    } else if (text && (starts_with(bytes, "ply\n") || starts_with(bytes, "ply\r\n"))) {
        // A PLY text behind a byte order mark, which hid its first line from the test above.
        parsed = parse_ply(bytes, model, error);
    } else if (binary_stl || (!text && bytes.size() >= 84)) {
        // Comes before the test for "solid", so that a binary STL whose header starts with that
        // word is not read as text.
        parsed = parse_stl_binary(bytes, model, error);
    } else if (!text) {
        error = "is not an OBJ, PLY or STL model";
        return false;
    } else if (starts_with(bytes, "solid")) {
        parsed = parse_stl_text(bytes, model, error);
    } else {
        // OBJ has no signature: a text file whose statements are read.
        parsed = parse_obj(bytes, model, error);
    }
    if (!parsed)
        return false;
    // A file can parse well and still hold no surface, such as an OBJ of vertices only, an empty
    // file or any text without statements known here.
    if (model.triangles.empty()) {
        error = "has no faces (an OBJ, PLY or STL model with triangles or polygons is needed)";
        return false;
    }
    return true;
}
