/*
 * Turns a triangle model, or the built-in tetrahedron, into 64 integer points and packs them as
 * bytes. For a model, the surface is sampled densely at random, the samples give a centre and a
 * flatness test, 64 of them are picked far apart, and these are reordered into a short walk before
 * scaling and rounding. Every stage after the sampling reads the same sample list, so sampling has
 * to succeed first. The random sequence starts from a fixed seed on each call, so the result
 * depends on the model alone.
 */
#include "datamaker/cloud_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Must equal the size of CloudShape, because the model path fills the shape by this count.
constexpr int POINTS = 64;
constexpr int BIAS = 64;
constexpr int HALF_SIDE = 11;
constexpr int EDGE_STEPS = 11;
constexpr int SAMPLES = 20000;

// Any two corners differ in exactly two coordinates, so all six edges have the same length.
constexpr std::array<CloudPoint, 4> CORNERS = {{
    {HALF_SIDE, HALF_SIDE, HALF_SIDE},
    {HALF_SIDE, -HALF_SIDE, -HALF_SIDE},
    {-HALF_SIDE, HALF_SIDE, -HALF_SIDE},
    {-HALF_SIDE, -HALF_SIDE, HALF_SIDE},
}};

// The six edges in walking order: 0-1-2-0-3-1, then 2-3.
constexpr std::array<std::array<int, 2>, 6> EDGES = {{
    {0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 1}, {2, 3},
}};

// Dividing before multiplying is what keeps this in whole numbers: from 11 to -11 at step 3 gives
// 11 + (-2) * 3 = 5.
int lerp(int from, int to, int step)
{
    // Exact: (to - from) is 0 or +-22, a multiple of EDGE_STEPS.
    return from + (to - from) / EDGE_STEPS * step;
}

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

Vec vec(const ModelPoint& p) { return {p.x, p.y, p.z}; }

// A small generator of our own (splitmix64), so that a model gives the same
// points on every build.
class Noise {
public:
    double next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits fit a double exactly, and dividing by 2^53 cannot round up to 1.
        return static_cast<double>(z >> 11) / 9007199254740992.0;  // [0, 1)
    }

private:
    uint64_t state_ = 0x5eed;
};

// Points on the surface, each triangle hit in proportion to its area.
bool surface_samples(const Model& model, std::vector<Vec>& samples, std::string& error)
{
    // Entry k holds the summed area of triangles 0 to k, so the entries must stay parallel to
    // model.triangles.
    std::vector<double> cumulative;
    cumulative.reserve(model.triangles.size());
    double total = 0;
    for (const auto& t : model.triangles) {
        const Vec a = vec(model.vertices[t[0]]), b = vec(model.vertices[t[1]]), c = vec(model.vertices[t[2]]);
        const double area = length(cross(b - a, c - a)) / 2;
        // A triangle whose area is not finite adds nothing, yet still gets its entry so that the
        // indexes keep matching.
        total += std::isfinite(area) ? area : 0;
        cumulative.push_back(total);
    }
    // Written as a negation so that NaN is refused too; a model without triangles also ends here
    // with a total of 0.
    if (!(total > 0) || !std::isfinite(total)) {
        error = "has no area (all its faces are points or lines)";
        return false;
    }
    Noise noise;
    samples.clear();
    for (int i = 0; i < SAMPLES; ++i) {
        const double pick = noise.next() * total;
        // The first sum above pick names the triangle. With areas 1, 0, 3 the sums are 1, 1, 4: a
        // pick of 0.5 gives triangle 0 and a pick of 1 gives triangle 2, passing over the empty
        // one. The min keeps the index valid should pick round up to total.
        const size_t k = std::min(static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), pick) -
                                                      cumulative.begin()),
                                  cumulative.size() - 1);
        const auto& t = model.triangles[k];
        double u = noise.next(), v = noise.next();
        // Folds the far half of the parallelogram back onto the triangle, which keeps the spread
        // even: (0.8, 0.7) becomes (0.2, 0.3).
        if (u + v > 1) {
            u = 1 - u;
            v = 1 - v;
        }
        const Vec a = vec(model.vertices[t[0]]), b = vec(model.vertices[t[1]]), c = vec(model.vertices[t[2]]);
        samples.push_back(a + (b - a) * u + (c - a) * v);
    }
    return true;
}

// The smallest spread of the samples across any direction, against the
// largest: the model is flat when all of it lies in one plane.
bool is_flat(const std::vector<Vec>& samples, Vec centre)
{
    double m[3][3] = {};
    for (const Vec& s : samples) {
        const Vec d = s - centre;
        const double v[3] = {d.x, d.y, d.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] += v[i] * v[j];
    }
    // The covariance's determinant against its trace cubed: zero for a plane.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const double trace = m[0][0] + m[1][1] + m[2][2];
    // The sums in m are not divided by the sample count, since that factor and the model's size
    // both cancel in this ratio. Equal spread along three axes gives 1/27, about 0.037. A trace of
    // zero or NaN counts as flat.
    return !(trace > 0) || det / (trace * trace * trace) < 1e-7;
}

