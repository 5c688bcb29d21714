// Writes kelvine.dat, the cloud scene's built-in 3D shape file, to the path
// given as the only argument: one record of 64 points, the edges of a
// regular tetrahedron (datamaker/cloud_points.cpp says how they are
// laid out). vgademo-make writes a user's own model through the same code.
//
// Usage: make_kelvine OUTPUT
#include <cstdio>

#include "datamaker/cloud_points.h"
#include "tools/vgademo_make/data_files.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_kelvine OUTPUT\n");
        return 2;
    }
    std::string error;
    if (!data_write_file(argv[1], cloud_shape_file(cloud_builtin_shape()), error)) {
        std::fprintf(stderr, "make_kelvine: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
