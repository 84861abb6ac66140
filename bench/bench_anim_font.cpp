// FLIC frames decoded per second, against ffmpeg's FLIC decoder on the same
// file in the same run, and one 60-character line of text laid out and drawn.
//
// The FLIC file: 320 x 200 FLC, 1200 frames: a byte-run picture every 100
// frames, between them word deltas that move a 40 x 40 block (the kind of
// file the font loader steps through). ffmpeg is timed as a process over the
// whole file and over its first frame alone ("ffmpeg -i x.flc -f null -",
// best of 5); its time per frame is the difference over 1199 frames, so its
// start-up and probing are not counted. The reader is timed stepping the
// same frames with force.
//
// Text: a proportional 60-character line in an 8-bit 10 x 12 font into a
// 640 x 16 bitmap, against the 60 plain copies of the same cells alone
// (the cost of formatting, decoding and layout on top of drawing).
//
// Printed last: "FLIC decode, reader / ffmpeg: R" (aim: 1.5 or below) and
// "text line, printf / plain copies: R".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/bitmap/jx_anim.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_font.h"
#include "engine/bitmap/jx_palette.h"
#include "tests/support/flic_writer.h"

namespace {

constexpr int W = 320, H = 200, FRAMES = 1200, BLOCK = 40;
std::filesystem::path g_dir;
double g_ffmpeg_frame_ns = 0;

std::string word_delta(int bx, int by, const std::string &pixels) {
    std::string d;
    flic_put16(&d, BLOCK);
    flic_put16(&d, static_cast<uint16_t>(-by));  // skip the lines above the block
    for (int y = by; y < by + BLOCK; y++) {
        flic_put16(&d, 1);
        d.push_back(static_cast<char>(bx));
        d.push_back(static_cast<char>(BLOCK / 2));
        d += pixels.substr(static_cast<size_t>(y) * W + bx, BLOCK);
    }
    return d;
}

std::string movie() {
    std::vector<FLIC_FRAME> frames;
    std::string pal;
    for (int i = 0; i < 256; i++)
        pal += std::string{static_cast<char>(i), static_cast<char>(i / 2), static_cast<char>(255 - i)};
    std::string picture(static_cast<size_t>(W) * H, '\0');
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) picture[y * W + x] = static_cast<char>((x / 8 + y / 8) % 2 ? x / 2 : 7);
    for (int f = 0; f < FRAMES; f++) {
        int bx = (f * 3) % (W - BLOCK) & ~1, by = (f * 2) % (H - BLOCK);
        std::string now = picture;
        for (int y = by; y < by + BLOCK; y++)
            for (int x = bx; x < bx + BLOCK; x++) now[y * W + x] = static_cast<char>(200 + (x + y + f) % 50);
        if (f % 100 == 0)
            frames.push_back({{JX_FLIC_COLOR_256, flic_palette(0, pal)}, {JX_FLIC_BYTE_RUN, flic_brun(W, H, now)}});
        else
            frames.push_back({{JX_FLIC_DELTA_FLC, word_delta(bx, by, now)}});
    }
    return flic_file(JX_FLC_MAGIC, W, H, 10, frames);
}

