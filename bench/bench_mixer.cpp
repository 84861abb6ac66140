// The mixer's render against openmpt123's: 60 s of a 16-channel song (a note
// and an effect in every other cell, looped samples) rendered to a 44.1 kHz
// stereo WAVE file, each as one timed process over the whole render, in the
// same run; and our render in-process as a real-time factor. Aim: at most 0.5
// times openmpt123's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/sound/jx_mix.h"
#include "engine/sound/jx_mod.h"
#include "music/s3m_writer.h"
#include "support/temp_dir.h"

namespace {

constexpr int SECONDS = 60;

// effects and infos are read in step, entry i of one with entry i of the other, and effect_count
// must equal their common length of 12, since the pointers carry no length.
std::vector<uint8_t> sixteen_channel_song() {
    static const char effects[] = {'D', 'E', 'F', 'H', 'J', 'K', 'Q', 'R', 'X', 'O', 0, 0};
    static const int infos[] = {0x0F, 0x04, 0x04, 0x44, 0x47, 0x02, 0x13, 0x44, 0x40, 0x02, 0, 0};
    S3M_SONG s =
        s3m_dense_song({.channels = 16, .effects = effects, .infos = infos, .effect_count = 12, .note_span = 36});
    s.samples.push_back(s3m_sine_sample(32, 64, true));
    s.samples.push_back(s3m_sine_sample(50, 40, true));
    return s3m_write(s);
}

// The constructor writes the song into dir, so dir has to stay declared before song and be usable
// by the time the constructor body runs.
struct FILES {
    JX_TEMP_DIR dir;
    std::string song;
    FILES() {
        const std::vector<uint8_t> bytes = sixteen_channel_song();
        jx_test_write_file(dir.path, "sixteen.s3m", std::string(bytes.begin(), bytes.end()));
        song = dir.path + "/sixteen.s3m";
    }
};
// Built on the first call, so the song is written once and both render benchmarks read the same
// file.
FILES &files() {
    static FILES f;
    return f;
}

// Each iteration waits for one whole child process, so its start-up and file writing count. The
// child's work shows in the wall-clock time, not in this process's CPU time.
void run(benchmark::State &state, const std::string &command) {
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_JxmusicRender60s(benchmark::State &state) {
    run(state, std::string(JX_MUSIC) + " " + files().song + " --seconds 60 --wav " + files().dir.path +
                   "/ours.wav >/dev/null");
}
// Fixing the iterations adds "/iterations:3" to the reported name, which main looks up; change the
// two together.
BENCHMARK(BM_JxmusicRender60s)->Unit(benchmark::kMillisecond)->Iterations(3);

// The check for the program runs before the timed loop; without it the benchmark is skipped and
// main has no ratio to print.
void BM_OpenmptRender60s(benchmark::State &state) {
    if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) {
        state.SkipWithError("openmpt123 is not installed");
        return;
    }
    run(state, "openmpt123 --quiet --render --end-time 60 --samplerate 44100 --no-float --output-type wav --force " +
                   files().song + " >/dev/null 2>&1");
}
BENCHMARK(BM_OpenmptRender60s)->Unit(benchmark::kMillisecond)->Iterations(3);

// One second of the song mixed in-process (16-bit stereo, linear).
void BM_MixOneSecond(benchmark::State &state) {
    jx_bench_game_heap();
    const std::vector<uint8_t> bytes = sixteen_channel_song();
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
    jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                         jx_snd_player_random);
    jx_mod_init(128, 1, 1, 0, 0, 8, JX_MIX_CHUNK_FRAMES);
    jx_mix_install();
    jx_mod_song_select(0, song);
    jx_mod_song_start(0);
    jx_mod_song_reset();
    jx_mod_set(131072, 44100, 0x17, JX_MOD_RUNNING | JX_MOD_LOOP, 0, 0, 256, 128);
    // One second of output: 44100 frames of 2 channels at 2 bytes each, 176400 bytes. main's
    // real-time factor depends on this length.
    std::vector<uint8_t> pcm(44100 * 4);
    // The song is not reset between iterations, so each render carries on where the last one
    // stopped.
    for (auto _ : state) {
        jx_mix_render(pcm.data(), static_cast<uint32_t>(pcm.size()));
        benchmark::DoNotOptimize(pcm.data());
    }
    // The song goes back to its pool while the player is still set up, and the pool itself is
    // destroyed last.
    jx_mod_song_free(0, pool);
    jx_mod_set_mixer(nullptr);
    jx_mod_deinit();
    jx_mod_clear_callbacks();
    jx_pool_destroy(pool);
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    const auto ours = reporter.times.find("BM_JxmusicRender60s/iterations:3");
    const auto theirs = reporter.times.find("BM_OpenmptRender60s/iterations:3");
    // A skipped or filtered-out benchmark leaves no usable time, so the ratio is printed only when
    // both are there and the divisor is above zero.
    if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0)
        std::printf(
            "60 s of a 16-channel song: jxmusic %.3f s, openmpt123 %.3f s: %.2f times openmpt123's time "
            "(aim: at most 0.5)\n",
            ours->second, theirs->second, ours->second / theirs->second);
    const auto mix = reporter.times.find("BM_MixOneSecond");
    // An iteration mixes one second of sound, so the inverse of its time is the factor: 0.002 s
    // prints 500.
    if (mix != reporter.times.end() && mix->second > 0)
        std::printf("mixing runs at %.0f times real time\n", 1.0 / mix->second);
    return 0;
}
