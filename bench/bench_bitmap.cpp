// The software path's two inner loops, each against a plain loop over the
// same bytes in the same process:
//   - converting a 640 x 480 32-bpp picture to 16 bpp (jx_bit_convert, which
//     makes its new buffer from the engine heap) against a plain loop that
//     packs every pixel's blue, green, red into 5-5-5, as the conversion does;
//   - a transparent copy of a 256 x 256 8-bpp sprite (a disc on key colour)
//     onto a 640 x 480 screen against a plain loop that tests the key of every
//     pixel, as the copy does; a row-by-row memcpy of the same rows (no key
//     test at all) is printed as the floor.
// The last lines printed are the time ratios.
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_common.h"
#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bitmap.h"

namespace {

constexpr int SCREEN_W = 640, SCREEN_H = 480, SPRITE = 256;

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
    if (!jx_bench_game_heap()) return state.SkipWithError("jx_mem_init failed");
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

// Bytes B, G, R, A in; 0RRRRRGG GGGBBBBB out (little-endian), per pixel.
void BM_plain_loop_32_to_16(benchmark::State &state) {
    std::vector<uint16_t> out(size_t{SCREEN_W} * SCREEN_H);
    const uint8_t *in = picture32().data();
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); i++) {
            const uint8_t *p = in + 4 * i;
            out[i] = static_cast<uint16_t>((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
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
    if (!jx_bench_game_heap()) return state.SkipWithError("jx_mem_init failed");
    SPRITE_SCENE &s = scene();
    JX_RECT at{100, 100, SPRITE, SPRITE};
    for (auto _ : state) {
        jx_bit_copy_transp(&s.screen, &s.sprite, &at, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

// Every pixel but the key colour (0) is copied; written as a select, so that
// the compiler may vectorize it (a branch per pixel would be the slow form).
void BM_plain_key_test_8(benchmark::State &state) {
    SPRITE_SCENE &s = scene();
    for (auto _ : state) {
        for (int y = 0; y < SPRITE; y++) {
            uint8_t *to = s.screen.pixels + (100 + y) * SCREEN_W + 100;
            const uint8_t *from = s.sprite.pixels + y * SPRITE;
            for (int x = 0; x < SPRITE; x++) to[x] = from[x] != 0 ? from[x] : to[x];
        }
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
BENCHMARK(BM_plain_key_test_8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_rows_8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    jx_bench_print_ratio(reporter, "640x480 32->16 conversion: engine time / plain 5-5-5 packing loop time",
                         "BM_convert_32_to_16", "BM_plain_loop_32_to_16");
    jx_bench_print_ratio(reporter, "256x256 transparent 8-bpp copy: engine time / plain key-test loop time",
                         "BM_copy_transp_8", "BM_plain_key_test_8");
    jx_bench_print_ratio(reporter, "256x256 transparent 8-bpp copy: engine time / memcpy floor time",
                         "BM_copy_transp_8", "BM_plain_rows_8");
    return 0;
}
