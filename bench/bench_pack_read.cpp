// Reading every entry of a data pack of 200 files (about 20 MB) through
// jx_io_fopen / jx_io_fread, against reading the same files loose with the C
// library, in the same process from the same page cache. The pack's reads pay
// for the lookup, the entry bounds and the XOR pass; the last line printed is
// the ratio of the two times.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The count is also written to the pack's trailer. 200 files of 102400 bytes make 20480000 bytes
// of data, so every offset fits the 32 bits the table has for it.
constexpr int file_count = 200;
constexpr size_t file_size = 100 * 1024;

// Appends the value low byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02
// 01.
void put_u32(std::string &s, uint32_t v) {
    for (int i = 0; i < 4; i++) s.push_back((char)(uint8_t)(v >> (8 * i)));
}

// The loose files and the pack of the same bytes, made once in a temporary folder.
struct FIXTURE {
    // Owned by the static fixture, so it lives to the end of the process; main empties the disk
    // earlier.
    std::unique_ptr<JX_TEMP_DIR> temp;
    fs::path folder;
    std::vector<std::string> loose;  // C library paths
    std::vector<std::string> names;  // engine names of the entries
    bool ready = false;
};

// The lambda runs on the first call, whichever benchmark makes it, and later calls return the same
// object. Both benchmarks call it before their timed loop, so making the files is not measured.
FIXTURE &fixture() {
    static FIXTURE f = [] {
        FIXTURE made;
        made.temp = std::make_unique<JX_TEMP_DIR>(0u);
        made.folder = made.temp->path;
        fs::create_directories(made.folder / "loose" / "data");
        // A fixed seed gives the same bytes in every run.
        std::mt19937 rng(7);
        std::string data, table;
        for (int i = 0; i < file_count; i++) {
            std::string bytes(file_size, '\0');
            for (char &c : bytes) c = (char)(rng() & 0xFF);
            std::string file = "data/file" + std::to_string(i) + ".bin";
            std::ofstream(made.folder / "loose" / file, std::ios::binary) << bytes;
            made.loose.push_back((made.folder / "loose" / file).string());
            std::string name = "DATA\\FILE" + std::to_string(i) + ".BIN";
            made.names.push_back(name);
            // The key differs from entry to entry: 0x31 for the first and 0x31 + 199 = 248 for the
            // last, still within a byte.
            uint8_t key = (uint8_t)(0x31 + i);
            // Taken before the entry's bytes are appended, so it is where they start: entry 2
            // begins at 204800.
            uint32_t offset = (uint32_t)data.size();
            for (char c : bytes) data.push_back((char)(c ^ key));
            // Adding the char '\0' puts a real zero byte after each of the two names; the numbers
            // follow without padding.
            table += name + '\0' + name + '\0';
            put_u32(table, offset);
            put_u32(table, (uint32_t)bytes.size());
            put_u32(table, 0);
            table.push_back((char)key);
        }
        // The layout is the entries' data, the table XORed with one key, then an unencrypted
        // trailer of 13 bytes: magic, start of the table (the data's size), entry count and the
        // table's key.
        std::string pack = data;
        for (char c : table) pack.push_back((char)(c ^ 0x5C));
        put_u32(pack, JX_IO_PACK_MAGIC);
        put_u32(pack, (uint32_t)data.size());
        put_u32(pack, file_count);
        // Must be the same value as the table was XORed with above.
        pack.push_back((char)0x5C);
        std::ofstream(made.folder / "resource.dat", std::ios::binary) << pack;
        made.ready = true;
        return made;
    }();
    return f;
}

// Shared by both benchmarks, so both read into the same memory; it holds exactly one file.
std::vector<char> &buffer() {
    static std::vector<char> b(file_size);
    return b;
}

void BM_pack_entries(benchmark::State &state) {
    FIXTURE &f = fixture();
    if (!f.ready) {
        state.SkipWithError("cannot make the fixture");
        return;
    }
    // The settings and the path are static, so the pointers passed to the init calls stay valid
    // after this function returns.
    static JX_MODULE_CONFIG flags = {0};
    static JX_MEM_CONFIG mem = {0, 0};
    static std::string pack_path = (f.folder / "resource.dat").string();
    static JX_IO_CONFIG io = {0, nullptr, nullptr};
    for (char &c : pack_path)
        if (c == '/') c = '\\';
    io.pack_name = pack_path.c_str();
    jx_mem_init(&mem);
    jx_error_init(&flags);
    jx_list_init(&flags);
    jx_string_init(&flags);
    if (!jx_io_init(&io)) {
        state.SkipWithError("jx_io_init failed");
        return;
    }
    // Counts the bytes of all iterations together, as SetBytesProcessed expects; ten iterations
    // give 204800000.
    size_t total = 0;
    for (auto _ : state) {
        for (const std::string &name : f.names) {
            JX_FILE *in = jx_io_fopen(name.c_str(), "rb");
            total += jx_io_fread(buffer().data(), 1, file_size, in);
            jx_io_fclose(in);
        }
        // Makes the compiler treat the buffer's contents as used, so the reads' results count as
        // needed.
        benchmark::ClobberMemory();
    }
    // Modules are shut down in the reverse of the order they were started in.
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_mem_deinit();
    state.SetBytesProcessed((int64_t)total);
}

void BM_loose_files(benchmark::State &state) {
    FIXTURE &f = fixture();
    if (!f.ready) {
        state.SkipWithError("cannot make the fixture");
        return;
    }
    size_t total = 0;
    for (auto _ : state) {
        for (const std::string &path : f.loose) {
            FILE *in = std::fopen(path.c_str(), "rb");
            total += std::fread(buffer().data(), 1, file_size, in);
            std::fclose(in);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)total);
}

// These names are the keys main uses for the ratio. Unit leaves a name as it is, but a setting
// such as MinTime would add to it.
BENCHMARK(BM_pack_entries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loose_files)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    JX_BENCH_REPORTER reporter;
    jx_bench_run(&argc, argv, &reporter);
    // With an error code, a folder that cannot be removed does not throw and the ratio is still
    // printed.
    std::error_code ec;
    if (!fixture().folder.empty()) fs::remove_all(fixture().folder, ec);
    jx_bench_print_ratio(reporter, "pack entry reads time / loose C library reads time", "BM_pack_entries",
                         "BM_loose_files");
    return 0;
}
