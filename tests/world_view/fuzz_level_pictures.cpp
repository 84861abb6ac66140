// libFuzzer entry for the level pictures' readers. The first byte chooses
// the reader, the rest is the file: 0 the transparency tables, 1 the editor
// font, 2 a TGA and 3 a PNG through Load_Bitmap_Texture (widened and
// converted, then handed to the GL recorder, which reads the whole buffer it
// is given). The file lives in a private temporary folder named by its full
// path (the current folder stays as it is); a refusal that ends the program
// comes back here as an exception from the installed exit routine.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/jx_message.h"
#include "game/world/game_errors.h"
#include "game/world/level_textures.h"
#include "world_view/gl_recorder.h"

namespace {

// Pictures that declare more pixels than this are passed over (the readers'
// size checks have unit tests; zero-filling gigabytes only slows the search).
constexpr uint64_t MAX_PIXELS = 1u << 20;

struct PROGRAM_ENDED {};

int quiet(const char *, const char *, uint32_t) { return IDOK; }
[[noreturn]] void end_program(int) { throw PROGRAM_ENDED{}; }

std::filesystem::path folder;
void remove_folder() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

bool ready() {
    static bool done = [] {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec) / ("jx_fuzz_pictures_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder, ec);
        std::atexit(remove_folder);
        jx_message_set_handler(quiet);
        Game_Set_Exit(end_program);
        return !ec;
    }();
    return done;
}

// The engine's form of a path ("\" between folders).
std::string engine_path(const std::filesystem::path &p) {
    std::string s = p.string();
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

uint64_t declared_pixels(uint8_t kind, const uint8_t *d, size_t n) {
    if (kind == 2) return n < 16 ? 0 : uint64_t(d[12] | d[13] << 8) * uint64_t(d[14] | d[15] << 8);
    if (kind == 3)
        return n < 24 ? 0
                      : (uint64_t(d[16]) << 24 | d[17] << 16 | d[18] << 8 | d[19]) *
                            (uint64_t(d[20]) << 24 | d[21] << 16 | d[22] << 8 | d[23]);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || !ready()) return 0;
    const uint8_t kind = data[0] % 4;
    if (declared_pixels(kind, data + 1, size - 1) > MAX_PIXELS) return 0;
    const char *names[4] = {"input.tab", "input.dat", "input.tga", "input.png"};
    const std::filesystem::path file = folder / names[kind];
    FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    std::string name = engine_path(file);
    GL_RECORDER gl;
    try {
        if (kind == 0) Load_Transparency_Tables(name.c_str());
        if (kind == 1) Load_Editor_Font(name.c_str());
        if (kind >= 2) {
            uint32_t texture = 0;
            Load_Bitmap_Texture(&texture, name.data(), 1);
        }
    } catch (const PROGRAM_ENDED &) {}
    Free_Transparency_Tables();
    Free_Editor_Font();
    return 0;
}
