// The x87 extended type. On x86-64 it runs with __float128 as its wide type
// and is checked bit for bit against the machine's own x87 long double
// arithmetic, and the x87's results over every case set are recorded here
// as digests. Where real_ext is the software type (arm64 and other targets
// without an x87), that type must reproduce the recorded digests; on 32-bit
// x86 the hardware must.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/real.h"
#include "core/real_x87.h"

namespace {

#if defined(__x86_64__)
using X87 = X87Extended<__float128>;
constexpr bool HAVE_HARDWARE = true;
constexpr bool HAVE_SOFTWARE = true;
#elif defined(__i386__)
constexpr bool HAVE_HARDWARE = true;  // no 128-bit integers: no software type
constexpr bool HAVE_SOFTWARE = false;
#else
using X87 = X87Extended<real_detail::Binary128>;  // real_ext on this target
constexpr bool HAVE_HARDWARE = false;
constexpr bool HAVE_SOFTWARE = true;
#endif

// Operands and results are held as long double: on x86 the x87 value
// itself, elsewhere a binary128 that holds an x87 value exactly (the 64-bit
// mantissas and the exponent range fit).
using Pairs = std::vector<std::pair<long double, long double>>;

enum class Op { add, sub, mul, div };

[[maybe_unused]] const char* name(Op op)
{
    switch (op) {
    case Op::add: return "+";
    case Op::sub: return "-";
    case Op::mul: return "*";
    case Op::div: return "/";
    }
    return "?";
}

// Equal as x87 values: same value and sign, or both NaN.
[[maybe_unused]] bool same(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

[[maybe_unused]] std::string show(long double v)
{
    char text[80];
    std::snprintf(text, sizeof text, "%.21Lg (%La)", v, v);
    return text;
}

#if defined(__x86_64__) || defined(__i386__)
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
#endif

#if defined(__SIZEOF_INT128__)
long double to_ld(X87 v)
{
    return static_cast<long double>(v.wide());
}

long double emulated(Op op, long double a, long double b)
{
    const X87 x(a), y(b);
    switch (op) {
    case Op::add: return to_ld(x + y);
    case Op::sub: return to_ld(x - y);
    case Op::mul: return to_ld(x * y);
    case Op::div: return to_ld(x / y);
    }
    return 0;
}

// Rounding the binary128 result once more, without the halfway repair.
long double naive(Op op, long double a, long double b)
{
    using Wide = decltype(X87().wide());
    const Wide x = a, y = b;
    switch (op) {
    case Op::add: return to_ld(X87(x + y));
    case Op::sub: return to_ld(X87(x - y));
    case Op::mul: return to_ld(X87(x * y));
    case Op::div: return to_ld(X87(x / y));
    }
    return 0;
}
#endif

// Folds x87 values into a 64-bit FNV-1a digest by sign, exponent and the
// 64-bit mantissa, so that equal values give equal digests whatever type
// holds them.
class Digest {
public:
    void add(long double v)
    {
        if (std::isnan(v)) {
            mix(0x7FFF, 0xC000000000000000u);
            return;
        }
        const uint64_t sign = std::signbit(v) ? 0x8000 : 0;
        if (std::isinf(v) || v == 0) {
            mix(sign | (v == 0 ? 0 : 0x7FFF), 0);
            return;
        }
        int exponent = 0;
        const long double fraction = std::frexp(std::fabs(v), &exponent);
        mix(sign | static_cast<uint16_t>(exponent),
            static_cast<uint64_t>(std::ldexp(fraction, 64)));
    }
    uint64_t value() const { return hash_; }

private:
    void mix(uint64_t sign_exponent, uint64_t mantissa)
    {
        for (uint64_t word : {sign_exponent, mantissa})
            for (int i = 0; i < 8; ++i) {
                hash_ ^= (word >> (8 * i)) & 0xFF;
                hash_ *= 0x100000001B3u;
            }
    }
    uint64_t hash_ = 0xCBF29CE484222325u;
};

// Checks the operations over the pairs: against the hardware where there is
// one, and their digest against the one recorded from the x87. Returns how
// many results the naive double rounding would have got wrong (0 where
// there is no software type).
int expect_like_the_x87(const char* what, const Pairs& pairs, std::initializer_list<Op> ops,
                        uint64_t x87_digest)
{
    int naive_wrong = 0;
    int failures = 0;
    Digest hardware_digest, software_digest;
    for (const auto& [a, b] : pairs) {
        for (Op op : ops) {
#if defined(__x86_64__) || defined(__i386__)
            const long double want = hardware(op, a, b);
            hardware_digest.add(want);
#endif
#if defined(__SIZEOF_INT128__)
            const long double got = emulated(op, a, b);
            software_digest.add(got);
#if !defined(__x86_64__)
            const long double want = got;  // checked by the digest below
#endif
            if (!same(naive(op, a, b), want))
                ++naive_wrong;
            if (!same(got, want) && ++failures <= 5)
                ADD_FAILURE() << show(a) << " " << name(op) << " " << show(b) << ": x87 gives "
                              << show(want) << ", emulated " << show(got);
#endif
        }
    }
    EXPECT_EQ(failures, 0);
    if (HAVE_HARDWARE) {
        EXPECT_EQ(hardware_digest.value(), x87_digest)
            << what << ": the x87's results differ from the recorded ones (0x" << std::hex
            << hardware_digest.value() << "): the cases changed, or this x87 rounds differently";
    } else if (HAVE_SOFTWARE) {
        EXPECT_EQ(software_digest.value(), x87_digest)
            << what << ": the software type's results differ from the x87's; run this test "
            << "on x86-64 to see the first differing operation";
    }
    return naive_wrong;
}

uint64_t uniform(std::mt19937_64& rng, uint64_t n)
{
    return rng() % n;
}

// A value with the given 64-bit mantissa (top bit set), a random sign and an
// exponent in a range; exact in both representations.
long double extended(std::mt19937_64& rng, uint64_t mantissa, int exponent)
{
    const long double v = std::ldexp(static_cast<long double>(mantissa), exponent - 63);
    return (rng() & 1) ? -v : v;
}

long double random_extended(std::mt19937_64& rng, int min_exp, int max_exp)
{
    const uint64_t mantissa = rng() | (uint64_t{1} << 63);
    const int exponent = min_exp + static_cast<int>(uniform(rng, max_exp - min_exp + 1));
    return extended(rng, mantissa, exponent);
}

// A float with a random 24-bit mantissa, as the scenes store their values.
long double random_float(std::mt19937_64& rng)
{
    const float mantissa = static_cast<float>((rng() >> 40) | (uint64_t{1} << 23));
    const float v = std::ldexp(mantissa, static_cast<int>(uniform(rng, 21)) - 10 - 23);
    return (rng() & 1) ? -v : v;
}

}  // namespace

TEST(RealX87, ArithmeticMatchesTheX87OnRandomOperands)
{
    std::mt19937_64 rng(20261222);
    Pairs pairs;
    // (One draw per statement: the order in which arguments are evaluated
    // differs between targets.)
    const auto pair = [&](auto first, auto second) {
        const long double a = first();
        pairs.emplace_back(a, second());
    };
    for (int i = 0; i < 50000; ++i) {
        pair([&] { return random_extended(rng, -40, 40); }, [&] { return random_extended(rng, -40, 40); });
        pair([&] { return random_float(rng); }, [&] { return random_float(rng); });
        pair([&] { return static_cast<int32_t>(rng()); }, [&] { return random_extended(rng, -3, 3); });
        // Near-cancelling sums (mantissas a few units apart) and wide
        // exponent gaps.
        const uint64_t m = (rng() >> 2) | (uint64_t{1} << 63);
        const int e = static_cast<int>(uniform(rng, 3));
        const long double a = extended(rng, m, e);
        const long double b = std::ldexp(static_cast<long double>(m + uniform(rng, 64)), e - 63);
        pairs.emplace_back(a, a < 0 ? b : -b);
        pairs.emplace_back(a, random_extended(rng, -140, -60));
    }
    expect_like_the_x87("random operands", pairs, {Op::add, Op::sub, Op::mul, Op::div},
                        0xb61790016b89e2dcu);
}

#if defined(__SIZEOF_INT128__)
namespace {

using U128 = unsigned __int128;

U128 inverse_mod_2_128(U128 odd)
{
    U128 inverse = odd;  // right to 3 bits; each step doubles the bits
    for (int i = 0; i < 7; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

}  // namespace

TEST(RealX87, HalfwayResultsOfTheWideTypeRoundLikeTheExactOnes)
{
    // Operands whose binary128 result lies exactly halfway between two x87
    // values while the exact result lies just above or below (or exactly on)
    // the halfway point. The naive second rounding gets many of them wrong.
    std::mt19937_64 rng(7106);
    Pairs sums, products, quotients;
    for (int i = 0; i < 2000; ++i) {
        // 1 + k 2^-63 plus 2^-64 (1 + 2^-63), 2^-64 (1 - 2^-64) or 2^-64.
        const long double a = 1.0L + std::ldexp(static_cast<long double>(rng() >> 1), -63);
        const long double half_ulp = std::ldexp(1.0L, -64);
        const long double b = i % 3 == 0   ? half_ulp * (1 + std::ldexp(1.0L, -63))
                              : i % 3 == 1 ? half_ulp * (1 - std::ldexp(1.0L, -64))
                                           : half_ulp;
        const int scale = static_cast<int>(uniform(rng, 101)) - 50;
        const long double sign = (rng() & 1) ? -1 : 1;
        sums.emplace_back(sign * std::ldexp(a, scale), sign * std::ldexp(b, scale));

        // A * B with A B = 2^63 + d (mod 2^64), |d| small: the 128-bit product
        // is halfway at 64 bits once its lowest 15 bits are rounded away.
        uint64_t A = 0;
        uint64_t B = 0;
        const int64_t d = (i % 2 ? 1 : -1) * static_cast<int64_t>(2 * uniform(rng, 4000) + 1);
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
    EXPECT_GT(expect_like_the_x87("halfway sums", sums, {Op::add, Op::sub}, 0x3e07a08388269b2du), 100);
    EXPECT_GT(expect_like_the_x87("halfway products", products, {Op::mul}, 0xa13520c7b1e206f5u), 100);
    EXPECT_GT(expect_like_the_x87("halfway quotients", quotients, {Op::div}, 0x1131d9c97f7ea8d9u), 100);
}
#endif

TEST(RealX87, EdgeValuesBehaveLikeTheX87)
{
    // The x87's own limits, built exactly (long double's may be binary128's).
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double big = std::ldexp(static_cast<long double>(~uint64_t{0}), 16384 - 64);
    const long double tiny = std::ldexp(1.0L, -16445);
    const long double smallest_normal = std::ldexp(1.0L, -16382);
    const long double about_1e_10 = std::ldexp(static_cast<long double>(0xDBE6FECEBDEDD5BFu), -97);
    const long double about_1e_4000 = std::ldexp(1.0L, -13288);
    const long double about_1e_900 = std::ldexp(1.0L, -2990);
    expect_like_the_x87(
        "edge values",
        {
            {1, 0}, {-1, 0}, {0, 0}, {0, -0.0L}, {inf, 1}, {inf, -inf}, {inf, inf},
            {big, big}, {big, 2}, {-big, big}, {tiny, 0.5L}, {tiny, 3}, {smallest_normal, 0.75L},
            {smallest_normal * 3, about_1e_10}, {tiny * 7, tiny * 5}, {about_1e_4000, about_1e_900},
            {std::nanl(""), 1},
        },
        {Op::add, Op::sub, Op::mul, Op::div}, 0xd669f2ae6eb2f4f9u);
}

#if defined(__SIZEOF_INT128__)
TEST(RealX87, ConversionsMatchTheX87)
{
    // From the same value, float, double and integer conversions round or
    // truncate once, whatever type holds it.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; ++i) {
        const long double v = random_extended(rng, -30, 40);
        const X87 x(v);
        ASSERT_TRUE(same(to_ld(x), v)) << show(v);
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
    // floats, doubles, integers and long double literals; against the x87's
    // result, recorded.
    const float f = 0.1f;
    const double d = 1.0 / 3.0;
    const int32_t n = 7;
    const X87 got = (X87(f) * d + n) / 3 - 0.25L;
#if defined(__x86_64__)
    volatile long double ld_f = f, ld_d = d;
    const long double want = (ld_f * ld_d + n) / 3 - 0.25L;
    EXPECT_TRUE(same(to_ld(got), want)) << show(to_ld(got)) << " vs " << show(want);
#endif
    EXPECT_TRUE(same(to_ld(got), 0x8.60b60b638e38e36p-2L)) << show(to_ld(got));

    float stored = 1.5f;
    stored += X87(d);
    EXPECT_EQ(stored, static_cast<float>(1.5L + static_cast<long double>(d)));  // exact sum
    EXPECT_TRUE(X87(f) < d && d > X87(f) && X87(2) == 2 && X87(2) != 2.5f);
    EXPECT_TRUE(same(to_ld(-X87(f)), -static_cast<long double>(f)));
}
#endif

TEST(RealX87, TheDemoComputesWithTheX87sPrecision)
{
    // 1 + 2^-64 lies halfway between two x87 values and rounds to even (1);
    // binary128 keeps it, double loses 2^-60 as well.
    const real_ext one = real_ext(1.0f) + std::ldexp(1.0L, -64);
    EXPECT_TRUE(one == 1.0L) << "real_ext keeps 1 + 2^-64: wider than the x87";
    const real_ext above = real_ext(1.0f) + std::ldexp(1.0L, -63);
    EXPECT_TRUE(above > 1.0L) << "real_ext loses 1 + 2^-63: narrower than the x87";
}
