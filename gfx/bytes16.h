// Sixteen bytes as one value, for the scenes' drawing loops that handle a
// row 16 pixels at a time (GCC's and clang's vector extension: the lanes add,
// compare and select byte by byte, wrapping like uint8_t). Loads and stores
// go through memcpy, so any address will do.
#pragma once

#include <cstdint>
#include <cstring>

using Bytes16 = uint8_t __attribute__((vector_size(16)));

inline Bytes16 load16(const uint8_t* p)
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(uint8_t* p, Bytes16 v)
{
    std::memcpy(p, &v, sizeof v);
}

// Every lane holding value.
inline Bytes16 splat16(uint8_t value)
{
    Bytes16 v = {};
    return v + value;
}

// The smaller of the two, lane by lane.
inline Bytes16 min16(Bytes16 a, Bytes16 b)
{
    return a < b ? a : b;
}
