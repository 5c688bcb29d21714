/*
 * Turns three sets of target cells into the bytes of the shape file. A replay of the motion gives
 * particle positions at fixed frames, a cost matrix of squared distances is built from them, and
 * the assignment solver puts each record in particle order. Building a file resets the shared
 * random sequence, so a caller loses its place in it.
 */
#include "datamaker/swarm_targets.h"

#include <limits>
#include <memory>
#include <string>

#include "core/bsd_random.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

constexpr int N = SWARM_PARTICLES;

// Minimum-cost assignment (Hungarian method, O(n^3)): result[i] is the
// column given to row i.
std::vector<int> assign(const std::vector<std::vector<int64_t>>& cost)
{
    const int n = static_cast<int>(cost.size());
    // A quarter of the maximum leaves headroom for adding and subtracting potentials.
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
                // The reduced cost, which the potentials keep from going negative for any pair.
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
            // Raising the reached rows and lowering their columns by delta keeps assigned pairs at
            // reduced cost zero and brings column j1 to zero, so the path can go on through it.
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
        // A free column was reached: walking back to column 0 moves each row on the path one
        // column along, which makes room for row i without unseating another.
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

// Parallel arrays indexed by particle, in units of which SWARM_SHAPE_UNIT make one grid cell.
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
std::vector<GridCell> order_targets(const std::vector<GridCell>& targets, const Positions& from,
                                    const Positions* then)
{
    // Row is particle, column is target. `targets` must hold at least N cells, as the loops index
    // it without a check.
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
    std::vector<GridCell> ordered(N);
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
    // Starting the sequence afresh keeps numbers drawn earlier in the process from changing the
    // result. The paths must be set up before on_paths reads them below.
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
    // The state after 1000 bounce steps and 200 jitter steps.
    r.before_shape0 = {sx, sy};
    r.paths_1551 = on_paths(r, 1551);
    r.paths_1899 = on_paths(r, 1899);
    r.paths_2251 = on_paths(r, 2251);
    r.paths_2699 = on_paths(r, 2699);
}

void append_record(std::vector<uint8_t>& out, const std::vector<GridCell>& targets)
{
    // A pair's place in the record is its particle's number; grid coordinates, below 80 and 50,
    // fit a byte.
    for (const GridCell& c : targets) {
        out.push_back(static_cast<uint8_t>(c.x));
        out.push_back(static_cast<uint8_t>(c.y));
    }
}

}  // namespace

std::vector<uint8_t> swarm_shape_file(const std::array<std::vector<GridCell>, 3>& targets)
{
    const auto r = std::make_unique<Replay>();
    replay(*r);
    std::vector<uint8_t> out;
    append_record(out, order_targets(targets[0], r->before_shape0, &r->paths_1551));
    append_record(out, order_targets(targets[1], r->paths_1899, &r->paths_2251));
    // The last shape has no later path position to weigh, so only the way to it counts.
    append_record(out, order_targets(targets[2], r->paths_2699, nullptr));
    return out;
}

std::vector<GridCell> swarm_builtin_targets(size_t n)
{
    StrokeShape shape;
    std::string unused;
    // Any n above 1 gives the heart.
    if (n == 0)
        flat_words("HELLO", shape, unused);
    else
        shape = n == 1 ? flat_star() : flat_heart();
    return flat_spread(flat_stroke_cells(shape));
}

std::vector<uint8_t> swarm_builtin_shape_file()
{
    return swarm_shape_file({swarm_builtin_targets(0), swarm_builtin_targets(1), swarm_builtin_targets(2)});
}
