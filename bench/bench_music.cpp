// The module player's cost: converting a dense 32-channel S3M song (8
// patterns, a note and an effect in every other cell), and sequencing one
// second of it (300 player ticks at tempo 125, no mixer). Aim: one second of
// music sequences in well under 1 ms, so the 10 ms timer thread has room for
// the mixer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_common.h"
#include "engine/sound/jx_mod.h"
#include "music/s3m_writer.h"

namespace {

std::vector<uint8_t> dense_song() {
    static const char effects[] = {'D', 'E', 'F', 'G', 'H', 'J', 'K', 'Q', 'R', 'S', 'X', 'O'};
    static const int infos[] = {0x0F, 0x04, 0x04, 0x10, 0x44, 0x47, 0x02, 0x13, 0x44, 0xC3, 0x40, 0x02};
    S3M_SONG s =
        s3m_dense_song({.channels = 32, .effects = effects, .infos = infos, .effect_count = 12, .note_span = 0x40});
    s.samples.push_back(s3m_sine_sample(32, 64, true));
    s.samples.push_back(s3m_sine_sample(16, 64, false));
    return s3m_write(s);
}

const std::vector<uint8_t> &song_bytes() {
    static const std::vector<uint8_t> bytes = dense_song();
    return bytes;
}

void BM_S3mConvert(benchmark::State &state) {
    jx_bench_game_heap();
    JX_POOL *pool = jx_pool_create();
    const std::vector<uint8_t> &bytes = song_bytes();
    for (auto _ : state) {
        JX_MOD_SONG *song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
        benchmark::DoNotOptimize(song);
        jx_mod_song_select(0, song);
        jx_mod_song_free(0, pool);
    }
    jx_pool_destroy(pool);
}
BENCHMARK(BM_S3mConvert)->Unit(benchmark::kMicrosecond);

void BM_SequenceOneSecond(benchmark::State &state) {
    jx_bench_game_heap();
    JX_POOL *pool = jx_pool_create();
    const std::vector<uint8_t> &bytes = song_bytes();
    JX_MOD_SONG *song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
    jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                         jx_snd_player_random);
    jx_mod_init(128, 1, 1, 0, 0, 8, 360);
    jx_mod_song_select(0, song);
    jx_mod_song_start(0);
    jx_mod_song_reset();
    jx_mod_set(131072, 44100, 0xFF, JX_MOD_RUNNING | JX_MOD_LOOP, 0, 0, 256, 128);
    for (auto _ : state)
        for (int t = 0; t < 300; t++) jx_mod_tick();
    jx_mod_song_stop(0);
    jx_mod_song_free(0, pool);
    jx_mod_deinit();
    jx_mod_clear_callbacks();
    jx_pool_destroy(pool);
}
BENCHMARK(BM_SequenceOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    const auto t = reporter.times.find("BM_SequenceOneSecond");
    if (t != reporter.times.end())
        std::printf("one second of a dense 32-channel song sequences in %.3f ms\n", t->second * 1000);
    return 0;
}
