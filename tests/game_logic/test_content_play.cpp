// Every level of the content played through headless to its end, by the
// autopilot's input, and replayed from the script it held: the same input
// gives the same state digest at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/game_state.h"
#include "game/world/world.h"
#include "support/headless_game.h"

namespace {

struct LEVEL_RUN {
    int level;
    bool invulnerable;  // Ctrl+Shift+I first: the autopilot cannot keep this one alive
    HEADLESS_END end;
    int32_t score, lives;
};

// The last level ends the game: its ending runs out, the last life goes.
const LEVEL_RUN k_runs[] = {
    {1, false, HEADLESS_LEVEL_DONE, 5550, 1}, {2, true, HEADLESS_LEVEL_DONE, 5000, 3},
    {3, false, HEADLESS_LEVEL_DONE, 6900, 2}, {4, false, HEADLESS_LEVEL_DONE, 6050, 1},
    {5, true, HEADLESS_LEVEL_DONE, 7850, 3},  {6, false, HEADLESS_GAME_ENDED, 8900, 0},
};

class ContentPlay : public HeadlessGame {
protected:
    HEADLESS_RESULT play(const LEVEL_RUN &run, const HEADLESS_SCRIPT *script, std::vector<uint64_t> *digests,
                         HEADLESS_SCRIPT *record) {
        EXPECT_EQ(Headless_New_Game(run.level), 1);
        if (run.invulnerable) {
            Headless_Press_Invulnerable();
        }
        return Headless_Play(script, 40000, HEADLESS_LEVEL_DONE, digests, record);
    }
};

TEST_F(ContentPlay, EveryLevelToItsEndTwiceAlike) {
    ASSERT_EQ(Headless_Level_Count(), 6);
    for (const LEVEL_RUN &run : k_runs) {
        SCOPED_TRACE("level " + std::to_string(run.level));
        std::vector<uint64_t> first, second;
        HEADLESS_SCRIPT held;
        const HEADLESS_RESULT r = play(run, nullptr, &first, &held);
        EXPECT_EQ(r.end, run.end);
        EXPECT_EQ(r.score, run.score);
        EXPECT_EQ(r.lives, run.lives);
        EXPECT_TRUE(Headless_Messages().empty());
        if (run.end == HEADLESS_LEVEL_DONE) {
            EXPECT_EQ(r.level, run.level + 1) << "the next level started";
        }
        // The held controls as a script, through its text form, replay the game.
        HEADLESS_SCRIPT script;
        ASSERT_EQ(Headless_Script_Parse(Headless_Script_Format(held), &script), 1);
        EXPECT_EQ(script, held);
        const HEADLESS_RESULT again = play(run, &script, &second, nullptr);
        EXPECT_EQ(again.digest, r.digest);
        ASSERT_EQ(second.size(), first.size());
        for (size_t i = 0; i < first.size(); i++) {
            ASSERT_EQ(second[i], first[i]) << "step " << i + 1;
        }
        std::printf("level %d: %d steps, score %d, lives %d\n", run.level, r.steps, r.score, r.lives);
    }
}

// A game's movement bytes and random numbers, played back in attract mode as
// a demo, give the same game: the state digest of every step is the same.
TEST_F(ContentPlay, RecordedMovesReplayAsADemo) {
    const LEVEL_RUN &run = k_runs[1];  // no life is lost, so the demo never restarts
    ASSERT_EQ(Headless_New_Game(run.level), 1);
    Headless_Press_Invulnerable();
    std::vector<uint8_t> moves;
    std::vector<uint64_t> played;
    bool glided = false;
    for (int i = 0; i < 40000 && level_number == run.level; i++) {
        glided = glided || !level_entering;  // the glide's last step starts the demo
        Headless_Frame(Headless_Autopilot());
        if (glided) {
            moves.push_back(Demo_Move_Get(0));  // outside attract mode the step's byte stays at 0
        }
        played.push_back(Headless_Digest());
    }
    ASSERT_EQ(level_number, run.level + 1);
    ASSERT_LE(moves.size(), static_cast<size_t>(DEMO_STEPS_MAX));

    // The values the game drew: the engine's generator from its restart.
    ASSERT_EQ(Headless_New_Game(run.level), 1);
    std::vector<int32_t> drawn(DEMO_RANDS_MAX);
    for (int32_t &r : drawn) {
        r = Game_Rand();
    }
    ASSERT_EQ(Headless_New_Game(run.level), 1);
    attract_mode = 1;
    std::copy(drawn.begin(), drawn.end(), Rand_Table);
    demo_rand_count = DEMO_RANDS_MAX;
    std::copy(moves.begin(), moves.end(), Player_Movement_Table);
    demo_length = static_cast<int32_t>(moves.size());
    Headless_Press_Invulnerable();
    for (size_t i = 0; i < played.size(); i++) {
        Headless_Frame(0);
        ASSERT_EQ(Headless_Digest(), played[i]) << "step " << i + 1;
    }
    EXPECT_EQ(level_number, run.level + 1);
    EXPECT_TRUE(Headless_Messages().empty());
}

TEST(HeadlessScript, TextForm) {
    HEADLESS_SCRIPT s;
    ASSERT_EQ(Headless_Script_Parse("# comment\r\n3 r\n2 uf\n1 -\n", &s), 1);
    EXPECT_EQ(s, (HEADLESS_SCRIPT{MOVE_RIGHT, MOVE_RIGHT, MOVE_RIGHT, MOVE_UP | MOVE_FIRE, MOVE_UP | MOVE_FIRE, 0}));
    EXPECT_EQ(Headless_Script_Format(s), "3 r\n2 uf\n1 -\n");
    const std::string bad_scripts[] = {
        "x r\n", "0 r\n", "2 q\n", "2\n", "-4 l\n", "2 r x\n", std::string("1 u\0\0\n", 6)};
    for (const std::string &bad : bad_scripts) {
        HEADLESS_SCRIPT t;
        EXPECT_EQ(Headless_Script_Parse(bad, &t), 0) << bad;
    }
}

}  // namespace
