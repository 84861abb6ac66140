// The game-whole tests' fixture: a private game folder as the current folder
// (data files written by the test or by the independent Python writer), the
// U3 folder for the per-user files, the engine's memory and file layer
// started with the settings file "Kelmora.ini", messages recorded, the rules'
// state at its defaults and the hooks recording what they are asked.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/message_recorder.h"
#include "support/temp_dir.h"

// What the game hooks were asked.
struct HOOK_RECORD {
    std::vector<std::string> calls;  // "level_start", "unload", "files DEF MAP", "music NAME", "sound N"
};
extern HOOK_RECORD g_hooks_seen;

class GameWhole : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of the game folder (a game name, "\" separated).
    void write(const std::string &game_name, const std::string &bytes);
    // A file's bytes ("" when missing), by OS path.
    std::string read(const std::string &path);
    // Runs the Python writer (tests/game_whole/data/records.py) with arguments.
    std::string python(const std::string &arguments);
    // The messages shown since SetUp.
    std::vector<std::string> shown();
    // The file of the U3 folder (the per-user folder here).
    std::string user_file(const std::string &name) { return dir_.u3 + "/" + name; }

    JX_TEMP_DIR dir_{JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR};
    JX_MESSAGE_RECORDER boxes_;
};
