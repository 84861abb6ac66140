// The particle update alone: 1000 live particles (ten emitters of 100 slots,
// each making one particle every 10 ms that lives 1100 ms, so the slots stay full, ballistic, with
// changing size, opacity and angle), one particle_system_update of 10 ms per
// iteration. The GL seam is a table of empty calls, so the time is the
// update's own work (creation, movement, appearance, the quads' corners);
// the printed line gives it as a share of the game's 10 ms tick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_common.h"
#include "game/particles/particle.h"
#include "game/world/world_gl.h"

namespace {

int g_quads;
void n_u(uint32_t) {}
void n_begin(uint32_t) { g_quads++; }
void n_v() {}
void n_4f(float, float, float, float) {}
void n_3f(float, float, float) {}
void n_2f(float, float) {}
void n_uu(uint32_t, uint32_t) {}
void n_gen(int32_t count, uint32_t *names) {
    for (int32_t i = 0; i < count; i++) names[i] = 1;
}
void n_del(int32_t, const uint32_t *) {}
void n_img(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void *) {}
void n_par(uint32_t, uint32_t, int32_t) {}

const WORLD_GL kNullGl = {
    .matrix_mode = n_u,
    .push_matrix = n_v,
    .pop_matrix = n_v,
    .load_identity = n_v,
    .begin = n_begin,
    .end = n_v,
    .vertex4f = n_4f,
    .vertex3f = n_3f,
    .tex_coord2f = n_2f,
    .color4f = n_4f,
    .bind_texture = n_uu,
    .enable = n_u,
    .disable = n_u,
    .blend_func = n_uu,
    .gen_textures = n_gen,
    .delete_textures = n_del,
    .tex_image_2d = n_img,
    .tex_parameteri = n_par,
};

int fake_loader(uint32_t *texture, char *, int) {
    *texture = 7;
    return 1;
}

const char kEffect[] =
    "@1\r\n%1=spark.png\r\n!2\r\n"
    "## 0\r\n#A -1\r\n#C 100\r\n#E 10\r\n#J 1\r\n"
    "## 1\r\n#A 1100\r\n#G 1 0#359 100#300 5 0 -20\r\n#I 1 40 -20 -1 0 100 -90 0#359 90 0 0\r\n";

constexpr int kEmitters = 10;

void BM_particle_update_1000(benchmark::State &state) {
    if (!jx_bench_game_heap()) {
        state.SkipWithError("no engine heap");
        return;
    }
    World_GL_Install(&kNullGl);
    particle_fx_set_texture_loader(fake_loader);
    std::srand(1);
    particle_fx_parse("bench.txt", kEffect, sizeof kEffect - 1);
    EM_FX_LIST pool{};
    particle_system_init(&pool, 50);
    for (int i = 0; i < kEmitters; i++) particle_fx_start(&pool, 0, float(i * 100 - 500), 0.0f, 0);
    for (int i = 0; i < 120; i++) particle_system_update(&pool, 10);  // steady state: 100 alive each
    g_quads = 0;
    particle_system_update(&pool, 10);
    state.counters["particles"] = g_quads;  // drawn in one update
    for (auto _ : state) {
        particle_system_update(&pool, 10);
    }
    particle_system_deinit(&pool);
    particle_fx_deinit();
    World_GL_Install(nullptr);
}
BENCHMARK(BM_particle_update_1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    auto t = reporter.times.find("BM_particle_update_1000");
    if (t != reporter.times.end())
        std::printf("particle update of 1000 particles: %.1f us, %.2f%% of the 10 ms tick\n", t->second * 1e6,
                    t->second / 0.010 * 100);
    return 0;
}
