// Real arithmetic as the demo does it: values are stored as 32-bit floats,
// expressions are evaluated in extended precision (x87, 64-bit mantissa,
// which is `long double` on x86-64) and rounded where they are stored, and
// every conversion to an integer truncates toward zero.
//
// Write intermediate expressions in `real_ext` explicitly (cast the first
// operand) so that the result never depends on the optimiser's choice of
// precision, and store through real_store() or a plain float assignment.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__wasm__)
// WebAssembly's long double is IEEE binary128, not the x87 format: this type
// gives the x87's results there (demo/real_x87.h).
#include "demo/real_x87.h"
using real_ext = X87Extended<long double>;
#else
using real_ext = long double;
#endif

// Rounds an extended value to the 32-bit float it is stored as.
inline float real_store(real_ext value)
{
    return static_cast<float>(value);
}

// Truncates toward zero to a 32-bit integer. An infinity, a NaN or a value
// outside the 32-bit range has no integer value; converting it in C++ is
// undefined, so it gives INT32_MIN, the "integer indefinite" value that the
// x87 conversion stores for such operands with exceptions masked.
inline int32_t real_to_int(real_ext value)
{
    if (!(value > -2147483649.0L && value < 2147483648.0L))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Division as the x87 does it with exceptions masked: x / 0 is an infinity
// of the sign of x (NaN for 0 / 0), never a trap.
inline real_ext real_div(real_ext numerator, real_ext denominator)
{
    return numerator / denominator;
}
