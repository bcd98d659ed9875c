// The software unit against the machine's x87 and, when the build has it, against SoftFloat 3e,
// operation by operation: each over arrays of independent operands (throughput) and as a
// dependent chain (latency), and one whole benchmark pass on each back end. The units take
// turns (random interleaving of the repetitions), and the summary gives, for every operation,
// the minimum and median time of an operation over the rounds and the ratios of the minima
// ours / x87 and ours / SoftFloat.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The arrays of one unit, each 16 KiB, laid at 0, 1024, 2048 and 3072 bytes modulo 4096: a load
// never waits on a store to another array at the same place in its page (4K aliasing).
template <typename T>
struct Streams {
    static_assert(sizeof(T) == 16 || sizeof(T) == 12);  // 12 on 32-bit x86
    static constexpr std::size_t bytes = operandCount * sizeof(T);
    static constexpr std::size_t stride = bytes + 1024;
    T* a;
    T* b;
    T* unit;
    T* out;
    Streams()
    {
        auto* base =
            static_cast<unsigned char*>(::operator new (4 * stride, std::align_val_t{4096}));
        a = reinterpret_cast<T*>(base);
        b = reinterpret_cast<T*>(base + stride);
        unit = reinterpret_cast<T*>(base + 2 * stride);
        out = reinterpret_cast<T*>(base + 3 * stride);
    }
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

// Operands of the kernel's sizes: positive, between 1/4 and 4, all bits of the significand used;
// and between -1/2 and 1/2 for 2^x - 1. The same values for every unit.
struct Operands {
    Streams<L> x87;
    Streams<E> soft;
#if defined(QUORIVN_SOFTFLOAT)
    Streams<F> softFloat;
#endif
    Operands()
    {
        std::mt19937_64 random(1990);
        std::uniform_real_distribution<double> spread(0.25, 4.0);
        std::uniform_real_distribution<double> unit(-0.5, 0.5);
        for (std::size_t i = 0; i < operandCount; ++i) {
            const L a = static_cast<L>(spread(random)) * (1 + 0x1p-40L * i);
            const L b = static_cast<L>(spread(random)) * (1 - 0x1p-41L * i);
            const L u = static_cast<L>(unit(random)) * (1 + 0x1p-45L * i);
            x87.a[i] = a;
            x87.b[i] = b;
            x87.unit[i] = u;
            soft.a[i] = toSoft(a);
            soft.b[i] = toSoft(b);
            soft.unit[i] = toSoft(u);
#if defined(QUORIVN_SOFTFLOAT)
            softFloat.a[i] = toSoftFloat(a);
            softFloat.b[i] = toSoftFloat(b);
            softFloat.unit[i] = toSoftFloat(u);
#endif
        }
    }
};

Operands& operands()
{
    static Operands o;
    return o;
}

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
        for (std::size_t i = 0; i < operandCount; ++i) s.out[i] = op(s.a[i], s.b[i], s.unit[i]);
        benchmark::DoNotOptimize(s.out);
        benchmark::ClobberMemory();
    }
}

// Each result is the next operand. A copy escapes, not x: an x whose address escaped would stay
// in memory, a store and a load in every step that the x87 chain, kept in a register, does not
// pay.
template <typename T, typename Step>
void chain(benchmark::State& state, T start, Step step)
{
    useRunSettings();
    T x = start;
    for (auto _ : state) {
        for (std::size_t i = 0; i < operandCount; ++i) x = step(x, i);
        T sink = x;
        benchmark::DoNotOptimize(sink);
    }
}

