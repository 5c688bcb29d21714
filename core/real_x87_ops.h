// The arithmetic of the x87's extended real on its own 80-bit layout (sign,
// 15-bit biased exponent, 64-bit mantissa with an explicit integer bit), in
// 64-bit integers: what the x87 does with precision control at 64 bits,
// rounding to nearest even and every exception masked.
//
// Each operation computes the exact result's leading 64 bits and a 64-bit
// word below them whose lowest bit also records ("sticky") whether anything
// nonzero lay further down; round_pack() then rounds that once, as the
// hardware does, to a normal value, to a denormal (the x87 denormalises
// first and rounds once, on the denormal grid of 2^-16445), to zero or,
// past the largest value, to an infinity. Invalid operations (inf - inf,
// 0 * inf, 0 / 0, inf / inf) give the x87's "real indefinite" (a negative
// quiet NaN); a NaN operand comes back quieted, the larger significand of
// two winning, as the x87 chooses.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace x87 {

struct Bits {
    uint64_t mantissa = 0;       // bit 63 is the integer bit (0 in zeros and denormals)
    uint16_t sign_exponent = 0;  // bit 15 the sign, bits 0-14 the exponent biased by 16383

    friend constexpr bool operator==(Bits, Bits) = default;
};

inline constexpr int32_t BIAS = 16383;
inline constexpr uint16_t MAX_EXPONENT = 0x7FFF;
inline constexpr uint16_t SIGN = 0x8000;
inline constexpr uint64_t TOP = uint64_t{1} << 63;
inline constexpr uint64_t QUIET = uint64_t{1} << 62;
inline constexpr Bits INDEFINITE = {0xC000000000000000u, 0xFFFF};

constexpr uint16_t exponent_of(Bits x) { return x.sign_exponent & MAX_EXPONENT; }
constexpr uint16_t sign_of(Bits x) { return x.sign_exponent & SIGN; }
constexpr bool is_special(Bits x) { return exponent_of(x) == MAX_EXPONENT; }  // inf or NaN
constexpr bool is_nan(Bits x) { return is_special(x) && (x.mantissa << 1) != 0; }
constexpr bool is_zero(Bits x) { return exponent_of(x) == 0 && x.mantissa == 0; }
constexpr Bits infinity(uint16_t sign) { return {TOP, static_cast<uint16_t>(sign | MAX_EXPONENT)}; }
constexpr Bits zero(uint16_t sign) { return {0, sign}; }

// A finite nonzero value as mantissa * 2^(exponent - 63), the mantissa's
// top bit set (denormals normalised).
struct Unpacked {
    uint64_t mantissa;
    int32_t exponent;
};

constexpr Unpacked unpack(Bits x)
{
    const int32_t biased = exponent_of(x);
    if (biased != 0)
        return {x.mantissa, biased - BIAS};
    const int shift = std::countl_zero(x.mantissa);
    return {x.mantissa << shift, 1 - BIAS - shift};
}

// Rounds (high + low 2^-64) 2^(exponent - 63), high's top bit set and low's
// lowest bit sticky, to nearest even.
constexpr Bits round_pack(uint16_t sign, int32_t exponent, uint64_t high, uint64_t low)
{
    int32_t biased = exponent + BIAS;
    if (biased <= 0) [[unlikely]] {
        // Below the normal range: shifted onto the denormal grid first.
        const int32_t shift = 1 - biased;
        if (shift >= 128) {
            low = (high | low) != 0;
            high = 0;
        } else if (shift >= 64) {
            const bool sticky = low != 0 || (shift > 64 && (high << (128 - shift)) != 0);
            low = (shift == 64 ? high : high >> (shift - 64)) | sticky;
            high = 0;
        } else {
            const bool sticky = (low << (64 - shift)) != 0;
            low = (low >> shift) | (high << (64 - shift)) | sticky;
            high >>= shift;
        }
        biased = 0;
    }
    if (low > TOP || (low == TOP && (high & 1) != 0)) {
        if (++high == 0) {  // 0xFFFF...F + 1: the next power of two
            high = TOP;
            ++biased;
        } else if (biased == 0 && high == TOP) {
            biased = 1;  // a denormal rounded up to the smallest normal value
        }
    }
    if (biased >= MAX_EXPONENT)
        return infinity(sign);
    return {high, static_cast<uint16_t>(sign | biased)};
}

