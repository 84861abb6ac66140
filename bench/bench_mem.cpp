// The memory manager against the C library on one allocation pattern: sizes
// from 16 bytes to 64 KB (evenly spread over their logarithm), about 10,000
// blocks live, each step releasing a random live block and allocating a new
// one. Both run the same fixed-seed pattern in the same process, ten short
// runs each in a random interleaving, so that a busy spell of the machine does
// not fall on one side only; the last line printed is the ratio of their
// fastest runs. Flags given on the command line override these.
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_common.h"

namespace {

constexpr int live_blocks = 10000;
constexpr int steps = 50000;

struct PATTERN {
    std::vector<uint32_t> sizes;    // live_blocks to fill, then one per step
    std::vector<uint32_t> victims;  // the slot released at each step
};

const PATTERN &pattern() {
    static PATTERN p = [] {
        PATTERN made;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> exponent(4.0, 16.0);  // 2^4 .. 2^16 bytes
        for (int i = 0; i < live_blocks + steps; i++)
            made.sizes.push_back(static_cast<uint32_t>(std::pow(2.0, exponent(rng))));
        for (int i = 0; i < steps; i++) made.victims.push_back(rng() % live_blocks);
        return made;
    }();
    return p;
}

template <typename ALLOC, typename RELEASE>
void run_pattern(ALLOC allocate, RELEASE release) {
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
    for (void *s : slots) release(s);
    benchmark::ClobberMemory();
}

// One heap for the whole run, so that both sides reuse the memory they grew
// on the first pass.
void BM_jx_mem(benchmark::State &state) {
    if (!jx_bench_game_heap()) {
        state.SkipWithError("jx_mem_init failed");
        return;
    }
    for (auto _ : state) run_pattern([](uint32_t n) { return jx_mem_malloc(n); }, [](void *b) { jx_mem_free(b); });
}

void BM_c_library(benchmark::State &state) {
    for (auto _ : state) run_pattern([](uint32_t n) { return std::malloc(n); }, [](void *b) { std::free(b); });
}

BENCHMARK(BM_jx_mem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_c_library)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=10";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char min_time[] = "--benchmark_min_time=0.2";
    args.insert(args.begin() + 1, {repetitions, interleaving, min_time});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&count, args.data(), &reporter);
    jx_bench_print_ratio(reporter, "jx_mem_malloc/jx_mem_free time / malloc/free time", "BM_jx_mem", "BM_c_library");
    return 0;
}
