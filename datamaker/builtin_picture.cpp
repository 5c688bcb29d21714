// The built-in qurak.bmp, the picture under the lens scene's lenses.
//
// The picture is a small ray-traced scene: a checkerboard floor in
// perspective with shiny balls on it, a sky of fine grid lines, a target of
// concentric coloured rings, and lettering in a 5 x 7 pixel font, so that
// every part of it shows at a glance how much a lens enlarges it. It is
// rendered with 4 x 4 samples per pixel and mapped with an ordered dither
// onto a fixed palette of eight ramps of 32 shades. Only +, -, *, / and sqrt
// are used, which IEEE arithmetic rounds exactly, so the file comes out the
// same byte for byte on every build.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datamaker/lens_bmp.h"
#include "datamaker/builtin_picture.h"

namespace {

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not be zero, or the division yields NaNs; camera rays meet this because their z
// is 1.
Vec normalised(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }
Vec mix(Vec a, Vec b, double t) { return a * (1.0 - t) + b * t; }

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
// Counts up from the floor for negative input too: frac(-0.25) is 0.75, so the patterns run across
// zero without a mirrored seam.
double frac(double v) { return v - std::floor(v); }

// ---- Palette: eight ramps of 32 shades, index = ramp * 32 + shade ---------

constexpr Vec RAMP_HUES[8] = {
    {1.00, 1.00, 1.00},  // grey (index 0 is black)
    {1.00, 0.12, 0.10},  // red
    {1.00, 0.55, 0.08},  // orange
    {1.00, 0.92, 0.15},  // yellow
    {0.15, 0.88, 0.20},  // green
    {0.10, 0.82, 1.00},  // cyan
    {0.22, 0.30, 1.00},  // blue
    {0.90, 0.18, 0.92},  // magenta
};

struct Palette6 {
    std::array<std::array<int, 3>, 256> level;  // 0..63
};

Palette6 make_palette()
{
    Palette6 p{};
    for (int ramp = 0; ramp < 8; ++ramp) {
        for (int shade = 0; shade < 32; ++shade) {
            const double t = shade / 31.0;
            Vec c;
            // The coloured ramps have two pieces that meet at the full hue at t = 0.7: the first
            // climbs from 6% of the hue, the second goes up to 80% of the way to white. The green
            // part of red at shade 31 is 0.12 * 0.2 + 0.8 = 0.824, stored as level 52.
            if (ramp == 0)
                c = Vec{t, t, t};
            else if (t <= 0.7)
                c = RAMP_HUES[ramp] * (0.06 + 0.94 * t / 0.7);
            else
                c = mix(RAMP_HUES[ramp], Vec{1, 1, 1}, (t - 0.7) / 0.3 * 0.8);
            const double rgb[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k)
                p.level[ramp * 32 + shade][k] = static_cast<int>(std::floor(clamp01(rgb[k]) * 63.0 + 0.5));
        }
    }
    return p;
}

// ---- A 5 x 7 pixel font -----------------------------------------------------

struct Glyph {
    char c;
    // Top row first, '#' for ink; each row needs five characters, because font_pixel() indexes
    // columns 0 to 4.
    const char* rows[7];
};

constexpr Glyph FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
};

const Glyph* glyph_of(char c)
{
    // Characters without an entry, such as the space in LETTERING, give null, which font_pixel()
    // takes as blank.
    for (const Glyph& g : FONT)
        if (g.c == c)
            return &g;
    return nullptr;
}

// A line of lettering: each glyph cell is 6 x 8 font pixels of `scale`
// screen pixels each.
struct Lettering {
    const char* text;
    int left, top, scale;
    Vec top_colour, bottom_colour;
};

