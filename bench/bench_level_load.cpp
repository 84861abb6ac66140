// Loading a 128 x 128 level with 900 objects (pictures through a stand-in
// that only knows sizes), against reading the same bytes with jx_io_fread.
// Aim: a load costs at most 3 times the plain read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

int sized_texture(uint32_t *texture, char *, int) {
    static uint32_t next;
    *texture = ++next;
    loaded_image_width = loaded_texture_width = 32;
    loaded_image_height = loaded_texture_height = 32;
    return 1;
}
void no_background(const char *) {}
void no_unload() {}
void no_delete(uint32_t) {}

void put(std::string &s, const void *p, size_t n) { s.append(static_cast<const char *>(p), n); }

struct Fixture {
    JX_TEMP_DIR temp{0u};  // under TMPDIR, removed at exit
    fs::path folder;
    Fixture() {
        // The game loads levels from its own heap.
        static JX_MEM_CONFIG heap = {0, 8u << 20};
        jx_mem_init(&heap);
        folder = temp.path;
        fs::create_directories(folder / "level");
        std::string def = "@a128\r\n@b128\r\n@c12\r\n@d32\r\n@e32\r\n@f256\r\n";
        for (int i = 0; i < 40; i++) {
            def += "#F" + std::to_string(i) + "=tex\\floor" + std::to_string(i) + ".png\r\n";
        }
        for (int i = 0; i < 20; i++) {
            def += "$W" + std::to_string(i) + "=tex\\wall" + std::to_string(i) + ".png\r\n";
        }
        for (int i = 0; i < 30; i++) {
            def += "^S" + std::to_string(i) + "=spr\\s" + std::to_string(i) + ".png\r\n";
        }
        def += "]*FIRE fx\\fire,8,5\r\n>WAVE=F0,3,F1,3,F2,3\r\n";
        for (int t = 1; t <= 30; t++) {
            def += "%" + std::to_string(t) + "=F" + std::to_string(t) + ",F0,W1,W2!,W3,W4\r\n";
        }
        for (int s = 0; s < 20; s++) {
            def += "&" + std::to_string(s) + "=S" + std::to_string(s) + ",-100,-100,0,1,2,3,4,5,6,7,8\r\n";
        }
        def += "*4,4=3,20,0,0,20,2,50,0,2,50\r\n+1=12,0,12,2,10,60,0,12,2,10\r\n";
        std::ofstream(folder / "level" / "bench.def", std::ios::binary) << def;

        std::string map;
        int16_t tag = -1100, n = 900, rows = 128, columns = 128;
        int32_t scale = 12;
        put(map, &tag, 2);
        put(map, &scale, 4);
        put(map, &n, 2);
        for (int i = 0; i <= n; i++) {
            uint8_t record[WORLD_OBJECT_BYTES] = {};
            WORLD_OBJECT o{};
            o.type = static_cast<int16_t>(i % 20);
            o.x = 6.0 + 12.0 * (i % 128);
            o.z = 6.0 + 12.0 * ((i * 7) % 128);
            o.light = 15;
            World_Object_Encode(&o, record);
            put(map, record, sizeof record);
        }
        put(map, &rows, 2);
        put(map, &columns, 2);
        for (int i = 0; i < 128 * 128; i++) {
            uint8_t record[WORLD_CELL_BYTES] = {};
            WORLD_CELL c{};
            c.tile = static_cast<int16_t>(i % 31);
            c.floor_height[0] = static_cast<int16_t>(i % 50);
            c.light = 15;
            World_Cell_Encode(&c, record);
            put(map, record, sizeof record);
        }
        std::ofstream(folder / "level" / "bench.map", std::ios::binary) << map;
        fs::current_path(folder);
        static const LEVEL_PICTURE_LOADER loader = {
            .load_texture = sized_texture,
            .load_background = no_background,
            .unload_background = no_unload,
            .delete_texture = no_delete,
        };
        Level_Pictures_Install(&loader);
    }
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

// Reads both files whole with jx_io_fread: the floor of any loader.
void read_bytes(std::vector<uint8_t> &buffer) {
    for (const char *name : {"level\\bench.def", "level\\bench.map"}) {
        JX_FILE *file = jx_io_fopen(name, "rb");
        size_t got = jx_io_fread(buffer.data(), 1, buffer.size(), file);
        benchmark::DoNotOptimize(got);
        jx_io_fclose(file);
    }
}

// Both sides are timed by hand, by one clock around the work alone (the
// names get "/manual_time"). The load frees each level outside its time,
// and the library's PauseTiming and ResumeTiming would not do that fairly:
// ResumeTiming reads the process's CPU clock, a system call, after the
// real clock has started again, so that every load would carry a call that
// the read does not.
template <typename WORK, typename AFTER>
void time_each(benchmark::State &state, WORK work, AFTER after) {
    using CLOCK = std::chrono::steady_clock;
    for (auto _ : state) {
        const CLOCK::time_point start = CLOCK::now();
        work();
        state.SetIterationTime(std::chrono::duration<double>(CLOCK::now() - start).count());
        after();
    }
}

void BM_ReadLevelBytes(benchmark::State &state) {
    fixture();
    std::vector<uint8_t> buffer(1 << 20);
    auto read = [&buffer] { read_bytes(buffer); };
    time_each(state, read, [] {});
}
BENCHMARK(BM_ReadLevelBytes)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadLevel(benchmark::State &state) {
    fixture();
    auto load = [] { Load_Level("level\\bench.def", "level\\bench.map", 1); };
    time_each(state, load, Free_Level);
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

// The last line gives both figures plainly: milliseconds per load, and the
// load's time over the plain read of the same bytes.
int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    const auto load = reporter.times.find("BM_LoadLevel/manual_time");
    const auto read = reporter.times.find("BM_ReadLevelBytes/manual_time");
    if (load == reporter.times.end() || read == reporter.times.end() || read->second <= 0) return 0;
    std::printf("128 x 128 level, 900 objects: %.3f ms per load, %.2f x the jx_io_fread read (aim: at most 3)\n",
                load->second * 1000.0, load->second / read->second);
}
