// One frame of the game's scene on Mesa llvmpipe under SDL's offscreen
// driver, 800 x 600: the background, the busiest content level (by object
// count) from the camera that follows the hero once its entry glide is
// over, every object of it, the score display in sprite text, and the
// frame finished, with every particle effect of the content running (the
// game's particle system through its links, each of the effects 0 to 6
// started again every second on a clock that moves 10 ms a frame). Printed
// last: the frame's time as a share of the 10 ms logic tick (aim: under 50%).
//
// llvmpipe rasterises on LP_NUM_THREADS threads (its default: one per core);
// the bench takes the environment as it is and prints the count it ran with.
// The tests run with 2; LP_NUM_THREADS=0 rasterises on the calling thread,
// where the CPU column is then the frame's whole work. doc/scene.md has the
// figures and where the time goes.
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
#include "engine/gl/gen_wrap.h"
#include "game/front_end.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/game_wiring.h"
#include "game/scene.h"
#include "game/scene_links.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "game/world/world_render.h"
#include "platform/plat_gl.h"
#include "tools/worldview/view_scene.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 800, H = 600;
constexpr int GLIDE_STEPS = 300;

constexpr int PARTICLE_FX = 7;               // the effects the rules start
constexpr uint32_t FX_RESTART_FRAMES = 100;  // a second of frames

struct BENCH_SCENE {
    bool ready = false;
    JX_HWND window = nullptr;
    int level = 0;
    int objects = 0;
    uint32_t clock = 0;  // the particles' milliseconds
    uint32_t frames = 0;
} g_bench;

uint32_t bench_clock() { return g_bench.clock; }

// Every effect running: each started again once a second, spread over the
// view (positions in thousandths of the view about its centre).
void keep_effects_running() {
    if (g_bench.frames++ % FX_RESTART_FRAMES == 0) {
        for (int fx = 0; fx < PARTICLE_FX; fx++) {
            Particles()->particle_fx_start(fx, -750.0f + 250.0f * fx, fx % 2 ? 300.0f : -200.0f,
                                           static_cast<uint32_t>(fx % 4 + 1));
        }
    }
    g_bench.clock += 10;
}

int32_t level_param(int32_t level, char key) {
    const VIEW_LEVEL_PARAMS p = View_Level_Params("data\\levels.txt", level);
    return key == '!' ? p.background : key == '{' ? p.rows_before_darkening : key == '}' ? p.darkening_per_row : 0;
}

// The content level with the most objects, started as the game starts it.
bool start_busiest_level() {
    int best = 0, best_objects = -1;
    for (int n = 1; fs::exists("level/level" + std::to_string(n) + ".map"); ++n) {
        level_number = n;
        Level_Start_Screen();
        if (level_loaded && object_count > best_objects) best = n, best_objects = object_count;
    }
    if (best == 0) return false;
    level_number = best;
    Level_Start_Screen();
    for (int i = 0; i < GLIDE_STEPS; i++) Game_Step();
    g_bench.level = best;
    g_bench.objects = object_count;
    return level_loaded != 0;
}

// With JX_BENCH_SCENE_SHOT=FILE the frame drawn last is written as a PPM
// picture, to look at what the bench measures.
void write_shot() {
    const char *file = std::getenv("JX_BENCH_SCENE_SHOT");
    if (file == nullptr) return;
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    FILE *out = std::fopen(file, "wb");
    if (out == nullptr) return;
    std::fprintf(out, "P6\n%d %d\n255\n", W, H);
    for (int y = H - 1; y >= 0; y--) std::fwrite(&rgb[static_cast<size_t>(y) * W * 3], 1, W * 3, out);
    std::fclose(out);
}

void end_frame() {
    glFinish();
    jx_plat_gl()->swap(g_bench.window);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool bench_ready() {
    if (g_bench.ready) return true;
    if (!jx_bench_game_heap()) return false;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    fs::path logs = fs::temp_directory_path() / "kelmora_bench_scene";
    fs::create_directories(logs);
    setenv("U3_APP_DATA_PATH", logs.c_str(), 1);
    jx_io_init_u3_folder();
    g_bench.window = jx_plat_gl()->window_open("bench_scene", W, H, 0);
    if (!g_bench.window) return false;
    JX_RECT view{0, 0, W, H};
    const char *renderer, *vendor;
    gen_wrap_init(g_bench.window, &view, &renderer, &vendor);
    if (!gen_wrap_context_ready()) return false;
    std::error_code ec;
    fs::current_path(jx_bench_game_folder(), ec);
    if (ec) return false;
    FRONT_END_LINKS links = {};
    links.level_param = level_param;
    Front_End_Links_Install(&links);
    Level_Pictures_Install(Level_Pictures_OpenGL());
    Game_Wiring_Install_Particles();
    Particles()->particle_system_init(PARTICLE_EMITTERS);
    Particles()->particle_fx_init("data\\part_fx.txt");
    Scene_Set_Clock(bench_clock);
    Game_State_Defaults();
    Front_End_Defaults();
    Set_3d_Viewport(H - 1, W - 1);
    lives = 3;
    if (!start_busiest_level()) return false;
    g_bench.ready = true;
    return true;
}

void BM_warm_up(benchmark::State &state) {
    if (!bench_ready()) return state.SkipWithError("no content level or no OpenGL context");
    for (auto _ : state) {
        keep_effects_running();
        Draw_Scene();
        end_frame();
    }
}

void BM_scene_frame(benchmark::State &state) {
    if (!bench_ready()) return state.SkipWithError("no content level or no OpenGL context");
    for (auto _ : state) {
        keep_effects_running();
        Draw_Scene();
        Overlay_Update(1);
        end_frame();
    }
    keep_effects_running();
    Draw_Scene();
    Overlay_Update(1);
    glFinish();
    write_shot();
    glClear(GL_COLOR_BUFFER_BIT);
    state.counters["objects"] = g_bench.objects;
}

// The score display alone (its glyphs through the world renderer).
void BM_score_display(benchmark::State &state) {
    if (!bench_ready()) return state.SkipWithError("no content level or no OpenGL context");
    for (auto _ : state) {
        Draw_HUD();
        glFinish();
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

BENCHMARK(BM_warm_up)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_scene_frame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_score_display)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    const char *frame = "BM_scene_frame/min_time:1.000";
    if (reporter.times.count(frame)) {
        const double ms = reporter.times[frame] * 1e3;
        const char *threads = std::getenv("LP_NUM_THREADS");
        std::printf(
            "level %d, 800x600, %d objects, every particle effect, score display, llvmpipe threads %s: %.3f ms "
            "per frame, %.1f%% of the 10 ms tick\n",
            g_bench.level, g_bench.objects,
            threads != nullptr ? threads
                               : ("default (" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores)").c_str(),
            ms, ms / 10.0 * 100.0);
    }
    return 0;
}
