// The files of the built game folder, for the content checks: paths, bytes,
// and the sound files the game loads by name.
#pragma once
#include <gtest/gtest.h>

#include "engine/core/jx_io.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// A game name ("gfx\tiles\rock.png") as a path in the game folder.
inline std::string game_path(const std::string &name) { return std::string(JX_GAME_DIR) + "/" + jx_test_os_name(name); }

// Runs `check` with the game folder as the current folder: the loose files.
template <typename CHECK>
void with_loose_files(CHECK check) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(JX_GAME_DIR);
    check();
    std::filesystem::current_path(here);
}

// Runs `check` in an empty folder that holds only a copy of the data pack,
// with the file layer started on it: the pack alone.
template <typename CHECK>
void with_pack_alone(CHECK check) {
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    std::filesystem::copy_file(std::filesystem::path(JX_GAME_DIR) / "resource.dat",
                               std::filesystem::path(dir.path) / "resource.dat");
    JX_IO_CONFIG io = {0, "resource.dat", nullptr};
    ASSERT_EQ(jx_io_init(&io), 1);
    check();
    jx_io_deinit();
}

inline std::string game_file(const std::string &name) {
    std::string data;
    EXPECT_TRUE(jx_test_read_file(game_path(name), &data)) << name << " is not in the game folder";
    return data;
}

// An INI file's lines as (section, key, value), in order.
struct INI_LINE {
    std::string section, key, value;
};
inline std::vector<INI_LINE> ini_lines(const std::string &text) {
    std::vector<INI_LINE> out;
    std::istringstream in(text);
    std::string section;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty() && l[0] == '[') {
            section = l.substr(1, l.find(']') - 1);
        } else if (size_t eq = l.find('='); eq != std::string::npos) {
            out.push_back({section, l.substr(0, eq), l.substr(eq + 1)});
        }
    }
    return out;
}

inline std::string ini_value(const std::vector<INI_LINE> &ini, const std::string &section, const std::string &key) {
    for (const INI_LINE &l : ini)
        if (l.section == section && l.key == key) return l.value;
    return "";
}

// The effects "snd\NAME.wav" in the order of the game's effect numbers 1 to 18,
// and the songs "snd\NAME.s3m" (levels 1 to 7, the attract mode, the high scores).
inline const char *const kContentEffects[] = {"gamestar", "winlevel", "esckey",   "menenter", "menchang", "gameover",
                                              "hsletter", "hsname",   "extralif", "playerdi", "eatkey",   "eatgem",
                                              "hitenemy", "burenemy", "fire",     "wings",    "stopping", "walking"};
inline const char *const kContentSongs[] = {"1", "2", "3", "4", "5", "6", "7", "demos", "hiscore"};
