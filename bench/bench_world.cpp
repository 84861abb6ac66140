// The world renderer against bare OpenGL calls, on Mesa llvmpipe under SDL's
// offscreen driver, in the same run and the same context: one 800 x 600
// frame of the largest content level (by map size) from the game's start
// camera, cleared and finished. Draw_World computes the frame and sends it
// through the world's GL seam; the bare frame sends the very same calls,
// captured once from Draw_World, straight to OpenGL.
// The last line printed is the time ratio (aim: at most 1.2).
//
// The world animation's cost per step belongs with the animators and is
// measured where they are built.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_io.h"
#include "engine/display_state/dsp_state.h"
#include "engine/gl/gen_tex.h"
#include "engine/gl/gen_wrap.h"
#include "game/world/world_gl.h"
#include "game/world/world_render.h"
#include "platform/plat_gl.h"
#include "tools/worldview/view_scene.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 800, H = 600;

// A kind added here needs an entry in capture that records it and a case in replay, which passes
// over kinds it does not know.
enum OP_KIND : uint8_t {
    MATRIX_MODE,
    PUSH,
    POP,
    IDENTITY,
    BEGIN,
    END,
    VERTEX4,
    VERTEX3,
    TEX_COORD,
    COLOUR,
    BIND,
    ENABLE,
    DISABLE,
    BLEND
};
// Enums and texture names go in a and b, coordinates and colours in f; what a call does not use
// stays 0. TEX_COORD, for example, fills f[0] and f[1].
struct OP {
    OP_KIND kind;
    uint32_t a, b;
    float f[4];
};

struct SCENE {
    bool ready = false;
    JX_HWND window = nullptr;
    // The same camera serves the capture and the timed Draw_World frames, so both stand for the
    // same picture.
    VIEW_CAMERA camera{};
    std::vector<OP> frame;  // Draw_World's calls, captured
    int level = 0;
    size_t polygons = 0;
};
// Global because the table's entries are plain function pointers: their lambdas cannot capture, so
// they need a fixed place to record into.
SCENE g_scene;

void add(OP_KIND kind, uint32_t a = 0, uint32_t b = 0, float x = 0, float y = 0, float z = 0, float w = 0) {
    g_scene.frame.push_back(OP{kind, a, b, {x, y, z, w}});
}

// Nothing reaches OpenGL while this table is installed. The last four entries record nothing,
// since OP has no kind for them; the replay repeats binds by texture name and does not make
// textures.
const WORLD_GL capture = {
    .matrix_mode = [](uint32_t m) { add(MATRIX_MODE, m); },
    .push_matrix = [] { add(PUSH); },
    .pop_matrix = [] { add(POP); },
    .load_identity = [] { add(IDENTITY); },
    .begin = [](uint32_t p) { add(BEGIN, p); },
    .end = [] { add(END); },
    .vertex4f = [](float x, float y, float z, float w) { add(VERTEX4, 0, 0, x, y, z, w); },
    .vertex3f = [](float x, float y, float z) { add(VERTEX3, 0, 0, x, y, z); },
    .tex_coord2f = [](float s, float t) { add(TEX_COORD, 0, 0, s, t); },
    .color4f = [](float r, float g, float b, float a) { add(COLOUR, 0, 0, r, g, b, a); },
    .bind_texture = [](uint32_t t, uint32_t n) { add(BIND, t, n); },
    .enable = [](uint32_t c) { add(ENABLE, c); },
    .disable = [](uint32_t c) { add(DISABLE, c); },
    .blend_func = [](uint32_t s, uint32_t d) { add(BLEND, s, d); },
    .gen_textures = [](int32_t, uint32_t *) {},
    .delete_textures = [](int32_t, const uint32_t *) {},
    .tex_image_2d = [](uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void *) {},
    .tex_parameteri = [](uint32_t, uint32_t, int32_t) {},
};

// Counts up from level 1 and stops at the first number without a file: with levels 1, 2 and 4
// present, 4 is not looked at. Returns 0 when there is no level 1.
int largest_level(const fs::path &folder) {
    int best = 0;
    uintmax_t best_size = 0;
    for (int n = 1; fs::exists(folder / "level" / ("level" + std::to_string(n) + ".map")); ++n) {
        uintmax_t size = fs::file_size(folder / "level" / ("level" + std::to_string(n) + ".map"));
        // The strict comparison keeps the lower number on a tie: sizes 10, 30, 30 choose level 2.
        if (size > best_size) best = n, best_size = size;
    }
    return best;
}

// Walking the list and the switch are part of the time reported for bare OpenGL.
void replay(const std::vector<OP> &frame) {
    for (const OP &op : frame) {
        switch (op.kind) {
            case MATRIX_MODE: glMatrixMode(op.a); break;
            case PUSH: glPushMatrix(); break;
            case POP: glPopMatrix(); break;
            case IDENTITY: glLoadIdentity(); break;
            case BEGIN: glBegin(op.a); break;
            case END: glEnd(); break;
            case VERTEX4: glVertex4f(op.f[0], op.f[1], op.f[2], op.f[3]); break;
            case VERTEX3: glVertex3f(op.f[0], op.f[1], op.f[2]); break;
            case TEX_COORD: glTexCoord2f(op.f[0], op.f[1]); break;
            case COLOUR: glColor4f(op.f[0], op.f[1], op.f[2], op.f[3]); break;
            case BIND: glBindTexture(op.a, op.b); break;
            case ENABLE: glEnable(op.a); break;
            case DISABLE: glDisable(op.a); break;
            case BLEND: glBlendFunc(op.a, op.b); break;
        }
    }
}

