// The x87's extended real (64-bit mantissa, 15-bit exponent, rounding to
// nearest even) for targets whose `long double` is something else.
// X87Extended<Wide> keeps its value in an IEEE binary128 type (113-bit
// mantissa, the same 15-bit exponent: long double on arm64, riscv64 and
// WebAssembly, __float128 where long double is double-double or plain
// double) and rounds the result of every operation to 64 mantissa bits, so
// it produces exactly the values that x87 arithmetic produces:
//
// - Conversions from float, double and 32-bit integers, negation,
//   comparisons and conversions to float, double and integers are exact or
//   rounded once, from the same value, as on the x87.
// - +, -, * and / are computed in Wide (correctly rounded to 113 bits) and
//   then rounded to 64 bits. That double rounding differs from rounding the
//   exact result only when the 113-bit result lies exactly halfway between
//   two 64-bit values while the exact result does not; in that case the
//   exact error of the Wide operation (error-free transformations) decides
//   the direction. Those transformations need every Wide operation to be
//   correctly rounded binary128, which is why a double-double cannot serve.
//
// Denormals have the same quantum in both formats (2^-16445), so the bit
// rounding below is right for them too. Infinities and NaNs pass unchanged.
// The rounding works on the bits through a 128-bit integer: targets without
// one (32-bit ones) only get the declaration, and need x87 long double.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

template <typename Wide>
class X87Extended;

#if defined(__SIZEOF_INT128__)
#define X87_EXTENDED_AVAILABLE 1

template <typename Wide>
class X87Extended {
    // (numeric_limits knows long double, not always __float128.)
    static_assert(sizeof(Wide) == 16 && (!std::numeric_limits<Wide>::is_specialized ||
                                         (std::numeric_limits<Wide>::digits == 113 &&
                                          std::numeric_limits<Wide>::max_exponent == 16384)),
                  "vgademo: X87Extended needs an IEEE binary128 wide type");

public:
    // The built-in arithmetic types (and the wide type itself).
    template <typename T>
    static constexpr bool is_operand =
        std::is_arithmetic_v<T> || std::is_same_v<std::remove_cv_t<T>, Wide>;

    X87Extended() = default;

    // Implicit, as the conversion of an arithmetic value to long double is.
    template <typename T>
        requires is_operand<T>
    constexpr X87Extended(T value) : value_(round_wide(static_cast<Wide>(value), 0))
    {
    }

    // Implicit, as the conversion of a long double to an arithmetic type is.
    template <typename T>
        requires is_operand<T>
    constexpr operator T() const
    {
        return static_cast<T>(value_);
    }

    constexpr Wide wide() const { return value_; }

    friend constexpr X87Extended operator+(X87Extended a, X87Extended b)
    {
        const Wide s = a.value_ + b.value_;
        return from_wide(s, [&] { return two_sum_error(a.value_, b.value_, s); });
    }
    friend constexpr X87Extended operator-(X87Extended a, X87Extended b)
    {
        return a + -b;
    }
    friend constexpr X87Extended operator*(X87Extended a, X87Extended b)
    {
        const Wide p = a.value_ * b.value_;
        return from_wide(p, [&] { return product_error(a.value_, b.value_, p); });
    }
    friend constexpr X87Extended operator/(X87Extended a, X87Extended b)
    {
        const Wide q = a.value_ / b.value_;
        return from_wide(q, [&] { return quotient_error_sign(a.value_, b.value_, q); });
    }
    friend constexpr X87Extended operator-(X87Extended a) { return exact(-a.value_); }
    friend constexpr X87Extended operator+(X87Extended a) { return a; }

    friend constexpr bool operator==(X87Extended a, X87Extended b) { return a.value_ == b.value_; }
    friend constexpr bool operator!=(X87Extended a, X87Extended b) { return a.value_ != b.value_; }
    friend constexpr bool operator<(X87Extended a, X87Extended b) { return a.value_ < b.value_; }
    friend constexpr bool operator>(X87Extended a, X87Extended b) { return a.value_ > b.value_; }
    friend constexpr bool operator<=(X87Extended a, X87Extended b) { return a.value_ <= b.value_; }
    friend constexpr bool operator>=(X87Extended a, X87Extended b) { return a.value_ >= b.value_; }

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
    using Bits = unsigned __int128;
    static constexpr int FRACTION_BITS = 112;  // binary128, without the hidden bit
    static constexpr int DROPPED_BITS = FRACTION_BITS - 63;
    static constexpr Bits EXPONENT_MASK = Bits{0x7FFF} << FRACTION_BITS;
    static constexpr Bits DROPPED_MASK = (Bits{1} << DROPPED_BITS) - 1;
    static constexpr Bits HALF = Bits{1} << (DROPPED_BITS - 1);

