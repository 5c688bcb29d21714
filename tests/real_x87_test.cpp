// The x87 extended type of the WebAssembly build, run here on x86-64 with
// __float128 as its wide type and checked bit for bit against the machine's
// own x87 long double arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "demo/real_x87.h"

#if defined(__x86_64__) || defined(__i386__)

namespace {

using X87 = X87Extended<__float128>;
using U128 = unsigned __int128;

X87 from_ld(long double v)
{
    return X87(v);
}

long double to_ld(X87 v)
{
    return static_cast<long double>(v.wide());
}

// Equal as x87 values: same bits, or both NaN.
bool same(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 10) == 0;
}

std::string show(long double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg (%La)", v, v);
    return text;
}

enum class Op { add, sub, mul, div };

long double hardware(Op op, long double a, long double b)
{
    volatile long double x = a;
    volatile long double y = b;
    switch (op) {
    case Op::add: return x + y;
    case Op::sub: return x - y;
    case Op::mul: return x * y;
    case Op::div: return x / y;
    }
    return 0;
}

X87 emulated(Op op, X87 a, X87 b)
{
    switch (op) {
    case Op::add: return a + b;
    case Op::sub: return a - b;
    case Op::mul: return a * b;
    case Op::div: return a / b;
    }
    return {};
}

// Rounding the binary128 result once more, without the halfway repair.
long double naive(Op op, long double a, long double b)
{
    const __float128 x = a, y = b;
    switch (op) {
    case Op::add: return static_cast<long double>(x + y);
    case Op::sub: return static_cast<long double>(x - y);
    case Op::mul: return static_cast<long double>(x * y);
    case Op::div: return static_cast<long double>(x / y);
    }
    return 0;
}

const char* name(Op op)
{
    switch (op) {
    case Op::add: return "+";
    case Op::sub: return "-";
    case Op::mul: return "*";
    case Op::div: return "/";
    }
    return "?";
}

// Checks every pair with every operation; returns how many results the
// naive double rounding would have got wrong.
int expect_like_hardware(const std::vector<std::pair<long double, long double>>& pairs,
                         std::initializer_list<Op> ops = {Op::add, Op::sub, Op::mul, Op::div})
{
    int naive_wrong = 0;
    int failures = 0;
    for (const auto& [a, b] : pairs) {
        for (Op op : ops) {
            const long double want = hardware(op, a, b);
            const long double got = to_ld(emulated(op, from_ld(a), from_ld(b)));
            if (!same(naive(op, a, b), want))
                ++naive_wrong;
            if (!same(got, want) && ++failures <= 5)
                ADD_FAILURE() << show(a) << " " << name(op) << " " << show(b) << ": x87 gives "
                              << show(want) << ", emulated " << show(got);
        }
    }
    EXPECT_EQ(failures, 0);
    return naive_wrong;
}

// A value with a random 64-bit mantissa, sign and an exponent in a range.
long double random_extended(std::mt19937_64& rng, int min_exp, int max_exp)
{
    const uint64_t mantissa = rng() | (uint64_t{1} << 63);
    const int exponent = std::uniform_int_distribution<int>(min_exp, max_exp)(rng);
    const long double v = std::ldexp(static_cast<long double>(mantissa), exponent - 63);
    return (rng() & 1) ? -v : v;
}

