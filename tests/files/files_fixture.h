// Shared fixture of the file layer's tests: a temporary tree that stands in
// for the home, data, U3 and current folders, the engine modules below the
// file layer started and stopped around each test, and pack and file helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "platform/plat_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path &path, const std::string &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline uint64_t fnv64(const std::string &bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// One pack entry for make_pack: both names, the data, its XOR byte.
struct PACK_ITEM {
    std::string name1, name2, data;
    uint8_t key;
};

inline void put_u32(std::string &s, uint32_t v) {
    for (int i = 0; i < 4; i++) s.push_back((char)(uint8_t)(v >> (8 * i)));
}

// Pack bytes made in code, so that a test controls every field.
inline std::string make_pack(const std::vector<PACK_ITEM> &items, uint8_t table_key = 0x3C) {
    std::string data, table;
    for (const PACK_ITEM &it : items) {
        uint32_t offset = (uint32_t)data.size();
        for (char c : it.data) data.push_back((char)(c ^ it.key));
        table += it.name1 + '\0' + it.name2 + '\0';
        put_u32(table, offset);
        put_u32(table, (uint32_t)it.data.size());
        put_u32(table, 0);
        table.push_back((char)it.key);
    }
    std::string pack = data;
    for (char c : table) pack.push_back((char)(c ^ table_key));
    put_u32(pack, JX_IO_PACK_MAGIC);
    put_u32(pack, (uint32_t)data.size());
    put_u32(pack, (uint32_t)items.size());
    pack.push_back((char)table_key);
    return pack;
}

// A name in the engine's form for a real path.
inline std::string engine_path(const fs::path &p) {
    std::string s = p.string();
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

// One saved environment variable, put back at the end of the test.
struct SAVED_ENV {
    const char *name;
    bool was_set;
    std::string value;
    explicit SAVED_ENV(const char *n) : name(n), was_set(std::getenv(n) != nullptr) {
        if (was_set) value = std::getenv(n);
    }
    ~SAVED_ENV() {
        if (was_set)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
};

class FilesTest : public ::testing::Test {
protected:
    // The shared temporary tree (XDG data folder and U3 folder inside it); the
    // game folder, made the current folder, and the home folder are ours.
    JX_TEMP_DIR temp{JX_TEMP_DIR_XDG | JX_TEMP_DIR_RUNTIME};
    SAVED_ENV saved_home{"HOME"}, saved_u3{"U3_APP_DATA_PATH"};
    fs::path root = temp.path, home = root / "home", data_home = temp.xdg_data, cwd = root / "game", u3 = temp.u3;
    fs::path saved_cwd;
    JX_MODULE_CONFIG module_config = {0};
    JX_MEM_CONFIG mem_config = {0, 0};
    JX_IO_CONFIG io = {0, nullptr, nullptr};
    bool io_running = false;

    void SetUp() override {
        for (const fs::path &p : {home, cwd}) fs::create_directories(p);
        saved_cwd = fs::current_path();
        fs::current_path(cwd);
        setenv("HOME", home.c_str(), 1);
        unsetenv("U3_APP_DATA_PATH");
        start_modules();
    }

    void TearDown() override {
        stop_io();
        jx_plat_files_use(nullptr);
        jx_plat_files_fault_reset();
        EXPECT_EQ(stop_modules(), 1) << "blocks left on the engine heap";
        fs::current_path(saved_cwd);
    }

    // The modules under the file layer, stopped in the reverse order of their
    // start; stopping returns what the memory manager's deinit returned.
    void start_modules() {
        jx_mem_init(&mem_config);
        jx_error_init(&module_config);
        jx_list_init(&module_config);
        jx_string_init(&module_config);
    }
    int stop_modules() {
        jx_string_deinit();
        jx_list_deinit();
        jx_error_deinit();
        return jx_mem_deinit();
    }

    int start_io(const char *pack = nullptr, const char *settings = nullptr) {
        io = {0, pack, settings};
        io_running = true;
        return jx_io_init(&io);
    }

    void stop_io() {
        if (io_running) jx_io_deinit();
        io_running = false;
    }

    // The pack tool, for fixtures made the way the game's content is made.
    static std::string jxpack() { return JXPACK_PATH; }
    static int run(const std::string &command) { return std::system(command.c_str()); }

    // The user folder the file layer makes for a cleaned title.
    fs::path user_folder(const std::string &clean_title) const { return data_home / "Tornvik" / clean_title; }

    // Reads a whole file through the file layer.
    static std::string slurp(JX_FILE *f) {
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = jx_io_fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        return out;
    }
};
