// The x87's extended real (64-bit mantissa, 15-bit exponent, rounding to
// nearest even, exceptions masked) for targets whose `long double` is
// something else: real_ext on arm64, riscv64 and WebAssembly.
//
// X87Extended keeps the x87's own 80-bit layout (sign, biased exponent,
// 64-bit mantissa) and computes every operation in 64-bit integers, rounding
// the exact result once to 64 bits as the hardware does
// (core/real_x87_ops.h); conversions load and store as the x87's loads and
// stores do (core/real_x87_convert.h). The results are the x87's bit for
// bit, NaNs and denormals included (tests/real_x87_test.cpp checks that
// against the hardware on x86).
//
// Wide is the type wide() gives the value in exactly: IEEE binary128
// (long double on arm64 and WebAssembly, __float128 elsewhere) or the x87
// long double itself. It also converts in and out like the built-in types.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/real_x87_convert.h"
#include "core/real_x87_ops.h"

template <typename Wide>
class X87Extended;

// (Kept for the callers that asked whether the software type exists: it
// needs no wide integer or floating type of the target any more.)
#define X87_EXTENDED_AVAILABLE 1

template <typename Wide>
class X87Extended {
    static_assert(x87::format_of<Wide>() == x87::Format::binary128 ||
                      x87::format_of<Wide>() == x87::Format::extended,
                  "vgademo: X87Extended's wide type must hold every x87 value exactly");

public:
    // The built-in arithmetic types (and the wide type itself).
    template <typename T>
    static constexpr bool is_operand =
        std::is_arithmetic_v<T> || std::is_same_v<std::remove_cv_t<T>, Wide>;

    X87Extended() = default;

    // Implicit, as the conversion of an arithmetic value to long double is.
    template <typename T>
        requires is_operand<T>
    constexpr X87Extended(T value) : bits_(x87::from<std::remove_cv_t<T>>(value))
    {
    }

    // Implicit, as the conversion of a long double to an arithmetic type is.
    template <typename T>
        requires is_operand<T>
    constexpr operator T() const
    {
        return x87::to<std::remove_cv_t<T>>(bits_);
    }

    constexpr Wide wide() const { return x87::to<Wide>(bits_); }

    // The 80-bit value itself, as the x87 stores it.
    constexpr x87::Bits bits() const { return bits_; }
    static constexpr X87Extended from_bits(x87::Bits bits)
    {
        X87Extended x;
        x.bits_ = bits;
        return x;
    }

    friend constexpr X87Extended operator+(X87Extended a, X87Extended b)
    {
        return from_bits(x87::add(a.bits_, b.bits_));
    }
    friend constexpr X87Extended operator-(X87Extended a, X87Extended b)
    {
        return from_bits(x87::subtract(a.bits_, b.bits_));
    }
    friend constexpr X87Extended operator*(X87Extended a, X87Extended b)
    {
        return from_bits(x87::multiply(a.bits_, b.bits_));
    }
    friend constexpr X87Extended operator/(X87Extended a, X87Extended b)
    {
        return from_bits(x87::divide(a.bits_, b.bits_));
    }
    friend constexpr X87Extended operator-(X87Extended a) { return from_bits(x87::negate(a.bits_)); }
    friend constexpr X87Extended operator+(X87Extended a) { return a; }

    friend constexpr bool operator==(X87Extended a, X87Extended b) { return x87::equal(a.bits_, b.bits_); }
    friend constexpr bool operator!=(X87Extended a, X87Extended b) { return !x87::equal(a.bits_, b.bits_); }
    friend constexpr bool operator<(X87Extended a, X87Extended b) { return x87::less(a.bits_, b.bits_); }
    friend constexpr bool operator>(X87Extended a, X87Extended b) { return x87::less(b.bits_, a.bits_); }
    friend constexpr bool operator<=(X87Extended a, X87Extended b)
    {
        return x87::less(a.bits_, b.bits_) || x87::equal(a.bits_, b.bits_);
    }
    friend constexpr bool operator>=(X87Extended a, X87Extended b)
    {
        return x87::less(b.bits_, a.bits_) || x87::equal(a.bits_, b.bits_);
    }

    // Mixed operands convert the other side first, as with long double. The
    // templates match exactly, so no built-in operator competes.
#define X87_EXTENDED_MIXED(op)                                                   \
    template <typename T>                                                        \
        requires is_operand<T>                                                   \
    friend constexpr auto operator op(X87Extended a, T b)                        \
    {                                                                            \
        return a op X87Extended(b);                                              \
    }                                                                            \
    template <typename T>                                                        \
        requires is_operand<T>                                                   \
    friend constexpr auto operator op(T a, X87Extended b)                        \
    {                                                                            \
        return X87Extended(a) op b;                                              \
    }
    X87_EXTENDED_MIXED(+)
    X87_EXTENDED_MIXED(-)
    X87_EXTENDED_MIXED(*)
    X87_EXTENDED_MIXED(/)
    X87_EXTENDED_MIXED(==)
    X87_EXTENDED_MIXED(!=)
    X87_EXTENDED_MIXED(<)
    X87_EXTENDED_MIXED(>)
    X87_EXTENDED_MIXED(<=)
    X87_EXTENDED_MIXED(>=)
#undef X87_EXTENDED_MIXED

    // x op= y, also with an arithmetic x (float f; f += ext): computed in
    // extended precision, then converted back to x's type.
#define X87_EXTENDED_ASSIGN(op)                                                  \
    template <typename T>                                                        \
        requires is_operand<T>                                                   \
    friend constexpr X87Extended& operator op##=(X87Extended & a, T b)           \
    {                                                                            \
        return a = a op X87Extended(b);                                          \
    }                                                                            \
    friend constexpr X87Extended& operator op##=(X87Extended & a, X87Extended b) \
    {                                                                            \
        return a = a op b;                                                       \
    }                                                                            \
    template <typename T>                                                        \
        requires is_operand<T>                                                   \
    friend constexpr T& operator op##=(T & a, X87Extended b)                     \
    {                                                                            \
        return a = static_cast<T>(X87Extended(a) op b);                          \
    }
    X87_EXTENDED_ASSIGN(+)
    X87_EXTENDED_ASSIGN(-)
    X87_EXTENDED_ASSIGN(*)
    X87_EXTENDED_ASSIGN(/)
#undef X87_EXTENDED_ASSIGN

private:
    x87::Bits bits_;
};
