// Object pools, shadows, effect objects and their limits.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"
#include "game/world/world_objects.h"
#include "game_logic/logic_fixture.h"

namespace {

using Objects = LogicWorld;

// Objects are numbered from 1, so the three map objects are followed by the 103 pool objects, with
// the player as number 4. One enemy is counted: the flier is marked as not to be defeated and the
// gem is no enemy.
TEST_F(Objects, PoolsTakeTheirObjectsAndCountTheEnemies) {
    // Built without the pools, since the test makes its map objects first and then calls
    // Object_Pools_Create itself.
    build(false);
    // Map objects 1..3: a walker that can be defeated, a flier starting low, a gem.
    for (int s : {60, 62, 25}) {
        Create_Object(s, 40, 31, 41);
    }
    objects[2].game_value[3] = 1;  // starts low, cannot be defeated
    Object_Pools_Create();
    EXPECT_EQ(object_count, 3 + 103);
    EXPECT_EQ(player_object, 4);
    EXPECT_EQ(fire_object, 6);
    EXPECT_EQ(objects[fire_object].type, 2);
    EXPECT_EQ(enemies_left, 1);
    EXPECT_EQ(objects[1].game_value[5], 785);
    // Three times the walker's 785, for the flier that starts low.
    EXPECT_EQ(objects[2].game_value[5], 2355);
    EXPECT_EQ(objects[1].game_value[6], 3100);
    EXPECT_EQ(objects[1].game_value[7], shadow_pool[0]);
    EXPECT_EQ(objects[2].game_value[7], shadow_pool[1]);
    EXPECT_DOUBLE_EQ(objects[shadow_pool[0]].x, SHADOW_TAKEN);
    // The walker and the flier took the first two shadows; the gem takes none, so the third is
    // still parked.
    EXPECT_DOUBLE_EQ(objects[shadow_pool[2]].x, OBJECT_PARKED);
    EXPECT_DOUBLE_EQ(objects[spare_pool[39]].x, OBJECT_PARKED);

    build(false);
    Object_Pools_Create();
    // It has to be -1 and not 0, because a count of 0 completes the level at the next step.
    EXPECT_EQ(enemies_left, -1) << "a level with no enemy to defeat";
}

TEST_F(Objects, ShadowsRunOutAndIndicesOutsideThePoolAreLeftAlone) {
    build();
    for (int i = 0; i < SHADOW_POOL_SIZE; i++) {
        ASSERT_GT(Shadow_Get(), 0);
    }
    EXPECT_EQ(Shadow_Get(), -1);
    EXPECT_TRUE(shown("Not enough shadows for all objects!"));

    // A stunned enemy placed by the map carries its sprite's value 8 (0
    // here), not a shadow of the pool: placing moves nothing, freeing reports.
    const int s = Create_Object(53, 40, 31, 41);
    const double hero_x = hero().x;
    // Plants the hero's own object number where a shadow number belongs. If it were used
    // unchecked, the hero would be moved or parked in place of a shadow.
    objects[s].game_value[7] = static_cast<int16_t>(player_object);
    Shadow_Place(s);
    EXPECT_DOUBLE_EQ(hero().x, hero_x);
    Shadow_Free(s);
    EXPECT_DOUBLE_EQ(hero().x, hero_x);
    EXPECT_TRUE(shown("Cant destroy shadow number"));
    // The number Shadow_Get hands out when the pool is empty, so an object without a shadow goes
    // through both calls.
    objects[s].game_value[7] = -1;
    Shadow_Place(s);
    Shadow_Free(s);
}

TEST_F(Objects, ShadowUnderAnObjectIsAThirdAsHighFlatterWhenHigh) {
    build();
    ASSERT_DOUBLE_EQ(hero().y, 30);
    const int e = add_object(60, 30, 50);  // 12 high
    const int s = objects[e].game_value[7];
    struct CASE {
        int16_t floor;
        int16_t height;
    };
    // d = (floor - hero y) / 3, at least 3: a third of 12 up to 11 above the
    // hero, a quarter at 12 above.
    const CASE cases[] = {{10, 4}, {30, 4}, {41, 4}, {42, 3}, {54, 1}};
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.floor);
        // The cell under x 30 and z 42: cells are 12 units wide, so column 2 and row 3. All its
        // corners are set, which keeps the floor flat.
        for (int16_t &h : world[3 * FIXTURE_COLUMNS + 2].floor_height) {
            h = c.floor;
        }
        Place_Object(e, 30, 50, 42);
        Shadow_Place(e);
        EXPECT_EQ(objects[s].height, c.height);
        EXPECT_DOUBLE_EQ(objects[s].y, c.floor);
        // Slightly off the object's own depth of 42, so the two do not share one depth.
        EXPECT_DOUBLE_EQ(objects[s].z, 42 - 0.1);
        EXPECT_EQ(objects[s].game_value[7], NO_SHADOW);
        EXPECT_EQ(objects[s].light, 0);
    }
}