// Farthest-point sampling: from the sample farthest from the centre, each
// next point is the sample farthest from all points taken so far.
std::vector<Vec> spread_points(const std::vector<Vec>& samples, Vec centre)
{
    // Distance from each sample to the closest point taken so far; infinity until the first point
    // is taken.
    std::vector<double> nearest(samples.size(), std::numeric_limits<double>::infinity());
    size_t pick = 0;
    double far = -1;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double d = length(samples[i] - centre);
        if (d > far) {
            far = d;
            pick = i;
        }
    }
    std::vector<Vec> points;
    for (int n = 0; n < POINTS; ++n) {
        points.push_back(samples[pick]);
        size_t next = 0;
        double best = -1;
        for (size_t i = 0; i < samples.size(); ++i) {
            // Only the newest point can lower the distance, so one comparison per sample and round
            // is enough. A taken sample drops to 0 and is not picked again while another sample
            // still lies apart from the points.
            nearest[i] = std::min(nearest[i], length(samples[i] - samples[pick]));
            if (nearest[i] > best) {
                best = nearest[i];
                next = i;
            }
        }
        pick = next;
    }
    return points;
}

// A short open walk through the points: nearest neighbour first, then
// segments reversed while that shortens it (2-opt).
std::vector<Vec> walk(std::vector<Vec> points)
{
    std::vector<Vec> path;
    std::vector<bool> used(points.size(), false);
    size_t at = 0;
    for (size_t n = 0; n < points.size(); ++n) {
        used[at] = true;
        path.push_back(points[at]);
        size_t next = at;
        double best = std::numeric_limits<double>::infinity();
        for (size_t j = 0; j < points.size(); ++j) {
            if (!used[j] && length(points[j] - points[at]) < best) {
                best = length(points[j] - points[at]);
                next = j;
            }
        }
        at = next;
    }
    // Sweeps repeat until one finds nothing to shorten. Reversals begin at i + 1, so the first
    // point stays in place, while the last may change.
    for (bool better = true; better;) {
        better = false;
        for (size_t i = 0; i + 2 < path.size(); ++i) {
            for (size_t j = i + 2; j < path.size(); ++j) {
                // Reversing path[i+1..j] swaps edges (i, i+1), (j, j+1) for (i, j), (i+1, j+1).
                const double before = length(path[i] - path[i + 1]) +
                                      (j + 1 < path.size() ? length(path[j] - path[j + 1]) : 0);
                const double after = length(path[i] - path[j]) +
                                     (j + 1 < path.size() ? length(path[i + 1] - path[j + 1]) : 0);
                // The margin makes each reversal a real gain; without it, rounding could flip
                // equal lengths back and forth without end.
                if (after < before - 1e-9) {
                    std::reverse(path.begin() + static_cast<long>(i) + 1, path.begin() + static_cast<long>(j) + 1);
                    better = true;
                }
            }
        }
    }
    return path;
}

}  // namespace

CloudShape cloud_builtin_shape()
{
    // Four corners plus ten inner points on each of six edges fill the 64 places exactly. With
    // EDGE_STEPS at 12 there would be 70, past the end of the array.
    CloudShape shape{};
    size_t n = 0;
    // Three edges meet at each corner, so a corner is stored only when first reached.
    std::array<bool, 4> corner_listed{};
    auto list_corner = [&](int c) {
        if (!corner_listed[c])
            shape[n++] = CORNERS[c];
        corner_listed[c] = true;
    };
    for (const auto& edge : EDGES) {
        const CloudPoint& a = CORNERS[edge[0]];
        const CloudPoint& b = CORNERS[edge[1]];
        list_corner(edge[0]);
        for (int step = 1; step < EDGE_STEPS; ++step)
            shape[n++] = {lerp(a.x, b.x, step), lerp(a.y, b.y, step), lerp(a.z, b.z, step)};
        list_corner(edge[1]);
    }
    return shape;
}

bool cloud_shape_from_model(const Model& model, CloudShape& shape, std::string& error)
{
    std::vector<Vec> samples;
    if (!surface_samples(model, samples, error))
        return false;
    // Reading samples[0] is sound because a successful sampling always leaves SAMPLES entries.
    // Using samples instead of vertices keeps vertices that belong to no face from shifting the
    // centre.
    Vec lo = samples[0], hi = samples[0];
    for (const Vec& s : samples) {
        lo = {std::min(lo.x, s.x), std::min(lo.y, s.y), std::min(lo.z, s.z)};
        hi = {std::max(hi.x, s.x), std::max(hi.y, s.y), std::max(hi.z, s.z)};
    }
    const Vec centre = (lo + hi) * 0.5;
    if (is_flat(samples, centre)) {
        error = "is flat (all of it lies in one plane): the cloud needs a solid";
        return false;
    }
    std::vector<Vec> points = walk(spread_points(samples, centre));
    // Above zero here, since samples that all sit on the centre were refused as flat. A radius of
    // 2 gives a scale of 9.5, putting the farthest point 19 units out before rounding.
    double radius = 0;
    for (const Vec& p : points)
        radius = std::max(radius, length(p - centre));
    // Model coordinates have y up; the screen's y grows downwards.
    const double scale = CLOUD_RADIUS / radius;
    for (int i = 0; i < POINTS; ++i) {
        const Vec p = (points[i] - centre) * scale;
        shape[i] = {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(-p.y)),
                    static_cast<int>(std::lround(p.z))};
    }
    return true;
}

std::vector<uint8_t> cloud_shape_file(const CloudShape& shape)
{
    // Yields 192 bytes in x, y, z order: -11 is stored as 53 and 11 as 75. Coordinates outside
    // -64..191 are pinned to the nearest end instead of wrapping round.
    std::vector<uint8_t> record;
    for (const CloudPoint& p : shape)
        for (int c : {p.x, p.y, p.z})
            record.push_back(static_cast<uint8_t>(std::clamp(c + BIAS, 0, 255)));
    return record;
}
