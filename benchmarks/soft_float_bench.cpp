// The software unit against the machine's x87, operation by operation: each both over an array
// of independent operands (throughput) and as a dependent chain (latency), and one whole
// benchmark pass on each back end. The summary prints software / x87 for every pair.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/kernel.h"
#include "benchmarks/ratio_report.h"
#include "support/float_unit.h"
#include "support/soft_float/extended.h"
#include "support/soft_unit.h"
#include "support/x87_unit.h"

namespace {

constexpr std::size_t operandCount = 1024;

soft::Extended toSoft(long double x)
{
    soft::Extended e;
    std::memcpy(static_cast<void*>(&e), &x, 10);
    return e;
}

// Operands of the kernel's sizes: positive, between 1/4 and 4, all bits of the significand used.
struct Operands {
    std::vector<long double> x87A, x87B, x87Unit;
    std::vector<soft::Extended> softA, softB, softUnit;
    Operands()
    {
        std::mt19937_64 random(1990);
        std::uniform_real_distribution<double> spread(0.25, 4.0);
        std::uniform_real_distribution<double> unit(-0.5, 0.5);
        for (std::size_t i = 0; i < operandCount; ++i) {
            const long double a = static_cast<long double>(spread(random)) * (1 + 0x1p-40L * i);
            const long double b = static_cast<long double>(spread(random)) * (1 - 0x1p-41L * i);
            const long double u = static_cast<long double>(unit(random)) * (1 + 0x1p-45L * i);
            x87A.push_back(a);
            x87B.push_back(b);
            x87Unit.push_back(u);
            softA.push_back(toSoft(a));
            softB.push_back(toSoft(b));
            softUnit.push_back(toSoft(u));
        }
    }
};

const Operands& operands()
{
    static const Operands o;
    return o;
}

long double x87YLog2X(long double y, long double x)
{
    long double r;
    asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

long double x87TwoToXMinusOne(long double x)
{
    long double r;
    asm("f2xm1" : "=t"(r) : "0"(x));
    return r;
}

long double x87SquareRoot(long double x)
{
    long double r;
    asm("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

// The run's control word on both units while a benchmark runs.
void useRunSettings()
{
    x87::reset(floatControl | 0x003F);  // exceptions masked: the operands never raise any
    soft::initialize();
    soft::loadControlWord(floatControl | 0x003F);
}

// --- Independent operations over the array.

template <typename Op>
void x87Independent(benchmark::State& state, Op op)
{
    useRunSettings();
    const auto& o = operands();
    std::vector<long double> out(operandCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < operandCount; ++i)
            out[i] = op(o.x87A[i], o.x87B[i], o.x87Unit[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * operandCount);
}

template <typename Op>
void softIndependent(benchmark::State& state, Op op)
{
    useRunSettings();
    const auto& o = operands();
    std::vector<soft::Extended> out(operandCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < operandCount; ++i)
            out[i] = op(o.softA[i], o.softB[i], o.softUnit[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * operandCount);
}

// --- Dependent chains: each result is the next operand.

template <typename Step>
void x87Chain(benchmark::State& state, long double start, Step step)
{
    useRunSettings();
    long double x = start;
    for (auto _ : state) {
        for (std::size_t i = 0; i < operandCount; ++i) x = step(x, i);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * operandCount);
}

template <typename Step>
void softChain(benchmark::State& state, long double start, Step step)
{
    useRunSettings();
    soft::Extended x = toSoft(start);
    for (auto _ : state) {
        for (std::size_t i = 0; i < operandCount; ++i) x = step(x, i);
        // A copy escapes, not x: an x whose address escaped would stay in memory, a store and
        // a load in every step that the x87 chain, kept in a register, does not pay.
        soft::Extended sink = x;
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * operandCount);
}

using L = long double;
using E = soft::Extended;

// Chains that stay in range: adds of a small step, products by a factor near 1, quotients that
// swap between two values, roots restarted every 8 steps, y = 2 log2 x settling at 4, and
// 2^x - 1 restarted every 16 steps.
const L addStep = 0x1p-20L;
const L mulStep = 1 - 0x1p-30L;
const E addStepSoft = toSoft(addStep);
const E mulStepSoft = toSoft(mulStep);
const E threeSoft = toSoft(3.0L);
const E twoSoft = toSoft(2.0L);
const E bigSoft = toSoft(1e300L);
const E nineTenthsSoft = toSoft(0.9L);

void X87AddIndependent(benchmark::State& s)
{
    x87Independent(s, [](L a, L b, L) { return a + b; });
}
void SoftAddIndependent(benchmark::State& s)
{
    softIndependent(s, [](E a, E b, E) { return soft::add(a, b); });
}
void X87MultiplyIndependent(benchmark::State& s)
{
    x87Independent(s, [](L a, L b, L) { return a * b; });
}
void SoftMultiplyIndependent(benchmark::State& s)
{
    softIndependent(s, [](E a, E b, E) { return soft::multiply(a, b); });
}
void X87DivideIndependent(benchmark::State& s)
{
    x87Independent(s, [](L a, L b, L) { return a / b; });
}
void SoftDivideIndependent(benchmark::State& s)
{
    softIndependent(s, [](E a, E b, E) { return soft::divide(a, b); });
}
void X87SquareRootIndependent(benchmark::State& s)
{
    x87Independent(s, [](L a, L, L) { return x87SquareRoot(a); });
}
void SoftSquareRootIndependent(benchmark::State& s)
{
    softIndependent(s, [](E a, E, E) { return soft::squareRoot(a); });
}
void X87YLog2XIndependent(benchmark::State& s)
{
    x87Independent(s, [](L a, L b, L) { return x87YLog2X(b, a); });
}
void SoftYLog2XIndependent(benchmark::State& s)
{
    softIndependent(s, [](E a, E b, E) { return soft::yLog2X(b, a); });
}
void X87TwoToXMinusOneIndependent(benchmark::State& s)
{
    x87Independent(s, [](L, L, L u) { return x87TwoToXMinusOne(u); });
}
void SoftTwoToXMinusOneIndependent(benchmark::State& s)
{
    softIndependent(s, [](E, E, E u) { return soft::twoToXMinusOne(u); });
}

void X87AddChain(benchmark::State& s)
{
    x87Chain(s, 1.0L, [](L x, std::size_t) { return x + addStep; });
}
void SoftAddChain(benchmark::State& s)
{
    softChain(s, 1.0L, [](E x, std::size_t) { return soft::add(x, addStepSoft); });
}
void X87MultiplyChain(benchmark::State& s)
{
    x87Chain(s, 1.0L, [](L x, std::size_t) { return x * mulStep; });
}
void SoftMultiplyChain(benchmark::State& s)
{
    softChain(s, 1.0L, [](E x, std::size_t) { return soft::multiply(x, mulStepSoft); });
}
void X87DivideChain(benchmark::State& s)
{
    x87Chain(s, 1.7L, [](L x, std::size_t) { return 3.0L / x; });
}
void SoftDivideChain(benchmark::State& s)
{
    softChain(s, 1.7L, [](E x, std::size_t) { return soft::divide(threeSoft, x); });
}
void X87SquareRootChain(benchmark::State& s)
{
    x87Chain(s, 1e300L, [](L x, std::size_t i) { return (i & 7) ? x87SquareRoot(x) : 1e300L; });
}
void SoftSquareRootChain(benchmark::State& s)
{
    softChain(s, 1e300L,
              [](E x, std::size_t i) { return (i & 7) ? soft::squareRoot(x) : bigSoft; });
}
void X87YLog2XChain(benchmark::State& s)
{
    x87Chain(s, 3.0L, [](L x, std::size_t) { return x87YLog2X(2.0L, x); });
}
void SoftYLog2XChain(benchmark::State& s)
{
    softChain(s, 3.0L, [](E x, std::size_t) { return soft::yLog2X(twoSoft, x); });
}
void X87TwoToXMinusOneChain(benchmark::State& s)
{
    x87Chain(s, 0.9L, [](L x, std::size_t i) { return (i & 15) ? x87TwoToXMinusOne(x) : 0.9L; });
}
void SoftTwoToXMinusOneChain(benchmark::State& s)
{
    softChain(s, 0.9L, [](E x, std::size_t i) {
        return (i & 15) ? soft::twoToXMinusOne(x) : nineTenthsSoft;
    });
}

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
    state.SetItemsProcessed(state.iterations() * (kernel::lastPass - kernel::firstPass + 1));
    x87::reset(0x037F);
}
void X87KernelPass(benchmark::State& s) { kernelPasses<X87Unit>(s); }
void SoftKernelPass(benchmark::State& s) { kernelPasses<SoftUnit>(s); }

const char* const names[] = {
    "AddIndependent",    "AddChain",    "MultiplyIndependent",       "MultiplyChain",
    "DivideIndependent", "DivideChain", "SquareRootIndependent",     "SquareRootChain",
    "YLog2XIndependent", "YLog2XChain", "TwoToXMinusOneIndependent", "TwoToXMinusOneChain",
    "KernelPass"};

}  // namespace

BENCHMARK(X87AddIndependent);
BENCHMARK(SoftAddIndependent);
BENCHMARK(X87AddChain);
BENCHMARK(SoftAddChain);
BENCHMARK(X87MultiplyIndependent);
BENCHMARK(SoftMultiplyIndependent);
BENCHMARK(X87MultiplyChain);
BENCHMARK(SoftMultiplyChain);
BENCHMARK(X87DivideIndependent);
BENCHMARK(SoftDivideIndependent);
BENCHMARK(X87DivideChain);
BENCHMARK(SoftDivideChain);
BENCHMARK(X87SquareRootIndependent);
BENCHMARK(SoftSquareRootIndependent);
BENCHMARK(X87SquareRootChain);
BENCHMARK(SoftSquareRootChain);
BENCHMARK(X87YLog2XIndependent);
BENCHMARK(SoftYLog2XIndependent);
BENCHMARK(X87YLog2XChain);
BENCHMARK(SoftYLog2XChain);
BENCHMARK(X87TwoToXMinusOneIndependent);
BENCHMARK(SoftTwoToXMinusOneIndependent);
BENCHMARK(X87TwoToXMinusOneChain);
BENCHMARK(SoftTwoToXMinusOneChain);
BENCHMARK(X87KernelPass);
BENCHMARK(SoftKernelPass);

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const char* name : names)
        pairs.emplace_back(std::string("Soft") + name, std::string("X87") + name);
    return ratio_report::runAndPrintRatios(argc, argv, pairs);
}
