// The software x87 type against the hardware, bit for bit: every operation,
// comparison and conversion over a table of edge values (zeros, denormals,
// the limits of the normal range, infinities, quiet and signalling NaNs) in
// all pairs, and over a seeded sweep of random operands drawn to hit
// halfway cases, cancellation, underflow into denormals and overflow. On x86
// each result is compared with the x87's own; the digest of the x87's
// results is recorded here, so that targets without an x87 (arm64 under
// qemu) check the software type against it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/real.h"
#include "core/real_x87.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr bool HAVE_HARDWARE = true;
using X87 = X87Extended<long double>;  // wide() is the hardware value itself
#else
constexpr bool HAVE_HARDWARE = false;
using X87 = X87Extended<real_detail::Binary128>;
#endif

using x87::Bits;

constexpr uint16_t S = x87::SIGN;
constexpr uint64_t TOP = x87::TOP;

std::string show(Bits x)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04x:%016llx", x.sign_exponent,
                  static_cast<unsigned long long>(x.mantissa));
    return text;
}

// Zeros, denormals, the normal range's ends, ones and their neighbours,
// infinities and NaNs, each with both signs.
std::vector<Bits> edge_values()
{
    const std::vector<Bits> positive = {
        {0, 0},                                   // zero
        {1, 0},                                   // the smallest denormal
        {0x7FFFFFFFFFFFFFFFu, 0},                 // the largest denormal
        {0x4000000000000001u, 0},                 // a denormal, halfway material
        {TOP, 1},                                 // the smallest normal
        {TOP | 1, 1},
        {0xFFFFFFFFFFFFFFFFu, 1},
        {TOP, 2},
        {TOP, 0x3FFF},                            // 1
        {TOP | 1, 0x3FFF},                        // 1 + ulp
        {0xFFFFFFFFFFFFFFFFu, 0x3FFE},            // 1 - ulp / 2
        {0xC000000000000000u, 0x4000},            // 3
        {0xAAAAAAAAAAAAAAABu, 0x3FFD},            // about 1/3
        {TOP, 0x5FFF},                            // 2^8192: its square overflows
        {TOP, 0x1FFF},                            // 2^-8192: its square is denormal
        {0xB504F333F9DE6484u, 0x5FFE},            // about sqrt(max)
        {0xFFFFFFFFFFFFFFFFu, 0x7FFE},            // the largest finite value
        {TOP, 0x7FFE},
        {TOP, 0x7FFF},                            // infinity
        {0xC000000000000000u, 0x7FFF},            // quiet NaN
        {0xC000000000001234u, 0x7FFF},            // quiet NaN, a payload
        {0x8000000000000001u, 0x7FFF},            // signalling NaN
        {0x800000000000ABCDu, 0x7FFF},
    };
    std::vector<Bits> values;
    for (const Bits& v : positive) {
        values.push_back(v);
        values.push_back({v.mantissa, static_cast<uint16_t>(v.sign_exponent | S)});
    }
    return values;
}

// (One draw per statement: the order in which operands are evaluated differs
// between compilers.)
Bits random_bits(std::mt19937_64& rng)
{
    const auto sign = static_cast<uint16_t>((rng() & 1) ? S : 0);
    const uint64_t kind = rng() % 8;
    uint64_t mantissa = rng() | TOP;
    uint16_t exponent = 0;
    switch (kind) {
    case 0:  // anywhere in the normal range
        exponent = static_cast<uint16_t>(1 + rng() % 0x7FFE);
        break;
    case 1:  // near 1, where the scenes compute
    case 2:
        exponent = static_cast<uint16_t>(0x3FFF - 40 + rng() % 80);
        break;
    case 3: {  // few mantissa bits: exact results, halfway cases
        const uint64_t mask = rng() % 2 ? 0xFFull : 0x8000000000000003ull;
        const uint64_t low = rng() & mask;
        mantissa = TOP | low | (uint64_t{1} << (rng() % 63));
        exponent = static_cast<uint16_t>(0x3FFF - 4 + rng() % 8);
        break;
    }
    case 4:  // near the bottom of the range: products and quotients underflow
        exponent = static_cast<uint16_t>(1 + rng() % 80);
        break;
    case 5:  // near the top: products and sums overflow
        exponent = static_cast<uint16_t>(0x7FFE - rng() % 80);
        break;
    case 6:  // denormals
        mantissa = rng();
        mantissa >>= 1 + rng() % 63;
        exponent = 0;
        break;
    default: {  // around 2^±8192, where products leave the range
        const int centre = rng() & 1 ? 0x5FFF : 0x1FFF;
        exponent = static_cast<uint16_t>(centre - 20 + rng() % 40);
    }
        break;
    }
    return {mantissa, static_cast<uint16_t>(sign | exponent)};
}

