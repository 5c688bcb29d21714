// The 3D shape file (kelvine.dat): one record of 64 points, each x, y, z as
// one byte holding the coordinate plus 64.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datamaker/model_file.h"

struct CloudPoint {
    int x, y, z;
};
using CloudShape = std::array<CloudPoint, 64>;

// The furthest a point lies from the centre: the built-in tetrahedron's
// corners (11, 11, 11) lie 19 units out; seen from the cloud's nearest
// depth (25) every point stays in front of the viewer.
constexpr double CLOUD_RADIUS = 19.0;

// The built-in shape: the edges of a regular tetrahedron.
CloudShape cloud_builtin_shape();

// 64 points spread evenly over the model's surface (farthest-point
// sampling over area-weighted samples), centred, scaled to CLOUD_RADIUS and
// ordered along a short walk so that the morph flies neighbours to
// neighbours. False with `error` when the model has no area or is flat.
bool cloud_shape_from_model(const Model& model, CloudShape& shape, std::string& error);

std::vector<uint8_t> cloud_shape_file(const CloudShape& shape);
