// The attract mode's recorded demos: every "#" entry of data\demos.txt is the
// demo its script in content/demos gives, and replays in attract mode step
// for step to the state its recording ended in, with the hero never hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "content/content_files.h"
#include "game/demos.h"
#include "game/game_state.h"
#include "support/headless_game.h"

namespace {

// The demo names of the list's "#" lines ("level\level1.dem").
std::vector<std::string> demo_names() {
    std::istringstream list(game_file("data\\demos.txt"));
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') names.push_back(line.substr(1));
    }
    return names;
}

struct SCRIPT {
    int level = 0;
    HEADLESS_SCRIPT steps;
};

// content/demos/NAME.txt of "level\NAME.dem": its level from the first line.
SCRIPT read_script(const std::string &name) {
    SCRIPT s;
    const std::string stem = name.substr(name.find('\\') + 1, name.find('.') - name.find('\\') - 1);
    std::string text;
    EXPECT_TRUE(jx_test_read_file(std::string(JX_SOURCE_DIR) + "/content/demos/" + stem + ".txt", &text)) << name;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex("^# kelmora_headless --level ([0-9]+)"))) << name;
    s.level = m.empty() ? 0 : std::stoi(m[1]);
    EXPECT_EQ(Headless_Script_Parse(text, &s.steps), 1) << name;
    return s;
}

class ContentDemos : public HeadlessGame {
protected:
    JX_TEMP_DIR dir_;
};

TEST_F(ContentDemos, EveryDemoIsItsScriptsAndReplaysToItsEndUnhurt) {
    const std::vector<std::string> names = demo_names();
    ASSERT_GE(names.size(), 1u);
    std::vector<int> levels;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const SCRIPT script = read_script(name);
        ASSERT_GE(script.level, 1);
        levels.push_back(script.level);

        // The recording: the shipped file is exactly what the script gives.
        ASSERT_EQ(Headless_New_Game(script.level), 1);
        HEADLESS_DEMO demo;
        std::vector<uint64_t> digests;
        Headless_Record_Demo(&script.steps, static_cast<int32_t>(script.steps.size()), &demo, &digests);
        ASSERT_TRUE(Headless_Messages().empty());
        EXPECT_EQ(demo.hit, 0) << "the hero is hit";
        const std::vector<uint8_t> bytes = Demo_File_Bytes(demo.level, demo.moves, demo.rands);
        EXPECT_EQ(game_file(name), std::string(bytes.begin(), bytes.end()));
        const uint64_t end_state = digests.back();

        // The replay in attract mode, from a list naming only this demo.
        const std::string list = dir_.path + "/demos.txt";
        std::ofstream(list, std::ios::binary) << "#" << name << "\r\n";
        ASSERT_EQ(Headless_Start_Attract(list.c_str()), 1);
        ASSERT_EQ(level_number, script.level);
        size_t frame = 0;
        for (; frame < digests.size() && !demo_over; frame++) {
            Headless_Attract_Frame();
            ASSERT_EQ(Headless_Digest(), digests[frame]) << "frame " << frame + 1;
            ASSERT_EQ(lives, 3);
            ASSERT_EQ(dying, 0) << "frame " << frame + 1;
        }
        EXPECT_EQ(frame, digests.size()) << "the demo ended before its recording did";
        EXPECT_EQ(Headless_Digest(), end_state);
        // Played to its end: within a few frames the list starts it again.
        int more = 0;
        while (more < 25 && !level_entering) {
            Headless_Attract_Frame();
            more++;
        }
        EXPECT_NE(level_entering, 0) << "the demo did not end by itself";
        EXPECT_TRUE(Headless_Messages().empty());
    }
    for (int level = 1; level <= Headless_Level_Count(); level++) {
        EXPECT_NE(std::find(levels.begin(), levels.end(), level), levels.end()) << "no demo of level " << level;
    }
}

}  // namespace