// A second operand near the first: cancellation, halfway sums, quotients
// near 1.
Bits near(std::mt19937_64& rng, Bits x)
{
    Bits y = x;
    if (x87::exponent_of(x) == 0 || x87::is_special(x))
        return random_bits(rng);
    y.mantissa = (x.mantissa + (rng() % 64) - 32) | TOP;
    const int shift = static_cast<int>(rng() % 4);
    const int exponent = x87::exponent_of(x) - shift;
    y.sign_exponent = static_cast<uint16_t>((rng() & 1 ? S : 0) | (exponent < 1 ? 1 : exponent));
    return y;
}

std::vector<std::pair<Bits, Bits>> operand_pairs()
{
    std::vector<std::pair<Bits, Bits>> pairs;
    const std::vector<Bits> edges = edge_values();
    for (const Bits& a : edges)
        for (const Bits& b : edges)
            pairs.emplace_back(a, b);
    std::mt19937_64 rng(16445);
    for (int i = 0; i < 200000; ++i) {
        const Bits a = random_bits(rng);
        const Bits b = (i % 3 == 0) ? near(rng, a) : random_bits(rng);
        pairs.emplace_back(a, b);
    }
    return pairs;
}

enum class Op { add, sub, mul, div };
constexpr Op OPS[] = {Op::add, Op::sub, Op::mul, Op::div};
const char* const OP_NAMES[] = {"+", "-", "*", "/"};

Bits software(Op op, Bits a, Bits b)
{
    const X87 x = X87::from_bits(a), y = X87::from_bits(b);
    switch (op) {
    case Op::add: return (x + y).bits();
    case Op::sub: return (x - y).bits();
    case Op::mul: return (x * y).bits();
    case Op::div: return (x / y).bits();
    }
    return {};
}

// The x87's answer: the operands loaded as 80-bit values (a signalling NaN
// stays signalling until an operation meets it).
[[maybe_unused]] Bits hardware(Op op, Bits a, Bits b)
{
#if defined(__x86_64__) || defined(__i386__)
    volatile long double x = X87::from_bits(a).wide();
    volatile long double y = X87::from_bits(b).wide();
    long double r = 0;
    switch (op) {
    case Op::add: r = x + y; break;
    case Op::sub: r = x - y; break;
    case Op::mul: r = x * y; break;
    case Op::div: r = x / y; break;
    }
    return X87(r).bits();
#else
    (void)op, (void)a, (void)b;
    return {};
#endif
}

// FNV-1a over the 80 bits of each result.
class Digest {
public:
    void add(uint64_t word, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (word >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3u;
        }
    }
    void add(Bits x)
    {
        add(x.sign_exponent, 2);
        add(x.mantissa, 8);
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325u;
};

void expect_digest(const char* what, const Digest& digest, uint64_t recorded)
{
    EXPECT_EQ(digest.value(), recorded)
        << what << (HAVE_HARDWARE ? ": the x87's results differ from the recorded ones (0x"
                                  : ": the software type's results differ from the x87's (0x")
        << std::hex << digest.value() << "); on x86 the test names the first differing case";
}

}  // namespace

TEST(RealX87, EveryOperationMatchesTheHardwareBitForBit)
{
    const auto pairs = operand_pairs();
    Digest digest;
    int failures = 0;
    for (const auto& [a, b] : pairs) {
        for (Op op : OPS) {
            const Bits got = software(op, a, b);
            digest.add(got);
            if (HAVE_HARDWARE) {
                const Bits want = hardware(op, a, b);
                if (!(got == want) && ++failures <= 8)
                    ADD_FAILURE() << show(a) << " " << OP_NAMES[static_cast<int>(op)] << " " << show(b)
                                  << ": x87 " << show(want) << ", software " << show(got);
            }
        }
    }
    EXPECT_EQ(failures, 0);
    expect_digest("operations", digest, 0xb2c6fc4a7036a0b7u);
}