constexpr Lettering LETTERING[] = {
    {"QURAK", 12, 7, 4, {1.00, 0.95, 0.30}, {1.00, 0.35, 0.05}},
    {"SIXTEEN LENSES 0123456789", 12, 42, 1, {1.0, 1.0, 1.0}, {0.85, 0.85, 0.85}},
    {"THE QUICK BROWN FOX JUMPS", 12, 51, 1, {0.35, 0.95, 1.0}, {0.15, 0.70, 1.0}},
    {"LOOK CLOSER!", 12, 60, 2, {1.00, 0.45, 1.00}, {0.75, 0.15, 0.85}},
};

bool font_pixel(const Lettering& l, int fx, int fy)
{
    if (fx < 0 || fy < 0 || fy >= 7)
        return false;
    const size_t cell = static_cast<size_t>(fx / 6);
    // Tested before the text and the glyph row are indexed. Column 5 of a cell is the gap between
    // letters: fx = 13 is cell 2, column 1, while fx = 17 is blank.
    if (cell >= std::strlen(l.text) || fx % 6 == 5)
        return false;
    const Glyph* g = glyph_of(l.text[cell]);
    return g != nullptr && g->rows[fy][fx % 6] == '#';
}

// Ink of a lettering at a screen pixel: 2 = letter, 1 = outline or shadow.
int lettering_ink(const Lettering& l, int px, int py)
{
    auto covered = [&](int x, int y) {
        const int dx = x - l.left, dy = y - l.top;
        // Must come before the division, which truncates toward zero: at scale 4 an offset of -1
        // would become font column 0 and widen the letter to the left.
        if (dx < 0 || dy < 0)
            return false;
        return font_pixel(l, dx / l.scale, dy / l.scale);
    };
    // The letter itself is tested first, so neither outline nor shadow can cover its ink.
    if (covered(px, py))
        return 2;
    // An outline one screen pixel wide at any scale: a pixel gets it when one of its eight
    // neighbours is ink.
    for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox)
            if (covered(px + ox, py + oy))
                return 1;
    // Looks up and to the left, so the shadow falls down and to the right: by 3 pixels at scale 4,
    // by 2 at scale 2. At scale 1 the distance is 1, which the outline already covers.
    if (covered(px - l.scale / 2 - 1, py - l.scale / 2 - 1))
        return 1;
    return 0;
}

// ---- The scene --------------------------------------------------------------

constexpr double FOCAL = 200.0;
// The screen row where a camera ray runs level. Rows below it meet the floor: at row 192 the slope
// is -0.5, so from a height of 1.2 the ray lands at z = 2.4.
constexpr double HORIZON_ROW = 92.0;
constexpr double CAMERA_HEIGHT = 1.2;
constexpr double TILE = 0.5;

struct Ball {
    Vec centre;
    double radius;
    Vec colour;
};

// Each centre's y equals the radius, so the balls rest on the floor at y = 0; change the two
// together.
constexpr Ball BALLS[] = {
    {{-1.7, 0.70, 5.0}, 0.70, {1.00, 0.15, 0.55}},
    {{1.35, 0.95, 7.5}, 0.95, {0.15, 0.85, 0.30}},
    {{-0.35, 0.42, 3.4}, 0.42, {0.25, 0.55, 1.00}},
    {{2.9, 0.55, 4.6}, 0.55, {1.00, 0.70, 0.10}},
};

// Points from the scene towards the light, at unit length, so that its dot product with a unit
// normal is the cosine of the angle between them.
const Vec LIGHT = normalised(Vec{-0.5, 0.85, -0.35});

Vec sky_gradient(double elevation)  // 0 at the horizon, 1 straight up
{
    const Vec zenith{0.04, 0.06, 0.32};
    const Vec high{0.25, 0.45, 0.95};
    const Vec horizon{0.95, 0.70, 0.55};
    const double e = clamp01(elevation);
    // Both pieces give the same colour at e = 0.12, so no edge shows. The upper one reaches the
    // zenith colour at 0.62 and stays there.
    if (e < 0.12)
        return mix(horizon, high, e / 0.12);
    return mix(high, zenith, clamp01((e - 0.12) / 0.5));
}

