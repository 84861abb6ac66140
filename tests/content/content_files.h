// The files of the built game folder, for the content checks: paths, bytes,
// and the sound files the game loads by name.
#pragma once
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <string>

// A game name ("gfx\tiles\rock.png") as a path in the game folder.
inline std::string game_path(const std::string &name) { return std::string(JX_GAME_DIR) + "/" + jx_test_os_name(name); }

inline std::string game_file(const std::string &name) {
    std::string data;
    EXPECT_TRUE(jx_test_read_file(game_path(name), &data)) << name << " is not in the game folder";
    return data;
}

// The effects "snd\NAME.wav" in the order of the game's effect numbers 1 to 18,
// and the songs "snd\NAME.s3m" (levels 1 to 7, the attract mode, the high scores).
inline const char *const kContentEffects[] = {"gamestar", "winlevel", "esckey",   "menenter", "menchang", "gameover",
                                              "hsletter", "hsname",   "extralif", "playerdi", "eatkey",   "eatgem",
                                              "hitenemy", "burenemy", "fire",     "wings",    "stopping", "walking"};
inline const char *const kContentSongs[] = {"1", "2", "3", "4", "5", "6", "7", "demos", "hiscore"};
