// The JPEG reader: jx_bit_load on a 1920 x 1080 4:2:0 photograph-like picture
// (smooth shading, textures, hard edges and sensor-like noise, written to a
// PPM and compressed by cjpeg at quality 90) against libjpeg-turbo's decoder
// in the same run, at its fast integer transform with replicated chroma (the
// nearest to ours), from the file into RGB bytes. The last line printed is
// the ratio of the times (jx_bit_load / libjpeg-turbo); the aim is 2 or below.
// libjpeg-turbo uses its SIMD code unless JSIMD_FORCENONE=1 is set, which
// compares with its C code; ours takes the best fast paths the processor has
// unless JX_JPG_FAST_PATHS sets a level (0 plain, 1 SSE2, 2 AVX2; see
// jx_jpg_set_fast_paths). The line printed says which.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_common.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_jpg.h"

namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;
const char *const NAME = "bench_photo.jpg";
std::filesystem::path folder;  // the temporary folder of the pictures

uint8_t clamp_byte(double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

// Writes the picture and compresses it in a fresh temporary folder, which becomes the current one.
bool picture_ready() {
    static bool ready = [] {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec) / ("jx_bench_jpg_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder, ec);
        std::filesystem::current_path(folder, ec);
        if (ec) return false;
        std::mt19937 rng(25);
        std::normal_distribution<double> noise(0.0, 3.0);
        std::string ppm = "P6\n" + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\n255\n";
        ppm.reserve(ppm.size() + size_t{WIDTH} * HEIGHT * 3);
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                double sky = y < 400 + 60 * std::sin(x / 170.0), dx = x - 1300.0, dy = y - 620.0;
                bool ball = dx * dx + dy * dy < 260.0 * 260.0;
                double light = ball ? 0.6 + 0.4 * (1 - (dx + dy) / 520.0) : 1.0;
                double grass = 20 * std::sin(x / 7.0 + std::sin(y / 11.0)) * std::cos(y / 5.0);
                double r, g, b;
                if (ball) {
                    r = 200 * light, g = 60 * light, b = 50 * light;
                } else if (sky) {
                    r = 90 + y / 8.0, g = 140 + y / 6.0, b = 230 - y / 20.0;
                } else {
                    r = 70 + grass, g = 130 + grass + 30 * std::sin(x / 90.0), b = 40 + grass / 2;
                }
                ppm += static_cast<char>(clamp_byte(r + noise(rng)));
                ppm += static_cast<char>(clamp_byte(g + noise(rng)));
                ppm += static_cast<char>(clamp_byte(b + noise(rng)));
            }
        FILE *f = std::fopen("bench_photo.ppm", "wb");
        if (!f) return false;
        bool written = std::fwrite(ppm.data(), 1, ppm.size(), f) == ppm.size();
        std::fclose(f);
        return written && std::system("cjpeg -quality 90 -sample 2x2 bench_photo.ppm > bench_photo.jpg") == 0;
    }();
    return ready;
}

void BM_jx_bit_load(benchmark::State &state) {
    if (!jx_bench_game_heap() || !picture_ready()) return state.SkipWithError("set-up failed (is cjpeg installed?)");
    for (auto _ : state) {
        JX_BITMAP b{};
        if (jx_bit_load(&b, NAME, 0) != 1) return state.SkipWithError("jx_bit_load failed");
        benchmark::DoNotOptimize(b.pixels);
        jx_bit_free(&b);
    }
}

struct BENCH_JPEG_ERROR {
    jpeg_error_mgr manager;
    jmp_buf escape;
};
void jpeg_failed(j_common_ptr info) { longjmp(reinterpret_cast<BENCH_JPEG_ERROR *>(info->err)->escape, 1); }

// One decoding with libjpeg-turbo from the file into `pixels`; false when it fails.
bool libjpeg_decode(std::vector<uint8_t> *file, std::vector<uint8_t> *pixels) {
    FILE *f = std::fopen(NAME, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    file->resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    bool read = std::fread(file->data(), 1, file->size(), f) == file->size();
    std::fclose(f);
    if (!read) return false;
    jpeg_decompress_struct info{};
    BENCH_JPEG_ERROR error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_failed;
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file->data(), static_cast<unsigned long>(file->size()));
    jpeg_read_header(&info, TRUE);
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    size_t row = size_t{info.output_width} * 3;
    pixels->resize(row * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {pixels->data() + row * info.output_scanline};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void BM_libjpeg_turbo(benchmark::State &state) {
    if (!picture_ready()) return state.SkipWithError("set-up failed (is cjpeg installed?)");
    std::vector<uint8_t> file, pixels;
    for (auto _ : state) {
        if (!libjpeg_decode(&file, &pixels)) return state.SkipWithError("libjpeg-turbo failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(BM_jx_bit_load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libjpeg_turbo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    const char *level = std::getenv("JX_JPG_FAST_PATHS");
    int paths = jx_jpg_set_fast_paths(level ? std::atoi(level) : 99);
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    const char *simd = std::getenv("JSIMD_FORCENONE");
    bool scalar = simd && simd[0] == '1';
    std::string label = "1920 x 1080 4:2:0 quality 90; jx_bit_load time (fast paths " + std::to_string(paths) +
                        ") / libjpeg-turbo time (its " + (scalar ? "C" : "SIMD") + " code)";
    jx_bench_print_ratio(reporter, label.c_str(), "BM_jx_bit_load", "BM_libjpeg_turbo");
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::current_path(folder.parent_path(), ec);
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