// What lies behind everything for a ray through screen point (sx, sy).
Vec backdrop(double sx, double sy)
{
    // The factor 2.2 spreads the whole gradient over the rows above the horizon: row 0 gives 92 /
    // 200 * 2.2 = 1.012, clamped to 1.
    Vec c = sky_gradient((HORIZON_ROW - sy) / FOCAL * 2.2);

    // Graph-paper sky: a line every 8 pixels.
    if (frac(sx / 8.0) < 0.125 || frac(sy / 8.0) < 0.125)
        c = mix(c, Vec{0.85, 0.95, 1.0}, 0.22);

    // The ring target.
    const double dx = sx - 252.0, dy = sy - 47.0;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r < 43.0) {
        if (r < 3.0)
            return Vec{1, 1, 1};
        // Rings are 4 pixels wide, and r is at least 3 here, so the remainder below is not
        // negative. Hues run from 1 to 7, leaving out grey, and then repeat: r = 10 gives ring
        // 1.75, hue 2 and f = 0.75.
        const double ring = (r - 3.0) / 4.0;
        const int hue = 1 + static_cast<int>(std::floor(ring)) % 7;
        const double f = frac(ring);
        // The inner 15% of each ring is a dark divider. The rest is centred on f = 0.575, where
        // bevel peaks at 1; it falls to 0.15 at both edges. Its cube keeps the added white
        // highlight near the middle.
        if (f < 0.15)
            return Vec{0.05, 0.05, 0.08};
        const double bevel = 1.0 - 2.0 * std::fabs(f - 0.575);
        return RAMP_HUES[hue] * (0.45 + 0.55 * bevel) + Vec{0.3, 0.3, 0.3} * (bevel * bevel * bevel);
    }
    if (r < 45.0)
        return Vec{0.95, 0.95, 0.95};

    // The grid panel under the lettering.
    if (sx >= 12.0 && sx < 108.0 && sy >= 76.0 && sy < 89.0) {
        // With four samples across a pixel, 0.34 selects exactly the first pixel of every three.
        const bool line = frac(sx / 3.0) < 0.34 || frac(sy / 3.0) < 0.34;
        const bool diagonal = frac((sx + sy) / 12.0) < 0.09;
        if (diagonal)
            return Vec{1.0, 0.9, 0.2};
        return line ? Vec{0.2, 0.95, 0.35} : Vec{0.03, 0.10, 0.06};
    }
    return c;
}

Vec floor_colour(double wx, double wz, double distance)
{
    const double u = wx / TILE, v = wz / TILE;
    // Floored before the cast, because truncation would join the tiles on either side of zero into
    // one of double width.
    const long iu = static_cast<long>(std::floor(u)), iv = static_cast<long>(std::floor(v));
    Vec c;
    if (((iu + iv) & 1) == 0) {
        c = Vec{0.96, 0.92, 0.80};
    } else {
        static constexpr Vec DARK[4] = {
            {0.70, 0.06, 0.10}, {0.08, 0.20, 0.75}, {0.05, 0.55, 0.20}, {0.55, 0.10, 0.65}};
        // iu + iv is odd here, so iu * 7 + iv * 13 is odd too; the shift drops that constant bit
        // and the mask keeps the index in 0..3, for negative tiles as well. Tile (1, 0) gives 7 >>
        // 1 = 3, tile (0, 1) gives 6 & 3 = 2.
        c = DARK[static_cast<size_t>(((iu * 7 + iv * 13) >> 1) & 3)];
    }
    if (frac(u) < 0.05 || frac(v) < 0.05)
        c = Vec{0.10, 0.08, 0.06};
    else if (frac(u * 4.0) < 0.1 || frac(v * 4.0) < 0.1)
        c = c * 0.82;  // a finer grid inside each tile
    // Soft shadows under the balls, the light coming from the upper left.
    for (const Ball& b : BALLS) {
        // The shadow's centre is moved towards +x and +z, away from LIGHT, in proportion to the
        // ball's size. Moving the light means changing these offsets by hand, as no shadow rays
        // are traced.
        const double sx = wx - (b.centre.x + 0.45 * b.radius), sz = wz - (b.centre.z + 0.35 * b.radius);
        // Scaled so that 1 is the shadow's rim, about 1.05 radii out. The colour is multiplied by
        // 0.35 at the centre and by 1 at the rim, so there is no hard edge; overlapping shadows
        // multiply.
        const double d2 = (sx * sx + sz * sz) / (b.radius * b.radius * 1.1);
        if (d2 < 1.0)
            c = c * (0.35 + 0.65 * d2);
    }
    // Grows from 0 towards 1 and is one half at a distance of 28. The far floor thus fades into
    // the sky's own horizon colour and hides the finest tiles.
    const double fog = distance / (distance + 28.0);
    return mix(c, sky_gradient(0.0), fog);
}

