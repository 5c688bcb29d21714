// Writes the swarm's built-in flat shape file (plavik.dat) to the path given
// as the only argument: three records of 384 (x, y) byte pairs on the 80 x 50
// grid of 4-pixel cells, one pair per particle.
//
//   shape 0  the word "HELLO" in our stroke font
//   shape 1  a five-pointed star drawn as two nested outlines
//   shape 2  a heart drawn as two nested outlines
//
// The same code makes a user's own shapes in vgademo-make
// (tools/vgademo_make/): words, silhouettes, the assignment of particles.
//
// Usage: make_plavik OUTPUT
#include <cstdio>

#include "tools/vgademo_make/data_files.h"
#include "datamaker/swarm_targets.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_plavik OUTPUT\n");
        return 2;
    }
    std::string error;
    if (!data_write_file(argv[1], swarm_builtin_shape_file(), error)) {
        std::fprintf(stderr, "make_plavik: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
