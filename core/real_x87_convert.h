// Conversions between the x87's extended real (x87::Bits) and the
// machine's types, as the x87 loads and stores them: integers and floats
// load exactly (a signalling NaN quieted), binary128 values round once to 64
// mantissa bits; stores to float and double round once to nearest even
// (denormal results on their own grid, past the largest value an infinity),
// stores to integers truncate toward zero, and a NaN, an infinity or an
// integer out of range gives the "integer indefinite" (the type's most
// negative value; 0 for unsigned types).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/real_x87_ops.h"

namespace x87 {

// (__builtin_bit_cast throughout: std::bit_cast is missing from some standard
// libraries still in use, emscripten's among them.)
enum class Format { binary32, binary64, extended, binary128 };

// The format of a floating type: float, double, long double as the target
// has it, or a compiler's binary128 type (__float128, _Float128).
template <typename T>
constexpr Format format_of()
{
    if constexpr (std::is_same_v<T, float>) {
        return Format::binary32;
    } else if constexpr (std::is_same_v<T, double>) {
        return Format::binary64;
    } else if constexpr (std::is_same_v<T, long double>) {
        using L = std::numeric_limits<long double>;
        static_assert(L::digits == 53 || L::digits == 64 || L::digits == 113,
                      "vgademo: long double is neither double, x87 extended nor binary128");
        return L::digits == 53 ? Format::binary64 : L::digits == 64 ? Format::extended : Format::binary128;
    } else {
        static_assert(sizeof(T) == 16, "vgademo: the wide type must be IEEE binary128");
        return Format::binary128;
    }
}

// The two 64-bit words of a 16-byte value, the low one first.
struct Words {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    uint64_t high, low;
#else
    uint64_t low, high;
#endif
};

// The x87's own 80-bit memory layout (little-endian, as only x86 has it),
// padded to the size of long double (12 or 16 bytes).
template <size_t SIZE>
struct Extended80 {
    uint64_t mantissa;
    uint16_t sign_exponent;
    unsigned char padding[SIZE - 10];
};

// An IEEE binary format of FRACTION fraction bits and EXPONENT exponent
// bits (float, double), loaded exactly.
template <int FRACTION, int EXPONENT>
constexpr Bits from_ieee(uint64_t bits)
{
    constexpr int32_t SOURCE_BIAS = (1 << (EXPONENT - 1)) - 1;
    constexpr uint64_t FRACTION_MASK = (uint64_t{1} << FRACTION) - 1;
    const uint16_t sign = ((bits >> (FRACTION + EXPONENT)) & 1) != 0 ? SIGN : 0;
    const int32_t biased = static_cast<int32_t>((bits >> FRACTION) & ((1u << EXPONENT) - 1));
    const uint64_t fraction = bits & FRACTION_MASK;
    if (biased == (1 << EXPONENT) - 1) {
        const uint64_t payload = fraction << (63 - FRACTION);
        return {TOP | payload | (fraction != 0 ? QUIET : 0), static_cast<uint16_t>(sign | MAX_EXPONENT)};
    }
    if (biased == 0) {
        if (fraction == 0)
            return zero(sign);
        const int shift = std::countl_zero(fraction);
        const int32_t exponent = 64 - SOURCE_BIAS - FRACTION - shift;
        return {fraction << shift, static_cast<uint16_t>(sign | (exponent + BIAS))};
    }
    return {TOP | (fraction << (63 - FRACTION)), static_cast<uint16_t>(sign | (biased - SOURCE_BIAS + BIAS))};
}

constexpr Bits from_binary128(Words words)
{
    const uint16_t sign = (words.high >> 63) != 0 ? SIGN : 0;
    const int32_t biased = static_cast<int32_t>((words.high >> 48) & MAX_EXPONENT);
    const uint64_t fraction_high = words.high & ((uint64_t{1} << 48) - 1);  // 48 + 64 fraction bits
    const uint64_t top = (fraction_high << 15) | (words.low >> 49);        // the upper 63 of them
    if (biased == MAX_EXPONENT) {
        const bool nan = (fraction_high | words.low) != 0;
        return {TOP | top | (nan ? QUIET : 0), static_cast<uint16_t>(sign | MAX_EXPONENT)};
    }
    if (biased == 0) {
        // Subnormal: fraction 2^-16494, below the x87's normal range too.
        uint64_t high = fraction_high, low = words.low;
        if ((high | low) == 0)
            return zero(sign);
        int shift = 0;
        if (high == 0) {
            high = low;
            low = 0;
            shift = 64;
        }
        const int more = std::countl_zero(high);
        if (more != 0) {
            high = (high << more) | (low >> (64 - more));
            low <<= more;
        }
        shift += more;
        return round_pack(sign, -16367 - shift, high, low);
    }
    return round_pack(sign, biased - BIAS, TOP | top, words.low << 15);
}

// Rounds mantissa / 2^shift (1 <= shift <= 64) to an integer, nearest even.
constexpr uint64_t round_shift(uint64_t mantissa, int shift)
{
    if (shift == 64)
        return mantissa > TOP ? 1 : 0;
    const uint64_t kept = mantissa >> shift;
    const uint64_t dropped = mantissa & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    return kept + (dropped > half || (dropped == half && (kept & 1) != 0));
}

template <int FRACTION, int EXPONENT>
constexpr uint64_t to_ieee(Bits x)
{
    constexpr int32_t TARGET_BIAS = (1 << (EXPONENT - 1)) - 1;
    constexpr int32_t TARGET_MAX = (1 << EXPONENT) - 1;
    const uint64_t sign = sign_of(x) != 0 ? uint64_t{1} << (FRACTION + EXPONENT) : 0;
    const uint64_t infinity_bits = sign | (static_cast<uint64_t>(TARGET_MAX) << FRACTION);
    if (is_special(x)) {
        if (!is_nan(x))
            return infinity_bits;
        const uint64_t payload = (x.mantissa >> (63 - FRACTION)) & ((uint64_t{1} << FRACTION) - 1);
        return infinity_bits | payload | (uint64_t{1} << (FRACTION - 1));
    }
    // Zeros and the x87's denormals (2^-16382 and below) are zero here.
    if (exponent_of(x) == 0)
        return sign;
    const int32_t biased = exponent_of(x) - BIAS + TARGET_BIAS;
    if (biased >= TARGET_MAX)
        return infinity_bits;
    if (biased >= 1) {
        uint64_t kept = round_shift(x.mantissa, 63 - FRACTION);  // 2^FRACTION .. 2^(FRACTION + 1)
        int32_t exponent = biased;
        if ((kept >> (FRACTION + 1)) != 0) {
            kept >>= 1;
            ++exponent;
        }
        if (exponent >= TARGET_MAX)
            return infinity_bits;
        return sign | (static_cast<uint64_t>(exponent) << FRACTION) | (kept & ((uint64_t{1} << FRACTION) - 1));
    }
    // Subnormal in the target: its grid is 2^(1 - bias - FRACTION). A result
    // rounded up to 2^FRACTION is the smallest normal value, which these
    // bits spell too.
    const int32_t shift = 63 - FRACTION + 1 - biased;
    if (shift > 64)
        return sign;
    return sign | round_shift(x.mantissa, shift);
}

constexpr Words to_binary128(Bits x)
{
    const uint64_t fraction = x.mantissa & ~TOP;  // 63 bits; the integer bit is implied
    const uint64_t high = (static_cast<uint64_t>(sign_of(x)) << 48) |
                          (static_cast<uint64_t>(exponent_of(x)) << 48) | (fraction >> 15);
    return {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        high, fraction << 49
#else
        fraction << 49, high
#endif
    };
}

template <typename T>
constexpr Bits from_integer(T value)
{
    static_assert(sizeof(T) <= 8, "vgademo: integers of up to 64 bits");
    if (value == 0)
        return zero(0);
    const bool negative = std::is_signed_v<T> && value < 0;
    const auto wide = static_cast<uint64_t>(value);
    const uint64_t magnitude = negative ? 0 - wide : wide;
    const int shift = std::countl_zero(magnitude);
    return {magnitude << shift, static_cast<uint16_t>((negative ? SIGN : 0) | (BIAS + 63 - shift))};
}

template <typename T>
constexpr T to_integer(Bits x)
{
    static_assert(sizeof(T) <= 8, "vgademo: integers of up to 64 bits");
    if constexpr (std::is_same_v<T, bool>) {
        return !is_zero(x);
    } else {
        constexpr T INDEFINITE_INTEGER = std::is_signed_v<T> ? std::numeric_limits<T>::min() : T{0};
        if (is_special(x))
            return INDEFINITE_INTEGER;
        const int32_t exponent = exponent_of(x) - BIAS;
        if (exponent < 0)
            return T{0};  // |x| < 1, zeros and denormals included
        if (exponent > 63)
            return INDEFINITE_INTEGER;
        const uint64_t magnitude = x.mantissa >> (63 - exponent);
        constexpr int DIGITS = std::numeric_limits<T>::digits;  // without the sign
        if constexpr (std::is_signed_v<T>) {
            const uint64_t limit = uint64_t{1} << DIGITS;  // |T's minimum|
            if (sign_of(x) != 0) {
                if (magnitude > limit)
                    return INDEFINITE_INTEGER;
                return static_cast<T>(0 - magnitude);  // two's complement
            }
            if (magnitude >= limit)
                return INDEFINITE_INTEGER;
            return static_cast<T>(magnitude);
        } else {
            if (DIGITS < 64 && (magnitude >> (DIGITS % 64)) != 0)
                return INDEFINITE_INTEGER;
            return sign_of(x) != 0 ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
        }
    }
}

// Any arithmetic or floating type into an x87 value.
template <typename T>
constexpr Bits from(T value)
{
    if constexpr (std::is_integral_v<T>) {
        return from_integer(value);
    } else if constexpr (format_of<T>() == Format::binary32) {
        return from_ieee<23, 8>(__builtin_bit_cast(uint32_t, value));
    } else if constexpr (format_of<T>() == Format::binary64) {
        return from_ieee<52, 11>(__builtin_bit_cast(uint64_t, value));
    } else if constexpr (format_of<T>() == Format::extended) {
        const auto stored = __builtin_bit_cast(Extended80<sizeof(T)>, value);
        return {stored.mantissa, stored.sign_exponent};
    } else {
        return from_binary128(__builtin_bit_cast(Words, value));
    }
}

template <typename T>
constexpr T to(Bits x)
{
    if constexpr (std::is_integral_v<T>) {
        return to_integer<T>(x);
    } else if constexpr (format_of<T>() == Format::binary32) {
        return __builtin_bit_cast(float, static_cast<uint32_t>(to_ieee<23, 8>(x)));
    } else if constexpr (format_of<T>() == Format::binary64) {
        return __builtin_bit_cast(double, to_ieee<52, 11>(x));
    } else if constexpr (format_of<T>() == Format::extended) {
        Extended80<sizeof(T)> stored{};
        stored.mantissa = x.mantissa;
        stored.sign_exponent = x.sign_exponent;
        return __builtin_bit_cast(T, stored);
    } else {
        return __builtin_bit_cast(T, to_binary128(x));
    }
}

}  // namespace x87
