// The software x87 type (core/real_x87.h, real_ext on arm64 and the web)
// against the hardware x87 long double of x86-64: each operation over 4096
// operand pairs drawn as the scenes' values are (floats of a few magnitudes
// and their extended products), and a scene-like expression (floats in,
// products and sums in extended precision, a float out). The counter
// ns_per_op is the time of one operation.
#include <benchmark/benchmark.h>

#if defined(__x86_64__) && defined(__SIZEOF_FLOAT128__)

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/real_x87.h"

namespace {

using Soft = X87Extended<__float128>;
using Hard = long double;

constexpr int COUNT = 4096;

struct Operands {
    std::vector<float> a, b, c;
};

const Operands& operands()
{
    static const Operands values = [] {
        Operands v;
        std::mt19937_64 rng(70086);
        std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
        std::uniform_int_distribution<int> exponent(-12, 9);
        for (int i = 0; i < COUNT; ++i) {
            for (std::vector<float>* list : {&v.a, &v.b, &v.c}) {
                const float x = std::ldexp(mantissa(rng), exponent(rng));
                list->push_back((rng() & 1) ? -x : x);
            }
        }
        return v;
    }();
    return values;
}

template <typename T>
std::vector<T> extended_values(const std::vector<float>& floats, const std::vector<float>& other)
{
    // Products of two floats: 48 significant bits, as most extended
    // intermediates in the scenes carry more than a float's 24.
    std::vector<T> values;
    for (size_t i = 0; i < floats.size(); ++i)
        values.push_back(T(floats[i]) * T(other[i]));
    return values;
}

void report(benchmark::State& state, int64_t ops_per_iteration)
{
    state.SetItemsProcessed(state.iterations() * ops_per_iteration);
    state.counters["ns_per_op"] = benchmark::Counter(
        static_cast<double>(state.iterations() * ops_per_iteration),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum class Op { add, sub, mul, div };

template <typename T, Op op>
void BM_X87Op(benchmark::State& state)
{
    const Operands& v = operands();
    const std::vector<T> x = extended_values<T>(v.a, v.b);
    const std::vector<T> y = extended_values<T>(v.c, v.a);
    std::vector<T> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            T r;
            if constexpr (op == Op::add)
                r = x[i] + y[i];
            else if constexpr (op == Op::sub)
                r = x[i] - y[i];
            else if constexpr (op == Op::mul)
                r = x[i] * y[i];
            else
                r = x[i] / y[i];
            out[i] = r;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state, COUNT);
}

// float a, b, c -> float(a * b + c * 0.25 - a / 3): two conversions in,
// five operations, a rounding out; the shape of the scenes' motion code.
template <typename T>
void BM_X87Expression(benchmark::State& state)
{
    const Operands& v = operands();
    std::vector<float> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i)
            out[i] = static_cast<float>(T(v.a[i]) * v.b[i] + T(v.c[i]) * 0.25 - T(v.a[i]) / 3);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state, COUNT);
}

// Comparisons and truncation to an integer, as the scenes clip and index.
template <typename T>
void BM_X87CompareTruncate(benchmark::State& state)
{
    const Operands& v = operands();
    const std::vector<T> x = extended_values<T>(v.a, v.b);
    std::vector<int32_t> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            const T scaled = x[i] * 64;
            out[i] = scaled < T(-1000) || scaled > T(1000) ? 0 : static_cast<int32_t>(scaled);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state, COUNT);
}

}  // namespace

#define X87_BENCH(name)                                                              \
    BENCHMARK_TEMPLATE(name, Hard)->Name(#name "/hardware")->Unit(benchmark::kMicrosecond); \
    BENCHMARK_TEMPLATE(name, Soft)->Name(#name "/software")->Unit(benchmark::kMicrosecond);
#define X87_OP_BENCH(op)                                                                              \
    BENCHMARK_TEMPLATE(BM_X87Op, Hard, Op::op)->Name("BM_X87Op/" #op "/hardware")->Unit(benchmark::kMicrosecond); \
    BENCHMARK_TEMPLATE(BM_X87Op, Soft, Op::op)->Name("BM_X87Op/" #op "/software")->Unit(benchmark::kMicrosecond);

X87_OP_BENCH(add)
X87_OP_BENCH(sub)
X87_OP_BENCH(mul)
X87_OP_BENCH(div)
X87_BENCH(BM_X87Expression)
X87_BENCH(BM_X87CompareTruncate)

#endif
