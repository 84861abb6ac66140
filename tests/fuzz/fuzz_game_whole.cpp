// libFuzzer entry for one of the game's readers of outside data, chosen at
// build time: JX_FUZZ_GAME_demo (a demo file), _demos (the demos list and
// Demo_Init over it), _hiscores (the per-user high-score file), _messages (a
// messages file, or a credits file when the first byte is odd), _languages
// (the languages file and a frame of the language screen), _help (a help
// screen file, loaded and drawn). Each input is written to a file in a
// private temporary folder (the U3 folder, so that bare names resolve there);
// the current folder is never changed. Reports are swallowed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "game/demos.h"
#include "game/game_state.h"
#include "game/game_texts.h"
#include "game/hiscores.h"
#include "game/language_screen.h"
#include "game/text_screen.h"

namespace {

int quiet(const char *, const char *, uint32_t) { return IDOK; }

std::filesystem::path folder;
std::string input_path;  // the input file, in the engine's form
JX_MEM_CONFIG heap = {0, 0};
JX_IO_CONFIG io = {0, nullptr, nullptr};
JX_MODULE_CONFIG font_config = {0};

void remove_folder() {
    jx_io_deinit();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::string engine_form(std::string path) {
    for (char &c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

bool ready() {
    static bool done = [] {
        std::error_code ec;
        folder = std::filesystem::temp_directory_path(ec) / ("jx_fuzz_game_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder, ec);
        setenv("U3_APP_DATA_PATH", folder.c_str(), 1);
        jx_message_set_handler(quiet);
        jx_mem_init(&heap);
        jx_io_init(&io);
        jx_font_init(&font_config);
        std::atexit(remove_folder);
        return !ec;
    }();
    return done;
}

// A software screen of that size, made once.
[[maybe_unused]] JX_BITMAP *screen_of(uint16_t w, uint16_t h) {
    static JX_BITMAP screen;
    if (screen.pixels == nullptr) {
        JX_RECT rect = {0, 0, w, h};
        jx_bit_alloc(&screen, &rect, 32);
    }
    return &screen;
}

bool write_input(const char *name, const uint8_t *data, size_t size) {
    const std::filesystem::path path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    input_path = engine_form(path.string());
    return static_cast<bool>(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready()) {
        return 0;
    }
#if defined(JX_FUZZ_GAME_demo)
    if (write_input("input.dem", data, size)) {
        level_count = 50;
        Demo_Read_File(input_path.c_str());
    }
#elif defined(JX_FUZZ_GAME_demos)
    if (write_input("demos.txt", data, size)) {
        level_count = 50;
        menu_open = size > 0 && (data[0] & 1);
        demo_index = size > 1 ? data[1] % 8 : 0;
        Demo_Set_List(input_path.c_str());
        Demo_Init();
        Demo_Init();
        Demo_Set_List(nullptr);
    }
#elif defined(JX_FUZZ_GAME_hiscores)
    if (write_input("highscor.dat", data, size)) {
        Hiscores_Load();
        Hiscores_Insert(size > 0 ? static_cast<int32_t>(data[0]) * 1000 : 0);
        Hiscores_Free();
    }
#elif defined(JX_FUZZ_GAME_messages)
    if (size > 0 && write_input("texts.txt", data + 1, size - 1)) {
        if (data[0] & 1) {
            Load_Credits(input_path.c_str());
            Free_Credits();
        } else {
            Load_Game_Messages(input_path.c_str());
            for (int i = -1; i <= GAME_MESSAGES_MAX; i++) {
                (void)Game_Message(i);
            }
            Free_Game_Messages();
        }
    }
#elif defined(JX_FUZZ_GAME_languages)
    if (write_input("languages.ini", data, size)) {
        Texts_Set_Screen(screen_of(320, 200));
        language_chosen = 0;
        read_languages(input_path.c_str());
        Language_Screen();
        Language_Screen_Free();
        Texts_Set_Screen(nullptr);
    }
#elif defined(JX_FUZZ_GAME_help)
    if (write_input("help.ini", data, size)) {
        text_screen = {};
        text_screen.rect = {0, 0, 64, 48};
        Text_Screen_Open(&text_screen, input_path.c_str());
        Text_Screen_Draw_If_Open(&text_screen, screen_of(64, 48));
        Text_Screen_Close(&text_screen);
    }
#endif
    return 0;
}
