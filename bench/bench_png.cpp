// The PNG reader in the level-load path: jx_bit_load on a 1024 x 1024 RGBA
// picture and on a 1024 x 1024 8-bit palette picture, against libpng's
// simplified API decoding the same files into the same layouts (RGBA bytes;
// palette indices), in one run. The pictures are written by libpng at its
// default settings (adaptive filters, zlib level 6), drawn like the game's
// content: gradients, shapes and a little noise. The last line printed is the
// ratio of the total times (jx_bit_load / libpng); the aim is 1.3 or below.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"

namespace {

constexpr int SIZE = 1024;
const char *const RGBA_NAME = "bench_rgba.png";
const char *const PALETTE_NAME = "bench_palette.png";

bool heap_ready() {
    static bool ready = [] {
        static JX_MODULE_CONFIG flags = {0};
        static JX_MEM_CONFIG config = {0, 0x4000000};
        jx_error_init(&flags);
        jx_list_init(&flags);
        return jx_mem_init(&config) == 1;
    }();
    return ready;
}

// Writes the two pictures into a fresh temporary folder, which becomes the current one.
bool pictures_ready() {
    static bool ready = [] {
        std::error_code ec;
        std::filesystem::path dir =
            std::filesystem::temp_directory_path(ec) / ("jx_bench_png_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir, ec);
        std::filesystem::current_path(dir, ec);
        if (ec) return false;
        std::mt19937 rng(5);
        std::vector<uint8_t> rgba(size_t{SIZE} * SIZE * 4), index(size_t{SIZE} * SIZE), colormap(256 * 3);
        for (int y = 0; y < SIZE; y++)
            for (int x = 0; x < SIZE; x++) {
                uint8_t *p = &rgba[(size_t{static_cast<size_t>(y)} * SIZE + x) * 4];
                int dx = x - 512, dy = y - 400, inside = dx * dx + dy * dy < 300 * 300;
                int noise = static_cast<int>(rng() % 9) - 4;
                p[0] = static_cast<uint8_t>(std::clamp(x / 4 + noise, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(inside ? 200 + noise : y / 4, 0, 255));
                p[2] = static_cast<uint8_t>(((x / 64 + y / 64) % 2 ? 180 : 60) + (noise & 1));
                p[3] = static_cast<uint8_t>(inside ? 255 : std::clamp(255 - (dx * dx + dy * dy) / 2000, 0, 255));
                index[size_t{static_cast<size_t>(y)} * SIZE + x] =
                    static_cast<uint8_t>(inside ? 200 + (x / 32) % 16 : ((x / 8) ^ (y / 8)) % 128 + (rng() % 16 == 0));
            }
        for (int i = 0; i < 768; i++) colormap[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = SIZE;
        image.format = PNG_FORMAT_RGBA;
        if (!png_image_write_to_file(&image, RGBA_NAME, 0, rgba.data(), 0, nullptr)) return false;
        png_image palette{};
        palette.version = PNG_IMAGE_VERSION;
        palette.width = palette.height = SIZE;
        palette.format = PNG_FORMAT_RGB_COLORMAP;
        palette.colormap_entries = 256;
        return png_image_write_to_file(&palette, PALETTE_NAME, 0, index.data(), 0, colormap.data()) != 0;
    }();
    return ready;
}

void BM_jx_bit_load(benchmark::State &state, const char *name) {
    if (!heap_ready() || !pictures_ready()) return state.SkipWithError("set-up failed");
    for (auto _ : state) {
        JX_BITMAP b{};
        if (jx_bit_load(&b, name, 1) != 1) return state.SkipWithError("jx_bit_load failed");
        benchmark::DoNotOptimize(b.pixels);
        jx_bit_free(&b);
    }
}

void BM_libpng(benchmark::State &state, const char *name, bool indexed) {
    if (!pictures_ready()) return state.SkipWithError("set-up failed");
    std::vector<uint8_t> pixels(size_t{SIZE} * SIZE * 4), colormap(256 * 3);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, name)) return state.SkipWithError("libpng refused the file");
        image.format = indexed ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGBA;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, indexed ? colormap.data() : nullptr))
            return state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK_CAPTURE(BM_jx_bit_load, rgba, RGBA_NAME)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, rgba, RGBA_NAME, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_jx_bit_load, palette, PALETTE_NAME)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_libpng, palette, PALETTE_NAME, true)->Unit(benchmark::kMillisecond);

// A benchmark's time per iteration, or 0 when it did not run.
double time_of(const JX_BENCH_REPORTER &reporter, const char *name) {
    auto found = reporter.times.find(name);
    return found == reporter.times.end() ? 0 : found->second;
}

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    double jx_rgba = time_of(reporter, "BM_jx_bit_load/rgba"), png_rgba = time_of(reporter, "BM_libpng/rgba");
    double jx_pal = time_of(reporter, "BM_jx_bit_load/palette"), png_pal = time_of(reporter, "BM_libpng/palette");
    if (png_rgba > 0 && png_pal > 0)
        std::printf("RGBA %.2f, palette %.2f; jx_bit_load time / libpng time: %.2f\n", jx_rgba / png_rgba,
                    jx_pal / png_pal, (jx_rgba + jx_pal) / (png_rgba + png_pal));
    std::error_code ec;
    std::filesystem::remove(RGBA_NAME, ec);
    std::filesystem::remove(PALETTE_NAME, ec);
    return 0;
}
