// One frame of the game's scene on Mesa llvmpipe under SDL's offscreen
// driver, 800 x 600: the background, the busiest content level (by object
// count) from the camera that follows the hero once its entry glide is
// over, every object of it, the score display in sprite text, and the
// frame finished. Printed last: the frame's time as a share of the 10 ms
// logic tick (aim: under 50%).
//
// The particle effects are drawn by the particle system, which is connected
// to the scene through its links; until it is, the frame holds none.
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

#include "bench/bench_common.h"
#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_io.h"
#include "engine/gl/gen_wrap.h"
#include "game/front_end.h"
#include "game/game_rules.h"
#include "game/game_state.h"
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

struct BENCH_SCENE {
    bool ready = false;
    JX_HWND window = nullptr;
    int level = 0;
    int objects = 0;
} g_bench;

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
        Draw_Scene();
        end_frame();
    }
}

void BM_scene_frame(benchmark::State &state) {
    if (!bench_ready()) return state.SkipWithError("no content level or no OpenGL context");
    for (auto _ : state) {
        Draw_Scene();
        Overlay_Update(1);
        end_frame();
    }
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
            "level %d, 800x600, %d objects, score display, llvmpipe threads %s: %.3f ms per frame, %.1f%% of "
            "the 10 ms tick\n",
            g_bench.level, g_bench.objects,
            threads != nullptr ? threads
                               : ("default (" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores)").c_str(),
            ms, ms / 10.0 * 100.0);
    }
    return 0;
}