struct Hit {
    double t;
    int ball;  // -1 = floor, -2 = nothing
};

// Finds the nearest surface in front of the origin. dir must have unit length: the ball equation
// below leaves out its squared length, and t then serves as a distance.
Hit trace(Vec origin, Vec dir)
{
    Hit hit{1e30, -2};
    if (dir.y < 0.0) {
        const double t = -origin.y / dir.y;
        // The small minimum stops a reflected ray from hitting, through rounding, the surface it
        // starts on.
        if (t > 1e-6)
            hit = {t, -1};
    }
    for (int i = 0; i < static_cast<int>(std::size(BALLS)); ++i) {
        const Vec oc = origin - BALLS[i].centre;
        const double b = dot(oc, dir);
        const double c = dot(oc, oc) - BALLS[i].radius * BALLS[i].radius;
        // Solves t * t + 2 * b * t + c = 0. A ray aimed at the centre of a ball of radius 1 from 5
        // away has b = -5, c = 24, disc = 1 and t = 4. Misses and mere touches are skipped.
        const double disc = b * b - c;
        if (disc <= 0.0)
            continue;
        // The nearer root is enough because rays start outside the balls or on their surface. One
        // leaving a surface has b above 0 and c near 0, so its t is negative and the ball does not
        // hit itself.
        const double t = -b - std::sqrt(disc);
        if (t > 1e-6 && t < hit.t)
            hit = {t, i};
    }
    return hit;
}

// Colour seen along one ray, calling itself for mirror images in the balls. sx and sy matter only
// to a primary ray that hits nothing; reflections pass zeros.
Vec shade(Vec origin, Vec ray, bool primary, double sx, double sy, int depth)
{
    const Vec dir = normalised(ray);
    const Hit hit = trace(origin, dir);
    if (hit.ball == -2) {
        // The grid lines, rings and panel are placed by screen position, which a reflected ray
        // does not have, so balls mirror only the plain gradient.
        if (primary)
            return backdrop(sx, sy);
        return sky_gradient(dir.y * 1.5);
    }
    const Vec p = origin + dir * hit.t;
    if (hit.ball == -1)
        return floor_colour(p.x, p.z, hit.t);

    const Ball& b = BALLS[hit.ball];
    // Dividing by the radius makes the outward normal unit length without a square root, as p lies
    // on the sphere.
    const Vec n = (p - b.centre) * (1.0 / b.radius);
    const Vec reflected = dir - n * (2.0 * dot(dir, n));
    const double diffuse = dot(n, LIGHT) > 0.0 ? dot(n, LIGHT) : 0.0;
    Vec c = b.colour * (0.18 + 0.82 * diffuse);
    // Bounds the recursion: a sample follows at most two reflections, and a ball hit at depth 2
    // keeps its own colour unmixed.
    if (depth < 2)
        c = mix(c, shade(p, reflected, false, 0, 0, depth + 1), 0.30);
    double specular = dot(reflected, LIGHT);
    // Negative values have to be skipped, since the even power would turn them into a highlight on
    // the side away from the light.
    if (specular > 0.0) {
        for (int i = 0; i < 5; ++i)
            specular *= specular;  // to the 32nd power
        // The sum may exceed 1. It is clamped only after the samples are averaged, so a bright
        // highlight keeps its full weight at edges.
        c = c + Vec{1, 1, 1} * (0.9 * specular);
    }
    return c;
}

