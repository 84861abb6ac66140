// Attract mode: the rotation over demos.txt, refused demo files (written by
// the independent Python writer), Game_Rand over the recorded values, the
// lost life and the menu key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/jx_rand.h"
#include "engine/core/jx_string.h"
#include "game/demos.h"
#include "game/game_wiring.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game_whole/game_whole_fixture.h"

namespace {

class Demos : public GameWhole {
protected:
    void SetUp() override {
        GameWhole::SetUp();
        demo_index = 0;
        fly_by_level_loaded = fly_by_background = 0;
        level_count = 4;  // levels 1 to 3
        Demo_Set_List("demos.txt");
    }
    void TearDown() override {
        Demo_Set_List(nullptr);
        GameWhole::TearDown();
    }
    // A demo file by the Python writer: level, S moves of value `move`, R values from 100 on.
    void demo_file(const std::string &name, int level, int steps, int rands, const std::string &extra = "") {
        std::string moves, values;
        for (int i = 0; i < steps; i++) {
            moves += "05";
        }
        for (int i = 0; i < rands; i++) {
            values += (i ? "," : "") + std::to_string(100 + i);
        }
        python("demo " + dir_.path + "/" + name + " " + std::to_string(level) + " " + std::to_string(steps) + " " +
               std::to_string(rands) + " '" + moves + "' '" + values + "' " + extra);
    }
    // One Demo_Init: what it asked of the hooks.
    std::string next() {
        g_hooks_seen.calls.clear();
        Demo_Init();
        std::string all;
        for (const std::string &c : g_hooks_seen.calls) {
            all += (all.empty() ? "" : "; ") + c;
        }
        return all;
    }
};

TEST_F(Demos, TheListIsPlayedInTurnAndStartsOver) {
    demo_file("a.dem", 1, 3, 0);
    demo_file("c.dem", 3, 2, 1);
    write("demos.txt", "; attract mode\r\n#a.dem\r\n$150 level\\show1.map\r\n@\r\nignored\r\n#c.dem\r\n");
    play_demo_music = 1;
    EXPECT_EQ(next(), "music snd\\demos.s3m; level_start");
    EXPECT_EQ(level_number, 1);
    EXPECT_EQ(demo_length, 3);
    EXPECT_EQ(attract_mode, 1);
    EXPECT_EQ(fly_by_time, 0);
    EXPECT_EQ(next(), "unload; files level\\show1.def level\\show1.map");
    EXPECT_EQ(fly_by_time, 150);
    EXPECT_EQ(fly_by_level_loaded, 1);
    EXPECT_EQ(fly_by_background, 1);
    // "@" unloads the show's level and goes on at once to the next entry.
    EXPECT_EQ(next(), "unload; level_start");
    EXPECT_EQ(level_number, 3);
    EXPECT_EQ(fly_by_level_loaded, 0);
    EXPECT_EQ(demo_rand_count, 1);
    EXPECT_EQ(next(), "level_start") << "after the last entry, entry 0 again";
    EXPECT_EQ(level_number, 1);
    EXPECT_TRUE(shown().empty());
}

// The start-up's read of the levels list sets the count that the demo files'
// levels are checked against (and that the rules end the game by).
TEST_F(Demos, TheLevelsListSetsTheLevelsADemoCanPlay) {
    write("data\\levels.txt", "!1\r\n}\r\n!2\r\n}\r\n!3\r\n}\r\n!4\r\n}\r\n!1\r\n}\r\n");
    level_count = 1;
    Levels_Read();
    EXPECT_EQ(level_count, 6);
    demo_file("a.dem", 5, 1, 0);
    write("demos.txt", "#a.dem\r\n");
    EXPECT_EQ(next(), "level_start");
    EXPECT_EQ(level_number, 5);
    EXPECT_TRUE(shown().empty());
}

TEST_F(Demos, AnOpenMenuKeepsTheLevelOverAnEmptyEntry) {
    demo_file("a.dem", 2, 1, 0);
    write("demos.txt", "#a.dem\r\n@\r\n$12\r\n");
    next();
    menu_open = 1;
    EXPECT_EQ(next(), "level_start") << "@ and a $ without a name show nothing";
}

TEST_F(Demos, ListsWithoutAnythingToShowAreReportedNotScannedForEver) {
    for (const char *list : {"", "@\r\n@\r\n", "; only comments\r\n", "$150\r\n@\r\n"}) {
        SCOPED_TRACE(list);
        write("demos.txt", list);
        boxes_.messages.clear();
        EXPECT_EQ(next(), "");
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0], "Error: There should be at least 1 demo is demos.dat!");
    }
    Demo_Set_List("missing.txt");
    boxes_.messages.clear();
    next();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "Error: Cant open demo file missing.txt");
}