bool write(const std::filesystem::path &p, const std::string &bytes) {
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

double seconds_of(const std::string &command) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ffmpeg's time per frame: the whole file less its first frame, best of 5.
void time_ffmpeg() {
    std::string first = "ffmpeg -v error -i '" + (g_dir / "movie.flc").string() + "' -frames:v 1 -f null - 2>/dev/null";
    std::string all = "ffmpeg -v error -i '" + (g_dir / "movie.flc").string() + "' -f null - 2>/dev/null";
    double best_all = 1e9, best_first = 1e9;
    for (int i = 0; i < 5; i++) {
        double a = seconds_of(all), b = seconds_of(first);
        if (a < 0 || b < 0) return;
        best_all = std::min(best_all, a);
        best_first = std::min(best_first, b);
    }
    g_ffmpeg_frame_ns = (best_all - best_first) / (FRAMES - 1) * 1e9;
}

bool ready() {
    static bool done = [] {
        if (!jx_bench_game_heap()) return false;
        std::error_code ec;
        g_dir = std::filesystem::temp_directory_path(ec) / ("jx_bench_anim_" + std::to_string(getpid()));
        std::filesystem::create_directories(g_dir, ec);
        return !ec && write(g_dir / "movie.flc", movie());
    }();
    return done;
}

void BM_FlicFrame(benchmark::State &state) {
    if (!ready()) {
        state.SkipWithError("no FLIC file");
        return;
    }
    JX_ANIM anim;
    if (!jx_anim_open(&anim, (g_dir / "movie.flc").c_str(), JX_ANIM_FLC)) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(jx_anim_next_frame(&anim, 1));
    jx_anim_close(&anim);
}
BENCHMARK(BM_FlicFrame);

struct TEXT_FIXTURE {
    JX_FONT font{};
    JX_BITMAP line{};
    bool ok = false;
};

TEXT_FIXTURE &text_fixture() {
    static TEXT_FIXTURE t = [] {
        TEXT_FIXTURE f;
        if (!ready()) return f;
        static JX_MODULE_CONFIG config{0};
        jx_font_init(&config);
        JX_BITMAP sheet{};
        JX_RECT size{0, 0, 160, 72};
        if (!jx_bit_alloc(&sheet, &size, 8)) return f;
        for (int y = 0; y < 72; y++)
            for (int x = 0; x < 160; x++)
                sheet.pixels[y * 160 + x] = (x % 10 < 2 + (x / 10 + y / 12) % 7 && y % 12 > 1) ? 3 : 0;
        sheet.palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB | JX_PAL_OPT_GRAY);
        std::string pcx = (g_dir / "sheet.pcx").string();
        jx_bit_save(&sheet, pcx.c_str(), nullptr, JX_BIT_SAVE_SOFTWARE);
        jx_bit_free(&sheet);
        std::string fnt =
            "[Font Properties]\nName=Bench\nWidth=10\nHeight=12\nNumFiles=1\n\n[File001]\nName=sheet.pcx\n"
            "Type=1\nNumLines=6\n";
        for (int r = 0; r < 6; r++) {
            fnt += "Line00" + std::to_string(r + 1) + "=";
            for (int c = 0; c < 16; c++) {
                int code = 32 + r * 16 + c;
                fnt += static_cast<char>(code == 32 ? '~' + 1 : code);
            }
            fnt += "\n";
        }
        write(g_dir / "bench.fnt", fnt);
        std::string name = (g_dir / "bench.fnt").string();
        JX_RECT line_size{0, 0, 640, 16};
        f.ok = jx_font_load(&f.font, name.c_str(), JX_FONT_LOAD_PALETTE | JX_FONT_LOAD_BOXES) &&
               jx_bit_alloc(&f.line, &line_size, 8);
        return f;
    }();
    return t;
}

const char *const LINE = "The lanterns of the valley went dark, and beetles came in.";  // 60 characters

void BM_TextLine(benchmark::State &state) {
    TEXT_FIXTURE &t = text_fixture();
    if (!t.ok) {
        state.SkipWithError("no font");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            jx_font_printf(&t.font, &t.line, nullptr, JX_FONT_PROPORTIONAL | JX_FONT_TRANSPARENT, "%s", LINE));
}
BENCHMARK(BM_TextLine);

void BM_TextPlainCopies(benchmark::State &state) {
    TEXT_FIXTURE &t = text_fixture();
    if (!t.ok) {
        state.SkipWithError("no font");
        return;
    }
    JX_BITMAP *glyphs = jx_font_get_char(&t.font, 'A', 1, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < 60; i++) {
            JX_RECT to{static_cast<int16_t>(i * 10), 0, 10, 12}, from{static_cast<int16_t>(i % 16 * 10), 12, 6, 12};
            jx_bit_copy_transp(&t.line, glyphs, &to, &from, 0);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextPlainCopies);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    if (ready()) time_ffmpeg();
    auto flic = reporter.times.find("BM_FlicFrame");
    if (g_ffmpeg_frame_ns > 0 && flic != reporter.times.end()) {
        std::printf("ffmpeg FLIC decode (timed process, whole file less its first frame): %.0f ns/frame\n",
                    g_ffmpeg_frame_ns);
        std::printf("FLIC decode, reader / ffmpeg: %.2f\n", flic->second * 1e9 / g_ffmpeg_frame_ns);
    } else {
        std::printf("ffmpeg not found: no FLIC ratio\n");
    }
    jx_bench_print_ratio(reporter, "text line, printf / plain copies", "BM_TextLine", "BM_TextPlainCopies");
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
