// Making a user's own data: words in the stroke font, silhouettes, 3D models
// (OBJ, PLY, STL) to the cloud's 64 points, and vgademo-make's command line,
// whose folder the demo then plays from start to end.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/timeline.h"
#include "run/session.h"
#include "support/headless.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "datamaker/cloud_points.h"
#include "datamaker/flat_shapes.h"
#include "datamaker/model_file.h"

namespace fs = std::filesystem;

namespace {

// Copies by iterator range, so zero bytes inside the string survive; the OBJ case with a zero byte
// in its middle depends on that. No terminator is added.
std::vector<uint8_t> bytes_of(const std::string& s)
{
    return {s.begin(), s.end()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary that is flushed and closed at the end of this statement, so a tool
    // started right afterwards reads the complete file. An empty vector still creates the file,
    // with a length of 0, which is how the empty kelvine.dat is made.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A width x height RGBA PNG; `ink(x, y)` says which pixels are black (the
// rest white, or transparent with `transparent`).
template <typename Ink>
void write_png(const std::string& path, int width, int height, bool transparent, Ink ink)
{
    // The cast on the first factor makes the whole product size_t arithmetic, four bytes a pixel
    // with no padding between rows.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            const bool in = ink(x, y);
            // In transparent mode the ink is opaque light grey (200) and the rest is white with
            // alpha 0, so the shape is carried by the alpha and hardly by the brightness. In
            // opaque mode it is plain black on white.
            p[0] = p[1] = p[2] = in ? (transparent ? 200 : 0) : 255;
            p[3] = transparent && !in ? 0 : 255;
        }
    }
    // libpng's simplified API wants the struct zeroed and its version set before the first call;
    // the remaining fields then describe the buffer.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The zero row stride tells libpng that the rows are tightly packed. ASSERT_TRUE needs a
    // function returning void, and a failure leaves only this helper: the calling test runs on
    // without the picture.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) << image.message;
}

bool inside_grid(const StrokeShape& shape)
{
    // The bounds are those of points whose nearest cell lies in 0 to SHAPE_GRID_W - 1 and 0 to
    // SHAPE_GRID_H - 1, hence the half cell on each side. The test is written as a negated
    // "inside" so that a NaN coordinate, which fails every comparison, counts as outside.
    for (const Stroke& s : shape)
        for (const StrokePoint& p : s)
            if (!(p.x >= -0.5 && p.x < SHAPE_GRID_W - 0.5 && p.y >= -0.5 && p.y < SHAPE_GRID_H - 0.5))
                return false;
    return true;
}

// ---- models as files ----

std::string cube_obj()
{
    // One face is written as vertex//normal, with no texture index. The last face counts back from
    // the newest of the eight vertices: -4 -8 -5 -1 are vertices 5 1 4 8, the side at x = -1,
    // which closes the cube.
    return "# a cube of quads\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
           "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
           "vn 0 0 1\nf 1//1 2//1 3//1 4//1\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf -4 -8 -5 -1\n";
}

// A UV sphere of radius 3 about (10, 20, 30), as OBJ triangles.
std::string sphere_obj()
{
    // Seventeen rings of 24 vertices, pole to pole, joined by 16 x 24 four-cornered faces. On the
    // first and last ring the 24 vertices coincide, so the faces there have two equal corners and
    // a reader has to cope with a side of no length.
    std::string s;
    const int rings = 16, segments = 24;
    for (int r = 0; r <= rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            const double t = M_PI * r / rings, p = 2 * M_PI * k / segments;
            s += "v " + std::to_string(10 + 3 * std::sin(t) * std::cos(p)) + " " +
                 std::to_string(20 + 3 * std::cos(t)) + " " + std::to_string(30 + 3 * std::sin(t) * std::sin(p)) + "\n";
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int k = 0; k < segments; ++k) {
            // OBJ indices start at 1, and the modulo closes each ring. For r = 0 and k = 23, a is
            // 24 and b wraps to 1, giving the face 24 1 25 48.
            const int a = r * segments + k + 1, b = r * segments + (k + 1) % segments + 1;
            s += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + segments) + " " +
                 std::to_string(a + segments) + "\n";
        }
    }
    return s;
}