Vec pixel_colour(int px, int py)
{
    Vec sum{0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // Samples sit at the centres of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875
            // within the pixel.
            const double sx = px + (i + 0.5) / 4.0, sy = py + (j + 0.5) / 4.0;
            // The camera looks along +z with column 160 straight ahead; y is turned round because
            // rows count downwards.
            const Vec dir{(sx - 160.0) / FOCAL, (HORIZON_ROW - sy) / FOCAL, 1.0};
            sum = sum + shade(Vec{0, CAMERA_HEIGHT, 0}, dir, true, sx, sy, 0);
        }
    }
    Vec c = sum * (1.0 / 16.0);
    // Lettering lies on top of everything, drawn at whole pixels.
    for (const Lettering& l : LETTERING) {
        const int ink = lettering_ink(l, px, py);
        if (ink == 2) {
            // Runs from 0 at the top row to just under 1 at the last letter row: 27 / 28 at scale
            // 4.
            const double t = clamp01(double(py - l.top) / (7.0 * l.scale));
            c = mix(l.top_colour, l.bottom_colour, t);
        } else if (ink == 1) {
            c = Vec{0.02, 0.02, 0.05};
        }
    }
    return c;
}

}  // namespace

std::vector<uint8_t> lens_builtin_picture_file()
{
    const Palette6 palette = make_palette();
    std::array<lens_bmp::Colour, 256> colours{};
    for (int i = 0; i < 256; ++i)
        colours[i] = {lens_bmp::from_level(palette.level[i][0]),
                      lens_bmp::from_level(palette.level[i][1]),
                      lens_bmp::from_level(palette.level[i][2])};

    // Holds each of 0..15 once, so the offsets made from it cancel out over a 4 x 4 block and its
    // average brightness is kept.
    static constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> pixels(lens_bmp::WIDTH * lens_bmp::HEIGHT);
    for (int py = 0; py < lens_bmp::HEIGHT; ++py) {
        for (int px = 0; px < lens_bmp::WIDTH; ++px) {
            const Vec c = pixel_colour(px, py);
            // Offsets reach about 1.17 levels either way. All three channels get the same one, so
            // it shifts brightness rather than hue.
            const double dither = (BAYER[py & 3][px & 3] - 7.5) / 16.0 * 2.5;
            // Clamped before the dither is added, so values may fall slightly outside 0..63; the
            // nearest-entry search copes with that.
            const double want[3] = {clamp01(c.x) * 63.0 + dither, clamp01(c.y) * 63.0 + dither,
                                    clamp01(c.z) * 63.0 + dither};
            int best = 0;
            double best_error = 1e30;
            for (int i = 0; i < 256; ++i) {
                const double dr = want[0] - palette.level[i][0];
                const double dg = want[1] - palette.level[i][1];
                const double db = want[2] - palette.level[i][2];
                // Green errors weigh most and blue least: being 2 levels off costs 16 in green, 12
                // in red and 8 in blue.
                const double error = 3.0 * dr * dr + 4.0 * dg * dg + 2.0 * db * db;
                // The strict comparison keeps the lowest index on a tie, so the choice depends
                // only on palette order.
                if (error < best_error) {
                    best_error = error;
                    best = i;
                }
            }
            pixels[py * lens_bmp::WIDTH + px] = static_cast<uint8_t>(best);
        }
    }
    // The pixels are indices into colours, which has the same order as palette.level; reordering
    // one without the other would give wrong colours.
    return lens_bmp::encode(colours, pixels);
}
