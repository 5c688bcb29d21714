// Writes the swarm's flat shape file: three records of 384 (x, y) byte pairs
// on the 80 x 50 grid of 4-pixel cells, one pair per particle.
//
//   shape 0  the word "HELLO" in a stroke font of our own
//   shape 1  a five-pointed star drawn as two nested outlines
//   shape 2  a heart drawn as two nested outlines
//
// Each shape is a list of strokes (polylines in grid units). The strokes are
// walked in small steps and every grid cell they pass is kept once, in
// drawing order; the 384 particles are then spread evenly over those cells,
// so every stroke is filled with the same density. Which particle takes
// which cell is chosen by replaying the swarm's motion up to the glide: the
// assignment with the least total squared travel (from where the particles
// are, and for the first two shapes on to where their paths pick them up
// again), so that the glides contract and expand smoothly instead of
// crossing each other.
//
// Usage: make_plavik OUTPUT
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "tools/write_output.h"

#include "demo/bsd_random.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

constexpr int GRID_W = 80;
constexpr int GRID_H = 50;
constexpr int N = SWARM_PARTICLES;
// Mode 13h pixels are 1.2 times taller than wide on a 4:3 screen: the
// figures are widened by that much so that they look round there.
constexpr double PIXEL_ASPECT = 1.2;

struct Point {
    double x;
    double y;
};
using Stroke = std::vector<Point>;
using Shape = std::vector<Stroke>;
struct Cell {
    int x;
    int y;
};

// ---- drawing the shapes ----

// An arc of the ellipse about (cx, cy), angles in degrees, 0 = right, 90 = down.
Stroke arc(double cx, double cy, double rx, double ry, double from, double to)
{
    Stroke s;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * std::numbers::pi / 180;
        s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return s;
}

// A rectangle with rounded corners, drawn clockwise from the top edge.
Stroke rounded_box(double x0, double y0, double x1, double y1, double r)
{
    Stroke s;
    auto add = [&s](const Stroke& part) { s.insert(s.end(), part.begin(), part.end()); };
    add(arc(x1 - r, y0 + r, r, r, -90, 0));
    add(arc(x1 - r, y1 - r, r, r, 0, 90));
    add(arc(x0 + r, y1 - r, r, r, 90, 180));
    add(arc(x0 + r, y0 + r, r, r, 180, 270));
    s.push_back(s.front());
    return s;
}

// The letters of our stroke font, in a box of width w and height h with its
// top-left corner at (x, y).
Shape letter(char c, double x, double y, double w, double h)
{
    const double r = x + w;
    const double b = y + h;
    const double m = y + h / 2;
    switch (c) {
    case 'H':
        return {{{x, y}, {x, b}}, {{r, y}, {r, b}}, {{x, m}, {r, m}}};
    case 'E':
        return {{{r, y}, {x, y}, {x, b}, {r, b}}, {{x, m}, {r - w / 6, m}}};
    case 'L':
        return {{{x, y}, {x, b}, {r, b}}};
    case 'O':
        return {rounded_box(x, y, r, b, w * 0.4)};
    default:
        return {};
    }
}

Shape word(const char* text, double x, double y, double w, double h, double gap)
{
    Shape shape;
    for (const char* c = text; *c != '\0'; ++c) {
        const Shape glyph = letter(*c, x, y, w, h);
        shape.insert(shape.end(), glyph.begin(), glyph.end());
        x += w + gap;
    }
    return shape;
}

// A five-pointed star outline, point up, outer radius R, inner radius R * 0.42
// (heights; widths are PIXEL_ASPECT times larger).
Stroke star(double cx, double cy, double outer)
{
    const double inner = outer * 0.42;
    Stroke s;
    for (int i = 0; i <= 10; ++i) {
        const double a = (-90 + 36 * i) * std::numbers::pi / 180;
        const double radius = i % 2 == 0 ? outer : inner;
        s.push_back({cx + PIXEL_ASPECT * radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return s;
}

// The classic heart curve, point down, scaled by k about (cx, cy) (heights;
// widths are PIXEL_ASPECT times larger).
Stroke heart(double cx, double cy, double k)
{
    Stroke s;
    const int steps = 400;
    for (int i = 0; i <= steps; ++i) {
        const double t = 2 * std::numbers::pi * i / steps;
        const double hx = 16 * std::pow(std::sin(t), 3);
        const double hy = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) -
                          std::cos(4 * t);
        s.push_back({cx + PIXEL_ASPECT * k * hx, cy - k * hy});
    }
    return s;
}

Shape shape_hello()
{
    return word("HELLO", 4, 10, 10, 30, 5.5);
}

Shape shape_star()
{
    return {star(40, 27, 24), star(40, 27, 10.5)};
}

Shape shape_heart()
{
    return {heart(40, 23, 1.35), heart(40, 22, 0.75)};
}

// ---- from strokes to 384 targets ----

// The grid cells the strokes pass, each once, in drawing order.
std::vector<Cell> stroke_cells(const Shape& shape)
{
    std::vector<Cell> cells;
    std::set<std::pair<int, int>> seen;
    for (const Stroke& stroke : shape) {
        for (size_t i = 0; i + 1 < stroke.size(); ++i) {
            const Point a = stroke[i];
            const Point b = stroke[i + 1];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.05)));
            for (int k = 0; k <= steps; ++k) {
                const double t = static_cast<double>(k) / steps;
                const int x = static_cast<int>(std::lround(a.x + (b.x - a.x) * t));
                const int y = static_cast<int>(std::lround(a.y + (b.y - a.y) * t));
                if (x < 0 || x >= GRID_W || y < 0 || y >= GRID_H)
                    continue;
                if (seen.insert({x, y}).second)
                    cells.push_back({x, y});
            }
        }
    }
    return cells;
}