// Four alternate corners of a cube, so the centroid is the origin and each corner lies at the same
// distance from it.
constexpr double TETRA[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
// Indices count from 0, as PLY wants them; the STL writers look the coordinates up instead. Each
// face is wound so that its normal points outward, and each edge belongs to two faces, so the
// surface is closed.
constexpr int TETRA_FACES[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};

std::string tetra_stl_text()
{
    // STL has no shared vertices: each facet repeats its three corners, twelve vertex lines for
    // four points. The normals are left at zero, so nothing useful can be taken from them.
    std::string s = "solid tetra\n";
    for (const auto& f : TETRA_FACES) {
        s += " facet normal 0 0 0\n  outer loop\n";
        for (int v : f)
            s += "   vertex " + std::to_string(TETRA[v][0]) + " " + std::to_string(TETRA[v][1]) + " " +
                 std::to_string(TETRA[v][2]) + "\n";
        s += "  endloop\n endfacet\n";
    }
    return s + "endsolid tetra\n";
}

void put_u32(std::vector<uint8_t>& out, uint32_t v, bool big = false)
{
    // Shifting the value, and not copying its memory, makes the output independent of the host's
    // byte order. 0x01020304 comes out as 04 03 02 01, or as 01 02 03 04 when big is set.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * (big ? 3 - i : i))));
}

void put_f32(std::vector<uint8_t>& out, float f, bool big = false)
{
    uint32_t bits;
    // The copy takes the float's bit pattern, not its converted value, and leaves the byte order
    // to put_u32: 1.0f is 0x3F800000, written 00 00 80 3F in little-endian order.
    std::memcpy(&bits, &f, 4);
    put_u32(out, bits, big);
}

// A binary STL whose header says `count` triangles (the tetrahedron's four
// when 0), cut after `keep` bytes when given.
std::vector<uint8_t> tetra_stl_binary(uint32_t count = 0, size_t keep = 0)
{
    std::vector<uint8_t> out(80, 0);
    // An ASCII STL begins with the word "solid" too, so a reader that decides on that word alone
    // takes this file for text. The text fills 16 of the 80 header bytes and the rest stay zero.
    std::memcpy(out.data(), "solid but binary", 16);
    put_u32(out, count != 0 ? count : 4);
    // A count given by the caller is written with no triangles behind it: the file is then 84
    // bytes long whatever it claims. With 0 it is the full 84 + 4 x 50 = 284 bytes.
    if (count == 0) {
        for (const auto& f : TETRA_FACES) {
            for (int i = 0; i < 3; ++i)
                put_f32(out, 0);
            for (int v : f)
                for (int c = 0; c < 3; ++c)
                    put_f32(out, static_cast<float>(TETRA[v][c]));
            // The two attribute bytes that end each STL record: 12 floats of 4 bytes and these 2
            // make 50.
            out.push_back(0);
            out.push_back(0);
        }
    }
    if (keep != 0)
        out.resize(keep);
    return out;
}

// The tetrahedron as PLY: ASCII, or binary in either byte order, with an
// extra vertex property and an extra element to step over.
std::vector<uint8_t> tetra_ply(const std::string& format, uint32_t faces = 4)
{
    // The faces argument changes the header's claim alone; the body holds the tetrahedron's four
    // faces in any case. A format other than "ascii" and "binary_big_endian" gets a little-endian
    // body.
    std::string header = "ply\nformat " + format + " 1.0\ncomment made by a test\nelement vertex 4\n"
                         "property float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                         "element face " + std::to_string(faces) + "\nproperty list uchar int vertex_indices\n"
                         "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    std::vector<uint8_t> out = bytes_of(header);
    const bool big = format == "binary_big_endian";
    if (format == "ascii") {
        std::string body;
        for (const auto& v : TETRA)
            body += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " 255\n";
        for (const auto& f : TETRA_FACES)
            body += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
        body += "0 1\n";
        const auto b = bytes_of(body);
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    for (const auto& v : TETRA) {
        for (double c : v)
            put_f32(out, static_cast<float>(c), big);
        // The extra colour byte makes a vertex 13 bytes long, so a reader that assumes 12 goes
        // wrong from the second vertex on.
        out.push_back(255);
    }
    // Each face is a one-byte list length and three four-byte indices, 13 bytes as well.
    for (const auto& f : TETRA_FACES) {
        out.push_back(3);
        for (int i : f)
            put_u32(out, static_cast<uint32_t>(i), big);
    }
    // The one edge, 8 bytes after the faces. Its element has to match the header's two int
    // properties.
    put_u32(out, 0, big);
    put_u32(out, 1, big);
    return out;
}

}  // namespace

// ---- words ----

TEST(FlatWords, TextsLaidOutInsideTheGridOrRefusedWithTheReason)
{
    // Some literals are split in two because a hex escape takes in as many hex digits as follow:
    // without the split, the "a" after \x87 would become part of the escape. The error is a
    // fragment to be found in the message, not the whole text.
    struct Case {
        const char* text;
        const char* error;  // nullptr: laid out
    } cases[] = {
        {"HI", nullptr},
        {"hello world", nullptr},
        {"Frohes\nFest", nullptr},
        {"Frohe\nWeihnachten", "10 letters a line"},  // 11 letters: a blur at 4.2 cells each
        {"\xC3\x87" "a va? \xC3\x96lgem\xC3\xA4lde", nullptr},  // Ça va? Ölgemälde
        {"\xC3\x85NGSTR\xC3\x96M\n\xC3\x91o\xC3\xB1o & \xC3\x98re", nullptr},
        {"\xE2\x99\xA5 2027 \xE2\x98\x85 !", nullptr},  // ♥ 2027 ★ !
        {"0123456789 +-:'.,", nullptr},
        {"a greeting far too long for the little grid of the swarm to hold", "at most"},
        {"", "is empty"},
        {"  \n ", "is empty"},
        {"\xCE\xA9", "cannot draw"},  // Ω
        {"caf\xE9", "not UTF-8"},      // Latin-1, not UTF-8
        {"one\ntwo\nthree", "up to 2 lines"},
        {"E\xCC\x81t\xC3\xA9 No\xCC\x88l", nullptr},  // Été Noël, decomposed as macOS types it
        {"ABCDEFGHIJKLM", "10 letters a line"},         // one word too long to read
        {"Happy new year to all of you", "20 in all"},  // three lines of blobs
        {"\xC0\xAF", "not UTF-8"},                      // an overlong '/'
        {"\xED\xA0\x80", "not UTF-8"},                  // a surrogate
        {"A\x1B[31mB", "U+001B"},                      // a control character, named, not echoed
        {"\xCC\x81" "A", "U+0301"},                    // a mark with nothing to join
    };
    const std::string words_of_6000(21 * 6000, 'W');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Shape and error are new in each round, so no message or stroke left by an earlier text
        // can satisfy the checks.
        StrokeShape shape;
        std::string error;
        const bool ok = flat_words(c.text, shape, error);
        if (c.error != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        // Every stroke stays on the grid (a cell off it would silently be
        // lost), and there are enough cells to read the letters.
        EXPECT_TRUE(inside_grid(shape));
        const std::vector<GridCell> cells = flat_stroke_cells(shape);
        EXPECT_GE(cells.size(), 100u);
        const std::vector<GridCell> targets = flat_spread(cells);
        // 384 targets of two bytes each are the 768 bytes that one shape takes in plavik.dat.
        ASSERT_EQ(targets.size(), 384u);
    }
    // A long text is refused before any layout is tried (this took 11.8 s).
    std::string sentence;
    // 21 words of 6000 letters, each with a space after it, make 126021 bytes. The text has many
    // words as well as long ones, so trying out line breaks would be costly.
    for (int i = 0; i < 21; ++i)
        sentence += words_of_6000.substr(0, 6000) + " ";
    StrokeShape shape;
    std::string error;
    EXPECT_FALSE(flat_words(sentence, shape, error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST(FlatWords, HelloComesOutAsTheBuiltInShapeAlwaysWas)
{
    // Five letters of 10 x 30 cells from (4, 10), 5.5 cells apart: the
    // built-in file's first shape depends on exactly these strokes.
    StrokeShape shape;
    // The first stroke is the left bar of the H, from (4, 10) down to (4, 40). The O starts at 4 +
    // 4 x (10 + 5.5) = 66 and its outline begins at 66 + 10 - 4 = 72. These numbers are exact in
    // binary, so plain equality is the right comparison.
    std::string error;
    ASSERT_TRUE(flat_words("HELLO", shape, error));
    ASSERT_FALSE(shape.empty());
    EXPECT_EQ(shape[0][0].x, 4.0);
    EXPECT_EQ(shape[0][0].y, 10.0);
    EXPECT_EQ(shape[0][1].y, 40.0);
    EXPECT_EQ(shape.back().front().x, 66.0 + 10.0 - 4.0);  // the O's rounded box starts at r - radius
}

// ---- silhouettes ----

TEST(Silhouette, ADiscIsTracedToItsOutlineAndAnEmptyPictureIsRefused)
{
    // The disc covers x from 21 to 99 and y from 6 to 84, so it touches no edge of the picture and
    // its outline is complete.
    const int w = 120, h = 90;
    std::vector<uint8_t> disc(w * h), empty(w * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            disc[y * w + x] = (x - 60) * (x - 60) + (y - 45) * (y - 45) < 40 * 40;
    std::vector<GridCell> cells;
    std::string error;
    ASSERT_TRUE(flat_silhouette(disc, w, h, cells, error)) << error;
    EXPECT_GE(cells.size(), 60u);
    for (const GridCell& c : cells) {
        ASSERT_TRUE(c.x >= 0 && c.x < SHAPE_GRID_W && c.y >= 0 && c.y < SHAPE_GRID_H);
        // On the outline: the disc's centre stays empty.
        const double dx = (c.x - 40) / SHAPE_PIXEL_ASPECT, dy = c.y - 25.0;
        EXPECT_GT(dx * dx + dy * dy, 8.0 * 8.0) << c.x << "," << c.y;
    }
    // Walked in order: neighbours along the list are near each other.
    size_t jumps = 0;
    // Each comparison adds 0 or 1. A step of more than two cells in either direction is a jump,
    // and two are tolerated over the whole outline; the way from the last cell back to the first
    // is not measured.
    for (size_t i = 1; i < cells.size(); ++i)
        jumps += std::abs(cells[i].x - cells[i - 1].x) > 2 || std::abs(cells[i].y - cells[i - 1].y) > 2;
    EXPECT_LE(jumps, 2u);

    EXPECT_FALSE(flat_silhouette(empty, w, h, cells, error));
    EXPECT_NE(error.find("no shape"), std::string::npos) << error;
}

// ---- models ----

TEST(ModelFile, EachFormatGivesSixtyFourPointsInTheCloudsRange)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"OBJ cube of quads, normals, negative indices", bytes_of(cube_obj())},
        {"OBJ sphere off the origin", bytes_of(sphere_obj())},
        {"ASCII STL", bytes_of(tetra_stl_text())},
        {"binary STL whose header starts with solid", tetra_stl_binary()},
        {"ASCII PLY", tetra_ply("ascii")},
        {"little-endian PLY", tetra_ply("binary_little_endian")},
        {"big-endian PLY", tetra_ply("binary_big_endian")},
        {"PLY with an empty element of 2^64-1 first", [] {
             // The junk element has no properties, so its 18446744073709551615 items take no bytes
             // in the body. A reader that steps through them one at a time would never get to the
             // vertices.
             std::vector<uint8_t> b = tetra_ply("binary_little_endian");
             const std::string junk = "element junk 18446744073709551615\n";
             const auto at = std::search(b.begin(), b.end(), std::begin("comment"), std::end("comment") - 1);
             // The line goes in ahead of the comment, and so ahead of the vertex element too.
             b.insert(at, junk.begin(), junk.end());
             return b;
         }()},
        {"OBJ after a UTF-8 byte order mark", bytes_of("\xEF\xBB\xBFv 1 1 1\nv 1 -1 -1\nv -1 1 -1\nv -1 -1 1\n"
                                                       "f 1 2 3\nf 1 4 2\nf 1 3 4\nf 2 4 3\n")},
        {"OBJ padded with zero bytes", [] {
             std::vector<uint8_t> b = bytes_of(cube_obj());
             // Zero bytes at the end are accepted as padding, while the malformed models include a
             // zero byte between two lines, which is refused.
             b.resize(b.size() + 100, 0);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        std::string error;
        ASSERT_TRUE(model_parse(c.bytes, model, error)) << error;
        CloudShape shape;
        ASSERT_TRUE(cloud_shape_from_model(model, shape, error)) << error;
        // The radius is that of the farthest point. Both bounds leave room for rounded
        // coordinates, and the lower one catches a model that was centred but not enlarged. The
        // sphere built around (10, 20, 30) meets the bound on the mean only if its offset has been
        // removed.
        double radius = 0, cx = 0, cy = 0, cz = 0;
        for (const CloudPoint& p : shape) {
            radius = std::max(radius, std::sqrt(double(p.x * p.x + p.y * p.y + p.z * p.z)));
            cx += p.x, cy += p.y, cz += p.z;
        }
        // Centred, and as large as the cloud's projection allows.
        EXPECT_LE(radius, CLOUD_RADIUS + 1);
        EXPECT_GE(radius, CLOUD_RADIUS - 2);
        EXPECT_LT(std::abs(cx / 64) + std::abs(cy / 64) + std::abs(cz / 64), 4.0);
        const std::vector<uint8_t> file = cloud_shape_file(shape);
        // 64 points of three coordinates, one byte for each.
        ASSERT_EQ(file.size(), 192u);
    }
}

TEST(ModelFile, PointsAreSpreadEvenlyAndWalkedNeighbourToNeighbour)
{
    Model model;
    std::string error;
    ASSERT_TRUE(model_parse(bytes_of(sphere_obj()), model, error)) << error;
    CloudShape shape;
    ASSERT_TRUE(cloud_shape_from_model(model, shape, error)) << error;
    auto dist = [](const CloudPoint& a, const CloudPoint& b) {
        return std::sqrt(double((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
    };
    // 64 points on a sphere of radius 19 stand about 8 units apart: none
    // clump together.
    double nearest_sum = 0;
    // Compares each point with the other 63. The point itself is skipped, as its distance of 0
    // would always be the smallest.
    for (size_t i = 0; i < shape.size(); ++i) {
        double nearest = 1e9;
        for (size_t j = 0; j < shape.size(); ++j)
            if (i != j)
                nearest = std::min(nearest, dist(shape[i], shape[j]));
        EXPECT_GE(nearest, 4.0) << "point " << i;
        nearest_sum += nearest;
    }
    double walk = 0;
    for (size_t i = 1; i < shape.size(); ++i)
        walk += dist(shape[i - 1], shape[i]);
    // The sum of nearest distances is about what a perfect walk would cost, so 1.6 times that
    // leaves room for some detours. Points taken in random order on a sphere of radius 19 are on
    // average 4/3 x 19, about 25 units apart: 63 such steps make some 1600, against a limit near
    // 1.6 x 64 x 8 = 820.
    EXPECT_LT(walk, 1.6 * nearest_sum);
}

TEST(ModelFile, MalformedAndDegenerateModelsAreRefusedWithTheReason)
{
    std::string many_faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // The expected fragment also fixes which check answers first. The STL claiming 10 million
    // triangles is just 84 bytes long, yet it has to be refused for the count and not for its
    // size. The cut STL keeps 254 of 284 bytes, ending inside its fourth triangle.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty file", {}, "no faces"},
        {"OBJ without faces", bytes_of("v 0 0 0\nv 1 0 0\n"), "no faces"},
        {"not a model", bytes_of("hello, world\n"), "no faces"},
        {"binary garbage", {0x00, 0x01, 0x02, 0xFF}, "not an OBJ, PLY or STL"},
        {"NaN coordinate", bytes_of("v 0 0 nan\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), "not a finite number"},
        {"infinite coordinate", bytes_of("v 0 0 1e999\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), "three numbers"},
        {"index past the vertices", bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"), "vertex 4 of 3"},
        {"face of two vertices", bytes_of("v 0 0 0\nv 1 0 0\nf 1 2\n"), "fewer than three"},
        {"truncated binary STL", tetra_stl_binary(0, 84 + 50 * 3 + 20), "does not match"},
        {"binary STL claiming 10 million triangles", tetra_stl_binary(10'000'000), "more than 4000000 triangles"},
        {"PLY claiming 10 million faces", tetra_ply("binary_little_endian", 10'000'000), "more than 4000000"},
        {"PLY cut short", [] {
             std::vector<uint8_t> b = tetra_ply("binary_little_endian");
             // Ten bytes are the 8 of the edge and the last 2 of the final face's last index, so
             // the cut reaches into data the model needs.
             b.erase(b.end() - 10, b.end());
             return b;
         }(), "cut short"},
        {"PLY without end of header", bytes_of("ply\nformat ascii 1.0\nelement vertex 3\n"), "complete header"},
        {"PLY element of 2^64-1 items of one byte", bytes_of("ply\nformat binary_little_endian 1.0\n"
                                                             "element junk 18446744073709551615\nproperty uchar a\n"
                                                             "element vertex 3\nproperty float x\nproperty float y\n"
                                                             "property float z\nend_header\nabc"), "needs more bytes"},
        {"ASCII PLY of a million faces in 30 bytes", bytes_of("ply\nformat ascii 1.0\nelement vertex 1000000\n"
                                                              "property float x\nproperty float y\nproperty float z\n"
                                                              "end_header\n0 0 0\n"), "needs more bytes"},
        {"PLY unknown format, 10 KB long", bytes_of("ply\nformat " + std::string(10000, 'q') + "\nend_header\n"),
         "'qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...'"},
        {"OBJ with a bad index of control characters", bytes_of("v 0 0 0\nf 1 \x1B[2J 3\n"), "'\\x1B[2J'"},
        {"OBJ with a zero byte inside", bytes_of(std::string("v 0 0 0\nv 1 0 0\0\nv 0 1 0\nf 1 2 3\n", 33)),
         "not an OBJ"},
        {"a single point", bytes_of("v 1 1 1\nf 1 1 1\n"), "no area"},
        {"a flat plane", bytes_of("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"), "is flat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        CloudShape shape;
        std::string error;
        // The second step runs only when the parse succeeded, so the message comes from the first
        // step that refuses the input.
        const bool ok = model_parse(c.bytes, model, error) && cloud_shape_from_model(model, shape, error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_LT(error.size(), 160u) << "a short excerpt of the input at most";
    }
}

// ---- the tool ----

namespace {

// The commands below put this path in single quotes, because the shell would split it at a space.
const std::string MAKE = std::string(DEMO_TOOLS_DIR) + "/vgademo-make";

bool no_leftovers(const std::string& dir)
{
    // Looks at the folder's direct entries and does not descend, so the tests pass the folder that
    // contains the output folder.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".part-") != std::string::npos)
            return false;
    return true;
}

}  // namespace

TEST(DataMakerTool, MakesAFolderTheWholeDemoPlaysAndAPreview)
{
    TempDir tmp;
    // The logo is a diamond with transparency around it and the photo a chequerboard of 20-pixel
    // squares, so both ways of writing a PNG go through the tool.
    write_png(tmp.file("logo.png"), 64, 48, true, [](int x, int y) { return std::abs(x - 32) + std::abs(y - 24) < 20; });
    write_png(tmp.file("photo.png"), 200, 150, false, [](int x, int y) { return (x / 20 + y / 20) % 2 == 0; });
    write_bytes(tmp.file("sphere.obj"), bytes_of(sphere_obj()));
    const std::string dir = tmp.file("mine");
    // The first words take shape 1 and --shape names shape 2, which leaves shape 3 for the second
    // words. All three shapes are thus given by the user, and none comes from the built-in file.
    const ProcessResult r = run_process("'" + MAKE + "' --words 'Happy new year' --shape 2=" + tmp.file("logo.png") +
                                        " --words '\xE2\x99\xA5 2027' --model " + tmp.file("sphere.obj") +
                                        " --picture " + tmp.file("photo.png") + " --crop --preview " +
                                        tmp.file("sheet.png") + " " + dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::file_size(dir + "/plavik.dat"), 3u * 768);
    EXPECT_EQ(fs::file_size(dir + "/kelvine.dat"), 192u);
    // An 8-bit bitmap of the screen: 54 bytes of headers, 256 palette entries of 4 bytes and 320 x
    // 200 pixels, 1078 + 64000 = 65078.
    EXPECT_EQ(fs::file_size(dir + "/qurak.bmp"), 65078u);
    EXPECT_TRUE(no_leftovers(tmp.path()));
    const std::string shapes = read_file(dir + "/plavik.dat");
    // The bytes are x, y pairs. The cast matters where char is signed: a byte of 200 would
    // otherwise be negative and pass as less than 80.
    for (size_t i = 0; i < shapes.size(); i += 2) {
        ASSERT_LT(static_cast<uint8_t>(shapes[i]), 80) << i;
        ASSERT_LT(static_cast<uint8_t>(shapes[i + 1]), 50) << i;
    }
    png_image sheet;
    std::memset(&sheet, 0, sizeof sheet);
    sheet.version = PNG_IMAGE_VERSION;
    // Beginning a read fetches the header alone, which is enough for the size. As no read is
    // finished, png_image_free below has to release what libpng holds.
    ASSERT_TRUE(png_image_begin_read_from_file(&sheet, tmp.file("sheet.png").c_str())) << sheet.message;
    EXPECT_EQ(sheet.width, 992u);
    EXPECT_EQ(sheet.height, 752u);
    png_image_free(&sheet);

    // The whole demo plays on the folder, to its last frame.
    RecordingDisplay display;
    // The session is handed the address of this folder and a display to attach, so both are
    // declared before it and outlive it. The inner block destroys the session before the recorded
    // lines are counted.
    DataFolder data(dir);
    SessionOptions options;
    options.data_files = &data;
    int status = -1;
    {
        Session session(options);
        session.attach(display);
        status = session.run();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(display.lines.size(), TIMELINE_FRAMES);
}

TEST(DataMakerTool, NoOptionWritesTheBuiltInFilesAndForceReplacesAWholeFolder)
{
    TempDir tmp;
    const std::string dir = tmp.file("data");
    ASSERT_EQ(run_process("'" + MAKE + "' " + dir).exit_status, 0);
    for (const char* name : {"plavik.dat", "kelvine.dat", "qurak.bmp"})
        EXPECT_EQ(read_file(dir + "/" + name), read_file(std::string(DEMO_DATA_DIR) + "/" + name)) << name;
    // A failed replacement leaves the folder as it was; a good one swaps it.
    write_bytes(tmp.file("flat.obj"), bytes_of("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"));
    // A single triangle has an area but no depth, so the model is refused after the file itself
    // has been read. Status 1 and the unchanged model show that --force removes nothing until the
    // new content is ready.
    EXPECT_EQ(run_process("'" + MAKE + "' --force --model " + tmp.file("flat.obj") + " " + dir).exit_status, 1);
    EXPECT_EQ(read_file(dir + "/kelvine.dat"), read_file(std::string(DEMO_DATA_DIR) + "/kelvine.dat"));
    // Here the folder read by --from is also the one replaced, so its files have to be read before
    // it is swapped. The words change plavik.dat, and the picture must come through byte for byte.
    ASSERT_EQ(run_process("'" + MAKE + "' --force --from " + dir + " --words OK " + dir).exit_status, 0);
    EXPECT_NE(read_file(dir + "/plavik.dat"), read_file(std::string(DEMO_DATA_DIR) + "/plavik.dat"));
    EXPECT_EQ(read_file(dir + "/qurak.bmp"), read_file(std::string(DEMO_DATA_DIR) + "/qurak.bmp"));
    EXPECT_TRUE(no_leftovers(tmp.path()));
}

TEST(DataMakerTool, BadCommandLinesAndInputsAreOneLineAndLeaveNoFolder)
{
    TempDir tmp;
    write_bytes(tmp.file("text.png"), bytes_of("not a picture"));
    write_bytes(tmp.file("nofaces.obj"), bytes_of("v 1 2 3\n"));
    write_png(tmp.file("white.png"), 40, 30, false, [](int, int) { return false; });
    // Opening a FIFO for reading blocks until a writer appears, so the tool must recognise the
    // kind of file first; otherwise this test would hang and not fail.
    ASSERT_EQ(::mkfifo(tmp.file("fifo.obj").c_str(), 0600), 0);
    fs::create_directory(tmp.file("exists"));
    // A folder whose model is empty and shape file two bytes long.
    fs::create_directory(tmp.file("short"));
    // This file is a full copy, so that the check gets past it and reports kelvine.dat. The
    // picture, cut to two bytes, is wrong as well, but the expected output is one line about the
    // model.
    write_bytes(tmp.file("short/plavik.dat"), bytes_of(read_file(std::string(DEMO_DATA_DIR) + "/plavik.dat")));
    write_bytes(tmp.file("short/kelvine.dat"), {});
    write_bytes(tmp.file("short/qurak.bmp"), bytes_of("BM"));
    const std::string out = " " + tmp.file("out");
    // Status 2 stands for a command line that makes no sense, 1 for a sound one whose input or
    // output fails. The arguments go through a shell, which splits them and runs the printf calls
    // that produce real escape characters; the messages must show these as visible text. An empty
    // message matches any output, as for --model, which takes the folder's path as its value.
    struct Case {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "no data folder"},
        {"--bogus" + out, 2, "unknown option '--bogus'"},
        {"--shape 4=x.png" + out, 2, "N 1, 2 or 3"},
        {"--words A --shape 1=x.png" + out, 2, "shape 1 is given twice"},
        {"--words A --words B --words C --words D" + out, 2, "more often"},
        {"--crop" + out, 2, "--crop goes with --picture"},
        {"--model" + out, 2, ""},
        {"--model " + tmp.file("missing.obj") + out, 1, "No such file"},
        {"--model " + tmp.path() + out, 1, "directory"},
        {"--model " + tmp.file("fifo.obj") + out, 1, "FIFO"},
        {"--model " + tmp.file("nofaces.obj") + out, 1, "has no faces"},
        {"--picture " + tmp.file("text.png") + out, 1, "not a PNG or JPEG"},
        {"--shape 3=" + tmp.file("white.png") + out, 1, "no shape"},
        {"--words 'far too many letters for one little grid of eighty cells by fifty, in three lines or not'" + out, 1, "at most"},
        {"--from " + tmp.file("exists") + out, 1, "plavik.dat"},
        {"--from " + tmp.file("short") + out, 1, "kelvine.dat' is 0 bytes, short of the 192"},
        {"--words '" + std::string(10000, 'W') + "'" + out, 1, "'WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW...' is too long"},
        {"--words \"$(printf '\\033]0;title\\007')\"" + out, 1, "has U+001B"},
        {"\"$(printf -- '--bogus\\033[2J')\"" + out, 2, "unknown option '--bogus\\x1B[2J'"},
        {"--preview " + tmp.file("out/qurak.bmp") + out, 2, "over the data file 'qurak.bmp'"},
        {"--preview " + tmp.file("out/") + out, 2, "names a folder"},
        {"--preview /nonexistent/sheet.png" + out, 1, "cannot create '/nonexistent/sheet.png'"},
        {tmp.file("exists"), 1, "exists (--force replaces it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProcessResult r = run_process("'" + MAKE + "' " + c.args);
        EXPECT_EQ(r.exit_status, c.status);
        // rfind with position 0 can match at the start alone, so this is a starts-with test.
        // Together with the newline count it pins the output to a single prefixed line.
        EXPECT_EQ(r.err.rfind("vgademo-make: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 300u) << "a short excerpt of the input at most";
        EXPECT_FALSE(fs::exists(tmp.file("out")));
        EXPECT_TRUE(no_leftovers(tmp.path()));
    }
}

TEST(DataMakerTool, ForceReplacesOnlyWhatItWroteAndChecksEveryOutputFirst)
{
    TempDir tmp;
    const std::string builtin_model = read_file(std::string(DEMO_DATA_DIR) + "/kelvine.dat");
    const std::string dir = tmp.file("data");
    ASSERT_EQ(run_process("'" + MAKE + "' " + dir + "/").exit_status, 0) << "a trailing slash names the folder";
    EXPECT_TRUE(no_leftovers(tmp.path()));
    const std::string sphere = tmp.file("sphere.obj");
    write_bytes(sphere, bytes_of(sphere_obj()));
    // The cases share one folder and their order matters: the third leaves sheet.png there, the
    // fourth may replace it because it writes that file again, and the fifth is refused because
    // without --preview the file is not among its outputs.
    struct Case {
        const char* what;
        std::string args;
        int status;
        const char* message;  // "" for success
    } cases[] = {
        {"a preview that cannot be written", "--preview " + tmp.file("none/sheet.png"), 1, "none/sheet.png"},
        {"a preview over the lens picture", "--preview " + dir + "/qurak.bmp", 2, "over the data file"},
        {"a preview in the folder, then the folder again", "--preview " + dir + "/sheet.png", 0, ""},
        {"its own preview is one of its files then", "--preview " + dir + "/sheet.png", 0, ""},
        {"without the preview it is a foreign file", "", 1, "also holds 'sheet.png'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, since the earlier successes have already replaced the built-in
        // model with the sphere.
        const std::string model_before = read_file(dir + "/kelvine.dat");
        const ProcessResult r = run_process("'" + MAKE + "' --force --model " + sphere + " " + c.args + " " + dir);
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.status != 0)
            EXPECT_EQ(read_file(dir + "/kelvine.dat"), model_before) << "the old folder stays as it was";
        else
            EXPECT_NE(read_file(dir + "/kelvine.dat"), builtin_model);
        EXPECT_TRUE(no_leftovers(tmp.path()));
    }
    EXPECT_FALSE(fs::exists(tmp.file("none")));

    // A folder of the user's own things, the model among them, is refused
    // by name and kept whole: --force ~/Documents empties nothing.
    const std::string proj = tmp.file("proj");
    fs::create_directory(proj);
    fs::create_directory(proj + "/notes");
    write_bytes(proj + "/torus.obj", bytes_of(sphere_obj()));
    // This name is one the tool writes itself, so the refusal lists just the other two entries.
    // The model given as input lies in the same folder, and replacing the folder would delete it.
    write_bytes(proj + "/kelvine.dat", bytes_of(builtin_model));
    const ProcessResult r = run_process("'" + MAKE + "' --model " + proj + "/torus.obj --force " + proj);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("'notes', 'torus.obj'"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(proj + "/torus.obj"), sphere_obj());
    EXPECT_TRUE(fs::is_directory(proj + "/notes"));
    EXPECT_TRUE(no_leftovers(tmp.path()));
}
