// Shared set-up of the fuzz targets (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/core/jx_string.h"

namespace {

// Gives fuzz targets one started engine and one private folder named after the process id, so that
// parallel processes keep their files apart. jx_fuzz_ready has to come first: until start has run,
// g_folder is empty and jx_fuzz_write would build a path in the root folder.
std::string g_folder;
JX_MODULE_CONFIG g_modules = {0};
JX_MEM_CONFIG g_memory = {0, 0};
JX_IO_CONFIG g_io = {0, nullptr, nullptr};

int quiet(const char *, const char *, uint32_t) { return IDOK; }

void remove_folder() {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

bool start() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    g_folder = (base / ("jx_fuzz_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_folder, ec);
    if (ec) return false;
    std::atexit(remove_folder);
    // Set before the engine's init calls, so that they already run with the private folder in the
    // environment.
    setenv("U3_APP_DATA_PATH", g_folder.c_str(), 1);
    jx_message_set_handler(quiet);
    jx_mem_init(&g_memory);
    jx_error_init(&g_modules);
    jx_list_init(&g_modules);
    jx_string_init(&g_modules);
    jx_io_init(&g_io);
    jx_message_set_handler(quiet);
    return true;
}

}  // namespace

bool jx_fuzz_ready() {
    static const bool ready = start();
    return ready;
}

const std::string &jx_fuzz_folder() { return g_folder; }

bool jx_fuzz_write(const char *bare_name, const uint8_t *data, size_t size) {
    std::string path = g_folder + "/" + bare_name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Size 0 skips fwrite, so data may be null then, and an empty file is still made.
    bool whole = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}