U128 inverse_mod_2_128(U128 odd)
{
    U128 inverse = odd;  // right to 3 bits; each step doubles the bits
    for (int i = 0; i < 7; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

}  // namespace

TEST(RealX87, ArithmeticMatchesTheX87OnRandomOperands)
{
    std::mt19937_64 rng(20261222);
    std::vector<std::pair<long double, long double>> pairs;
    std::uniform_real_distribution<float> floats(-1000.0f, 1000.0f);
    for (int i = 0; i < 50000; ++i) {
        pairs.emplace_back(random_extended(rng, -40, 40), random_extended(rng, -40, 40));
        pairs.emplace_back(floats(rng), floats(rng));  // stored values, as the scenes have
        pairs.emplace_back(static_cast<int32_t>(rng()), random_extended(rng, -3, 3));
        // Near-cancelling sums and wide exponent gaps.
        const long double a = random_extended(rng, 0, 2);
        pairs.emplace_back(a, -a * (1 + std::ldexp(1.0L, -60)));
        pairs.emplace_back(a, random_extended(rng, -140, -60));
    }
    expect_like_hardware(pairs);
}

TEST(RealX87, HalfwayResultsOfTheWideTypeRoundLikeTheExactOnes)
{
    // Operands whose binary128 result lies exactly halfway between two x87
    // values while the exact result lies just above or below (or exactly on)
    // the halfway point. The naive second rounding gets many of them wrong.
    std::mt19937_64 rng(7106);
    std::vector<std::pair<long double, long double>> sums, products, quotients;
    for (int i = 0; i < 2000; ++i) {
        // 1 + k 2^-63 plus 2^-64 (1 + 2^-63), 2^-64 (1 - 2^-64) or 2^-64.
        const long double a = 1.0L + std::ldexp(static_cast<long double>(rng() >> 1), -63);
        const long double half_ulp = std::ldexp(1.0L, -64);
        const long double b = i % 3 == 0   ? half_ulp * (1 + std::ldexp(1.0L, -63))
                              : i % 3 == 1 ? half_ulp * (1 - std::ldexp(1.0L, -64))
                                           : half_ulp;
        const int scale = std::uniform_int_distribution<int>(-50, 50)(rng);
        const long double sign = (rng() & 1) ? -1 : 1;
        sums.emplace_back(sign * std::ldexp(a, scale), sign * std::ldexp(b, scale));

        // A * B with A B = 2^63 + d (mod 2^64), |d| small: the 128-bit product
        // is halfway at 64 bits once its lowest 15 bits are rounded away.
        uint64_t A = 0;
        uint64_t B = 0;
        const int64_t d = (i % 2 ? 1 : -1) * static_cast<int64_t>(2 * (rng() % 4000) + 1);
        while (true) {
            A = rng() | (uint64_t{1} << 63) | 1;
            const uint64_t target = (uint64_t{1} << 63) + static_cast<uint64_t>(d);
            B = static_cast<uint64_t>(target * static_cast<uint64_t>(inverse_mod_2_128(A)));
            if ((B >> 63) != 0 && (static_cast<U128>(A) * B >> 127) != 0)
                break;
        }
        products.emplace_back(sign * std::ldexp(static_cast<long double>(A), -63 + scale),
                              std::ldexp(static_cast<long double>(B), -63));

        // A / B = (2M + 1) / 2^65 - s / (B 2^65): just off the halfway point
        // between M / 2^64 and (M + 1) / 2^64.
        const int s = i % 2 ? 1 : -1;
        U128 K = 0;
        do {
            B = rng() | (uint64_t{1} << 63) | 1;
            const U128 mask = (U128{1} << 65) - 1;
            K = (static_cast<U128>(static_cast<__int128>(s)) * inverse_mod_2_128(B)) & mask;
        } while ((K >> 64) == 0);
        const U128 t = static_cast<U128>(B) * static_cast<uint64_t>(K) - static_cast<U128>(static_cast<__int128>(s));
        const U128 twice_a = (t >> 64) + static_cast<U128>(B) * static_cast<uint64_t>(K >> 64);
        A = static_cast<uint64_t>(twice_a / 2);
        quotients.emplace_back(sign * std::ldexp(static_cast<long double>(A), scale),
                               static_cast<long double>(B));
    }
    EXPECT_GT(expect_like_hardware(sums, {Op::add, Op::sub}), 100);
    EXPECT_GT(expect_like_hardware(products, {Op::mul}), 100);
    EXPECT_GT(expect_like_hardware(quotients, {Op::div}), 100);
}

TEST(RealX87, EdgeValuesBehaveLikeTheX87)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double big = std::numeric_limits<long double>::max();
    const long double tiny = std::numeric_limits<long double>::denorm_min();
    const long double smallest_normal = std::numeric_limits<long double>::min();
    expect_like_hardware({
        {1, 0}, {-1, 0}, {0, 0}, {0, -0.0L}, {inf, 1}, {inf, -inf}, {inf, inf},
        {big, big}, {big, 2}, {-big, big}, {tiny, 0.5L}, {tiny, 3}, {smallest_normal, 0.75L},
        {smallest_normal * 3, 1e-10L}, {tiny * 7, tiny * 5}, {1e-4000L, 1e-900L},
        {std::nanl(""), 1},
    });
}

TEST(RealX87, ConversionsMatchTheX87)
{
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; ++i) {
        const long double v = random_extended(rng, -30, 40);
        const X87 x = from_ld(v);
        ASSERT_EQ(static_cast<float>(x), static_cast<float>(v)) << show(v);
        ASSERT_EQ(static_cast<double>(x), static_cast<double>(v)) << show(v);
        if (std::fabs(v) < 2147483648.0L) {
            ASSERT_EQ(static_cast<int32_t>(x), static_cast<int32_t>(v)) << show(v);
        }
        const auto n = static_cast<int64_t>(rng());
        ASSERT_TRUE(same(to_ld(X87(n)), static_cast<long double>(n))) << n;
        const uint64_t u = rng();
        ASSERT_TRUE(same(to_ld(X87(u)), static_cast<long double>(u))) << u;
    }
}

TEST(RealX87, MixedExpressionsConvertTheOtherOperandFirst)
{
    // The way the scenes write their expressions: a cast first operand, then
    // floats, doubles, integers and long double literals.
    const float f = 0.1f;
    const double d = 1.0 / 3.0;
    const int32_t n = 7;
    volatile long double ld_f = f, ld_d = d;
    const long double want = (ld_f * ld_d + n) / 3 - 0.25L;
    const X87 got = (X87(f) * d + n) / 3 - 0.25L;
    EXPECT_TRUE(same(to_ld(got), want)) << show(to_ld(got)) << " vs " << show(want);

    float stored = 1.5f;
    stored += X87(d);
    EXPECT_EQ(stored, static_cast<float>(1.5L + static_cast<long double>(d)));
    EXPECT_TRUE(X87(f) < d && d > X87(f) && X87(2) == 2 && X87(2) != 2.5f);
    EXPECT_TRUE(same(to_ld(-X87(f)), -static_cast<long double>(f)));
}

#endif
