// Making objects from their sprites and keeping the cell lists right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/world/world.h"
#include "game/world/world_objects.h"

namespace {

// Checks that objects enter and leave the lists of the cells they cover, on a small world of 10 by
// 2 cells of size 12. The fixture owns the storage in vectors and points the world's globals at
// it; the vectors keep their size during a test, so those pointers stay valid. make() adds an
// object and places it, further Place_Object calls move it, and columns_listing() reads back which
// cells name it. Objects are numbered from 1, so slot 0 is left unused.
class WorldObjects : public testing::Test {
protected:
    void SetUp() override {
        world_columns = 10;
        world_rows = 2;
        cell_size = 12;
        lists_.assign(20, TILES_OBJ_ENTRY{});
        counts_.assign(20, 0);
        objects_.assign(OBJECT_MAX, WORLD_OBJECT{});
        sprites_.assign(SPRITE_MAX, SPRITE_DEF{});
        tiles_obj = lists_.data();
        tiles_obj_count = counts_.data();
        objects = objects_.data();
        sprites = sprites_.data();
        object_count = 0;
    }
    void TearDown() override {
        // The vectors die with the fixture, so the globals must not keep pointing into them.
        tiles_obj = nullptr;
        tiles_obj_count = nullptr;
        objects = nullptr;
        sprites = nullptr;
        world_columns = 100;
        world_rows = 100;
        object_count = 0;
    }
    int make(int16_t width, double x, double z) {
        int i = ++object_count;
        objects[i].width = width;
        // A zeroed cell_column would read as the real column 0, so the mark for an unlisted object
        // is set before the first placing.
        objects[i].cell_column = CELL_NOT_LISTED;
        Place_Object(i, x, 0, z);
        return i;
    }
    std::vector<int> columns_listing(int object, int row) {
        std::vector<int> out;
        for (int c = 0; c < world_columns; c++) {
            const TILES_OBJ_ENTRY &l = tiles_obj[row * world_columns + c];
            for (int k = 0; k < tiles_obj_count[row * world_columns + c]; k++) {
                if (l.object[k] == object) {
                    // A cell holding the object twice gives its column twice, so comparing whole
                    // vectors also finds duplicates.
                    out.push_back(c);
                }
            }
        }
        return out;
    }
    std::vector<TILES_OBJ_ENTRY> lists_;
    std::vector<int8_t> counts_;
    std::vector<WORLD_OBJECT> objects_;
    std::vector<SPRITE_DEF> sprites_;
};

TEST_F(WorldObjects, WideObjectEntersAndLeavesItsCells) {
    const int o = make(30, 20, 5);  // columns trunc((20 - 15) / 12) = 0 to 3
    // The column kept is that of the left edge, 5 / 12 = 0, not that of x itself, 20 / 12 = 1.
    EXPECT_EQ(objects[o].cell_column, 0);
    EXPECT_EQ(objects[o].cell_row, 0);
    EXPECT_EQ(columns_listing(o, 0), (std::vector<int>{0, 1, 2, 3}));
    objects[o].width = 6;  // narrower now: leaves the four old cells
    Place_Object(o, 60, 0, 14);
    EXPECT_EQ(columns_listing(o, 0), std::vector<int>{});
    EXPECT_EQ(columns_listing(o, 1), (std::vector<int>{4, 5}));
    // The width used for the last placing is kept apart from width, which may change before the
    // object has to leave its cells.
    EXPECT_EQ(objects[o].placed_width, 6);
}

TEST_F(WorldObjects, OutsideTheWorldIsInNoList) {
    const int o = make(12, 30, 5);
    Place_Object(o, 30, 0, 500);
    EXPECT_EQ(objects[o].cell_row, 41);  // kept, though outside
    EXPECT_EQ(columns_listing(o, 0), std::vector<int>{});
    Place_Object(o, NAN, 0, 5);
    EXPECT_EQ(objects[o].cell_column, INT16_MIN);
    EXPECT_EQ(columns_listing(o, 0), std::vector<int>{});
    Place_Object(o, 1e30, 0, -1e30);
    // The checks above look at row 0 alone; this one covers both rows.
    for (const int8_t count : counts_) {
        EXPECT_EQ(count, 0);
    }
}

TEST_F(WorldObjects, FullCellListsLeaveTheSixteenthOut) {
    for (int i = 0; i < 16; i++) {
        make(0, 30, 5);  // column 2 and 3
    }
    EXPECT_EQ(tiles_obj_count[2], CELL_OBJECT_MAX);
    EXPECT_EQ(columns_listing(16, 0), std::vector<int>{});
    // Removing one makes room; the order of the others is kept.
    Place_Object(3, 500, 0, 5);
    // Object 16 does not move up into the free place by itself: it stays out until it is placed
    // again.
    EXPECT_EQ(tiles_obj_count[2], 14);
    EXPECT_EQ(tiles_obj[2].object[2], 4);
    Place_All_Objects(1);
    EXPECT_EQ(tiles_obj_count[2], CELL_OBJECT_MAX);
    EXPECT_EQ(tiles_obj[2].object[14], 16);  // 3 is gone, so 16 got in
}

// Objects of several widths, in runs of one width and alternating (the
// division by the cell size is kept from one object to the next while the
// width stays): placing them all at once gives the lists of one by one.
TEST_F(WorldObjects, PlacingAllAtOnceMatchesOneByOneForEveryWidth) {
    // The world is 120 wide. Width 100 at x 0 starts at -50, left of the world, and x 118 lies in
    // the last column, 9. Widths of zero and below zero are covered too.
    const struct {
        int16_t width;
        double x, z;
    } placed[] = {{30, 20, 5}, {30, 50, 14},  {6, 60, 14}, {100, 70, 5}, {6, 10, 20},
                  {0, 118, 5}, {-20, 40, 14}, {30, 5, 5},  {6, 100, 14}, {100, 0, 20}};
    for (const auto &p : placed) {
        make(p.width, p.x, p.z);
    }
    // Copied, because the second placing writes into the same storage.
    const std::vector<int8_t> counts = counts_;
    std::vector<std::vector<int>> listed;
    for (int cell = 0; cell < 20; cell++) {
        listed.emplace_back(lists_[cell].object, lists_[cell].object + counts_[cell]);
    }
    std::fill(counts_.begin(), counts_.end(), int8_t{5});  // stale counts: emptied first
    Place_All_Objects(1);
    EXPECT_EQ(counts_, counts);
    for (int cell = 0; cell < 20; cell++) {
        EXPECT_EQ(std::vector<int>(lists_[cell].object, lists_[cell].object + counts_[cell]), listed[cell]) << cell;
    }
}

TEST_F(WorldObjects, InitCopiesTheSpriteOrEndsTheProgram) {
    SPRITE_DEF &s = sprites[4];
    s.defined = 1;
    s.sprite_bitmap = 9;
    s.height = 20;
    s.width = 14;
    s.translucency = 3;
    s.game_value[6] = -6;
    objects[1].type = 4;
    objects[1].game_value[6] = 100;
    Init_Object_From_Sprite(1);
    EXPECT_EQ(objects[1].sprite_bitmap, 9);
    EXPECT_EQ(objects[1].height, 20);
    EXPECT_EQ(objects[1].width, 14);
    EXPECT_EQ(objects[1].translucency, 3);
    EXPECT_EQ(objects[1].game_value[6], -6);

    // Slot 5 exists but is zeroed, so not defined; -1 would index before the table.
    for (int16_t type : {5, -1, 300}) {
        objects[2].type = type;
        const std::string n = std::to_string(type);
        // EXPECT_EXIT runs the call in a child process, so the test program itself goes on.
        EXPECT_EXIT(Init_Object_From_Sprite(2), testing::ExitedWithCode(1),
                    "Sprite " + n + " is NOT defined! Add a line starting with &" + n + "= in the level's [.]def file");
    }
}

}  // namespace