TEST_F(Demos, DamagedDemoFilesAreRefusedWhole) {
    const struct {
        const char *what;
        int level, steps, rands;
        std::string extra;
        const char *report;
    } cases[] = {
        {"too many steps", 1, 20001, 0, "", "Error: Cant open demo file d.dem: 20001 steps (at most 20000)"},
        {"negative steps", 1, -1, 0, "", "Error: Cant open demo file d.dem: -1 steps (at most 20000)"},
        {"too many values", 1, 4, 10001, "", "Error: Cant open demo file d.dem: 10001 random values (at most 10000)"},
        {"level 0", 0, 4, 0, "", "Error: Cant open demo file d.dem: level 0 (levels 1 to 3)"},
        {"past the last level", 4, 4, 0, "", "Error: Cant open demo file d.dem: level 4 (levels 1 to 3)"},
        {"shorter than its counts", 1, 4, 2, "--short 1",
         "Error: Cant open demo file d.dem: it is shorter than its counts"},
        {"a header cut short", 1, 4, 0, "--short 13",
         "Error: Cant open demo file d.dem: it is shorter than its header"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The Python writer needs no moves for a refused count.
        const int written_steps = c.steps < 0 || c.steps > 20000 ? 0 : c.steps;
        const int written_rands = c.rands > 10000 ? 0 : c.rands;
        std::string moves, values;
        for (int i = 0; i < written_steps; i++) {
            moves += "07";
        }
        for (int i = 0; i < written_rands; i++) {
            values += (i ? "," : "") + std::to_string(i);
        }
        python("demo " + dir_.path + "/d.dem " + std::to_string(c.level) + " " + std::to_string(c.steps) + " " +
               std::to_string(c.rands) + " '" + moves + "' '" + values + "' " + c.extra);
        level_number = 2;
        demo_length = 77;
        demo_rand_count = 5;
        Player_Movement_Table[0] = 0x2A;
        boxes_.messages.clear();
        EXPECT_EQ(Demo_Read_File("d.dem"), 0);
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0], c.report);
        EXPECT_EQ(level_number, 2);
        EXPECT_EQ(demo_length, 77);
        EXPECT_EQ(demo_rand_count, 5);
        EXPECT_EQ(Player_Movement_Table[0], 0x2A);
    }
    // The largest demo the tables hold reads whole, and the bytes past a shorter one read as 0.
    demo_file("big.dem", 3, 20000, 10000);
    EXPECT_EQ(Demo_Read_File("big.dem"), 1);
    EXPECT_EQ(demo_length, 20000);
    EXPECT_EQ(Rand_Table[9999], 10099);
    demo_file("small.dem", 1, 2, 0);
    EXPECT_EQ(Demo_Read_File("small.dem"), 1);
    EXPECT_EQ(Player_Movement_Table[1], 5);
    EXPECT_EQ(Player_Movement_Table[2], 0);
    EXPECT_EQ(Demo_Move_Get(20000), 0);
}

TEST_F(Demos, GameRandPlaysTheRecordedValuesThenTheEngineGenerator) {
    demo_file("a.dem", 1, 1, 2);
    write("demos.txt", "#a.dem\r\n");
    Demo_Init();
    Rand_Table[2] = 77777;  // never read: only two values were recorded
    jx_rand_seed(1);
    const int32_t engine_first = jx_rand_range(32767);
    jx_rand_seed(1);
    EXPECT_EQ(Game_Rand(), 100);
    EXPECT_EQ(Game_Rand(), 101);
    EXPECT_EQ(Game_Rand(), engine_first);
    EXPECT_EQ(rand_index, 2);

    attract_mode = 0;
    std::vector<int32_t> recorded;
    static std::vector<int32_t> *sink;
    sink = &recorded;
    GAME_RAND_RECORDER previous = Game_Rand_Set_Recorder([](int32_t v) { sink->push_back(v); });
    const int32_t a = Game_Rand(), b = Game_Rand();
    Game_Rand_Set_Recorder(previous);
    EXPECT_EQ(recorded, (std::vector<int32_t>{a, b}));
}

TEST_F(Demos, LostLifeAndTheMenuKey) {
    Game_State_Reset();
    EXPECT_EQ(attract_mode, 1);
    EXPECT_EQ(lives, 0);

    // In attract mode the demo hero's last life ends the demo: no game over.
    life_lost = 1;
    Life_And_Menu_Update(1);
    EXPECT_EQ(demo_over, 1);
    EXPECT_EQ(game_over_timer, 0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(life_lost, 0);

    // Any key in attract mode opens the menu without pausing.
    mapa_teclado[KEY_A] = 1;
    Life_And_Menu_Update(1);
    EXPECT_EQ(menu_open, 1);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(menu_idle_timer, 1000);
    EXPECT_EQ(input_cooldown, 75);
    EXPECT_EQ(g_hooks_seen.calls.back(), "sound 3");

    // The cooldown runs down twice a frame outside the menu, once inside it.
    Cooldown_Update(10);
    EXPECT_EQ(input_cooldown, 65);
    menu_open = 0;
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    Cooldown_Update(10);
    Life_And_Menu_Update(10);
    EXPECT_EQ(input_cooldown, 45);
    Cooldown_Update(100);
    EXPECT_EQ(input_cooldown, 0);

    // In a game Esc opens the menu and pauses; the last life is a game over.
    attract_mode = 0;
    mapa_teclado[KEY_ESC] = 1;
    Life_And_Menu_Update(1);
    EXPECT_EQ(menu_open, 1);
    EXPECT_EQ(paused, 1);
    menu_open = paused = 0;
    lives = 1;
    life_lost = 1;
    Life_And_Menu_Update(1);
    EXPECT_EQ(game_over_timer, 150);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(g_hooks_seen.calls.back(), "sound 6");
    // No menu during game over.
    input_cooldown = 0;
    mapa_teclado[KEY_ESC] = 1;
    Life_And_Menu_Update(1);
    EXPECT_EQ(menu_open, 0);
}

}  // namespace