// The NaN result of an operation with a NaN operand.
constexpr Bits propagate_nan(Bits a, Bits b)
{
    Bits result = b;
    if (is_nan(a) && is_nan(b)) {
        const bool a_quiet = (a.mantissa & QUIET) != 0;
        const bool b_quiet = (b.mantissa & QUIET) != 0;
        if (a_quiet != b_quiet)
            result = a_quiet ? a : b;
        else if (a.mantissa != b.mantissa)
            result = a.mantissa > b.mantissa ? a : b;
        else
            result = sign_of(a) == 0 ? a : b;  // equal significands: the positive one
    } else if (is_nan(a)) {
        result = a;
    }
    result.mantissa |= QUIET;
    return result;
}

// 64 x 64 -> 128 bits. WebAssembly has no wide multiply: its __int128
// product is a library call, the four 32-bit products inline are faster.
constexpr void multiply_wide(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low)
{
#if defined(__SIZEOF_INT128__) && !defined(__wasm__)
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    high = static_cast<uint64_t>(product >> 64);
    low = static_cast<uint64_t>(product);
#else
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    low = (middle << 32) | (p00 & 0xFFFFFFFFu);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#endif
}

// (high 2^64) / divisor for high < divisor, the divisor's top bit set: the
// 64-bit quotient, and the remainder. x86-64 divides 128 by 64 bits in one
// instruction; elsewhere two 64-by-32-bit steps (Knuth's algorithm D with
// 32-bit digits, as in Hacker's Delight's divlu).
constexpr uint64_t divide_wide(uint64_t high, uint64_t divisor, uint64_t& remainder)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (!std::is_constant_evaluated()) {
        uint64_t quotient = 0;
        uint64_t low = 0;
        __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [d] "rm"(divisor));
        return quotient;
    }
#endif
    constexpr uint64_t BASE = uint64_t{1} << 32;
    const uint64_t d1 = divisor >> 32, d0 = divisor & 0xFFFFFFFFu;
    // First digit: high / divisor's leading digit, corrected at most twice.
    uint64_t q1 = high / d1;
    uint64_t rest = high - q1 * d1;
    while (q1 >= BASE || q1 * d0 > (rest << 32)) {
        --q1;
        rest += d1;
        if (rest >= BASE)
            break;
    }
    const uint64_t partial = (high << 32) - q1 * divisor;  // < divisor, mod 2^64
    uint64_t q0 = partial / d1;
    rest = partial - q0 * d1;
    while (q0 >= BASE || q0 * d0 > (rest << 32)) {
        --q0;
        rest += d1;
        if (rest >= BASE)
            break;
    }
    remainder = (partial << 32) - q0 * divisor;
    return (q1 << 32) + q0;
}

// a + b, or a - b with flip = SIGN (a NaN b keeps its own sign).
constexpr Bits add(Bits a, Bits b, uint16_t flip = 0)
{
    if (is_special(a) || is_special(b)) [[unlikely]] {
        if (is_nan(a) || is_nan(b))
            return propagate_nan(a, b);
    }
    b.sign_exponent ^= flip;
    if (is_special(a) || is_special(b)) [[unlikely]] {
        if (is_special(a) && is_special(b) && sign_of(a) != sign_of(b))
            return INDEFINITE;  // inf - inf
        return is_special(a) ? a : b;
    }
    if (is_zero(a))
        return is_zero(b) ? zero(sign_of(a) & sign_of(b)) : b;  // -0 only for -0 + -0
    if (is_zero(b))
        return a;
    Unpacked x = unpack(a), y = unpack(b);
    uint16_t sign = sign_of(a);
    const bool subtract = sign_of(a) != sign_of(b);
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.mantissa < y.mantissa)) {
        const Unpacked t = x;
        x = y;
        y = t;
        sign = sign_of(b);
    }
    // y aligned to x: exact to 128 bits, sticky beyond.
    const uint32_t gap = static_cast<uint32_t>(x.exponent - y.exponent);
    uint64_t y_high = 0, y_low = 0;
    if (gap == 0) {
        y_high = y.mantissa;
    } else if (gap < 64) {
        y_high = y.mantissa >> gap;
        y_low = y.mantissa << (64 - gap);
    } else if (gap < 128) {
        y_low = gap == 64 ? y.mantissa
                          : (y.mantissa >> (gap - 64)) | ((y.mantissa << (128 - gap)) != 0);
    } else {
        y_low = 1;
    }
    int32_t exponent = x.exponent;
    uint64_t high, low;
    if (!subtract) {
        low = y_low;
        high = x.mantissa + y_high;
        if (high < x.mantissa) {  // carry out of the top bit
            low = (low >> 1) | (high << 63) | (low & 1);
            high = (high >> 1) | TOP;
            ++exponent;
        }
    } else {
        low = 0 - y_low;
        high = x.mantissa - y_high - (y_low != 0);
        if ((high | low) == 0)
            return zero(0);  // exact cancellation: +0 when rounding to nearest
        // Cancels more than one bit only when y was exact (gap <= 1).
        if (high == 0) {
            high = low;
            low = 0;
            exponent -= 64;
        }
        const int shift = std::countl_zero(high);
        if (shift != 0) {
            high = (high << shift) | (low >> (64 - shift));
            low <<= shift;
            exponent -= shift;
        }
    }
    return round_pack(sign, exponent, high, low);
}