TEST(RealX87, ComparisonsMatchTheHardware)
{
    const auto pairs = operand_pairs();
    Digest digest;
    int failures = 0;
    for (const auto& [a, b] : pairs) {
        const X87 x = X87::from_bits(a), y = X87::from_bits(b);
        const unsigned got = (x == y) | (x != y) << 1 | (x < y) << 2 | (x > y) << 3 | (x <= y) << 4 |
                             (x >= y) << 5;
        digest.add(got, 1);
#if defined(__x86_64__) || defined(__i386__)
        const long double p = x.wide(), q = y.wide();
        const unsigned want = (p == q) | (p != q) << 1 | (p < q) << 2 | (p > q) << 3 | (p <= q) << 4 |
                              (p >= q) << 5;
        if (got != want && ++failures <= 8)
            ADD_FAILURE() << show(a) << " vs " << show(b) << ": x87 " << want << ", software " << got;
#endif
    }
    EXPECT_EQ(failures, 0);
    expect_digest("comparisons", digest, 0x18346bf068b5d508u);
}

TEST(RealX87, StoresToFloatDoubleAndIntegersMatchTheHardware)
{
    std::vector<Bits> values = edge_values();
    std::mt19937_64 rng(149);
    for (int i = 0; i < 200000; ++i) {
        Bits v = random_bits(rng);
        // Around float's and double's own ranges, and halfway between floats.
        const uint64_t kind = rng() % 4;
        if (kind == 0)
            v.sign_exponent = static_cast<uint16_t>(x87::sign_of(v) | (0x3FFF - 160 + rng() % 300));
        else if (kind == 1)
            v.sign_exponent = static_cast<uint16_t>(x87::sign_of(v) | (0x3FFF - 1100 + rng() % 2200));
        else if (kind == 2)
            v.mantissa = (v.mantissa & ~((uint64_t{1} << 40) - 1)) | (uint64_t{1} << 39) | (rng() % 2);
        else
            v.sign_exponent = static_cast<uint16_t>(x87::sign_of(v) | (0x3FFF + rng() % 66));
        if (x87::exponent_of(v) != 0)
            v.mantissa |= TOP;  // no unnormals: the x87 never makes one
        values.push_back(v);
    }
    Digest digest;
    int failures = 0;
    for (const Bits& v : values) {
        const X87 x = X87::from_bits(v);
        const float f = static_cast<float>(x);
        const double d = static_cast<double>(x);
        const auto n = static_cast<int32_t>(x);
        const auto l = static_cast<int64_t>(x);
        uint32_t f_bits = 0;
        uint64_t d_bits = 0;
        std::memcpy(&f_bits, &f, 4);
        std::memcpy(&d_bits, &d, 8);
        digest.add(f_bits, 4);
        digest.add(d_bits, 8);
        digest.add(static_cast<uint32_t>(n), 4);
        digest.add(static_cast<uint64_t>(l), 8);
#if defined(__x86_64__) || defined(__i386__)
        volatile long double h = x.wide();
        const float hf = static_cast<float>(h);
        const double hd = static_cast<double>(h);
        // (Out of range the C++ conversion is undefined; the x87 stores the
        // integer indefinite, the type's most negative value.)
        const long double t = std::trunc(h);
        const int32_t hn = t > -2147483649.0L && t < 2147483648.0L ? static_cast<int32_t>(h) : INT32_MIN;
        const int64_t hl = t >= -0x1p63L && t < 0x1p63L ? static_cast<int64_t>(h) : INT64_MIN;
        // real_to_int() of either type: its own range test on the x87's
        // value, the software type's conversion on its bits.
        const bool same_truncation = real_detail::truncate(static_cast<long double>(h)) == hn &&
                                     real_detail::truncate(x) == hn;
        const bool ok = std::memcmp(&hf, &f, 4) == 0 && std::memcmp(&hd, &d, 8) == 0 && hn == n && hl == l &&
                        same_truncation;
        if (!ok && ++failures <= 8)
            ADD_FAILURE() << show(v) << ": x87 " << hf << " " << hd << " " << hn << " " << hl << ", software "
                          << f << " " << d << " " << n << " " << l;
#endif
    }
    EXPECT_EQ(failures, 0);
    expect_digest("stores", digest, 0x5f7f24f64dbd898du);
}

