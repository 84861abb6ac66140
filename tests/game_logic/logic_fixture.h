// The game-logic tests' world, built in code: a 12 x 6 grid of 12-unit
// cells seen from the side, with its sprites, pictures and animations, and
// recorders for the sounds, particles and messages that the rules make.
//
// Every cell of a column has the same floor (the top of the column's slab):
// the movement plane then passes through the floor of row 3, where the start
// tile stands, so the hero stands in row 3 and flies up through rows 2..0.
//
//   column   0    1    2     3    4    5    6     7    8    9    10   11
//   floor    30   30   30    30   30   30   30    30   42   30   66   -
//   tile     1    1    190   1    1    1    175   1    1    1    1    0
//                      start                water      step      wall none
//
// Column 4 has a ceiling slab in row 1 (floor 54 in that cell). Tile 1 has a
// floor bitmap, tile 3 has none (solid), tile 4 is air.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/message_recorder.h"

inline constexpr int FIXTURE_COLUMNS = 12;
inline constexpr int FIXTURE_ROWS = 6;
inline constexpr int FIXTURE_CELL = 12;
inline constexpr double FIXTURE_GROUND = 30;  // the floor under the start

// Records of the hooks, shared by every test of the program.
struct LOGIC_RECORD {
    std::vector<int> sounds;
    std::vector<int> particles;  // fx numbers
    int level_starts = 0;
    int c_rand_value = 999;  // what the lava's rand returns (999: no bubble)
};
extern LOGIC_RECORD g_logic;

// Tables of the fixture world (their storage outlives each test).
class LogicWorld : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The world, sprites and animations in the level tables; the rules' state
    // at its defaults; the pools created and the hero on its start, glide done.
    void build(bool start_hero = true);
    // Runs Game_Step until the entry glide is over.
    void skip_glide();
    // Steps with the key array entries held (set before every step).
    void steps(int n, std::vector<int> held = {});
    // A new object of the sprite at (x, y on the movement plane).
    int add_object(int sprite, double x, double y);
    // The depth of a height on the movement plane.
    double depth(double y) const;
    struct WORLD_OBJECT &hero() const;
    bool shown(const std::string &text) const;

    std::vector<unsigned char> storage_;
    std::vector<struct WORLD_CELL> cells_;
    std::vector<struct TILES_OBJ_ENTRY> lists_;
    std::vector<int8_t> counts_;
    std::vector<struct WORLD_OBJECT> objects_;
    std::vector<struct OBJECT_ESTUFF> stuff_;
    std::vector<struct TILE_DEF> tiles_;
    std::vector<struct SPRITE_DEF> sprites_;
    std::vector<struct BITMAP_INDEX_ENTRY> bitmaps_;
    std::vector<struct SPRITE_BITMAP> sprite_bitmaps_;
    std::vector<struct ANIMATED_BITMAP> animations_;
    std::vector<uint8_t> tile_buffer_;
    JX_MESSAGE_RECORDER *boxes_ = nullptr;
};
