// A world built in code for the renderer's tests: 5 columns x 20 rows of
// 12-unit cells, six bitmaps whose textures name their use, three tiles, a
// sprite bitmap and room for a few objects; the GL recorder is installed and
// the projection has its initial values (320 x 200 screen).
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/world/world.h"
#include "world_view/gl_recorder.h"

// Textures of the six bitmaps (bitmap i has texture kTexture[i]).
inline constexpr uint32_t kLowXWall = 11, kHighXWall = 12, kNearWall = 13, kFarWall = 14, kFloor = 15, kCeiling = 16,
                          kSprite = 20;
// Tiles: 1 open (every bitmap), 2 without a ceiling bitmap, 3 solid (no floor bitmap).
inline constexpr int16_t kOpen = 1, kNoCeiling = 2, kSolid = 3;

class WorldRenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    WORLD_CELL &cell(int column, int row) { return cells_[size_t(row) * 5 + size_t(column)]; }
    // A tile in a cell: floor 0, ceiling -12 at every corner, colour 0, light 15.
    void put(int column, int row, int16_t tile);
    // Adds an object and lists it in the cells (column, row) given.
    int add_object(double x, double y, double z, int16_t width, int16_t height,
                   std::initializer_list<std::pair<int, int>> cells);

    GL_RECORDER gl;
    std::vector<TILE_DEF> tiles_;
    std::vector<BITMAP_INDEX_ENTRY> bitmaps_;
    std::vector<SPRITE_BITMAP> sprite_bitmaps_;
    std::vector<WORLD_OBJECT> objects_;
    std::vector<WORLD_CELL> cells_;
    std::vector<TILES_OBJ_ENTRY> lists_;
    std::vector<int8_t> counts_;
};

// The projection's initial values: 320 x 200, centre 160/100, focal 200/166.
void restore_initial_projection();

// Screen positions (x, y) and depths of a primitive's vertices, rounded to
// whole pixels and 1/256 units.
struct SCREEN_POINT {
    long x, y;
    double depth;
    bool operator==(const SCREEN_POINT &) const = default;
};
std::vector<SCREEN_POINT> screen_points(const RECORDED_PRIMITIVE &p);
std::ostream &operator<<(std::ostream &out, const SCREEN_POINT &p);
