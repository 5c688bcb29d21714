// The flat shape file (plavik.dat): three records of 384 (x, y) byte pairs
// on the 80 x 50 grid, one pair per particle.
//
// Which particle takes which of a shape's 384 targets is chosen by
// replaying the swarm's motion up to the glide: the assignment with the
// least total squared travel (from where the particles are, and for the
// first two shapes on to where their paths pick them up again), so that the
// glides contract and expand smoothly instead of crossing each other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datamaker/flat_shapes.h"

// `targets`: each shape's 384 cells (flat_spread), in any order.
std::vector<uint8_t> swarm_shape_file(const std::array<std::vector<GridCell>, 3>& targets);

// Built-in shape n's targets: "HELLO", the star, the heart.
std::vector<GridCell> swarm_builtin_targets(size_t n);

// The built-in file: "HELLO", the star and the heart.
std::vector<uint8_t> swarm_builtin_shape_file();
