// The software path's two inner loops, each against a plain loop over the
// same bytes in the same process:
//   - converting a 640 x 480 32-bpp picture to 16 bpp (jx_bit_convert, which
//     makes its new buffer from the engine heap) against a loop that moves the
//     same 4 bytes in and 2 bytes out per pixel;
//   - a transparent copy of a 256 x 256 8-bpp sprite (a disc on key colour)
//     onto a 640 x 480 screen against a row-by-row memcpy of the same rows.
// The last lines printed are the two time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480, SPRITE = 256;

// The engine heap as the game runs it (32 MB first chunk).
bool heap_ready() {
    static bool ready = [] {
        static JX_MODULE_CONFIG flags = {0};
        static JX_MEM_CONFIG config = {0, 0x2000000};
        jx_error_init(&flags);
        jx_list_init(&flags);
        return jx_mem_init(&config) == 1;
    }();
    return ready;
}

const std::vector<uint8_t> &picture32() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(size_t{SCREEN_W} * SCREEN_H * 4);
        std::mt19937 rng(7);
        for (uint8_t &v : b) v = static_cast<uint8_t>(rng());
        return b;
    }();
    return bytes;
}

void BM_convert_32_to_16(benchmark::State &state) {
    if (!heap_ready()) return state.SkipWithError("jx_mem_init failed");
    JX_RECT r{0, 0, SCREEN_W, SCREEN_H};
    JX_BITMAP b{};
    for (auto _ : state) {
        state.PauseTiming();
        jx_bit_alloc(&b, &r, 32);
        std::memcpy(b.pixels, picture32().data(), picture32().size());
        state.ResumeTiming();
        jx_bit_convert(&b, 0x10);
        benchmark::DoNotOptimize(b.pixels);
        state.PauseTiming();
        jx_bit_free(&b);
        state.ResumeTiming();
    }
}

void BM_plain_loop_32_to_16(benchmark::State &state) {
    std::vector<uint8_t> out(size_t{SCREEN_W} * SCREEN_H * 2);
    const uint8_t *in = picture32().data();
    for (auto _ : state) {
        for (size_t i = 0; i < out.size() / 2; i++) {
            out[2 * i] = in[4 * i];
            out[2 * i + 1] = in[4 * i + 2];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

struct SPRITE_SCENE {
    JX_BITMAP screen, sprite;
};

SPRITE_SCENE &scene() {
    static SPRITE_SCENE s = [] {
        SPRITE_SCENE made{};
        JX_RECT screen{0, 0, SCREEN_W, SCREEN_H}, sprite{0, 0, SPRITE, SPRITE};
        jx_bit_alloc(&made.screen, &screen, 8);
        jx_bit_alloc(&made.sprite, &sprite, 8);
        std::mt19937 rng(3);
        for (int y = 0; y < SPRITE; y++)
            for (int x = 0; x < SPRITE; x++) {
                int dx = x - SPRITE / 2, dy = y - SPRITE / 2;
                bool inside = dx * dx + dy * dy < (SPRITE / 2) * (SPRITE / 2);
                made.sprite.pixels[y * SPRITE + x] = inside ? static_cast<uint8_t>(1 + rng() % 255) : 0;
            }
        return made;
    }();
    return s;
}

void BM_copy_transp_8(benchmark::State &state) {
    if (!heap_ready()) return state.SkipWithError("jx_mem_init failed");
    SPRITE_SCENE &s = scene();
    JX_RECT at{100, 100, SPRITE, SPRITE};
    for (auto _ : state) {
        jx_bit_copy_transp(&s.screen, &s.sprite, &at, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

void BM_plain_rows_8(benchmark::State &state) {
    SPRITE_SCENE &s = scene();
    for (auto _ : state) {
        for (int y = 0; y < SPRITE; y++)
            std::memcpy(s.screen.pixels + (100 + y) * SCREEN_W + 100, s.sprite.pixels + y * SPRITE, SPRITE);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_convert_32_to_16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_loop_32_to_16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_copy_transp_8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_rows_8)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratios.
class RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char *what, const char *engine, const char *plain) {
        if (times.count(engine) && times.count(plain) && times[plain] > 0)
            std::printf("%s: engine time / plain loop time: %.2f\n", what, times[engine] / times[plain]);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RATIO_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.ratio("640x480 32->16 conversion", "BM_convert_32_to_16", "BM_plain_loop_32_to_16");
    reporter.ratio("256x256 transparent 8-bpp copy", "BM_copy_transp_8", "BM_plain_rows_8");
    return 0;
}