constexpr Bits negate(Bits a)
{
    a.sign_exponent ^= SIGN;
    return a;
}

constexpr Bits subtract(Bits a, Bits b)
{
    return add(a, b, SIGN);
}

constexpr Bits multiply(Bits a, Bits b)
{
    const uint16_t sign = sign_of(a) ^ sign_of(b);
    if (is_special(a) || is_special(b)) [[unlikely]] {
        if (is_nan(a) || is_nan(b))
            return propagate_nan(a, b);
        if (is_zero(a) || is_zero(b))
            return INDEFINITE;  // 0 * inf
        return infinity(sign);
    }
    if (is_zero(a) || is_zero(b))
        return zero(sign);
    const Unpacked x = unpack(a), y = unpack(b);
    uint64_t high, low;
    multiply_wide(x.mantissa, y.mantissa, high, low);
    int32_t exponent = x.exponent + y.exponent;
    if ((high & TOP) != 0) {
        ++exponent;
    } else {
        high = (high << 1) | (low >> 63);
        low <<= 1;
    }
    return round_pack(sign, exponent, high, low);
}

constexpr Bits divide(Bits a, Bits b)
{
    const uint16_t sign = sign_of(a) ^ sign_of(b);
    if (is_special(a) || is_special(b)) [[unlikely]] {
        if (is_nan(a) || is_nan(b))
            return propagate_nan(a, b);
        if (is_special(a) && is_special(b))
            return INDEFINITE;  // inf / inf
        return is_special(a) ? infinity(sign) : zero(sign);
    }
    if (is_zero(b))
        return is_zero(a) ? INDEFINITE : infinity(sign);  // 0 / 0; x / 0
    if (is_zero(a))
        return zero(sign);
    const Unpacked x = unpack(a), y = unpack(b);
    // The quotient has 65 bits, 2^64 + (rest 2^64) / y: rest is x - y when
    // x >= y (quotient in [1, 2)), else 2x - y (x / y in [1/2, 1), doubled).
    int32_t exponent = x.exponent - y.exponent;
    uint64_t rest = x.mantissa - y.mantissa;
    if (x.mantissa < y.mantissa) {
        rest += x.mantissa;  // 2x - y < y, mod 2^64
        --exponent;
    }
    uint64_t remainder = 0;
    const uint64_t quotient = divide_wide(rest, y.mantissa, remainder);
    return round_pack(sign, exponent, TOP | (quotient >> 1), (quotient << 63) | (remainder != 0));
}

// a < b, a == b as the x87 compares (NaN unordered, +0 == -0).
constexpr bool less(Bits a, Bits b)
{
    if (is_nan(a) || is_nan(b) || (is_zero(a) && is_zero(b)))
        return false;
    if (sign_of(a) != sign_of(b))
        return sign_of(a) != 0;
    const bool below = exponent_of(a) != exponent_of(b) ? exponent_of(a) < exponent_of(b)
                                                        : a.mantissa < b.mantissa;
    const bool above = exponent_of(a) != exponent_of(b) ? exponent_of(a) > exponent_of(b)
                                                        : a.mantissa > b.mantissa;
    return sign_of(a) != 0 ? above : below;
}

constexpr bool equal(Bits a, Bits b)
{
    if (is_nan(a) || is_nan(b))
        return false;
    return a == b || (is_zero(a) && is_zero(b));
}

}  // namespace x87
