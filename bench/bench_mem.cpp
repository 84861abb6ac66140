// The memory manager against the C library on one allocation pattern: sizes
// from 16 bytes to 64 KB (evenly spread over their logarithm), about 10,000
// blocks live, each step releasing a random live block and allocating a new
// one. Both run the same fixed-seed pattern in the same process; the last line
// printed is the ratio of their times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_mem_debug.h"

namespace {

constexpr int live_blocks = 10000;
constexpr int steps = 50000;

struct PATTERN {
    std::vector<uint32_t> sizes;   // live_blocks to fill, then one per step
    std::vector<uint32_t> victims; // the slot released at each step
};

const PATTERN &pattern()
{
    static PATTERN p = [] {
        PATTERN made;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> exponent(4.0, 16.0);   // 2^4 .. 2^16 bytes
        for (int i = 0; i < live_blocks + steps; i++)
            made.sizes.push_back(static_cast<uint32_t>(std::pow(2.0, exponent(rng))));
        for (int i = 0; i < steps; i++)
            made.victims.push_back(rng() % live_blocks);
        return made;
    }();
    return p;
}

template <typename ALLOC, typename RELEASE>
void run_pattern(ALLOC allocate, RELEASE release)
{
    const PATTERN &p = pattern();
    static void *slots[live_blocks];
    for (int i = 0; i < live_blocks; i++) {
        slots[i] = allocate(p.sizes[i]);
        static_cast<uint8_t *>(slots[i])[0] = 1;
    }
    for (int i = 0; i < steps; i++) {
        uint32_t slot = p.victims[i];
        release(slots[slot]);
        slots[slot] = allocate(p.sizes[live_blocks + i]);
        static_cast<uint8_t *>(slots[slot])[0] = 1;
    }
    for (void *s : slots)
        release(s);
    benchmark::ClobberMemory();
}

// One heap for the whole run, as in the game (whose heap lives until exit), so
// that both sides reuse the memory they grew on the first pass.
int start_heap()
{
    static JX_MODULE_CONFIG flags = {0};
    static JX_MEM_CONFIG config = {0, 0x2000000};   // the game's first heap of 32 MB
    jx_error_init(&flags);
    jx_list_init(&flags);
    jx_mem_debug_set_passthrough(0);
    return jx_mem_init(&config);
}

void BM_jx_mem(benchmark::State &state)
{
    static int started = start_heap();
    if (!started) {
        state.SkipWithError("jx_mem_init failed");
        return;
    }
    for (auto _ : state)
        run_pattern([](uint32_t n) { return jx_mem_malloc(n); }, [](void *b) { jx_mem_free(b); });
}

void BM_c_library(benchmark::State &state)
{
    for (auto _ : state)
        run_pattern([](uint32_t n) { return std::malloc(n); }, [](void *b) { std::free(b); });
}

BENCHMARK(BM_jx_mem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_c_library)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratio.
class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                (run.benchmark_name().find("jx_mem") != std::string::npos ? jx_mem : c_library) =
                    run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    double jx_mem = 0;
    double c_library = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RATIO_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.jx_mem > 0 && reporter.c_library > 0)
        std::printf("jx_mem_malloc/jx_mem_free time / malloc/free time: %.2f\n", reporter.jx_mem / reporter.c_library);
    return 0;
}
