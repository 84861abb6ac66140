// The logic step's worked cases on the fixture world.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "game/world/world_objects.h"
#include "game_logic/logic_fixture.h"

namespace {

using GameRules = LogicWorld;

// Counts how often a number occurs in one of the fixture's logs of sounds or particles.
int count(const std::vector<int> &v, int n) { return static_cast<int>(std::count(v.begin(), v.end(), n)); }

// The delay of an animation's first frame tells which one an object shows.
int shown_animation(int object) { return animated_bitmap_index[Object_EStuff[object].own_animation].delay[0] - 6; }

// The start tile lies in column 2, row 3 of 12-unit cells, so its centre is x 2 x 12 + 6 = 30 and
// z 3 x 12 + 6 = 42. The hero enters from the upper left and glides to that point.
TEST_F(GameRules, PlayerStartGlidesInAndStandsOnThePad) {
    build(false);
    Level_Rules_Init();
    Level_Rules_Start();
    EXPECT_FLOAT_EQ(start_point[0], 30);
    EXPECT_FLOAT_EQ(start_point[1], 30);
    EXPECT_FLOAT_EQ(start_point[2], 42);
    EXPECT_EQ(count(g_logic.sounds, SOUND_GAME_START), 1);
    EXPECT_TRUE(level_entering);
    // The glide takes 275 steps of 0.15 to the right and 0.5 down, so it begins 41.25 to the left
    // of the start point and 137.5 above it.
    EXPECT_NEAR(hero().x, 30 - 275 * 0.15, 1e-6);
    EXPECT_NEAR(hero().y, 30 + 275 * 0.5, 1e-6);
    int glide = 0;
    // The bound of 400 ends the loop if the glide never finishes; the count below then fails
    // instead of the test hanging.
    while (level_entering && glide < 400) {
        Game_Step();
        glide++;
    }
    EXPECT_EQ(glide, 275);
    EXPECT_FLOAT_EQ(level_title_timer, 129);
    EXPECT_DOUBLE_EQ(camera_distance, 80);
    steps(5);
    EXPECT_DOUBLE_EQ(hero().y, FIXTURE_GROUND + 1);
    EXPECT_EQ(hero().game_value[3], 1);
    EXPECT_TRUE(boxes_->messages.empty());
}

TEST_F(GameRules, StartTileErrors) {
    build(false);
    // A second start tile in the same row, three columns further on.
    world[3 * FIXTURE_COLUMNS + 5].tile = 191;
    Level_Rules_Init();
    Level_Rules_Start();
    EXPECT_TRUE(shown("Player start tile is defined more than one time in this level"));
    EXPECT_FLOAT_EQ(start_point[0], 30) << "the first start tile stays";

    // Both start tiles are overwritten, so the next search finds none.
    world[3 * FIXTURE_COLUMNS + 5].tile = 1;
    world[3 * FIXTURE_COLUMNS + 2].tile = 1;
    // Emptied so that the check below can only be met by a message from the second search.
    boxes_->messages.clear();
    Player_Start();
    EXPECT_TRUE(shown("You have to define a player start tile"));
}

struct LANDING {
    double above_floor;  // the hero's height over the floor
    int16_t vy;          // before gravity's 10
    bool lands;
};

// Speeds are in 2000ths of a unit a step. A speed of -490 becomes -500 with gravity, a drop of
// 0.25, so the hero goes from 1.2 to 0.95 over the floor and is caught, or from 2.25 to 2 and
// keeps falling.
TEST_F(GameRules, LandingWindow) {
    const LANDING cases[] = {
        {1.2, -490, true},    // tentative 0.95 over the floor: caught, stands at +1
        {2.25, -490, false},  // tentative 2 over the floor: falls on
        {-3.0, 0, true},      // just below the floor (within 5): lifted onto it
        {-6.0, 0, false},     // too far below
    };
    for (const LANDING &c : cases) {
        SCOPED_TRACE(c.above_floor);
        build();
        WORLD_OBJECT &h = hero();
        // depth() supplies the z that belongs to this height; y and z have to add up to 72, as
        // checked at the end of the loop.
        Place_Object(player_object, 30, FIXTURE_GROUND + c.above_floor, depth(FIXTURE_GROUND + c.above_floor));
        h.game_value[1] = c.vy;
        // In the air and without leftover thrust, so gravity alone changes the vertical speed.
        h.game_value[3] = 0;
        h.game_value[5] = 0;
        Object_Physics(player_object, 0, true);
        // Value 3 is the contact state: 1 means standing on the ground.
        EXPECT_EQ(h.game_value[3] == 1, c.lands);
        if (c.lands) {
            EXPECT_DOUBLE_EQ(h.y, FIXTURE_GROUND + 1);
            EXPECT_EQ(h.game_value[1], 0);
        } else {
            EXPECT_LT(h.y, FIXTURE_GROUND + c.above_floor);
        }
        EXPECT_DOUBLE_EQ(h.y + h.z, 72) << "the hero stays on the movement plane";
    }
}

// Each step under thrust adds 20 to the vertical speed: 5 steps give 100, the 14 steps of run-on
// add 280 to make 380, and the first step after them loses 10 to gravity.
TEST_F(GameRules, ThrustRunsOnForFourteenStepsAfterTheKey) {
    build();
    steps(5, {KEY_UP});
    EXPECT_EQ(hero().game_value[1], 100);
    EXPECT_EQ(hero().game_value[5], 14);
    mapa_teclado[KEY_UP] = 0;
    steps(14);
    EXPECT_EQ(hero().game_value[1], 380);
    EXPECT_EQ(hero().game_value[5], 0);
    steps(1);
    EXPECT_EQ(hero().game_value[1], 370) << "then gravity";
    build();
    // 40 steps of 20 would come to 800, so the limit of 500 is what shows.
    steps(40, {KEY_UP});
    EXPECT_EQ(hero().game_value[1], 500) << "the speed limit";
}

// Pressing against the movement starts a skid (value 3 becomes 2) that takes 8 off the speed each
// step: 200 falls to 192, after 24 steps to 8, and then to 0. One more step ends the skid, and
// only the step after that turns the hero and pushes him left. The stopping sound is played once
// for the whole skid.
TEST_F(GameRules, SkidThenTurn) {
    build();
    WORLD_OBJECT &h = hero();
    h.game_value[0] = 200;
    h.game_value[2] = 1;
    steps(1, {KEY_LEFT});
    EXPECT_EQ(count(g_logic.sounds, SOUND_STOPPING), 1);
    EXPECT_EQ(h.game_value[3], 2);
    EXPECT_EQ(h.game_value[0], 192);
    steps(23, {KEY_LEFT});
    EXPECT_EQ(h.game_value[0], 8);
    EXPECT_EQ(h.game_value[2], 1) << "still facing right while it skids";
    steps(1, {KEY_LEFT});
    EXPECT_EQ(h.game_value[0], 0);
    steps(1, {KEY_LEFT});
    EXPECT_EQ(h.game_value[3], 1) << "the skid ends on the ground";
    EXPECT_EQ(h.game_value[2], 1);
    steps(1, {KEY_LEFT});
    EXPECT_EQ(h.game_value[2], 0) << "turns once the skid has ended";
    EXPECT_EQ(h.game_value[0], -10);
    EXPECT_EQ(count(g_logic.sounds, SOUND_STOPPING), 1);
}

// Fire is held down throughout. The first shot burns in steps 1 to 59, the cooldown takes 150
// more, so shots start 59 + 150 = 209 steps apart, at steps 1, 210 and 419. The 420 steps are just
// enough to see the third.
TEST_F(GameRules, FireBurnsFiftyNineStepsThenCoolsDownFor150) {
    build();
    std::vector<int> fire_steps;
    int in_place = 0;
    for (int i = 1; i <= 420; i++) {
        // Marks the end of the sound log before the step, so that only sounds of this step are
        // searched.
        const size_t before = g_logic.sounds.size();
        steps(1, {KEY_SPACE});
        if (count(std::vector<int>(g_logic.sounds.begin() + static_cast<long>(before), g_logic.sounds.end()),
                  SOUND_FIRE)) {
            fire_steps.push_back(i);
        }
        // Limited to the first 70 steps so that the later shots do not add to the count.
        if (i <= 70 && objects[fire_object].x != OBJECT_PARKED) {
            in_place++;
        }
        if (i == 60) {
            EXPECT_DOUBLE_EQ(objects[fire_object].x, OBJECT_PARKED);
            // The timer turns negative when the burning ends and counts up from there; this is the
            // first step of the cooldown.
            EXPECT_EQ(fire_timer, -149);
        }
    }
    // An assertion that stops the test, since the lines below index three entries.
    ASSERT_EQ(fire_steps.size(), 3u);
    EXPECT_EQ(fire_steps[1] - fire_steps[0], 209);
    EXPECT_EQ(in_place, 59);
    EXPECT_EQ(fire_steps[2] - fire_steps[1], 209);
}

struct CONTACT {
    double enemy_above_hero;
    bool invulnerable;
    bool stomped;
    bool dies;
};

// The relative height decides the contact: the same enemy 3 units to the side is stomped when
// level with the hero and deadly half a unit higher.
TEST_F(GameRules, StompAgainstDeath) {
    const CONTACT cases[] = {
        {0.0, false, true, false},  // level with the hero: stomped
        {0.5, false, false, true},  // a little higher: the hero dies
        {0.5, true, false, false},  // invulnerable: bounces back
    };
    for (const CONTACT &c : cases) {
        SCOPED_TRACE(c.enemy_above_hero);
        build();
        invulnerable = c.invulnerable;
        WORLD_OBJECT &h = hero();
        h.game_value[0] = 100;
        h.game_value[1] = -40;
        const int e = add_object(60, h.x + 3, h.y + c.enemy_above_hero);
        // Taken after the enemy is added, so the comparison shows the effect of the contact alone.
        const int before = enemies_left;
        Enemy_Step(e);
        // Types 50 to 59 are the stunned enemies that a stomped one turns into.
        EXPECT_EQ(objects[e].type >= 50 && objects[e].type <= 59, c.stomped);
        EXPECT_EQ(dying != 0, c.dies);
        if (c.stomped) {
            EXPECT_EQ(score, 500);
            EXPECT_EQ(count(g_logic.sounds, SOUND_HIT_ENEMY), 1);
            EXPECT_EQ(h.game_value[0], -250) << "bounced at least 250";
            EXPECT_EQ(h.game_value[1], 80);
            // The enemy is pushed off to the right at the speed with which the hero bounces to the
            // left.
            EXPECT_EQ(objects[e].game_value[0], 250);
            EXPECT_EQ(objects[e].game_value[5], -1);
            // The enemy has a new type by now, and this value comes from the new type's sprite.
            // StunnedTimeline shows it as the score for eating the enemy.
            EXPECT_EQ(objects[e].game_value[6], sprites[objects[e].type].game_value[0]);
            EXPECT_EQ(enemies_left, before) << "a stunned enemy still counts";
        } else {
            EXPECT_EQ(h.game_value[0], -100) << "speeds negated, dying or not";
            EXPECT_EQ(h.game_value[1], 40);
            EXPECT_EQ(count(g_logic.sounds, SOUND_PLAYER_DIES), c.dies ? 1 : 0);
        }
    }
}

TEST_F(GameRules, BurntEnemyIsGoneAndCounted) {
    build();
    const int e = add_object(61, hero().x + 14, hero().y);
    // A positive timer means the fire is burning; it has to be both burning and near the enemy to
    // count.
    fire_timer = 30;
    Place_Object(fire_object, hero().x + 12, hero().y + 10, hero().z);
    const int before = enemies_left;
    Enemy_Step(e);
    // Type -1 marks an object that is gone. Unlike a stomped enemy, a burnt one leaves the count
    // at once.
    EXPECT_EQ(objects[e].type, -1);
    EXPECT_EQ(enemies_left, before - 1);
    EXPECT_EQ(score, 500);
    EXPECT_EQ(count(g_logic.sounds, SOUND_BURN_ENEMY), 1);
    EXPECT_EQ(count(g_logic.particles, 5), 1);
    EXPECT_DOUBLE_EQ(objects[e].x, OBJECT_PARKED);
}

TEST_F(GameRules, StunnedTimeline) {
    build();
    // Far from the hero: slides with friction from its 151st step, fades
    // from its 701st and is gone in its 800th.
    const int s = add_object(53, 54, FIXTURE_GROUND + 1);
    // The enemy is created already stunned, so it has not taken over a shadow from its walking
    // form. The test takes one from the pool, which gives the removal something to free.
    objects[s].game_value[7] = static_cast<int16_t>(Shadow_Get());
    objects[s].game_value[0] = 20;
    objects[s].game_value[3] = 1;
    objects[s].game_value[5] = -1;
    // Set by hand so that the enemy's removal can be seen to bring the count to 0.
    enemies_left = 1;
    for (int step = 1; step <= 800; step++) {
        Stunned_Step(s);
        if (step == 150) {
            EXPECT_EQ(objects[s].game_value[0], 20);
        }
        if (step == 151) {
            EXPECT_EQ(objects[s].game_value[0], 19);
        }
        if (step == 730) {
            EXPECT_EQ(objects[s].translucency, 1);
        }
        // One step before the end the object still exists at its faintest; the last pass of the
        // loop removes it.
        if (step == 799) {
            EXPECT_EQ(objects[s].type, 53);
            EXPECT_EQ(objects[s].translucency, 3);
        }
    }
    EXPECT_EQ(objects[s].type, -1);
    EXPECT_EQ(enemies_left, 0);

    // Under the hero: eaten in its 70th step, not before.
    build();
    const int t = add_object(53, hero().x, hero().y);
    objects[t].game_value[7] = static_cast<int16_t>(Shadow_Get());
    objects[t].game_value[0] = 0;
    objects[t].game_value[3] = 1;
    objects[t].game_value[5] = -1;
    // The score the hero gets for eating it, checked below.
    objects[t].game_value[6] = 400;
    int eaten_at = 0;
    // Stops at the first step that removes the enemy, so eaten_at holds that step, or 0 if it is
    // never eaten.
    for (int step = 1; step <= 100 && !eaten_at; step++) {
        Stunned_Step(t);
        if (objects[t].type == -1) {
            eaten_at = step;
        }
    }
    EXPECT_EQ(eaten_at, 70);
    EXPECT_EQ(score, 400);
    EXPECT_EQ(count(g_logic.sounds, SOUND_EAT_GEM), 1);
}

// In attract mode the random numbers come from Rand_Table. The remainder keeps the sign of a
// negative number in C++, so without a correction the type would fall below 50, the lowest stunned
// type. -3 gives remainder -3, then 7 and type 57; -10 gives 0 and type 50; 32766 gives 6 and type
// 56.
TEST_F(GameRules, RecordedNegativeRandomKeepsTheStunnedTypeInRange) {
    for (int32_t recorded : {-3, -10, 7, 32766}) {
        SCOPED_TRACE(recorded);
        build();
        const int e = add_object(60, hero().x + 3, hero().y);
        attract_mode = 1;
        // The table holds one number, and reading starts at it, so the stomp is sure to use this
        // one.
        rand_index = 0;
        demo_rand_count = 1;
        Rand_Table[0] = recorded;
        Enemy_Step(e);
        attract_mode = 0;
        const int32_t r = recorded % 10;
        EXPECT_EQ(objects[e].type, 50 + (r < 0 ? r + 10 : r));
    }
}

TEST_F(GameRules, EatingGemsAndKeys) {
    build();
    const int gem = add_object(25, hero().x + 2, hero().y);
    // Two units to the other side of the hero, so one step has to collect both objects.
    const int key = add_object(22, hero().x - 2, hero().y);
    steps(1);
    EXPECT_EQ(score, 250);
    // The key of sprite 22 sets entry 2.
    EXPECT_TRUE(keys_held[2]);
    EXPECT_DOUBLE_EQ(objects[gem].x, OBJECT_PARKED);
    EXPECT_DOUBLE_EQ(objects[key].x, OBJECT_PARKED);
    EXPECT_EQ(count(g_logic.sounds, SOUND_EAT_GEM), 1);
    EXPECT_EQ(count(g_logic.sounds, SOUND_EAT_KEY), 1);
    // The 250 pop-up (sprite 182) rises from the gem.
    int pops = 0;
    // Parked objects can still carry the type of an earlier effect, so the position is tested too.
    for (int16_t o : effect_pool) {
        pops += objects[o].type == 182 && objects[o].x != OBJECT_PARKED;
    }
    EXPECT_EQ(pops, 1);
}

TEST_F(GameRules, WaterDrownsWallTurnsBack) {
    build();
    Place_Object(player_object, 70, FIXTURE_GROUND + 1, depth(FIXTURE_GROUND + 1));
    hero().game_value[0] = 300;
    hero().game_value[2] = 1;
    steps(20);
    EXPECT_TRUE(dying) << "landed in the water";

    build();
    Place_Object(player_object, 110, FIXTURE_GROUND + 1, depth(FIXTURE_GROUND + 1));
    hero().game_value[0] = 300;
    hero().game_value[2] = 1;
    steps(30);
    EXPECT_LT(hero().game_value[0], 0) << "the wall of column 10 sends it back";
    // Column 10 begins at x = 120, and the hero has to end more than 5 units short of it.
    EXPECT_LT(hero().x, 120 - 5);
}

TEST_F(GameRules, LevelWithoutDefeatableEnemiesEndsOnlyByTheFinishKey) {
    build();
    // -1 means that the level had nothing to defeat, so the count can never reach the 0 that would
    // complete it.
    EXPECT_EQ(enemies_left, -1);
    steps(1000);
    EXPECT_FALSE(level_leaving);
    // The same entry that Ctrl+Shift+L sets through the key mapping.
    mapa_teclado[KEY_F5] = 1;
    steps(1);
    EXPECT_TRUE(level_leaving);
    EXPECT_EQ(count(g_logic.sounds, SOUND_WIN_LEVEL), 1);
    // The leave sequence closes the camera in, then starts the next level.
    level_count = 3;
    for (int i = 0; i < 400 && g_logic.level_starts == 0; i++) {
        // Cleared so that the finish request does not reach the steps of the leave sequence.
        mapa_teclado[KEY_F5] = 0;
        Game_Step();
    }
    EXPECT_EQ(g_logic.level_starts, 1);
    EXPECT_EQ(level_number, 2);
}

TEST_F(GameRules, LastEnemyGoneCompletesTheLevel) {
    build();
    enemies_left = 0;
    steps(1);
    EXPECT_TRUE(level_leaving);
    level_count = 2;  // level 1 is the last: the ending begins
    for (int i = 0; i < 400 && end_countdown == END_COUNTDOWN_OFF; i++) {
        Game_Step();
    }
    EXPECT_FLOAT_EQ(end_countdown, ENDING_STEPS);
    // Any key sets this entry during the ending, and here it cuts the countdown short.
    mapa_teclado[KEY_A] = 1;
    steps(1);
    // The ending leaves through the ordinary loss of a life: with one life left, Life_Lost_Update
    // brings the count to 0 and starts the game-over timer.
    EXPECT_EQ(lives, 1);
    EXPECT_TRUE(life_lost);
    Life_Lost_Update();
    EXPECT_EQ(lives, 0);
    EXPECT_FLOAT_EQ(game_over_timer, 150);
    EXPECT_TRUE(paused);
    EXPECT_EQ(count(g_logic.sounds, SOUND_GAME_OVER), 1);
}

// The thresholds used here are 10000 and 30000. 9900 gives nothing, 10150 passes the first, and
// 20000 lies between them.
TEST_F(GameRules, ExtraLifeThresholds) {
    build();
    lives = 3;
    score = 9900;
    steps(1);
    EXPECT_EQ(next_extra_life, 10000);
    score = 10150;
    steps(1);
    EXPECT_EQ(lives, 4);
    EXPECT_DOUBLE_EQ(extra_life_timer, 80);
    EXPECT_EQ(next_extra_life, 30000);
    EXPECT_EQ(count(g_logic.sounds, SOUND_EXTRA_LIFE), 1);
    score = 20000;
    steps(1);
    EXPECT_EQ(lives, 4);
    // Passing many thresholds at once gives a single life, even over two steps, and afterwards no
    // further threshold is set.
    score = 6000000;  // past the tenth threshold: no more
    steps(2);
    EXPECT_EQ(lives, 5);
    EXPECT_EQ(next_extra_life, EXTRA_LIFE_NONE);
}

TEST_F(GameRules, DeathRunsTwoPassesThenALifeIsLost) {
    build();
    lives = 3;
    Player_Die();
    EXPECT_TRUE(dying);
    EXPECT_EQ(shown_animation(player_object), 6);  // player_die1
    int steps_taken = 0;
    // The steps only raise the life_lost flag; taking the life is left to Life_Lost_Update below.
    while (!life_lost && steps_taken < 1000) {
        Game_Step();
        steps_taken++;
    }
    ASSERT_TRUE(life_lost);
    EXPECT_EQ(death_phase, 2);
    // Ten frames of 12 time units (0.9 a step), then frames 8 and 9 again.
    EXPECT_GT(steps_taken, 150);
    // Ten frames take 120 / 0.9, about 133 steps, and the two repeated ones 24 / 0.9, about 27
    // more. That makes some 160, and the limits leave room for rounding.
    EXPECT_LT(steps_taken, 180);
    Life_Lost_Update();
    EXPECT_EQ(lives, 2);
    EXPECT_TRUE(level_entering) << "back to the start";
    EXPECT_FALSE(dying);
}

TEST_F(GameRules, HeroAnimationFollowsFacingAndContact) {
    build();
    steps(2);
    EXPECT_EQ(shown_animation(player_object), 1);  // player_left_walking
    // Value 2 is the facing: 1 for right, 0 for left.
    hero().game_value[2] = 1;
    steps(1);
    EXPECT_EQ(shown_animation(player_object), 3);  // player_right_walking
    steps(3, {KEY_UP});
    EXPECT_EQ(shown_animation(player_object), 2);  // player_right, in the air
    // The shadow shows the same animation as the hero, so it changes with him.
    EXPECT_EQ(shown_animation(player_shadow), 2);
    EXPECT_EQ(objects[player_shadow].height, 11 / 3);
}

TEST_F(GameRules, DemoStepAdvancesOnlyInAttractModeAndStaysInTheTable) {
    build();
    steps(20, {KEY_RIGHT});
    EXPECT_FALSE(dying);
    // Outside attract mode the step number stays at 0, so the moves of these 20 steps are all
    // found at entry 0.
    EXPECT_EQ(demo_step, 0);
    EXPECT_EQ(Demo_Move_Get(0), MOVE_RIGHT);
    attract_mode = 1;
    demo_length = DEMO_STEPS_MAX;
    // Two steps before the end of the table, so the ten steps run 8 past it. The counter goes on,
    // while reads and writes outside the table have to be ignored.
    demo_step = DEMO_STEPS_MAX - 2;
    // Removes the direction left over from the steps above, so the demo runs without input.
    std::fill(mapa_teclado, mapa_teclado + 256, 0);
    steps(10);
    EXPECT_EQ(demo_step, DEMO_STEPS_MAX + 8);
    EXPECT_TRUE(demo_over);
    EXPECT_EQ(Demo_Move_Get(DEMO_STEPS_MAX), 0);
    Demo_Move_Set(DEMO_STEPS_MAX, 9);  // past the end: nothing happens
    Demo_Move_Set(-1, 9);
    EXPECT_EQ(Demo_Move_Get(-1), 0);
    EXPECT_TRUE(boxes_->messages.empty());
}

TEST_F(GameRules, PauseKeyTogglesWithACooldown) {
    build();
    mapa_teclado[KEY_P] = 1;
    steps(1);
    EXPECT_TRUE(paused);
    EXPECT_FLOAT_EQ(input_cooldown, 75);
    steps(1);
    EXPECT_TRUE(paused) << "no second toggle during the cooldown";
    // With the cooldown out of the way, attract mode is the only thing left that can hold back the
    // toggle.
    input_cooldown = 0;
    attract_mode = 1;
    steps(1);
    EXPECT_TRUE(paused) << "attract mode ignores P";
}

TEST_F(GameRules, WalkerTurnsAtTheLedgeAndFlierBouncesOffTheFloor) {
    build();
    // A walker moving right on the step of column 8 (floor 42) turns at its edge.
    const int w = add_object(61, 100, 42);
    int turned_at = 0;
    for (int i = 0; i < 100 && !turned_at; i++) {
        Enemy_Step(w);
        if (objects[w].type == 60) {
            turned_at = i + 1;
        }
    }
    EXPECT_GT(turned_at, 0);
    // The walker looks 7 units ahead of its position, so it has to turn by x = 101.
    EXPECT_LE(objects[w].x + 7, 108) << "turned before stepping off";
    // A flier stays above the floors it flies over.
    const int f = add_object(63, 40, 31);
    double lowest = 1e9;
    for (int i = 0; i < 2000; i++) {
        Enemy_Step(f);
        // Measured against the floor under the flier's current position, as it crosses floors of
        // different heights.
        lowest = std::min(lowest, objects[f].y - Get_Floor_Height(objects[f].x, objects[f].z));
    }
    // The small tolerance allows for rounding when the flier touches the floor.
    EXPECT_GE(lowest, -0.001);
}

}  // namespace
