// libFuzzer entries for the FLIC reader (JX_FUZZ_FLIC), the Ogg Theora reader
// (JX_FUZZ_THEORA) and the font loader (JX_FUZZ_FONT). Each input is written to a file in a private temporary
// folder, named by its absolute path (the current folder is never changed).
//   FLIC: opened, every frame decoded twice over (so the loop is taken), closed.
//   Theora: opened, up to 30 frames on the fake clock moved a second each, closed.
//   font: the input is the font file; beside it stand a 4 x 2 cell 8-bit sheet
//         "s.pcx" and a 3-frame FLIC "a.flc" for its sections to name. The font
//         is loaded with every option, a text drawn in every mode, and freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/bitmap/jx_anim.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_font.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_message.h"
#include "platform/plat_time.h"
#include "support/flic_writer.h"

namespace {

// FLIC inputs that declare more pixels are passed over (the size checks have unit tests).
[[maybe_unused]] constexpr uint64_t MAX_PIXELS = 1u << 20;

int quiet(const char *, const char *, uint32_t) { return IDOK; }

std::filesystem::path folder;
std::string input_name;  // the game's form of the input's path
void remove_folder() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::string game_form(const std::filesystem::path &p) {
    std::string s = p.string();
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

void write(const std::filesystem::path &p, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

#if defined(JX_FUZZ_FONT)
void write_neighbours() {
    JX_BITMAP b{};
    JX_RECT size{0, 0, 32, 16};
    if (!jx_bit_alloc(&b, &size, 8)) return;
    for (int i = 0; i < 32 * 16; i++) b.pixels[i] = static_cast<uint8_t>((i % 8 > 1 && i / 32 % 8 > 1) ? i % 5 : 0);
    b.palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB | JX_PAL_OPT_GRAY);
    jx_bit_save(&b, game_form(folder / "s.pcx").c_str(), nullptr, JX_BIT_SAVE_SOFTWARE);
    jx_bit_free(&b);
    std::vector<FLIC_FRAME> frames;
    for (int f = 0; f < 3; f++) {
        std::string px(8 * 8, '\0');
        for (int k = 1; k < 3 + f; k++) px[k * 8 + k] = static_cast<char>(f + 1);
        frames.push_back({{JX_FLIC_BYTE_RUN, flic_brun(8, 8, px)}});
    }
    std::string flc = flic_file(JX_FLC_MAGIC, 8, 8, 10, frames);
    write(folder / "a.flc", reinterpret_cast<const uint8_t *>(flc.data()), flc.size());
}
#endif

bool ready() {
    static bool done = [] {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec) / ("jx_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder, ec);
        std::atexit(remove_folder);
        jx_message_set_handler(quiet);
#if defined(JX_FUZZ_FONT)
        static JX_MODULE_CONFIG config{0};
        jx_font_init(&config);
        write_neighbours();
        input_name = game_form(folder / "input.fnt");
#elif defined(JX_FUZZ_THEORA)
        jx_plat_time_use(jx_plat_time_fake());
        input_name = game_form(folder / "input.ogv");
#else
        input_name = game_form(folder / "input.flc");
#endif
        return !ec;
    }();
    return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready()) return 0;
#if defined(JX_FUZZ_FONT)
    write(folder / "input.fnt", data, size);
    JX_FONT font{};
    if (jx_font_load(&font, input_name.c_str(), JX_FONT_LOAD_PALETTE | JX_FONT_LOAD_BOXES | JX_FONT_LOAD_FRAMES)) {
        JX_BITMAP dst{};
        JX_RECT size_rect{0, 0, 64, 16};
        if (jx_bit_alloc(&dst, &size_rect, 8)) {
            const uint32_t modes[] = {0, JX_FONT_PROPORTIONAL | JX_FONT_CENTER, JX_FONT_SCALE,
                                      JX_FONT_SCALE | JX_FONT_PROPORTIONAL | JX_FONT_KEEP_ASPECT | JX_FONT_CENTER,
                                      JX_FONT_SCALE | JX_FONT_NO_GAP | JX_FONT_TRANSPARENT};
            for (uint32_t m : modes) jx_font_printf(&font, &dst, nullptr, m, "%s", "AB\xC3\xA9 z");
            jx_bit_free(&dst);
        }
        for (int16_t f = 0; f < 5; f++) jx_font_get_char(&font, 'A', f, nullptr);
        jx_font_free(&font);
    }
#elif defined(JX_FUZZ_THEORA)
    write(folder / "input.ogv", data, size);
    JX_ANIM anim;
    if (jx_anim_open(&anim, input_name.c_str(), JX_ANIM_THEORA_TYPE)) {
        for (int i = 0; i < 30 && jx_anim_next_frame(&anim, 0) == 1; i++) jx_plat_time_fake_advance(1000);
        jx_anim_close(&anim);
    }
#else
    if (size >= 12 && static_cast<uint64_t>(data[8] | data[9] << 8) * (data[10] | data[11] << 8) > MAX_PIXELS) return 0;
    write(folder / "input.flc", data, size);
    JX_ANIM anim;
    if (jx_anim_open(&anim, input_name.c_str(), JX_ANIM_FLC)) {
        for (int i = 0; i < 2 * anim.frame_count + 2 && i < 200; i++) jx_anim_next_frame(&anim, 1);
        jx_anim_rewind(&anim);
        jx_anim_next_frame(&anim, 0);
        jx_anim_clear(&anim);
        jx_anim_close(&anim);
    }
#endif
    return 0;
}
