// libFuzzer entry for the particle effects file and the levels list. The
// first byte chooses: even the effects file (parsed, then every fx started
// in a pool of 8 and run for a few updates into the GL recorder, pictures
// named by a fake loader), odd the levels list. Fatal errors come back here
// as exceptions from the installed hooks, and what the effects had made is
// freed. Inputs that ask for more than 4096 fx or particle slots are passed
// over: the allocation of such a size is the heap's business (a failed one
// ends the program), not the reader's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/jx_message.h"
#include "game/levels_list.h"
#include "game/particles/particle.h"
#include "game/world/game_errors.h"
#include "world_view/gl_recorder.h"

namespace {

constexpr long MAX_COUNT = 4096;

struct PROGRAM_ENDED {};

int quiet(const char *, const char *, uint32_t) { return IDOK; }
[[noreturn]] void end_program(int) { throw PROGRAM_ENDED{}; }
void fatal(const char *) { throw PROGRAM_ENDED{}; }

int fake_loader(uint32_t *texture, char *file_name, int) {
    *texture = 1 + static_cast<uint8_t>(file_name[0]);
    return file_name[0] != '\0';
}

bool ready() {
    static bool done = [] {
        jx_message_set_handler(quiet);
        Game_Set_Exit(end_program);
        particle_set_fatal_hook(fatal);
        particle_fx_set_texture_loader(fake_loader);
        return true;
    }();
    return done;
}

// True when a line's count ("@N" or "#C N") asks for more than MAX_COUNT;
// lines are cut as the reader cuts them (CR or LF, bytes below 32 dropped).
bool asks_too_much(const std::string &text) {
    std::string line;
    auto check = [&line] {
        const size_t first = line.find_first_not_of(' ');
        const std::string l = first == std::string::npos ? "" : line.substr(first);
        const char *value = (!l.empty() && l[0] == '@')                    ? l.c_str() + 1
                            : (l.size() > 3 && l[0] == '#' && l[1] == 'C') ? l.c_str() + 3
                                                                           : nullptr;
        line.clear();
        return value != nullptr && std::labs(std::strtol(value, nullptr, 10)) > MAX_COUNT;
    };
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (check()) return true;
        } else if (static_cast<unsigned char>(c) >= 32) {
            line += c;
        }
    }
    return check();
}

void run_effects(const std::string &text) {
    GL_RECORDER gl;
    EM_FX_LIST pool{};
    std::srand(1);
    try {
        particle_fx_parse("fuzz.txt", text.data(), text.size());
        particle_system_init(&pool, 8);
        for (int32_t fx = 0; fx < particle_fx_count(); fx++) {
            const PARTICLE_FX &effect = particle_fx_table()[fx];
            if (effect.count == 0) continue;
            particle_fx_start(&pool, fx, 0.0f, 0.0f, uint32_t(fx % 5));
            for (int i = 0; i < 4; i++) particle_system_update(&pool, 16);
            if (fx % 2) particle_fx_stop(&pool, uint32_t(fx % 5));
        }
    } catch (const PROGRAM_ENDED &) {}
    particle_system_deinit(&pool);
    particle_fx_deinit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || !ready()) return 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        if (!asks_too_much(text)) run_effects(text);
        return 0;
    }
    try {
        Levels_Parse(text.data(), text.size());
    } catch (const PROGRAM_ENDED &) {}
    return 0;
}
