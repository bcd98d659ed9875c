// The software unit against the machine's x87 and, when the build has it, against SoftFloat 3e,
// operation by operation: each over arrays of independent operands (throughput) and as a
// dependent chain (latency), and one whole benchmark pass on each back end. The operands are
// random in sign, exponent and significand, and each chain's next operand depends on its last
// result, so that no branch predictor learns them (see Operands). The units take turns (random
// interleaving of the repetitions), and the summary gives, for every operation, the minimum and
// median time of an operation over the rounds and the ratios of the minima ours / x87 and
// ours / SoftFloat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/kernel.h"
#include "support/float_unit.h"
#include "support/soft_float/extended.h"
#include "support/soft_unit.h"
#include "support/x87_unit.h"

#if defined(QUORIVN_SOFTFLOAT)
extern "C" {
#include "softfloat.h"
}
#endif

namespace {

constexpr std::size_t operandCount = 1024;
constexpr int defaultRounds = 20;

using L = long double;
using E = soft::Extended;

E toSoft(L x)
{
    E e;
    std::memcpy(static_cast<void*>(&e), &x, 10);
    return e;
}

// The arrays of one unit, each 16 KiB, laid 1024 bytes apart modulo 4096, so that a, b, unit and
// out lie at 0, 1024, 2048 and 3072: a load never waits on a store to another array at the same
// place in its page (4K aliasing). positive is |a|; chain holds the operands of the chains.
template <typename T>
struct Streams {
    static_assert(sizeof(T) == 16 || sizeof(T) == 12);  // 12 on 32-bit x86
    static constexpr std::size_t bytes = operandCount * sizeof(T);
    static constexpr std::size_t stride = bytes + 1024;
    static constexpr std::size_t chains = 6;
    static constexpr std::size_t arrays = 5 + chains;
    T* a;
    T* b;
    T* unit;
    T* out;
    T* positive;
    T* chain[chains];
    Streams()
    {
        auto* base =
            static_cast<unsigned char*>(::operator new (arrays* stride, std::align_val_t{4096}));
        const auto array = [base](std::size_t k) {
            return reinterpret_cast<T*>(base + k * stride);
        };
        a = array(0);
        b = array(1);
        unit = array(2);
        out = array(3);
        positive = array(4);
        for (std::size_t k = 0; k < chains; ++k) chain[k] = array(5 + k);
    }
    // The arrays that hold operands, by number.
    T* operandArray(std::size_t k) const
    {
        const std::array<T*, 4> first{a, b, unit, positive};
        return k < first.size() ? first[k] : chain[k - first.size()];
    }
    static constexpr std::size_t operandArrays = 4 + chains;
};

#if defined(QUORIVN_SOFTFLOAT)
using F = extFloat80_t;
F toSoftFloat(L x)
{
    F f;
    std::memcpy(static_cast<void*>(&f), &x, 10);
    return f;
}
#endif

L x87YLog2X(L y, L x)
{
    L r;
    asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

L x87TwoToXMinusOne(L x)
{
    L r;
    asm("f2xm1" : "=t"(r) : "0"(x));
    return r;
}

L x87SquareRoot(L x)
{
    L r;
    asm("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

// Operands that no branch predictor learns: random signs, exponents over a wide range and random
// significands (all 64 bits), so that add subtracts as often as it adds and at times cancels,
// and either significand may be the larger in a divide.
class Draw {
public:
    // A value of random significand and an exponent from low to high, of random sign if signed.
    L operator()(int low, int high, bool sign)
    {
        const std::uint64_t significand = random_() | 0x8000000000000000;
        const int exponent = std::uniform_int_distribution<int>(low, high)(random_);
        const bool negative = sign && (random_() & 1);
        const auto signExponent =
            static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + soft::exponentBias));
        L x = 0;
        std::memcpy(static_cast<void*>(&x), &significand, 8);
        std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &signExponent, 2);
        return x;
    }

private:
    std::mt19937_64 random_{1990};
};

// A chain's operands for x = step(x, a[i]) from start: each a[i] drawn again until the result
// lies from 2^low to below 2^(high + 1) in magnitude, so that the chain wanders over that range
// and never settles. Walked here on the x87, which every unit follows bit for bit, from the
// value each iteration of the chain starts at.
template <typename Step, typename Operand>
void walk(L* operands, L start, int low, int high, Step step, Operand operand)
{
    L x = start;
    for (std::size_t i = 0; i < operandCount; ++i) {
        for (int tries = 0;; ++tries) {
            const L a = operand();
            const L next = step(x, a);
            const int exponent = std::ilogb(next);
            if (next == next && next != 0 && exponent >= low && exponent <= high) {
                operands[i] = a;
                x = next;
                break;
            }
            if (tries == 100000) {
                std::fprintf(stderr, "soft_float_bench: no operand keeps a chain in range\n");
                std::abort();
            }
        }
    }
}

// Where each chain starts, every iteration.
namespace chainStart {
constexpr L add = 1.0L;
constexpr L multiply = 1.0L;
constexpr L divide = 1.5L;
constexpr L squareRoot = 2.0L;
constexpr L twoToXMinusOne = 0.75L;
constexpr L yLog2X = 3.0L;
}  // namespace chainStart

enum ChainArray : std::size_t {
    addChain,
    multiplyChain,
    divideChain,
    rootChain,
    powerChain,
    logChain
};

// The same values for every unit. Independent: a and b of either sign from 2^-20 to below 2^21
// (positive = |a| where the operation needs it), unit of either sign from 2^-20 to below 1 for
// 2^x - 1. Chains: x + a with the sum kept from 2^-24 to 2^22 (adds and subtracts of 2^-20 to
// 2^21, some cancelling far down); x a and a / x kept within 2^-40 to 2^41; sqrt(x a) with a
// positive from 2^-20 to 2^21; (2^x - 1) a with a of either sign from 2^-3 to 4, kept from
// 2^-20 to 1; and a log2 x kept positive from 2^-20 to 2^21.
struct Operands {
    Streams<L> x87;
    Streams<E> soft;
#if defined(QUORIVN_SOFTFLOAT)
    Streams<F> softFloat;
#endif
    Operands()
    {
        Draw draw;
        for (std::size_t i = 0; i < operandCount; ++i) {
            x87.a[i] = draw(-20, 20, true);
            x87.b[i] = draw(-20, 20, true);
            x87.unit[i] = draw(-20, -1, true);
            x87.positive[i] = x87.a[i] < 0 ? -x87.a[i] : x87.a[i];
        }
        const auto wide = [&draw] { return draw(-20, 20, true); };
        walk(
            x87.chain[addChain], chainStart::add, -24, 21, [](L x, L a) { return x + a; }, wide);
        walk(
            x87.chain[multiplyChain], chainStart::multiply, -40, 40, [](L x, L a) { return x * a; },
            wide);
        walk(
            x87.chain[divideChain], chainStart::divide, -40, 40, [](L x, L a) { return a / x; },
            wide);
        walk(
            x87.chain[rootChain], chainStart::squareRoot, -20, 20,
            [](L x, L a) { return x87SquareRoot(x * a); },
            [&draw] { return draw(-20, 20, false); });
        walk(
            x87.chain[powerChain], chainStart::twoToXMinusOne, -20, -1,
            [](L x, L a) { return x87TwoToXMinusOne(x) * a; },
            [&draw] { return draw(-3, 1, true); });
        walk(
            x87.chain[logChain], chainStart::yLog2X, -20, 20,
            [](L x, L a) {
                const L r = x87YLog2X(a, x);
                return r > 0 ? r : 0;
            },
            wide);
        for (std::size_t k = 0; k < Streams<L>::operandArrays; ++k) {
            for (std::size_t i = 0; i < operandCount; ++i) {
                soft.operandArray(k)[i] = toSoft(x87.operandArray(k)[i]);
#if defined(QUORIVN_SOFTFLOAT)
                softFloat.operandArray(k)[i] = toSoftFloat(x87.operandArray(k)[i]);
#endif
            }
        }
    }
};

Operands& operands()
{
    static Operands o;
    return o;
}

// The run's control word on every unit while a benchmark runs.
void useRunSettings()
{
    x87::reset(floatControl | 0x003F);  // exceptions masked: the operands never raise any
    soft::initialize();
    soft::loadControlWord(floatControl | 0x003F);
#if defined(QUORIVN_SOFTFLOAT)
    softfloat_roundingMode = softfloat_round_near_even;
    extF80_roundingPrecision = 80;
#endif
}

template <typename T, typename Op>
void independent(benchmark::State& state, Streams<T>& s, Op op)
{
    useRunSettings();
    for (auto _ : state) {
        for (std::size_t i = 0; i < operandCount; ++i)
            s.out[i] = op(s.a[i], s.b[i], s.unit[i], s.positive[i]);
        benchmark::DoNotOptimize(s.out);
        benchmark::ClobberMemory();
    }
}

// Each result is the next operand, the other operand from the chain's array; every iteration
// starts the chain again where its operands were walked from. A copy escapes, not x: an x whose
// address escaped would stay in memory, a store and a load in every step that the x87 chain,
// kept in a register, does not pay.
template <typename T, typename Step>
void chain(benchmark::State& state, T start, const T* steps, Step step)
{
    useRunSettings();
    for (auto _ : state) {
        T x = start;
        for (std::size_t i = 0; i < operandCount; ++i) x = step(x, steps[i]);
        T sink = x;
        benchmark::DoNotOptimize(sink);
    }
}

// One operation in one form on each unit.
struct Measured {
    const char* operation;
    const char* form;
    void (*x87)(benchmark::State&);
    void (*soft)(benchmark::State&);
    void (*softFloat)(benchmark::State&);  // null where SoftFloat has no such operation
    std::size_t operationsPerIteration;
};

#if defined(QUORIVN_SOFTFLOAT)
#define QUORIVN_SOFTFLOAT_CASE(...) [](benchmark::State& s) { __VA_ARGS__; }
#else
#define QUORIVN_SOFTFLOAT_CASE(...) nullptr
#endif

// One whole benchmark pass set, I = 2 to 200, through each back end as the program runs it.
template <typename Unit>
void kernelPasses(benchmark::State& state)
{
    Unit::reset();
    for (auto _ : state) {
        for (std::int16_t i = kernel::firstPass; i <= kernel::lastPass; ++i) {
            const double y = kernelY<Unit>(i);
            const double z = kernelZ<Unit>(i, y);
            benchmark::DoNotOptimize(scaledY<Unit>(y));
            benchmark::DoNotOptimize(scaledZ<Unit>(z));
        }
    }
    x87::reset(0x037F);
}

// One row per operation and form: x87, ours, SoftFloat (null where it has no such operation),
// operations per iteration. Laid out by hand: one unit per line reads better than any layout
// the formatter finds for a table of lambdas.
// clang-format off
const Measured measured[] = {
    {"add", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L b, L, L) { return a + b; }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E b, E, E) { return soft::add(a, b); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F a, F b, F, F) { return extF80_add(a, b); })),
     operandCount},
    {"add", "chain",
     [](benchmark::State& s) { chain(s, chainStart::add, operands().x87.chain[addChain], [](L x, L a) { return x + a; }); },
     [](benchmark::State& s) { chain(s, toSoft(chainStart::add), operands().soft.chain[addChain], [](E x, E a) { return soft::add(x, a); }); },
     QUORIVN_SOFTFLOAT_CASE(chain(s, toSoftFloat(chainStart::add), operands().softFloat.chain[addChain], [](F x, F a) { return extF80_add(x, a); })),
     operandCount},
    {"multiply", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L b, L, L) { return a * b; }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E b, E, E) { return soft::multiply(a, b); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F a, F b, F, F) { return extF80_mul(a, b); })),
     operandCount},
    {"multiply", "chain",
     [](benchmark::State& s) { chain(s, chainStart::multiply, operands().x87.chain[multiplyChain], [](L x, L a) { return x * a; }); },
     [](benchmark::State& s) { chain(s, toSoft(chainStart::multiply), operands().soft.chain[multiplyChain], [](E x, E a) { return soft::multiply(x, a); }); },
     QUORIVN_SOFTFLOAT_CASE(chain(s, toSoftFloat(chainStart::multiply), operands().softFloat.chain[multiplyChain], [](F x, F a) { return extF80_mul(x, a); })),
     operandCount},
    {"divide", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L b, L, L) { return a / b; }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E b, E, E) { return soft::divide(a, b); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F a, F b, F, F) { return extF80_div(a, b); })),
     operandCount},
    {"divide", "chain",
     [](benchmark::State& s) { chain(s, chainStart::divide, operands().x87.chain[divideChain], [](L x, L a) { return a / x; }); },
     [](benchmark::State& s) { chain(s, toSoft(chainStart::divide), operands().soft.chain[divideChain], [](E x, E a) { return soft::divide(a, x); }); },
     QUORIVN_SOFTFLOAT_CASE(chain(s, toSoftFloat(chainStart::divide), operands().softFloat.chain[divideChain], [](F x, F a) { return extF80_div(a, x); })),
     operandCount},
    {"square root", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L, L, L, L p) { return x87SquareRoot(p); }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E, E, E, E p) { return soft::squareRoot(p); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F, F, F, F p) { return extF80_sqrt(p); })),
     operandCount},
    {"square root", "chain",
     [](benchmark::State& s) { chain(s, chainStart::squareRoot, operands().x87.chain[rootChain], [](L x, L a) { return x87SquareRoot(x * a); }); },
     [](benchmark::State& s) { chain(s, toSoft(chainStart::squareRoot), operands().soft.chain[rootChain], [](E x, E a) { return soft::squareRoot(soft::multiply(x, a)); }); },
     QUORIVN_SOFTFLOAT_CASE(chain(s, toSoftFloat(chainStart::squareRoot), operands().softFloat.chain[rootChain], [](F x, F a) { return extF80_sqrt(extF80_mul(x, a)); })),
     operandCount},
    {"y log2 x", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L, L b, L, L p) { return x87YLog2X(b, p); }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E, E b, E, E p) { return soft::yLog2X(b, p); }); },
     nullptr,
     operandCount},
    {"y log2 x", "chain",
     [](benchmark::State& s) { chain(s, chainStart::yLog2X, operands().x87.chain[logChain], [](L x, L a) { return x87YLog2X(a, x); }); },
     [](benchmark::State& s) { chain(s, toSoft(chainStart::yLog2X), operands().soft.chain[logChain], [](E x, E a) { return soft::yLog2X(a, x); }); },
     nullptr,
     operandCount},
    {"2^x - 1", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L, L, L u, L) { return x87TwoToXMinusOne(u); }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E, E, E u, E) { return soft::twoToXMinusOne(u); }); },
     nullptr,
     operandCount},
    {"2^x - 1", "chain",
     [](benchmark::State& s) { chain(s, chainStart::twoToXMinusOne, operands().x87.chain[powerChain], [](L x, L a) { return x87TwoToXMinusOne(x) * a; }); },
     [](benchmark::State& s) { chain(s, toSoft(chainStart::twoToXMinusOne), operands().soft.chain[powerChain], [](E x, E a) { return soft::multiply(soft::twoToXMinusOne(x), a); }); },
     nullptr,
     operandCount},
    {"kernel pass", "199 passes",
     kernelPasses<X87Unit>,
     kernelPasses<SoftUnit>,
     nullptr,
     kernel::lastPass - kernel::firstPass + 1},
};
// clang-format on

