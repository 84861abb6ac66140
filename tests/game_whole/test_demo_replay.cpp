// Demos recorded from play on the content's levels replay in attract mode to
// the same state digest at every step, and the attract mode then goes on to
// the next entry of its list.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/demos.h"
#include "game/game_state.h"
#include "support/temp_dir.h"
#include "support/headless_game.h"

namespace {

struct RECORDING {
    HEADLESS_DEMO demo;
    std::vector<uint64_t> digests;  // after every frame from the new game on
};

class DemoReplay : public HeadlessGame {
protected:
    RECORDING record(int level, const std::string &file) {
        RECORDING r;
        EXPECT_EQ(Headless_New_Game(level), 1);
        Headless_Record_Demo(nullptr, 40000, &r.demo, &r.digests);
        EXPECT_TRUE(Headless_Messages().empty());
        const std::vector<uint8_t> bytes = Demo_File_Bytes(r.demo.level, r.demo.moves, r.demo.rands);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return r;
    }
    JX_TEMP_DIR dir_;
};

TEST_F(DemoReplay, RecordedDemosReplayStepForStep) {
    const std::string one = dir_.path + "/level1.dem", three = dir_.path + "/level3.dem";
    const RECORDING first = record(1, one);     // ends where the autopilot loses its first life
    const RECORDING second = record(3, three);  // ends shortly after the level is won
    ASSERT_GT(first.demo.moves.size(), 1000u);
    ASSERT_GT(second.demo.moves.size(), 500u);
    EXPECT_FALSE(first.demo.rands.empty()) << "a stomp drew a recorded value";
    const std::string list = dir_.path + "/demos.txt";
    std::ofstream(list, std::ios::binary) << "#" << one << "\r\n$050 level\\show1.map\r\n@\r\n#" << three << "\r\n";

    ASSERT_EQ(Headless_Start_Attract(list.c_str()), 1);
    for (const RECORDING *r : {&first, &second}) {
        SCOPED_TRACE(r->demo.level);
        ASSERT_EQ(level_number, r->demo.level);
        ASSERT_EQ(attract_mode, 1);
        // The score and lives the recording began with, and the phase a death
        // left (every death sets it anew): the digest holds them, the world
        // carries nothing else over from the entry before.
        score = previous_score = 0;
        lives = 3;
        death_phase = 0;
        for (size_t i = 0; i < r->digests.size(); i++) {
            Headless_Attract_Frame();
            ASSERT_EQ(Headless_Digest(), r->digests[i]) << "frame " << i + 1;
            if (demo_over) {
                break;
            }
        }
        // Played to its end: the demo ends by itself within a few frames.
        for (int i = 0; i < 25 && level_number == r->demo.level && fly_by_time == 0; i++) {
            Headless_Attract_Frame();
        }
        if (r == &first) {
            ASSERT_EQ(fly_by_time, 50.0f) << "the background show follows the first demo";
            for (int i = 0; i < 50; i++) {
                Headless_Attract_Frame();
            }
            EXPECT_EQ(fly_by_time, 0.0f);
            EXPECT_EQ(fly_by_level_loaded, 0) << "the \"@\" entry unloaded the show";
        }
    }
    EXPECT_EQ(level_number, 1) << "the list started over";
    EXPECT_TRUE(Headless_Messages().empty());
}

}  // namespace
