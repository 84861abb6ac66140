// libFuzzer entry for the level files: an input is a definition file, then
// optionally a NUL byte and a map file. Both are written to the private folder
// and loaded with Load_Level under a picture stand-in that accepts every name
// (its sizes follow from the name, as if the pictures were there). The fatal
// errors of the loader end in the exit routine, which here throws instead of
// ending the process; Free_Level then releases what the load left.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "game/world/game_errors.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"

namespace {

struct FATAL_EXIT {};

[[noreturn]] void throwing_exit(int) { throw FATAL_EXIT{}; }

uint32_t g_next_texture = 1;

// Any picture "loads": sides 1..256 from the name's bytes.
int any_picture(uint32_t *texture, char *file_name, int) {
    uint32_t h = 2166136261u;
    for (const char *c = file_name; *c; ++c) h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
    *texture = g_next_texture++;
    loaded_image_width = 1 + static_cast<int32_t>(h % 256);
    loaded_image_height = 1 + static_cast<int32_t>((h >> 8) % 256);
    loaded_texture_width = 256;
    loaded_texture_height = 256;
    return 1;
}
void no_background(const char *) {}
void no_unload() {}
void no_delete(uint32_t) {}

constexpr LEVEL_PICTURE_LOADER k_any_pictures = {
    .load_texture = any_picture,
    .load_background = no_background,
    .unload_background = no_unload,
    .delete_texture = no_delete,
};

bool start() {
    if (!jx_fuzz_ready()) return false;
    Game_Set_Exit(throwing_exit);
    Show_Error_Set_Close_Request(nullptr);
    Level_Pictures_Install(&k_any_pictures);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = start();
    if (!ready) return 0;
    const void *nul = std::memchr(data, 0, size);
    const size_t def_size = nul ? static_cast<const uint8_t *>(nul) - data : size;
    if (!jx_fuzz_write("fuzz.def", data, def_size)) return 0;
    const char *map = nullptr;
    if (nul) {
        if (!jx_fuzz_write("fuzz.map", data + def_size + 1, size - def_size - 1)) return 0;
        map = "fuzz.map";
    }
    try {
        Load_Level("fuzz.def", map, 1);
    } catch (const FATAL_EXIT &) {}
    Free_Level();
    return 0;
}
