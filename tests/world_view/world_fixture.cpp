/*
 * Gives each renderer test a small world of its own: SetUp fills vectors held by the fixture and
 * points the engine's global tables at them, and TearDown clears those pointers before the vectors
 * go. Tests then place tiles and objects through put and add_object, which write into the same
 * vectors that the renderer reads. screen_points turns recorded vertices into rounded values that
 * can be compared exactly.
 */
#include "world_view/world_fixture.h"

#include <cmath>
#include <ostream>

#include "game/world/level_textures.h"
#include "game/world/world_render.h"

void restore_initial_projection() {
    screen_max_x = 319;
    screen_max_y = 199;
    screen_centre_x = 160;
    screen_centre_y = 100;
    focal_x = 200;
    focal_y = 166;
}

void WorldRenderTest::SetUp() {
    world_columns = 5;
    world_rows = 20;
    cell_size = 12;
    floor_bitmap_size = 32;
    wall_bitmap_width = 32;
    restore_initial_projection();
    Init_3d_Engine();
    full_white_code = 0;
    tiles_.assign(TILE_MAX, TILE_DEF{});
    bitmaps_.assign(6, BITMAP_INDEX_ENTRY{});
    // The order here is what the tile fields index: wall_high_z = 4 picks kNearWall (13) and
    // wall_low_z = 5 picks kFarWall (14). An index of -1 stands for no bitmap.
    const uint32_t textures[6] = {kFloor, kCeiling, kLowXWall, kHighXWall, kNearWall, kFarWall};
    for (int i = 0; i < 6; ++i) bitmaps_[i].texture = textures[i];
    auto tile = [&](int16_t n, int16_t floor, int16_t ceiling) {
        TILE_DEF &t = tiles_[n];
        t.defined = 1;
        t.floor_bitmap = floor;
        t.ceiling_bitmap = ceiling;
        t.wall_low_x = 2;
        t.wall_high_x = 3;
        t.wall_high_z = 4;
        t.wall_low_z = 5;
    };
    tile(kOpen, 0, 1);
    tile(kNoCeiling, 0, -1);
    tile(kSolid, -1, 1);
    sprite_bitmaps_.assign(1, SPRITE_BITMAP{});
    sprite_bitmaps_[0].texture = kSprite;
    objects_.assign(OBJECT_MAX, WORLD_OBJECT{});
    // The literal 5 and 20 repeat world_columns and world_rows; cell() and add_object also use the
    // 5 as row stride, so all of them change together.
    cells_.assign(5 * 20, WORLD_CELL{});
    for (auto &c : cells_) c.light = 15;
    lists_.assign(5 * 20, TILES_OBJ_ENTRY{});
    counts_.assign(5 * 20, 0);
    // The globals borrow the vectors' storage, so this comes after every assign, and a test must
    // not resize a vector afterwards.
    tiles = tiles_.data();
    bitmap_index = bitmaps_.data();
    bitmap_count = 6;
    sprite_bitmap_index = sprite_bitmaps_.data();
    sprite_bitmap_count = 1;
    objects = objects_.data();
    object_count = 0;
    world = cells_.data();
    tiles_obj = lists_.data();
    tiles_obj_count = counts_.data();
}

void WorldRenderTest::TearDown() {
    tiles = nullptr;
    bitmap_index = nullptr;
    sprite_bitmap_index = nullptr;
    objects = nullptr;
    world = nullptr;
    tiles_obj = nullptr;
    tiles_obj_count = nullptr;
    bitmap_count = sprite_bitmap_count = 0;
    object_count = 0;
    world_columns = world_rows = 100;
    Deinit_3d_Engine();
    restore_initial_projection();
    // SetUp does not set these, so a value changed by one test would otherwise reach the next.
    cell_lighting = object_lighting = 0;
    view_tilt_offset = 0;
    Free_Editor_Font();
}

void WorldRenderTest::put(int column, int row, int16_t tile) {
    WORLD_CELL &c = cell(column, row);
    c.tile = tile;
    for (int i = 0; i < 4; ++i) {
        c.floor_height[i] = 0;
        c.ceiling_height[i] = -12;
    }
}

int WorldRenderTest::add_object(double x, double y, double z, int16_t width, int16_t height,
                                std::initializer_list<std::pair<int, int>> in_cells) {
    // Numbers start at 1 and slot 0 stays unused; object_count is therefore also the highest valid
    // number.
    int n = ++object_count;
    WORLD_OBJECT &o = objects_[size_t(n)];
    o.type = 1;
    o.sprite_bitmap = 0;
    o.x = x;
    o.y = y;
    o.z = z;
    o.width = width;
    o.height = height;
    o.light = 15;
    for (auto [column, row] : in_cells) {
        const size_t cell = size_t(row) * 5 + size_t(column);
        lists_[cell].object[counts_[cell]++] = int16_t(n);
    }
    return n;
}

std::vector<SCREEN_POINT> screen_points(const RECORDED_PRIMITIVE &p) {
    std::vector<SCREEN_POINT> out;
    // Depths snap to multiples of 1/256, which a double holds exactly: 1.502 becomes 384 / 256 =
    // 1.5, so == ignores tiny arithmetic differences.
    for (const auto &v : p.vertices)
        out.push_back({std::lround(v.screen_x()), std::lround(v.screen_y()), std::round(v.depth() * 256) / 256});
    return out;
}

std::ostream &operator<<(std::ostream &out, const SCREEN_POINT &p) {
    return out << "(" << p.x << ", " << p.y << ", d " << p.depth << ")";
}