// Chains that stay in range: adds of a small step, products by a factor near 1, quotients that
// swap between two values, roots restarted every 8 steps, y = 2 log2 x settling at 4, and
// 2^x - 1 restarted every 16 steps.
const L addStep = 0x1p-20L;
const L mulStep = 1 - 0x1p-30L;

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
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L b, L) { return a + b; }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E b, E) { return soft::add(a, b); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F a, F b, F) { return extF80_add(a, b); })),
     operandCount},
    {"add", "chain",
     [](benchmark::State& s) { chain(s, 1.0L, [](L x, std::size_t) { return x + addStep; }); },
     [](benchmark::State& s) {
         const E step = toSoft(addStep);
         chain(s, toSoft(1.0L), [step](E x, std::size_t) { return soft::add(x, step); });
     },
     QUORIVN_SOFTFLOAT_CASE(
         const F step = toSoftFloat(addStep);
         chain(s, toSoftFloat(1.0L), [step](F x, std::size_t) { return extF80_add(x, step); })),
     operandCount},
    {"multiply", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L b, L) { return a * b; }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E b, E) { return soft::multiply(a, b); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F a, F b, F) { return extF80_mul(a, b); })),
     operandCount},
    {"multiply", "chain",
     [](benchmark::State& s) { chain(s, 1.0L, [](L x, std::size_t) { return x * mulStep; }); },
     [](benchmark::State& s) {
         const E step = toSoft(mulStep);
         chain(s, toSoft(1.0L), [step](E x, std::size_t) { return soft::multiply(x, step); });
     },
     QUORIVN_SOFTFLOAT_CASE(
         const F step = toSoftFloat(mulStep);
         chain(s, toSoftFloat(1.0L), [step](F x, std::size_t) { return extF80_mul(x, step); })),
     operandCount},
    {"divide", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L b, L) { return a / b; }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E b, E) { return soft::divide(a, b); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F a, F b, F) { return extF80_div(a, b); })),
     operandCount},
    {"divide", "chain",
     [](benchmark::State& s) { chain(s, 1.7L, [](L x, std::size_t) { return 3.0L / x; }); },
     [](benchmark::State& s) {
         const E three = toSoft(3.0L);
         chain(s, toSoft(1.7L), [three](E x, std::size_t) { return soft::divide(three, x); });
     },
     QUORIVN_SOFTFLOAT_CASE(
         const F three = toSoftFloat(3.0L);
         chain(s, toSoftFloat(1.7L), [three](F x, std::size_t) { return extF80_div(three, x); })),
     operandCount},
    {"square root", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L, L) { return x87SquareRoot(a); }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E, E) { return soft::squareRoot(a); }); },
     QUORIVN_SOFTFLOAT_CASE(independent(s, operands().softFloat, [](F a, F, F) { return extF80_sqrt(a); })),
     operandCount},
    {"square root", "chain",
     [](benchmark::State& s) {
         chain(s, 1e300L, [](L x, std::size_t i) { return (i & 7) ? x87SquareRoot(x) : 1e300L; });
     },
     [](benchmark::State& s) {
         const E big = toSoft(1e300L);
         chain(s, big, [big](E x, std::size_t i) { return (i & 7) ? soft::squareRoot(x) : big; });
     },
     QUORIVN_SOFTFLOAT_CASE(
         const F big = toSoftFloat(1e300L);
         chain(s, big, [big](F x, std::size_t i) { return (i & 7) ? extF80_sqrt(x) : big; })),
     operandCount},
    {"y log2 x", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L a, L b, L) { return x87YLog2X(b, a); }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E a, E b, E) { return soft::yLog2X(b, a); }); },
     nullptr,
     operandCount},
    {"y log2 x", "chain",
     [](benchmark::State& s) { chain(s, 3.0L, [](L x, std::size_t) { return x87YLog2X(2.0L, x); }); },
     [](benchmark::State& s) {
         const E two = toSoft(2.0L);
         chain(s, toSoft(3.0L), [two](E x, std::size_t) { return soft::yLog2X(two, x); });
     },
     nullptr,
     operandCount},
    {"2^x - 1", "independent",
     [](benchmark::State& s) { independent(s, operands().x87, [](L, L, L u) { return x87TwoToXMinusOne(u); }); },
     [](benchmark::State& s) { independent(s, operands().soft, [](E, E, E u) { return soft::twoToXMinusOne(u); }); },
     nullptr,
     operandCount},
    {"2^x - 1", "chain",
     [](benchmark::State& s) {
         chain(s, 0.9L, [](L x, std::size_t i) { return (i & 15) ? x87TwoToXMinusOne(x) : 0.9L; });
     },
     [](benchmark::State& s) {
         const E start = toSoft(0.9L);
         chain(s, start, [start](E x, std::size_t i) { return (i & 15) ? soft::twoToXMinusOne(x) : start; });
     },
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