// 384 targets spread evenly over the cells: every cell gets the same number
// of particles, give or take one, and the extra ones are spaced evenly.
std::vector<Cell> spread(const std::vector<Cell>& cells)
{
    std::vector<Cell> targets;
    const size_t n = cells.size();
    for (size_t k = 0; k < N; ++k)
        targets.push_back(cells[k * n / N]);
    return targets;
}

// ---- which particle goes where ----

// Minimum-cost assignment (Hungarian method, O(n^3)): result[i] is the
// column given to row i.
std::vector<int> assign(const std::vector<std::vector<int64_t>>& cost)
{
    const int n = static_cast<int>(cost.size());
    const int64_t inf = std::numeric_limits<int64_t>::max() / 4;
    std::vector<int64_t> u(n + 1), v(n + 1);
    std::vector<int> p(n + 1), way(n + 1);
    for (int i = 1; i <= n; ++i) {
        p[0] = i;
        int j0 = 0;
        std::vector<int64_t> minv(n + 1, inf);
        std::vector<bool> used(n + 1, false);
        do {
            used[j0] = true;
            const int i0 = p[j0];
            int64_t delta = inf;
            int j1 = 0;
            for (int j = 1; j <= n; ++j) {
                if (used[j])
                    continue;
                const int64_t cur = cost[i0 - 1][j - 1] - u[i0] - v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            for (int j = 0; j <= n; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        do {
            const int j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> result(n);
    for (int j = 1; j <= n; ++j)
        result[p[j] - 1] = j - 1;
    return result;
}

struct Positions {
    std::vector<int32_t> x;
    std::vector<int32_t> y;
};

int64_t squared(int64_t dx, int64_t dy)
{
    return dx * dx + dy * dy;
}

// Orders the targets so that particle i takes the one that keeps the total
// squared travel least: from `from`, and on to `then` when given.
std::vector<Cell> order_targets(const std::vector<Cell>& targets, const Positions& from,
                                const Positions* then)
{
    std::vector<std::vector<int64_t>> cost(N, std::vector<int64_t>(N));
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const int64_t tx = int64_t{SWARM_SHAPE_UNIT} * targets[j].x;
            const int64_t ty = int64_t{SWARM_SHAPE_UNIT} * targets[j].y;
            int64_t c = squared(tx - from.x[i], ty - from.y[i]);
            if (then != nullptr)
                c += squared(tx - then->x[i], ty - then->y[i]);
            cost[i][j] = c;
        }
    }
    const std::vector<int> choice = assign(cost);
    std::vector<Cell> ordered(N);
    for (int i = 0; i < N; ++i)
        ordered[i] = targets[choice[i]];
    return ordered;
}

// Replays the swarm's motion: where the particles stand before each glide to
// a shape, and where their paths take them up after it.
struct Replay {
    uint8_t x_period[N], x_radius[N], y_period[N], y_radius[N];
    Positions before_shape0, paths_1551, paths_1899, paths_2251, paths_2699;
};

Positions on_paths(const Replay& r, uint32_t frame)
{
    Positions p{std::vector<int32_t>(N), std::vector<int32_t>(N)};
    swarm_follow_paths(p.x.data(), p.y.data(), r.x_period, r.x_radius, r.y_period, r.y_radius, N,
                       frame);
    return p;
}

void replay(Replay& r)
{
    bsd_random_reset();
    swarm_init_paths(r.x_period, r.x_radius, r.y_period, r.y_radius, N);
    std::vector<int32_t> sx(N), sy(N);
    std::vector<float> px(N), py(N), vx(N), vy(N), accel(N);
    swarm_launch(sx.data(), sy.data(), px.data(), py.data(), vx.data(), vy.data(), accel.data(), N,
                 SWARM_LAUNCH_DROP);
    for (int frame = 0; frame < 1000; ++frame)
        swarm_bounce(sx.data(), sy.data(), px.data(), py.data(), vx.data(), vy.data(),
                     accel.data(), N);
    for (int frame = 1000; frame < 1200; ++frame)
        swarm_jitter(sx.data(), sy.data(), N, SWARM_JITTER_WANDER, 2);
    r.before_shape0 = {sx, sy};
    r.paths_1551 = on_paths(r, 1551);
    r.paths_1899 = on_paths(r, 1899);
    r.paths_2251 = on_paths(r, 2251);
    r.paths_2699 = on_paths(r, 2699);
}

void append_record(std::vector<uint8_t>& out, const std::vector<Cell>& targets)
{
    for (const Cell& c : targets) {
        out.push_back(static_cast<uint8_t>(c.x));
        out.push_back(static_cast<uint8_t>(c.y));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_plavik OUTPUT\n");
        return 2;
    }
    static Replay r;
    replay(r);

    std::vector<uint8_t> out;
    append_record(out, order_targets(spread(stroke_cells(shape_hello())), r.before_shape0,
                                     &r.paths_1551));
    append_record(out, order_targets(spread(stroke_cells(shape_star())), r.paths_1899,
                                     &r.paths_2251));
    append_record(out, order_targets(spread(stroke_cells(shape_heart())), r.paths_2699, nullptr));

    if (const std::string error = tools::write_output(argv[1], out); !error.empty()) {
        std::fprintf(stderr, "make_plavik: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
