// Writes qurak.bmp, the lens scene's built-in picture, to the path given as
// the only argument (datamaker/builtin_picture.cpp computes it;
// vgademo-make writes it through the same code).
//
// Usage: make_qurak OUTPUT.bmp
#include <cstdio>

#include "datamaker/builtin_picture.h"
#include "tools/vgademo_make/data_files.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_qurak OUTPUT.bmp\n");
        return 1;
    }
    std::string error;
    if (!data_write_file(argv[1], lens_builtin_picture_file(), error)) {
        std::fprintf(stderr, "make_qurak: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
