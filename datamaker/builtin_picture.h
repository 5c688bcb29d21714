// The built-in picture of the lens scene (qurak.bmp), computed.
#pragma once

#include <cstdint>
#include <vector>

// The bytes of the picture file: the same on every build.
std::vector<uint8_t> lens_builtin_picture_file();