// glFinish waits for the rasterising, so its time falls inside the iteration. Both compared
// benchmarks end their frames here, which leaves the way the calls are made as the difference
// between them.
void end_frame() {
    glFinish();
    jx_plat_gl()->swap(g_scene.window);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Makes the window, context, level and captured frame for whichever benchmark runs first; the
// others return at the first line. ready is set last, so a failed attempt is tried again. The
// capture comes after the last check that can fail, so a retry cannot append a second frame to it.
bool scene_ready() {
    if (g_scene.ready) return true;
    if (!jx_bench_game_heap()) return false;
    // The 0 keeps a driver already chosen in the environment; the 1 for the data path below
    // replaces any earlier value.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    fs::path logs = fs::temp_directory_path() / "kelmora_bench_world";
    fs::create_directories(logs);
    setenv("U3_APP_DATA_PATH", logs.c_str(), 1);
    jx_io_init_u3_folder();
    const fs::path folder = jx_bench_game_folder();
    // Looked up before the window opens, so a run without levels ends early.
    g_scene.level = largest_level(folder);
    if (g_scene.level == 0) return false;
    g_scene.window = jx_plat_gl()->window_open("bench_world", W, H, 0);
    if (!g_scene.window) return false;
    JX_RECT view{0, 0, W, H};
    const char *renderer, *vendor;
    gen_wrap_init(g_scene.window, &view, &renderer, &vendor);
    if (!gen_wrap_context_ready()) return false;
    std::error_code ec;
    fs::current_path(folder, ec);  // the level's files are read from the game folder
    // A failed change of folder stops the test before the level is loaded. View_Level_Load reports
    // success with 0, unlike the other checks here.
    if (ec || View_Level_Load(g_scene.level, nullptr) != 0) return false;
    View_Start_Camera(&g_scene.camera);
    World_GL_Install(&capture);
    Draw_World(g_scene.camera.x, g_scene.camera.y, g_scene.camera.z, 0);
    // The capture must be taken out before timing, or every timed Draw_World would go on adding to
    // the recorded frame.
    World_GL_Install(nullptr);
    // Counts glBegin calls: the comparison adds 1 for a BEGIN and 0 for the rest.
    for (const OP &op : g_scene.frame) g_scene.polygons += op.kind == BEGIN;
    g_scene.ready = true;
    return true;
}

// The first second of frames is slower whichever kind comes first (Mesa
// settling its threads and pipelines): spent here, and not compared.
void BM_warm_up(benchmark::State &state) {
    if (!scene_ready()) return state.SkipWithError("no content level or no OpenGL context");
    for (auto _ : state) {
        replay(g_scene.frame);
        end_frame();
    }
}

void BM_draw_world_frame(benchmark::State &state) {
    if (!scene_ready()) return state.SkipWithError("no content level or no OpenGL context");
    for (auto _ : state) {
        Draw_World(g_scene.camera.x, g_scene.camera.y, g_scene.camera.z, 0);
        end_frame();
    }
    state.counters["polygons"] = double(g_scene.polygons);
}

void BM_bare_gl_frame(benchmark::State &state) {
    if (!scene_ready()) return state.SkipWithError("no content level or no OpenGL context");
    for (auto _ : state) {
        replay(g_scene.frame);
        end_frame();
    }
    // The replay called glBindTexture directly, past the engine, so what its cache holds about
    // bound textures is dropped before engine code binds again.
    gen_tex_bind_cache_invalidate();
}

// Draw_World's own work: the frame computed into a table that sends nothing.
void BM_draw_world_no_gl(benchmark::State &state) {
    if (!scene_ready()) return state.SkipWithError("no content level or no OpenGL context");
    // Draw_World makes the same calls, but they end here. The texture entries are borrowed from
    // capture, where they are empty too.
    static const WORLD_GL nothing = {
        .matrix_mode = [](uint32_t) {},
        .push_matrix = [] {},
        .pop_matrix = [] {},
        .load_identity = [] {},
        .begin = [](uint32_t) {},
        .end = [] {},
        .vertex4f = [](float, float, float, float) {},
        .vertex3f = [](float, float, float) {},
        .tex_coord2f = [](float, float) {},
        .color4f = [](float, float, float, float) {},
        .bind_texture = [](uint32_t, uint32_t) {},
        .enable = [](uint32_t) {},
        .disable = [](uint32_t) {},
        .blend_func = [](uint32_t, uint32_t) {},
        .gen_textures = capture.gen_textures,
        .delete_textures = capture.delete_textures,
        .tex_image_2d = capture.tex_image_2d,
        .tex_parameteri = capture.tex_parameteri,
    };
    World_GL_Install(&nothing);
    for (auto _ : state) Draw_World(g_scene.camera.x, g_scene.camera.y, g_scene.camera.z, 0);
    World_GL_Install(nullptr);
}

// Benchmarks run in the order registered, so the warm-up has to stay ahead of the two compared
// ones. This one sends nothing to OpenGL and can come before it.
BENCHMARK(BM_draw_world_no_gl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_warm_up)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_draw_world_frame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_bare_gl_frame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    // Times are in seconds, hence the 1e3 for milliseconds. The count checks come first because a
    // filter can leave a benchmark out, and indexing the map would then insert a time of 0.
    auto &t = reporter.times;
    // MinTime(1.0) adds the suffix to the registered name, so a changed minimum time has to be
    // changed here too.
    const char *world = "BM_draw_world_frame/min_time:1.000", *bare = "BM_bare_gl_frame/min_time:1.000";
    if (t.count(world) && t.count(bare))
        std::printf("level %d, 800x600, %zu polygons: Draw_World %.3f ms, bare GL %.3f ms per frame\n", g_scene.level,
                    g_scene.polygons, t[world] * 1e3, t[bare] * 1e3);
    jx_bench_print_ratio(reporter, "Draw_World time / bare OpenGL time", world, bare);
    return 0;
}
