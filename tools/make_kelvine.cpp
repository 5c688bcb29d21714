// Writes kelvine.dat, the cloud scene's 3D shape file, to the path given as
// the only argument.
//
// The file holds one record of 64 points: the edges of a regular tetrahedron.
// Its four corners are alternate corners of the cube [-11, 11]^3, so every
// edge is a diagonal of a cube face; cut into 11 equal steps, an edge has 10
// inner points, all on whole coordinates (each step moves 2 units along two
// axes). 4 corners + 6 edges x 10 inner points = 64 points, each 2.83 units
// from its neighbours along the edge: the 4-unit glows overlap into lines
// without clumping. Seen straight on (as it is when the cloud has gathered,
// before the spin) it shows a square with both diagonals; the spin turns it
// into the solid.
//
// The points are listed along a walk over the edges, so neighbouring points
// of the swinging figure before the morph fly to neighbouring points of the
// shape.
//
// Record format: for each point x, y, z, one byte each, holding the
// coordinate plus 64.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/write_output.h"

namespace {

constexpr int POINTS = 64;
constexpr int BIAS = 64;
constexpr int HALF_SIDE = 11;
constexpr int EDGE_STEPS = 11;

struct Point {
    int x, y, z;
};

constexpr std::array<Point, 4> CORNERS = {{
    {HALF_SIDE, HALF_SIDE, HALF_SIDE},
    {HALF_SIDE, -HALF_SIDE, -HALF_SIDE},
    {-HALF_SIDE, HALF_SIDE, -HALF_SIDE},
    {-HALF_SIDE, -HALF_SIDE, HALF_SIDE},
}};

// The six edges in walking order: 0-1-2-0-3-1, then 2-3.
constexpr std::array<std::array<int, 2>, 6> EDGES = {{
    {0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 1}, {2, 3},
}};

int lerp(int from, int to, int step)
{
    // Exact: (to - from) is 0 or +-22, a multiple of EDGE_STEPS.
    return from + (to - from) / EDGE_STEPS * step;
}

std::vector<Point> tetrahedron_edges()
{
    std::vector<Point> points;
    std::array<bool, 4> corner_listed{};
    auto list_corner = [&](int c) {
        if (!corner_listed[c])
            points.push_back(CORNERS[c]);
        corner_listed[c] = true;
    };
    for (const auto& edge : EDGES) {
        const Point& a = CORNERS[edge[0]];
        const Point& b = CORNERS[edge[1]];
        list_corner(edge[0]);
        for (int step = 1; step < EDGE_STEPS; ++step)
            points.push_back({lerp(a.x, b.x, step), lerp(a.y, b.y, step), lerp(a.z, b.z, step)});
        list_corner(edge[1]);
    }
    return points;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_kelvine OUTPUT\n");
        return 2;
    }
    const std::vector<Point> points = tetrahedron_edges();
    if (points.size() != POINTS) {
        std::fprintf(stderr, "make_kelvine: shape has %zu points, not %d\n", points.size(), POINTS);
        return 1;
    }
    std::vector<uint8_t> record;
    for (const Point& p : points)
        for (int c : {p.x, p.y, p.z})
            record.push_back(static_cast<uint8_t>(c + BIAS));

    if (const std::string error = tools::write_output(argv[1], record); !error.empty()) {
        std::fprintf(stderr, "make_kelvine: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
