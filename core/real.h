// Real arithmetic as the demo does it: values are stored as 32-bit floats,
// expressions are evaluated in extended precision (x87, 64-bit mantissa,
// which is `long double` on x86) and rounded where they are stored, and
// every conversion to an integer truncates toward zero. Where long double is
// something else, real_ext is a software type with the x87's results.
//
// Write intermediate expressions in `real_ext` explicitly (cast the first
// operand) so that the result never depends on the optimiser's choice of
// precision, and store through real_store() or a plain float assignment.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/real_x87.h"

namespace real_detail {

using LongDouble = std::numeric_limits<long double>;

// x86 (64- and 32-bit): long double is the x87 format itself.
inline constexpr bool long_double_is_x87 =
    LongDouble::radix == 2 && LongDouble::digits == 64 && LongDouble::max_exponent == 16384;

// arm64, riscv64, WebAssembly: long double is IEEE binary128.
inline constexpr bool long_double_is_binary128 =
    LongDouble::radix == 2 && LongDouble::digits == 113 && LongDouble::max_exponent == 16384;

// The IEEE binary128 type that X87Extended converts to in wide() (it computes
// in integers; the type only holds its values exactly): long double where it
// is one, else the compiler's own binary128 type (__float128 in gcc and clang
// on x86 and ppc64le, where long double is the IBM double-double), else none
// (void): MSVC and macOS on ARM, whose long double is plain double.
#if defined(__SIZEOF_FLOAT128__)
using OtherBinary128 = __float128;
#elif defined(__STDCPP_FLOAT128_T__)
using OtherBinary128 = _Float128;
#else
using OtherBinary128 = void;
#endif
using Binary128 = std::conditional_t<long_double_is_binary128, long double, OtherBinary128>;

static_assert(long_double_is_x87 || (!std::is_void_v<Binary128> && X87_EXTENDED_AVAILABLE),
              "vgademo: the frames need x87 extended arithmetic: long double must be the "
              "x87 80-bit format (x86), or IEEE binary128 (arm64, riscv64, WebAssembly) or "
              "a compiler binary128 type (__float128, _Float128) must exist; this "
              "platform has neither");

}  // namespace real_detail

// Hardware long double where it is the x87's; elsewhere the software type
// that rounds every result as the x87 does (core/real_x87.h). The CMake
// option DEMO_SOFTWARE_X87 asks for the software type on x86-64 too.
#if defined(VGADEMO_SOFTWARE_X87)
static_assert(!std::is_void_v<real_detail::Binary128> && X87_EXTENDED_AVAILABLE,
              "vgademo: DEMO_SOFTWARE_X87 needs a binary128 type (__float128)");
using real_ext = X87Extended<real_detail::Binary128>;
#else
using real_ext = std::conditional_t<real_detail::long_double_is_x87, long double,
                                    X87Extended<real_detail::Binary128>>;
#endif

// Rounds an extended value to the 32-bit float it is stored as.
inline float real_store(real_ext value)
{
    return static_cast<float>(value);
}

namespace real_detail {

inline int32_t truncate(long double value)
{
    if (!(value > -2147483649.0L && value < 2147483648.0L))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The software type truncates its own bits and gives INT32_MIN for exactly
// those values (core/real_x87_convert.h); the range test above would load
// two binary128 constants at every call.
template <typename Wide>
int32_t truncate(X87Extended<Wide> value)
{
    return x87::to_integer<int32_t>(value.bits());
}

}  // namespace real_detail

// Truncates toward zero to a 32-bit integer. An infinity, a NaN or a value
// outside the 32-bit range has no integer value; converting it in C++ is
// undefined, so it gives INT32_MIN, the "integer indefinite" value that the
// x87 conversion stores for such operands with exceptions masked.
inline int32_t real_to_int(real_ext value)
{
    return real_detail::truncate(value);
}

// Division as the x87 does it with exceptions masked: x / 0 is an infinity
// of the sign of x (NaN for 0 / 0), never a trap.
inline real_ext real_div(real_ext numerator, real_ext denominator)
{
    return numerator / denominator;
}