std::string nameOf(const Measured& m, const char* unit)
{
    std::string name = std::string(m.operation) + " " + m.form + " " + unit;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Collects the time of every round, in nanoseconds per operation, and prints nothing itself.
class RoundCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const auto per = perIteration.find(name);
            if (per == perIteration.end()) continue;
            rounds[name].push_back(run.GetAdjustedCPUTime() / static_cast<double>(per->second));
        }
    }
    std::map<std::string, std::size_t> perIteration;
    std::map<std::string, std::vector<double>> rounds;
};

struct Summary {
    double minimum = 0;
    double median = 0;
    bool present = false;
};

Summary summarise(std::vector<double> times)
{
    if (times.empty()) return {};
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return {times.front(), median, true};
}

void printCell(const Summary& s)
{
    if (s.present)
        std::printf(" %8.2f %8.2f |", s.minimum, s.median);
    else
        std::printf(" %8s %8s |", "-", "-");
}

void printRatio(const Summary& ours, const Summary& anchor)
{
    if (ours.present && anchor.present && anchor.minimum > 0)
        std::printf(" %8.2f", ours.minimum / anchor.minimum);
    else
        std::printf(" %8s", "-");
}

}  // namespace

int main(int argc, char** argv)
{
    // Rounds taken in turns by default; flags given on the command line come after, and win.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(defaultRounds);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minimumTime = "--benchmark_min_time=0.02";
    arguments.insert(arguments.begin() + 1,
                     {repetitions.data(), interleave.data(), minimumTime.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    RoundCollector collector;
    for (const auto& m : measured) {
        const std::pair<const char*, void (*)(benchmark::State&)> units[] = {
            {"x87",       m.x87      },
            {"ours",      m.soft     },
            {"SoftFloat", m.softFloat}
        };
        for (const auto& [unit, function] : units) {
            if (!function) continue;
            const std::string name = nameOf(m, unit);
            collector.perIteration[name] = m.operationsPerIteration;
            benchmark::RegisterBenchmark(name.c_str(), function);
        }
    }
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("ns per operation (kernel pass: per pass), minimum and median of the rounds\n");
    std::printf("%-12s %-12s |%18s |%18s |%18s | %8s %8s\n", "operation", "form", "x87", "ours",
                "SoftFloat", "ours/x87", "ours/SF");
    for (const auto& m : measured) {
        const Summary x87 = summarise(collector.rounds[nameOf(m, "x87")]);
        const Summary ours = summarise(collector.rounds[nameOf(m, "ours")]);
        const Summary softFloat = summarise(collector.rounds[nameOf(m, "SoftFloat")]);
        if (!x87.present && !ours.present) continue;
        std::printf("%-12s %-12s |", m.operation, m.form);
        printCell(x87);
        printCell(ours);
        printCell(softFloat);
        printRatio(ours, x87);
        printRatio(ours, softFloat);
        std::printf("\n");
    }
#if !defined(QUORIVN_SOFTFLOAT)
    std::printf(
        "(SoftFloat not built: make bench SOFTFLOAT_ARCHIVE=path/to/softfloat-3e.tar.gz)\n");
#endif
    benchmark::Shutdown();
    return 0;
}
