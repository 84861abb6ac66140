// The MP3 decoder: a 60 s 44.1 kHz stereo 128 kbit/s file (music-like noise,
// tones and attacks made with sox, encoded by lame) decoded to 16-bit PCM
// from memory, against mpg123's library (libmpg123, its default decoder,
// also from memory, 16-bit) and against ffmpeg's float decoder as a timed
// process (`ffmpeg -c:a mp3float ... -f s16le`, which includes its start-up)
// in the same run. The last lines printed are the ratios of the times
// (ours / mpg123, ours / ffmpeg); the aim is 1.5 or below against mpg123.
// Both in-process decoders run five repetitions and the ratio takes the
// fastest of each: on a shared machine other work only ever slows a
// repetition down, so the fastest is the closest to the decoder's own time,
// for both sides alike.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/sound/jx_mp3.h"

namespace {

std::filesystem::path folder;
std::vector<uint8_t> file;

bool file_ready() {
    static bool ready = [] {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec) / ("jx_bench_mp3_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder, ec);
        if (ec) return false;
        std::string f = folder.string();
        std::string cmd = "cd '" + f +
                          "' && sox -n -r 44100 -c 2 a.wav synth 60 pinknoise pinknoise gain -14 && "
                          "sox -n -r 44100 -c 2 b.wav synth 60 sine 220 sine 330 gain -8 && "
                          "sox -n -r 44100 -c 2 c.wav synth 0.01 square 150 pad 0 0.49 repeat 119 gain -4 && "
                          "sox -m a.wav b.wav c.wav m.wav && lame --quiet -t -b 128 m.wav bench.mp3";
        if (std::system(cmd.c_str()) != 0) return false;
        std::ifstream in(folder / "bench.mp3", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
        return !file.empty();
    }();
    return ready;
}

void BM_jx_mp3(benchmark::State &state) {
    if (!jx_bench_game_heap() || !file_ready())
        return state.SkipWithError("set-up failed (are sox and lame installed?)");
    static uint8_t buffer[1 << 16];
    JX_SND_OUTPUT_FORMAT format{16, 2, 44100, 44100};
    for (auto _ : state) {
        JX_MP3 *s = jx_mp3_open_memory(file.data(), file.size(), 0, &format);
        if (!s) return state.SkipWithError("open failed");
        while (jx_mp3_decode(s, buffer, sizeof buffer)) {}
        benchmark::DoNotOptimize(buffer);
        jx_mp3_close(s);
    }
}

void BM_mpg123(benchmark::State &state) {
    if (!file_ready()) return state.SkipWithError("set-up failed (are sox and lame installed?)");
    static unsigned char buffer[1 << 16];
    for (auto _ : state) {
        int error = 0;
        mpg123_handle *h = mpg123_new(nullptr, &error);
        if (!h) return state.SkipWithError("mpg123_new failed");
        mpg123_format_none(h);
        mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(h);
        mpg123_feed(h, file.data(), file.size());
        size_t done = 0;
        for (;;) {
            int r = mpg123_read(h, buffer, sizeof buffer, &done);
            if (r == MPG123_NEW_FORMAT || r == MPG123_OK) continue;
            break;
        }
        benchmark::DoNotOptimize(buffer);
        mpg123_delete(h);
    }
}

void BM_ffmpeg_process(benchmark::State &state) {
    if (!file_ready()) return state.SkipWithError("set-up failed (are sox and lame installed?)");
    std::string cmd =
        "ffmpeg -v error -nostdin -y -c:a mp3float -i '" + (folder / "bench.mp3").string() + "' -f s16le /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
}

BENCHMARK(BM_jx_mp3)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_mpg123)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ffmpeg_process)->Unit(benchmark::kMillisecond);

// The console report, keeping each benchmark's fastest repetition (time per
// iteration) by its function's name, for the ratios.
class FASTEST_REPORTER : public JX_BENCH_REPORTER {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            double t = run.real_accumulated_time / double(run.iterations);
            auto [at, fresh] = fastest.try_emplace(run.run_name.function_name, t);
            if (!fresh) at->second = std::min(at->second, t);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;
};

}  // namespace

int main(int argc, char **argv) {
    mpg123_init();
    FASTEST_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    reporter.times = reporter.fastest;
    jx_bench_print_ratio(reporter, "60 s 44.1 kHz stereo 128 kbit/s; jx_mp3 time / mpg123 library time", "BM_jx_mp3",
                         "BM_mpg123");
    jx_bench_print_ratio(reporter, "60 s 44.1 kHz stereo 128 kbit/s; jx_mp3 time / ffmpeg process time", "BM_jx_mp3",
                         "BM_ffmpeg_process");
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
