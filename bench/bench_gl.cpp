// The OpenGL back end against bare OpenGL calls, on Mesa llvmpipe under SDL's
// offscreen driver, in the same run and the same context:
//   one 800 x 600 frame = 64 textured 64 x 64 quads (8 different textures,
//   drawn in runs of the same texture, as sprites of one sheet are) plus one
//   800 x 600 picture (a large bitmap of 4 x 5 tiles), cleared, finished.
// The back end draws through jx_bit_copy and the 3D interface; the bare
// frame binds the same kind of textures and emits the same quads itself.
// The last line printed is the time ratio (aim: at most 1.2).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/bench_common.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_io.h"
#include "engine/display_state/dsp_state.h"
#include "engine/gl/gen_big.h"
#include "engine/gl/gen_tex.h"
#include "engine/gl/gen_wrap.h"
#include "platform/plat_gl.h"

namespace {

constexpr int W = 800, H = 600, QUADS = 64, SPRITE = 64, SHEETS = 8;

struct SCENE {
    bool ready = false;
    JX_HWND window = nullptr;
    JX_BITMAP sprites[SHEETS];
    JX_BITMAP picture;
    // The bare frame's own textures: the sprites, and the picture's tiles.
    GLuint sprite_names[SHEETS];
    std::vector<GLuint> tile_names;
    std::vector<JX_RECT> tile_rects;
};
SCENE g_scene;

JX_BITMAP pattern(int w, int h, int seed) {
    JX_BITMAP b{};
    JX_RECT r{0, 0, uint16_t(w), uint16_t(h)};
    jx_bit_alloc(&b, &r, 32);
    for (int i = 0; i < w * h; ++i) {
        b.pixels[i * 4] = uint8_t(i * 7 + seed);
        b.pixels[i * 4 + 1] = uint8_t(i / w * 3 + seed);
        b.pixels[i * 4 + 2] = uint8_t(seed * 31);
        b.pixels[i * 4 + 3] = 255;
    }
    return b;
}

GLuint upload(const uint8_t *rgba, int w, int h) {
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return name;
}

bool scene_ready() {
    if (g_scene.ready) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The back end's history.txt goes to a folder of its own, not the current one.
    std::filesystem::path logs = std::filesystem::temp_directory_path() / "kelmora_bench_gl";
    std::filesystem::create_directories(logs);
    setenv("U3_APP_DATA_PATH", logs.c_str(), 1);
    jx_io_init_u3_folder();
    g_scene.window = jx_plat_gl()->window_open("bench_gl", W, H, 0);
    if (!g_scene.window) return false;
    JX_RECT view{0, 0, W, H};
    const char *renderer, *vendor;
    gen_wrap_init(g_scene.window, &view, &renderer, &vendor);
    if (!gen_wrap_context_ready()) return false;
    jx_dsp_3d_slots = gen_wrap_interface;
    jx_dsp_ready = 1;
    jx_dsp_3d_running = 1;
    jx_dsp_copy_routine = jx_bit_copy_3d;
    jx_dsp_copy_transp_routine = jx_bit_copy_transp_3d;
    for (int i = 0; i < SHEETS; ++i) {
        g_scene.sprites[i] = pattern(SPRITE, SPRITE, i);
        g_scene.sprite_names[i] = upload(g_scene.sprites[i].pixels, SPRITE, SPRITE);
    }
    g_scene.picture = pattern(W, H, 99);
    // The bare frame's tiles: the same cut the back end makes.
    JX_BITMAP copy = pattern(W, H, 99);
    int16_t cols[GEN_BIG_MAX_SIDE_TILES], rows[GEN_BIG_MAX_SIDE_TILES];
    int nc = gen_big_tile_sizes(W, cols), nr = gen_big_tile_sizes(H, rows);
    std::vector<uint8_t> tile;
    for (int r = 0, y = 0; r < nr; y += rows[r++])
        for (int c = 0, x = 0; c < nc; x += cols[c++]) {
            tile.assign(size_t(cols[c]) * rows[r] * 4, 0);
            int pw = std::min<int>(cols[c], W - x), ph = std::min<int>(rows[r], H - y);
            for (int ty = 0; ty < ph; ++ty)
                std::copy_n(copy.pixels + (size_t(y + ty) * W + x) * 4, size_t(pw) * 4,
                            tile.data() + size_t(ty) * cols[c] * 4);
            g_scene.tile_names.push_back(upload(tile.data(), cols[c], rows[r]));
            g_scene.tile_rects.push_back(JX_RECT{int16_t(x), int16_t(y), uint16_t(cols[c]), uint16_t(rows[r])});
        }
    jx_bit_free(&copy);
    gen_tex_bind_cache_invalidate();
    g_scene.ready = true;
    return true;
}

void bare_quad(GLuint name, float x0, float y0, float x1, float y1, float s1, float t1) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(0, t1);
    glVertex2f(x0, y1);
    glTexCoord2f(s1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void BM_back_end_frame(benchmark::State &state) {
    if (!scene_ready()) return state.SkipWithError("no OpenGL context under the offscreen driver");
    for (auto _ : state) {
        JX_RECT d{0, 0, W, H};
        jx_bit_copy(&gen_wrap_screen, &g_scene.picture, &d, nullptr, 0);
        for (int i = 0; i < QUADS; ++i) {
            JX_RECT q{int16_t((i % 8) * 96 + 16), int16_t((i / 8) * 72 + 8), SPRITE, SPRITE};
            jx_bit_copy(&gen_wrap_screen, &g_scene.sprites[i / (QUADS / SHEETS)], &q, nullptr, 0);
        }
        glFinish();
        gen_wrap_display_update();
    }
}

void BM_bare_gl_frame(benchmark::State &state) {
    if (!scene_ready()) return state.SkipWithError("no OpenGL context under the offscreen driver");
    for (auto _ : state) {
        for (size_t t = 0; t < g_scene.tile_names.size(); ++t) {
            const JX_RECT &r = g_scene.tile_rects[t];
            int pw = std::min<int>(r.w, W - r.x), ph = std::min<int>(r.h, H - r.y);
            bare_quad(g_scene.tile_names[t], r.x, r.y, r.x + pw, r.y + ph, float(pw) / r.w, float(ph) / r.h);
        }
        for (int i = 0; i < QUADS; ++i) {
            float x = float((i % 8) * 96 + 16), y = float((i / 8) * 72 + 8);
            bare_quad(g_scene.sprite_names[i / (QUADS / SHEETS)], x, y, x + SPRITE, y + SPRITE, 1, 1);
        }
        glFinish();
        jx_plat_gl()->swap(g_scene.window);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    gen_tex_bind_cache_invalidate();
}

BENCHMARK(BM_back_end_frame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_bare_gl_frame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    auto &t = reporter.times;
    if (t.count("BM_back_end_frame/min_time:1.000") && t.count("BM_bare_gl_frame/min_time:1.000")) {
        double engine = t["BM_back_end_frame/min_time:1.000"], bare = t["BM_bare_gl_frame/min_time:1.000"];
        std::printf("800x600 frame, 64 quads + one large bitmap: %.1f fps back end, %.1f fps bare GL\n", 1.0 / engine,
                    1.0 / bare);
        std::printf("back end time / bare OpenGL time: %.2f\n", engine / bare);
    }
    return 0;
}
