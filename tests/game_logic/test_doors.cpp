// Doors, elevators, the water rotation and the lava bubbles.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

#include "game/doors.h"
#include "game/game_objects.h"
#include "game/game_state.h"
#include "game/world/world.h"
#include "game_logic/logic_fixture.h"

namespace {

using Doors = LogicWorld;

// Checks the moving parts of a level by calling their update functions directly, so the expected
// numbers count those calls and not whole game steps. A test builds the fixture world, changes
// tiles or heights through this row-major cell lookup, and then runs the matching init function so
// that the changed cells are found. Results are read back from the cells, the tile buffer, the
// effect pool and the recorded messages.
WORLD_CELL &cell(int c, int r) { return world[r * FIXTURE_COLUMNS + c]; }

void set_heights(WORLD_CELL &w, int16_t floor) {
    for (int k = 0; k < 4; k++) {
        w.floor_height[k] = floor;
        w.ceiling_height[k] = static_cast<int16_t>(floor - 6);
    }
}

// Tile 140 uses slot 0 and tile 143 slot 3. From floor 30 the first sinks to 30 - 40 = -10 and the
// other rises to 30 + 40 = 70.
TEST_F(Doors, DoorsMoveExactlyFortyOnceTheirKeyIsEaten) {
    build();
    cell(0, 0).tile = 140;
    cell(1, 0).tile = 140;
    cell(3, 0).tile = 143;
    set_heights(cell(0, 0), 30);
    set_heights(cell(1, 0), 30);
    set_heights(cell(3, 0), 30);
    Doors_Init();
    EXPECT_EQ(door_counts[0], 2);
    EXPECT_EQ(door_cells[0][1], 1);
    EXPECT_EQ(door_targets[0][0], -10);
    EXPECT_EQ(door_targets[3][0], 70);
    Doors_Update();
    EXPECT_EQ(cell(0, 0).floor_height[0], 30) << "no key, no movement";
    keys_held[0] = 1;
    keys_held[3] = 1;
    int moved = 0;
    // Doors_Update clears the key when the movement is finished, which ends the loop. 40 units in
    // 134 calls is about 0.3 a call; the limit of 1000 stops a door that never arrives.
    while (keys_held[0] && moved < 1000) {
        Doors_Update();
        moved++;
    }
    EXPECT_EQ(moved, 134);
    for (int c : {0, 1}) {
        EXPECT_EQ(cell(c, 0).floor_height[3], -10);
        EXPECT_EQ(cell(c, 0).ceiling_height[2], -16);
    }
    EXPECT_EQ(cell(3, 0).floor_height[0], 70);
    EXPECT_FALSE(keys_held[3]);
    for (int i = 0; i < 300; i++) {
        Doors_Update();
    }
    EXPECT_EQ(cell(0, 0).floor_height[0], -10) << "stays open";
}

TEST_F(Doors, SeventhDoorOfATypeIsReportedAndLeftOut) {
    build();
    for (int c = 0; c < 7; c++) {
        cell(c, 0).tile = 142;
    }
    Doors_Init();
    // Tile 142 is counted in slot 142 - 140 = 2, which keeps six of the seven doors.
    EXPECT_EQ(door_counts[2], 6);
    EXPECT_TRUE(shown("TOO MUCH DOORS OF TILE 142"));
}

TEST_F(Doors, ElevatorCycle) {
    build();
    cell(0, 0).tile = 130;
    set_heights(cell(0, 0), 0);
    cell(1, 0).tile = 135;
    set_heights(cell(1, 0), 40);
    Elevators_Init();
    ASSERT_EQ(elevator_count, 2);
    std::vector<int16_t> heights;
    for (int i = 0; i < 300; i++) {
        Elevators_Update();
        heights.push_back(cell(0, 0).floor_height[0]);
        // One elevator starts at 0 and the other at 40, moving in opposite directions at the same
        // pace, so their sum stays 40.
        EXPECT_EQ(cell(0, 0).floor_height[0] + cell(1, 0).floor_height[0], 40) << "the two move in turn";
        EXPECT_EQ(cell(0, 0).ceiling_height[3], cell(0, 0).floor_height[0] - 6);
    }
    // Index i holds the height after i + 1 calls. A cycle is 280 calls: 40 up, 100 waiting, 40
    // down, 100 waiting, so index 280 is the first step of the next rise.
    EXPECT_EQ(heights[39], 40) << "40 units in 40 steps";
    EXPECT_EQ(heights[139], 40) << "then waits 100";
    EXPECT_EQ(heights[140], 39);
    EXPECT_EQ(heights[179], 0);
    EXPECT_EQ(heights[279], 0);
    EXPECT_EQ(heights[280], 1);

    // Building again removes the first pair, so only the 22 cells set below compete for the
    // places.
    build();
    for (int c = 0; c < 11; c++) {
        cell(c, 0).tile = 131;
        cell(c, 1).tile = 136;
    }
    Elevators_Init();
    EXPECT_EQ(elevator_count, ELEVATORS_MAX);
    EXPECT_TRUE(shown("Too many elevators in level"));
}

// Runs one water step from the given phases and checks every row of the
// target against the source rotated left by its shift; returns the shifts
// before the "mod N" (which applies only above N).
std::vector<int> check_water_step(double phase_a, double phase_b, double offset) {
    const uint32_t from = bitmap_index[2].atlas_offset, to = bitmap_index[3].atlas_offset;
    for (int r = 0; r < 32; r++) {
        for (int i = 0; i < 32; i++) {
            // The 32 bytes of a row all differ, so only the right rotation can match. The pattern
            // repeats every 8 rows, as the value wraps at 256.
            tile_buffer[from + r * 256 + i] = static_cast<uint8_t>(r * 32 + i);
        }
    }
    water_phase_a = phase_a;
    water_phase_b = phase_b;
    water_offset = offset;
    Water_Animate(0.5f);
    const int s = static_cast<int>(std::trunc(water_offset)) % 32;
    std::vector<int> raw;
    for (int r = 0; r < 32; r++) {
        // Uses the phases and offset as Water_Animate left them, so it must advance them before it
        // draws. Each wave is cut to a whole number on its own before the sum; adding first could
        // give a shift one larger.
        const int shift = static_cast<int>(12 + 12 * std::sin(water_phase_a + r * 0.0490625)) +
                          static_cast<int>(3 + 3 * std::sin(water_phase_b + r * 0.19625)) + s;
        raw.push_back(shift);
        const int rotation = shift > 32 ? shift % 32 : shift;
        for (int i = 0; i < 32; i++) {
            EXPECT_EQ(tile_buffer[to + r * 256 + i], static_cast<uint8_t>(r * 32 + (i + rotation) % 32))
                << "row " << r << " byte " << i;
        }
    }
    return raw;
}

TEST_F(Doors, WaterRotatesEachRowOfItsBitmap) {
    build();
    // The offset grows by 0.1 to 33.9, which is cut to 33 and leaves a shift of 1 after mod 32.
    check_water_step(0, 0, 33.9 - 0.1);
    EXPECT_DOUBLE_EQ(water_offset, 33.9);
    EXPECT_EQ(static_cast<int>(water_offset) % 32, 1);
    // Near the top of both waves with s = 8 some rows shift by 36: rotated by 4.
    const std::vector<int> raw = check_water_step(1.55, 1.5, 40.0);
    EXPECT_NE(std::find(raw.begin(), raw.end(), 36), raw.end());
    EXPECT_DOUBLE_EQ(water_phase_a, 1.55 + 0.0125);
    EXPECT_DOUBLE_EQ(water_phase_b, 1.5 + 0.04);
}

TEST_F(Doors, WaterOutsideTheTileBufferOrMissingIsLeftAlone) {
    build();
    // The first row would still fit in the last 100 bytes, but the second starts 256 further on,
    // so the whole bitmap has to be checked.
    bitmap_index[3].atlas_offset = tile_buffer_size - 100;
    Water_Animate(0.5f);  // would write past the buffer's end
    EXPECT_TRUE(boxes_->messages.empty());
    std::strcpy(bitmap_index[3].name, "OTHER");
    Water_Init();
    Water_Animate(0.5f);
    Water_Animate(0.5f);
    EXPECT_EQ(boxes_->messages.size(), 1u) << "reported once per level";
    EXPECT_TRUE(shown("Cant find floor bitmap 'water_bitmap'"));
}

TEST_F(Doors, LavaBubbleKeepsOffDryEdges) {
    // rand answers 0: every cell bubbles, at its first allowed place.
    build();
    // Set after build, so the steps that build runs still see 999 and only the direct call below
    // makes a bubble.
    g_logic.c_rand_value = 0;
    Lava_Bubbles();
    int bubbles = 0;
    for (int16_t o : effect_pool) {
        if (objects[o].x != OBJECT_PARKED) {
            bubbles++;
            EXPECT_EQ(objects[o].type, 170);
            EXPECT_DOUBLE_EQ(objects[o].x, 6 * 12 + 6) << "a single cell: 6 from its low-x edge";
            EXPECT_DOUBLE_EQ(objects[o].z, 3 * 12 + 6);
        }
    }
    EXPECT_EQ(bubbles, 1);

    // A row of lava: the cell between two lava cells uses its whole width.
    g_logic.c_rand_value = 1011;
    build();  // 1011 mod 1000 = 11: no bubble
    Lava_Bubbles();
    for (int16_t o : effect_pool) {
        EXPECT_DOUBLE_EQ(objects[o].x, OBJECT_PARKED);
    }
    cell(5, 3).tile = 176;
    cell(7, 3).tile = 177;
    g_logic.c_rand_value = 3000;  // mod 1000 = 0, mod 6 and mod 12 = 0
    Lava_Bubbles();
    std::vector<double> xs;
    for (int16_t o : effect_pool) {
        if (objects[o].x != OBJECT_PARKED) {
            xs.push_back(objects[o].x);
        }
    }
    std::sort(xs.begin(), xs.end());
    // Column 5 has a dry low-x side and starts 6 in, at 66. Columns 6 and 7 have lava on that side
    // and start at their own edges, 72 and 84. Sorting makes the pool's order irrelevant.
    EXPECT_EQ(xs, (std::vector<double>{5 * 12 + 6, 6 * 12, 7 * 12}));
}

}  // namespace