TEST(RealX87, LoadsFromFloatDoubleAndIntegersAreExactAsOnTheHardware)
{
    std::mt19937_64 rng(1074);
    Digest digest;
    int failures = 0;
    const auto check = [&](const char* type, auto value, Bits got) {
        digest.add(got);
#if defined(__x86_64__) || defined(__i386__)
        volatile long double h = value;
        const Bits want = X87(static_cast<long double>(h)).bits();
        if (!(got == want) && ++failures <= 8)
            ADD_FAILURE() << type << " " << value << ": x87 " << show(want) << ", software " << show(got);
#else
        (void)type, (void)value;
#endif
    };
    for (int i = 0; i < 100000; ++i) {
        // Random bit patterns: every class, signalling NaNs and subnormals too.
        const uint64_t r = rng();
        uint32_t f_bits = static_cast<uint32_t>(r);
        if (i % 4 == 0)
            f_bits &= 0x807FFFFFu;  // subnormal
        if (i % 4 == 1)
            f_bits |= 0x7F800000u;  // infinity or NaN
        float f = 0;
        std::memcpy(&f, &f_bits, 4);
        check("float", f, X87(f).bits());
        uint64_t d_bits = rng();
        if (i % 4 == 0)
            d_bits &= 0x800FFFFFFFFFFFFFu;
        if (i % 4 == 1)
            d_bits |= 0x7FF0000000000000u;
        double d = 0;
        std::memcpy(&d, &d_bits, 8);
        check("double", d, X87(d).bits());
        const auto n = static_cast<int32_t>(r >> (rng() % 32));
        check("int32", n, X87(n).bits());
        uint64_t l_bits = rng();
        l_bits >>= rng() % 64;
        const auto l = static_cast<int64_t>(l_bits);
        check("int64", (i & 1) ? l : -l, X87((i & 1) ? l : -l).bits());
        uint64_t u = rng();
        u >>= rng() % 64;
        check("uint64", u, X87(u).bits());
    }
    EXPECT_EQ(failures, 0);
    expect_digest("loads", digest, 0x48368028b17cdb07u);
}

TEST(RealX87, Binary128LoadsRoundOnceAndWideIsExact)
{
    // real_ext on arm64 and WebAssembly meets binary128 long double literals
    // and values; they round to nearest even once, denormals on the x87's
    // grid. Checked against GCC's own binary128 to x87 conversion, and
    // wide() back must give the x87 value unchanged.
#if defined(__x86_64__) && defined(__SIZEOF_FLOAT128__)
    using Q = X87Extended<__float128>;
    std::mt19937_64 rng(16494);
    int failures = 0;
    for (int i = 0; i < 100000; ++i) {
        uint64_t words[2] = {rng(), rng()};
        const int kind = i % 4;
        if (kind == 0)  // around 1
            words[1] = (words[1] & 0x8000FFFFFFFFFFFFu) | (uint64_t{0x3FFF - 8 + rng() % 16} << 48);
        else if (kind == 1)  // halfway at 64 bits: the lowest 49 bits are 1 << 48
            words[0] = (words[0] & ~((uint64_t{1} << 49) - 1)) | (uint64_t{1} << 48) | (rng() % 2);
        else if (kind == 2)  // below the x87's normal range
            words[1] = (words[1] & 0x8000FFFFFFFFFFFFu) | (uint64_t{rng() % 70} << 48);
        __float128 q = 0;
        std::memcpy(&q, words, 16);
        volatile __float128 vq = q;
        const Bits want = X87(static_cast<long double>(vq)).bits();
        const Bits got = Q(q).bits();
        const bool nan = x87::is_nan(want);
        if (!(got == want) && !(nan && x87::is_nan(got)) && ++failures <= 8)
            ADD_FAILURE() << std::hex << words[1] << ":" << words[0] << ": converted " << show(want)
                          << ", software " << show(got);
        const __float128 back = Q::from_bits(want).wide();
        if (!nan && static_cast<long double>(back) != X87::from_bits(want).wide() && ++failures <= 8)
            ADD_FAILURE() << show(want) << ": wide() is not the same value";
    }
    EXPECT_EQ(failures, 0);
#else
    GTEST_SKIP() << "needs x86-64's x87 and __float128";
#endif
}
