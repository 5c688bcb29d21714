// Reading a 3D model as triangles: Wavefront OBJ, PLY (ASCII and binary,
// either byte order) and STL (ASCII and binary). Only the positions and
// the faces are read; polygons are cut into fans of triangles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ModelPoint {
    double x, y, z;
};

struct Model {
    std::vector<ModelPoint> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;  // indices into vertices
};

// More than this and the model is refused: the cloud shows 64 points.
constexpr size_t MODEL_MAX_TRIANGLES = 4'000'000;
// Vertices are held to what that many separate triangles need, so that a
// file of vertices alone is bounded too (24 bytes each: 288 MB at most).
constexpr size_t MODEL_MAX_VERTICES = 3 * MODEL_MAX_TRIANGLES;
constexpr size_t MODEL_MAX_FILE_BYTES = 512u * 1024 * 1024;

// Parses the file's bytes (the format is told by its contents, not its
// name). False with `error` saying what is wrong, without the file's name;
// a model read has at least one triangle, finite coordinates and indices
// inside its vertex list. Text files may start with a UTF-8 byte order
// mark and end in zero bytes (as some editors pad them). The work done is
// bounded by the file's size: no count in a file makes the parser loop
// past its bytes or hold more than MODEL_MAX_VERTICES and
// MODEL_MAX_TRIANGLES.
bool model_parse(const std::vector<uint8_t>& bytes, Model& model, std::string& error);
