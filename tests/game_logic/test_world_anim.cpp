// World animation and floor height.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "game/world/world_objects.h"
#include "game_logic/logic_fixture.h"

namespace {

using WorldAnim = LogicWorld;

// An animation of sprite frames 10, 11, 12 ... (entries of the fixture's
// sprite bitmaps, each with its own texture) into entry 60.
ANIMATED_BITMAP frames(int count, int delay, int loops, bool ping_pong) {
    ANIMATED_BITMAP a{};
    a.active = 1;
    a.loops = static_cast<int16_t>(loops);
    a.kind = 1;
    a.target = 60;
    a.frame_count = static_cast<int8_t>(count);
    for (int f = 0; f < count; f++) {
        a.frame[f] = static_cast<int16_t>(10 + f);
        a.delay[f] = static_cast<int16_t>(delay);
    }
    // Starts with a full delay for frame 0, so the first advance leads to frame 1.
    a.time_left = delay;
    // No object owns this animation, so no object's loops are counted down.
    a.owner = -1;
    a.ping_pong = ping_pong;
    return a;
}

struct SEQUENCE {
    const char *what;
    int count, loops;
    bool ping_pong;
    std::vector<int> advances;  // the frame after each advance
};

// Ping-pong turns round without repeating the end frames: 0, 1, 2, 1, 0, 1. Once its loops have
// run out it still runs, but shows frame 0 twice at each return. A forward animation out of loops
// stays on its last frame.
TEST_F(WorldAnim, FrameSequences) {
    const SEQUENCE cases[] = {
        {"loops forward", 3, -1, false, {1, 2, 0, 1, 2, 0}},
        {"rests on the last frame after its loop", 3, 1, false, {1, 2, 2, 2, 2}},
        {"one frame stays", 1, -1, false, {0, 0, 0}},
        {"ping-pong", 3, -1, true, {1, 2, 1, 0, 1, 2, 1, 0, 1}},
        {"ping-pong out of loops shows frame 0 twice", 3, 1, true, {1, 2, 1, 0, 0, 1, 2, 1, 0, 0}},
        {"ping-pong of one frame", 1, -1, true, {0, 0, 0, 0}},
    };
    for (const SEQUENCE &c : cases) {
        SCOPED_TRACE(c.what);
        build(false);
        for (int f = 10; f < 13; f++) {
            // Frames 10 to 12 get textures 110 to 112, so the picture in entry 60 tells which
            // frame was copied there.
            sprite_bitmap_index[f].texture = static_cast<uint32_t>(100 + f);
        }
        animated_bitmap_index[0] = frames(c.count, 4, c.loops, c.ping_pong);
        animated_bitmap_count = 1;
        std::vector<int> advances;
        while (advances.size() < c.advances.size()) {
            const double before = animated_bitmap_index[0].time_left;
            Animate_Bitmaps(3);
            // Time left falls by 3 a call and can only rise when a new frame starts. With a delay
            // of 4 it goes 4, 1, then -2, which starts the next frame with 4 + 2 = 6. An advance
            // that stays on the same frame is seen this way too.
            if (animated_bitmap_index[0].time_left > before) {
                advances.push_back(animated_bitmap_index[0].current_frame);
                EXPECT_EQ(sprite_bitmap_index[60].texture, 110u + advances.back()) << "the frame's picture shows";
            }
        }
        EXPECT_EQ(advances, c.advances);
    }
}

// The next frame comes only when the time left falls below 0. At exactly 0 the old frame stays for
// another call, and the overrun of 1 is then added to the new frame's delay.
TEST_F(WorldAnim, TimeLandingOnZeroWaitsAndOverrunCarries) {
    build(false);
    animated_bitmap_index[0] = frames(3, 3, -1, false);
    animated_bitmap_count = 1;
    Animate_Bitmaps(3);
    EXPECT_EQ(animated_bitmap_index[0].current_frame, 0);
    EXPECT_DOUBLE_EQ(animated_bitmap_index[0].time_left, 0);
    Animate_Bitmaps(1);
    EXPECT_EQ(animated_bitmap_index[0].current_frame, 1);
    EXPECT_DOUBLE_EQ(animated_bitmap_index[0].time_left, 4) << "delay 3 minus r = -1";
}

TEST_F(WorldAnim, OwnerCountsItsLoopsAndPrivateCopyKeepsItsSlots) {
    build(false);
    const int o = Create_Object(1, 30, 31, 41);
    const int k = Get_Animation_By_Name("player_die1");
    // The number is used as an index below, so the test stops here if the name is not found.
    ASSERT_GE(k, 0);
    const int sprite_bitmaps = sprite_bitmap_count, animations = animated_bitmap_count;
    // The tables hold anything past their counts (the load does not clear
    // them): an animation number past the count is refused, and the private
    // sprite slot starts empty (no name, as before).
    std::memset(static_cast<void *>(&sprite_bitmap_index[sprite_bitmaps]), 0xA5,
                sizeof(SPRITE_BITMAP) * (SPRITE_BITMAP_MAX - sprite_bitmaps));
    std::memset(static_cast<void *>(&animated_bitmap_index[animations]), 0x01,
                sizeof(ANIMATED_BITMAP) * (ANIMATION_MAX - animations));
    // The count itself is the first number past the end. Refusing it must leave the object without
    // private slots and the count unchanged.
    asign_animation_to_object(o, animations, 1, 0);
    EXPECT_EQ(Object_EStuff[o].own_sprite_bitmap, -1);
    EXPECT_EQ(animated_bitmap_count, animations);
    asign_animation_to_object(o, k, 1, 0);
    EXPECT_STREQ(sprite_bitmap_index[Object_EStuff[o].own_sprite_bitmap].name, "");
    EXPECT_EQ(sprite_bitmap_count, sprite_bitmaps + 1);
    EXPECT_EQ(animated_bitmap_count, animations + 1);
    // The private copy's slot, which stays the same through the later assignments.
    const int own = Object_EStuff[o].own_animation;
    EXPECT_EQ(objects[o].sprite_bitmap, Object_EStuff[o].own_sprite_bitmap);
    EXPECT_EQ(animated_bitmap_index[own].owner, o);
    // One loop was asked for; Animate_Bitmaps counts it down in the owner's record, which is how
    // the game can tell that the animation has finished.
    for (int i = 0; i < 200 && Object_EStuff[o].loops_left != 0; i++) {
        Animate_Bitmaps(3);
    }
    EXPECT_EQ(Object_EStuff[o].loops_left, 0);
    EXPECT_EQ(animated_bitmap_index[own].current_frame, 9) << "rests on its last frame";
    // A second animation reuses the slots; a start frame past a short
    // animation's end wraps.
    asign_animation_to_object(o, Get_Animation_By_Name("player_enter_level"), -1, 8);
    // The counts must not grow again, or repeated changes of animation would fill the tables.
    EXPECT_EQ(sprite_bitmap_count, sprite_bitmaps + 1);
    EXPECT_EQ(animated_bitmap_count, animations + 1);
    EXPECT_EQ(animated_bitmap_index[own].current_frame, 0);
    asign_animation_to_object(o, Get_Animation_By_Name("player_left"), 1000, 27);
    // 27 wraps to 7, a whole number of passes back.
    EXPECT_EQ(animated_bitmap_index[own].current_frame, 7);
}

// The slab starts with its top at 8 and its underside at 0 and heads for altitude 40. In mode 0
// the top reaches 40 and the underside follows at 40 - 8 = 32. Mode 1 is checked by its top alone
// and mode 2 by its underside alone.
TEST_F(WorldAnim, MovingCellModes) {
    struct CASE {
        uint8_t mode;
        int16_t floor_at_top, ceiling_at_top;
    };
    // Mode 0 moves the slab, 1 its top, 2 its underside: altitudes 0 and 40,
    // thickness 8, speed 10 (t units a call with t = 1).
    const CASE cases[] = {{0, 40, 32}, {1, 40, -8}, {2, 40, 32}};
    for (const CASE &c : cases) {
        SCOPED_TRACE(int(c.mode));
        build(false);
        MOVING_CELL m{};
        m.x = 1;
        m.z = 1;
        m.tile = 2;
        m.up_altitude = 8;
        m.down_altitude = 0;
        m.mode = c.mode;
        m.frame_count = 2;
        m.altitude[0] = 40;
        m.altitude[1] = 0;
        m.speed[0] = m.speed[1] = 10;
        m.delay[0] = m.delay[1] = 5;
        // -9999 marks a cell that has not been started; the first call replaces it with a real
        // height.
        m.height = -9999;
        // Here -9999 means that the cell is not resting, so it moves. The loop below waits for
        // this value to change.
        m.delay_left = -9999;
        std::vector<MOVING_CELL> cells(MOVING_CELL_MAX);
        cells[0] = m;
        mov_cell_index = cells.data();
        moving_cell_count = 1;
        WORLD_CELL &cell = world[1 * FIXTURE_COLUMNS + 1];
        Animate_Moving_Cells(1);  // first call: the slab at its altitudes
        EXPECT_EQ(cell.floor_height[0], 8);
        EXPECT_EQ(cell.ceiling_height[0], 0);
        int calls = 0;
        // Ends when the slab arrives and its rest begins, or after 100 calls if it never does.
        while (cells[0].delay_left == -9999 && calls < 100) {
            Animate_Moving_Cells(1);
            calls++;
        }
        EXPECT_EQ(cells[0].height, 40);
        EXPECT_EQ(cell.tile, 2);
        if (c.mode != 2) {
            // The first call was checked at corner 0 and this one looks at corner 3: the corners
            // have to move together.
            EXPECT_EQ(cell.floor_height[3], c.floor_at_top);
        }
        if (c.mode != 1) {
            EXPECT_EQ(cell.ceiling_height[3], c.ceiling_at_top);
        }
        // One call more than the delay of 5, so the rest is over and the next altitude is chosen.
        for (int i = 0; i < 6; i++) {
            Animate_Moving_Cells(1);  // rests for the frame's delay
        }
        EXPECT_EQ(cells[0].current_frame, 1) << "then heads for the next altitude";
        // The global points into the vector, which is destroyed at the end of each pass, so it
        // must not outlive it.
        mov_cell_index = nullptr;
        moving_cell_count = 0;
    }
}

TEST_F(WorldAnim, MovingCellOutsideTheWorldIsLeftAlone) {
    build(false);
    std::vector<MOVING_CELL> cells(MOVING_CELL_MAX);
    // The first column past the edge, since columns count from 0.
    cells[0].x = FIXTURE_COLUMNS;
    cells[0].z = 0;
    cells[0].frame_count = 2;
    cells[0].height = cells[0].delay_left = -9999;
    mov_cell_index = cells.data();
    moving_cell_count = 1;
    Animate_Moving_Cells(1);
    // Still the starting mark, so the cell was skipped before anything was set up or written to
    // the world.
    EXPECT_EQ(cells[0].height, -9999);
    mov_cell_index = nullptr;
    moving_cell_count = 0;
}

TEST_F(WorldAnim, PathObjectWalksItsLegsAndPauses) {
    build(false);
    const int o = Create_Object(25, 6, 40, 6);
    std::vector<ANIMATED_OBJECT> paths(ANIMATED_OBJECT_MAX);
    ANIMATED_OBJECT &a = paths[0];
    a.object = static_cast<int16_t>(o);
    a.waypoint_count = 2;
    a.wx[0] = 6, a.wy[0] = 40, a.wz[0] = 6;
    a.wx[1] = 30, a.wy[1] = 40, a.wz[1] = 6;
    // The first leg goes from x = 6 to 30 in 24 steps of 1, the second goes back the same way.
    a.dx[0] = 1, a.dx[1] = -1;
    a.steps[0] = a.steps[1] = 24;
    a.delay[0] = 5;
    a.delay[1] = 0;
    a.steps_left = 24;
    a.delay_left = -9999;
    Ani_Objects_Index = paths.data();
    animated_object_count = 1;
    // One step short of the 24, so the object is at 6 + 23 = 29.
    for (int i = 0; i < 23; i++) {
        Animate_Objects(1);
    }
    EXPECT_DOUBLE_EQ(objects[o].x, 29);
    Animate_Objects(1);
    EXPECT_DOUBLE_EQ(objects[o].x, 30) << "placed exactly on the waypoint";
    EXPECT_EQ(a.current_waypoint, 1);
    // The delay of 5 belongs to the leg just finished; the sixth call is the first to move the
    // object back.
    for (int i = 0; i < 5; i++) {
        Animate_Objects(1);
    }
    EXPECT_DOUBLE_EQ(objects[o].x, 30) << "pauses for the leg's delay";
    Animate_Objects(1);
    EXPECT_DOUBLE_EQ(objects[o].x, 29);
    // The cell is taken 4 units left of the object's x: 25 lies in column 2, which runs from 24 to
    // 36. It has to be renewed as the object moves.
    EXPECT_EQ(objects[o].cell_column, World_Cell_Of(29 - 4));
    Ani_Objects_Index = nullptr;
    animated_object_count = 0;
}

TEST_F(WorldAnim, FloorHeight) {
    build(false);
    WORLD_CELL &slope_z = world[0 * FIXTURE_COLUMNS + 0];
    // Corners 0 and 2 are at the far z edge and corners 1 and 3 at the near one, so this floor
    // rises from 12 to 24 along z.
    const int16_t z_corners[4] = {24, 12, 24, 12};
    std::copy(z_corners, z_corners + 4, slope_z.floor_height);
    WORLD_CELL &slope_x = world[0 * FIXTURE_COLUMNS + 1];
    // Corners 0 and 1 are at the left edge and corners 2 and 3 at the right, so this floor rises
    // from 10 to 22 along x.
    const int16_t x_corners[4] = {10, 10, 22, 22};
    std::copy(x_corners, x_corners + 4, slope_x.floor_height);
    struct CASE {
        double x, z, height;
    };
    // Positions are cut to whole units towards zero: 9.5 counts as 9, and x = -3 still falls in
    // column 0, while -12 is column -1 and has no floor. The value 1e300 fits no integer, so the
    // range has to be checked before any conversion, which would be undefined.
    const CASE cases[] = {
        {3, 6, 18},    // along z: 12 + 12 / 12 x 6
        {3, 6.9, 18},  // whole-unit steps
        {3, 0, 12},
        {12 + 9.5, 3, 19},                   // along x: 10 + 1 x 9
        {-3, 6, 12 + 12.0 / 12 * (6 % 12)},  // x = -3 is column 0
        {-12, 6, FLOOR_NONE},
        {5, -13, FLOOR_NONE},
        {11 * 12 + 1, 40, FLOOR_NONE},  // tile 0
        {8 * 12 + 1, 40, 42},
        {1e300, 1, FLOOR_NONE},
    };
    for (const CASE &c : cases) {
        EXPECT_DOUBLE_EQ(Get_Floor_Height(c.x, c.z), c.height) << c.x << ", " << c.z;
    }
}

}  // namespace