TEST_F(Objects, EffectsGrowRiseFadeAndLiveByTheirAgeStep) {
    build();
    Effect_Spawn(12, 2, 28, 35, 40, 10.7, 41, 0);
    int fx = 0;
    for (int16_t o : effect_pool) {
        if (objects[o].type == 182) {
            fx = o;
        }
    }
    ASSERT_GT(fx, 0);
    Effects_Update();
    // At age 0 the sine is 0 and the size is 0.3 x 28 = 8.4, cut to 8. The next line then expects
    // y = 10 - 4 = 6: the spawn height 10.7 counts as 10.
    const int size = static_cast<int>((0.3 + 0.7 * std::sin(0.0)) * 28);
    EXPECT_EQ(objects[fx].height, size);
    EXPECT_DOUBLE_EQ(objects[fx].y, 0 + (10 - size * 0.5));
    EXPECT_EQ(objects[fx].translucency, 3) << "young effects are faint";
    Effects_Update();
    const int size2 = static_cast<int>((0.3 + 0.7 * std::sin(0.02)) * 28);
    EXPECT_DOUBLE_EQ(objects[fx].y, 0.35 + (10 - size2 * 0.5));
    int updates = 2;
    while (objects[fx].x != OBJECT_PARKED && updates < 200) {
        Effects_Update();
        updates++;
    }
    // The effect is parked by the update that finds it at age 150. The first update sees age 0, so
    // with age step 2 that is update 75 + 1, and with age step 1 below it is update 150 + 1.
    EXPECT_EQ(updates, 76);

    // Age step 1 (the bubbles) lives 151 updates; a rise of 100 or more moves away.
    Effect_Spawn(0, 1, 14, 150, 40, 31, 41, 2);
    updates = 0;
    for (int16_t o : effect_pool) {
        if (objects[o].type == 170 && objects[o].x != OBJECT_PARKED) {
            fx = o;
        }
    }
    while (objects[fx].x != OBJECT_PARKED && updates < 300) {
        Effects_Update();
        updates++;
        if (updates == 10) {
            // The rise of 150 goes into z here: ten updates move the effect by 0.3.
            EXPECT_DOUBLE_EQ(objects[fx].z, 41 + 10 * 150 / 5000.0);
            EXPECT_EQ(objects[fx].translucency, 2) << "a fixed translucency";
            EXPECT_EQ(objects[fx].height, objects[fx].width / 2);
        }
    }
    EXPECT_EQ(updates, 151);
}

TEST_F(Objects, FullEffectPoolDropsTheEffect) {
    build();
    // Three spawns more than the pool holds; they must neither fail nor take a slot twice.
    for (int i = 0; i < EFFECT_POOL_SIZE + 3; i++) {
        Effect_Spawn(0, 1, 14, 15, 40, 31, 41, 0);
    }
    int used = 0;
    for (int16_t o : effect_pool) {
        used += objects[o].x != OBJECT_PARKED;
    }
    EXPECT_EQ(used, EFFECT_POOL_SIZE);
}

// Exit handler for the death tests. It writes to stderr because that is the text EXPECT_EXIT
// matches, and it ends the process without returning to the code that gave up.
[[noreturn]] void report_and_exit(int code) {
    std::fprintf(stderr, "exit %d objects %d\n", code, object_count);
    std::_Exit(code);
}

TEST_F(Objects, MapWithTooManyObjectsEndsTheProgramWithTheFatalCode) {
    build(false);
    // 895 + 103 would be 998, one over the limit of 997, so the exit reports 997 objects.
    object_count = 895;  // the map's last object; the pools need 103 more
    // The statement runs in a child process: neither the exit handler nor the objects made there
    // reach this one, which goes on with its own count below.
    EXPECT_EXIT(
        {
            Game_Set_Exit(report_and_exit);
            Object_Pools_Create();
        },
        testing::ExitedWithCode(GAME_FATAL_EXIT_CODE), "exit 1 objects 997");
    object_count = 894;
    Object_Pools_Create();
    EXPECT_EQ(object_count, OBJECT_CREATE_LIMIT);
}

TEST_F(Objects, AnimationSlotsEndTheProgramWhenFull) {
    build(false);
    const int o = Create_Object(1, 30, 31, 41);
    // One below the maximum already counts as full. With ANIMATION_MAX - 2 the animation still
    // fits, and it takes the old count as its slot number.
    animated_bitmap_count = ANIMATION_MAX - 1;
    EXPECT_EXIT(
        {
            Game_Set_Exit(report_and_exit);
            asign_animation_to_object(o, 0, 1, 0);
        },
        testing::ExitedWithCode(GAME_FATAL_EXIT_CODE), "exit 1");
    animated_bitmap_count = ANIMATION_MAX - 2;
    asign_animation_to_object(o, 0, 1, 0);
    EXPECT_EQ(Object_EStuff[o].own_animation, ANIMATION_MAX - 2);
    EXPECT_TRUE(boxes_->messages.empty());
}

}  // namespace
