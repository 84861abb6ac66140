/*
 * Brings the engine layers and the rules' state up for a test and takes them down again, with
 * hooks that only note their calls in g_hooks_seen. Memory starts before the file layer and is
 * released after it. The helpers put files into the fixture's temporary folder, read them back and
 * run the Python writer, so a test can compare the game's work with data made outside it.
 */
#include "game_whole/game_whole_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "game/game_hooks.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "platform/plat_files.h"
#include "support/run_command.h"

// The hook lambdas capture nothing, so they reach their record through this global.
HOOK_RECORD g_hooks_seen;

namespace {

JX_MEM_CONFIG g_mem = {0, 0};
JX_IO_CONFIG g_io = {0, nullptr, "Kelmora.ini"};

void seen(const std::string &call) { g_hooks_seen.calls.push_back(call); }

}  // namespace

void GameWhole::SetUp() {
    g_hooks_seen = {};
    jx_mem_init(&g_mem);
    // If this fails, gtest skips the test body but still calls TearDown.
    ASSERT_EQ(jx_io_init(&g_io), 1);
    jx_io_init_user_folder("Kelmora.ini", "Kelmora");
    GAME_HOOKS hooks = {};
    hooks.play_sound = [](int n) { seen("sound " + std::to_string(n)); };
    hooks.level_start = [] { seen("level_start"); };
    hooks.load_level_files = [](const char *d, const char *m) { seen(std::string("files ") + d + " " + m); };
    hooks.level_unload = [] { seen("unload"); };
    hooks.play_music = [](const char *name) { seen(std::string("music ") + name); };
    Game_Hooks_Install(&hooks);
    Keys_Set_Input(nullptr);
    Game_State_Defaults();
    // A key left down by an earlier test could otherwise open the menu.
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
}

void GameWhole::TearDown() {
    Game_Hooks_Install(nullptr);
    jx_plat_files_use(nullptr);
    jx_io_deinit();
    jx_mem_deinit();
}

void GameWhole::write(const std::string &game_name, const std::string &bytes) {
    const std::string name = jx_test_os_name(game_name);
    // Game names may contain folders, as in data\levels.txt, which must exist before the write.
    std::filesystem::create_directories((std::filesystem::path(dir_.path) / name).parent_path());
    ASSERT_TRUE(jx_test_write_file(dir_.path, name, bytes)) << game_name;
}

std::string GameWhole::read(const std::string &path) {
    std::string bytes;
    return jx_test_read_file(path, &bytes) ? bytes : std::string();
}

std::string GameWhole::python(const std::string &arguments) {
    // Starts as a failure, so a status that is never set cannot pass the check.
    int status = -1;
    const std::string out =
        jx_test_run_command("python3 " JX_SOURCE_DIR "/tests/game_whole/data/records.py " + arguments, &status);
    EXPECT_EQ(status, 0) << arguments;
    return out;
}

std::vector<std::string> GameWhole::shown() {
    std::vector<std::string> texts;
    for (const JX_RECORDED_MESSAGE &m : boxes_.messages) {
        texts.push_back(m.text);
    }
    return texts;
}
