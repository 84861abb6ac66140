// What the benchmark programs share: the engine heap as the game runs it, the
// run that keeps each benchmark's time per iteration, and the ratio lines
// printed after the run.
#pragma once
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_mem_debug.h"

// One heap for the whole program, as in the game (whose heap lives until
// exit), from the private heap with the game's first chunk of 32 MB; later
// calls return the first one's result.
inline bool jx_bench_game_heap() {
    static const bool ready = [] {
        static JX_MODULE_CONFIG flags = {0};
        static JX_MEM_CONFIG config = {0, 0x2000000};
        jx_error_init(&flags);
        jx_list_init(&flags);
        jx_mem_debug_set_passthrough(0);
        return jx_mem_init(&config) == 1;
    }();
    return ready;
}

// The console report, keeping each benchmark's time per iteration by name (the
// smallest of its repetitions, when it is repeated: a busy machine only ever
// adds time).
class JX_BENCH_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                double t = run.real_accumulated_time / double(run.iterations);
                auto [at, added] = times.emplace(run.benchmark_name(), t);
                if (!added && t < at->second) at->second = t;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Runs the benchmarks the command line selects into `reporter`.
inline void jx_bench_run(int *argc, char **argv, JX_BENCH_REPORTER *reporter) {
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
}

// Prints "`label`: ratio" of benchmark `top`'s time to `bottom`'s, when both
// ran and took time.
inline void jx_bench_print_ratio(const JX_BENCH_REPORTER &reporter, const char *label, const char *top,
                                 const char *bottom) {
    auto t = reporter.times.find(top), b = reporter.times.find(bottom);
    if (t == reporter.times.end() || b == reporter.times.end() || t->second <= 0 || b->second <= 0) return;
    std::printf("%s: %.2f\n", label, t->second / b->second);
}

// The game folder of the build (build/kelmora), beside the benchmarks' folder.
inline std::filesystem::path jx_bench_game_folder() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = '\0';
    return std::filesystem::path(self).parent_path().parent_path() / "kelmora";
}