    // (std::bit_cast is missing from some standard libraries still in use.)
    static constexpr Bits to_bits(Wide value) { return __builtin_bit_cast(Bits, value); }
    static constexpr Wide to_wide(Bits bits) { return __builtin_bit_cast(Wide, bits); }

    static constexpr X87Extended exact(Wide value)
    {
        X87Extended x;
        x.value_ = value;
        return x;
    }

    // Rounds to 64 mantissa bits. error_sign tells on which side of value the
    // exact result lies (-1 below, +1 above, 0 equal); it matters only when
    // value sits exactly halfway between two 64-bit values.
    static constexpr Wide round_wide(Wide value, int error_sign)
    {
        Bits bits = to_bits(value);
        if ((bits & EXPONENT_MASK) == EXPONENT_MASK)
            return value;  // infinity or NaN
        const Bits dropped = bits & DROPPED_MASK;
        bits -= dropped;
        // Above or below the halfway point in magnitude.
        const bool negative = value < 0;
        const int magnitude_side = negative ? -error_sign : error_sign;
        const bool odd = ((bits >> DROPPED_BITS) & 1) != 0;
        if (dropped > HALF || (dropped == HALF && (magnitude_side > 0 || (magnitude_side == 0 && odd))))
            bits += Bits{1} << DROPPED_BITS;  // a carry into the exponent is right
        return to_wide(bits);
    }

    static constexpr bool is_halfway(Wide value)
    {
        const Bits bits = to_bits(value);
        return (bits & EXPONENT_MASK) != EXPONENT_MASK && (bits & DROPPED_MASK) == HALF;
    }

    static constexpr int sign_of(Wide value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

    // The rounded result; the exact error is only worked out at a halfway
    // value, where it decides.
    template <typename ErrorSign>
    static constexpr X87Extended from_wide(Wide value, ErrorSign error_sign)
    {
        return exact(round_wide(value, is_halfway(value) ? error_sign() : 0));
    }

    // Sign of (a + b) - s for s = a + b rounded (Knuth's TwoSum, exact).
    static constexpr int two_sum_error(Wide a, Wide b, Wide s)
    {
        const Wide bb = s - a;
        return sign_of((a - (s - bb)) + (b - bb));
    }

    // The upper 32 mantissa bits of an x87 value; the rest, value - upper,
    // is exact and has at most 32 bits too.
    static constexpr Wide upper_half(Wide value)
    {
        constexpr Bits LOW_MASK = (Bits{1} << (FRACTION_BITS - 31)) - 1;
        return to_wide(to_bits(value) & ~LOW_MASK);
    }

    // Sign of a * b - p for two x87 values (64-bit mantissas): the partial
    // products of the halves have at most 64 bits, so each step is exact
    // (Dekker's product).
    static constexpr int product_error(Wide a, Wide b, Wide p)
    {
        const Wide ah = upper_half(a), al = a - ah;
        const Wide bh = upper_half(b), bl = b - bh;
        return sign_of((((ah * bh - p) + ah * bl) + al * bh) + al * bl);
    }

    // Sign of a / b - q. At a halfway value q has at most 65 significant
    // bits; the remainder a - q * b is then computed exactly from the halves.
    static constexpr int quotient_error_sign(Wide a, Wide b, Wide q)
    {
        constexpr Bits LOW_MASK = (Bits{1} << (FRACTION_BITS - 32)) - 1;
        const Wide qh = to_wide(to_bits(q) & ~LOW_MASK), ql = q - qh;
        const Wide bh = upper_half(b), bl = b - bh;
        const Wide remainder = (((a - qh * bh) - qh * bl) - ql * bh) - ql * bl;
        return sign_of(remainder) * sign_of(b);
    }

    Wide value_;
};

#else
#define X87_EXTENDED_AVAILABLE 0
#endif
