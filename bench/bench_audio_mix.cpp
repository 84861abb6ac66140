// The audio callback's cost: mixing 16 playing effects (looping, each at its
// own volume, converted from 22050 Hz mono at upload) into one second of
// device output (44100 frames of 16-bit stereo), in callbacks of the device's
// period. Printed as the real-time factor: the share of one second that one
// second of output costs. Aim: under 0.2 % of one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_common.h"
#include "platform/plat_audio.h"

namespace {

constexpr int EFFECTS = 16;

// The real back end on SDL's dummy driver, left paused: only the benchmark
// runs the callback's body.
bool open_device() {
    static const bool ready = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const JX_PLAT_AUDIO *a = jx_plat_audio();
        if (!a->open() || !a->primary_create()) return false;
        JX_AUDIO_FORMAT f = jx_plat_audio_pcm(22050, 16, 1);
        for (int e = 0; e < EFFECTS; ++e) {
            uint32_t frames = 11025 + 997 * uint32_t(e);  // different lengths: the loops wrap apart
            JX_AUDIO_BUFFER b = a->buffer_create(&f, frames * 2, JX_AUDIO_BUFFER_STATIC);
            JX_AUDIO_REGIONS r{};
            if (!b || !a->buffer_lock(b, 0, 0, &r, JX_AUDIO_LOCK_ENTIRE)) return false;
            auto *pcm = reinterpret_cast<int16_t *>(r.first);
            for (uint32_t i = 0; i < frames; ++i) pcm[i] = int16_t((i * 37u + uint32_t(e) * 101u) % 16000u) - 8000;
            if (!a->buffer_unlock(b, &r)) return false;
            a->buffer_set_volume(b, -100 * e);
            a->buffer_play(b, JX_AUDIO_PLAY_LOOPING);
        }
        return true;
    }();
    return ready;
}

void BM_MixOneSecond(benchmark::State &state) {
    if (!open_device()) {
        state.SkipWithError("no audio device");
        return;
    }
    std::vector<int16_t> out(JX_AUDIO_DEVICE_FRAMES * 2);
    for (auto _ : state) {
        for (uint32_t done = 0; done < JX_AUDIO_DEVICE_RATE; done += JX_AUDIO_DEVICE_FRAMES)
            jx_plat_audio_render(out.data(), JX_AUDIO_DEVICE_FRAMES);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    auto t = reporter.times.find("BM_MixOneSecond");
    if (t != reporter.times.end() && t->second > 0)
        std::printf("audio callback, 16 effects: %.3f %% of one second per second of output (aim: under 0.2 %%)\n",
                    t->second * 100.0);
    jx_plat_audio()->close();
    return 0;
}
