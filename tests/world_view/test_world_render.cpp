// Draw_World on a world built in code, checked through the GL recorder
// against values computed by hand from the projection (320 x 200 screen,
// centre 160/100, focal 200/166) with the camera at x 30 (column 2's
// centre), height 10, z 120 (row 10): row 5 lies between depths 60 and 48.
#include <gtest/gtest.h>

#include <cmath>

#include "game/world/level_textures.h"
#include "game/world/world_render.h"
#include "world_view/world_fixture.h"

namespace {

constexpr double kCamX = 30, kCamY = 10, kCamZ = 120;

using P = SCREEN_POINT;

std::vector<RECORDED_PRIMITIVE> at_depth(const std::vector<RECORDED_PRIMITIVE> &in, double depth) {
    std::vector<RECORDED_PRIMITIVE> out;
    for (const auto &p : in)
        if (std::fabs(p.vertices.front().depth() - depth) < 1e-3) out.push_back(p);
    return out;
}

TEST_F(WorldRenderTest, ViewportTakesTheLargestYFirst) {
    Set_3d_Viewport(479, 639);
    EXPECT_EQ(screen_max_x, 639);
    EXPECT_EQ(screen_max_y, 479);
    EXPECT_EQ(screen_centre_x, 320);
    EXPECT_EQ(screen_centre_y, 240);
    EXPECT_EQ(focal_x, 398);
    EXPECT_EQ(focal_y, 396);
    Set_3d_Viewport(199, 319);
    EXPECT_EQ(focal_x, 198);  // 159 * 200 / 160
    EXPECT_EQ(focal_y, 164);  // 99 * 166 / 100
}

TEST_F(WorldRenderTest, RowLengthTableOfTheInitialParameters) {
    // The fixture ran Init_3d_Engine with the initial projection.
    EXPECT_EQ(row_length_table[0], 2);
    EXPECT_EQ(row_length_table[15], 14);
    EXPECT_EQ(row_length_table[50], 42);  // 2400 k / 610 < 160: k = 40
    EXPECT_EQ(cell_lighting, 0);
    EXPECT_EQ(rows_before_darkening, 8);
    EXPECT_EQ(view_tilt_offset, 0);
}

class WorldCellTest : public WorldRenderTest {
protected:
    void draw(double z = kCamZ, uint8_t mode = 0) { Draw_World(kCamX, kCamY, z, mode); }
};

TEST_F(WorldCellTest, FlatFloorIsATrapezoidBetweenTheFarWallAndTheNearWall) {
    put(2, 5, kOpen);
    draw();
    // Far wall, floor, near wall (the next row is empty); no side walls (the
    // camera looks at neither side), no ceiling (its underside faces away).
    ASSERT_EQ(gl.primitives.size(), 3u);
    EXPECT_EQ(gl.primitives[0].texture, kFarWall);
    EXPECT_EQ(gl.primitives[1].texture, kFloor);
    EXPECT_EQ(gl.primitives[2].texture, kNearWall);
    const RECORDED_PRIMITIVE &floor = gl.primitives[1];
    EXPECT_EQ(floor.mode, WGL_POLYGON);
    EXPECT_TRUE(floor.textured && floor.blended);
    // x: 160 + trunc(-6 * 200 / 48) = 135, 160 + trunc(-6 * 200 / 60) = 140;
    // y: 100 - trunc(-10 * 166 / 48) = 134, 100 - trunc(-10 * 166 / 60) = 127.
    EXPECT_EQ(screen_points(floor), (std::vector<P>{{135, 134, 48}, {140, 127, 60}, {180, 127, 60}, {185, 134, 48}}));
    const float v_near = float(2021785 / (32.0 * 65536));  // trunc(30.85 * 65536)
    const float expected[4][2] = {{0, v_near}, {0, 0}, {1, 0}, {1, v_near}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(floor.vertices[i].s, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(floor.vertices[i].t, expected[i][1]) << i;
    }
    // The vertex form: w = 0.0256 d, z / w = d / 2560 - 1.
    EXPECT_NEAR(floor.vertices[0].w, 0.0001 * 12288, 1e-6);
    EXPECT_NEAR(floor.vertices[0].z / floor.vertices[0].w, 12288 / 655360.0 - 1, 1e-6);
    // The far wall spans the far edge from the floor (v 0) to the ceiling (v 1).
    const RECORDED_PRIMITIVE &wall = gl.primitives[0];
    EXPECT_EQ(screen_points(wall), (std::vector<P>{{140, 127, 60}, {140, 160, 60}, {180, 160, 60}, {180, 127, 60}}));
    EXPECT_FLOAT_EQ(wall.vertices[2].s, float(30.95 / 32));
    EXPECT_FLOAT_EQ(wall.vertices[1].t, 1.0f);
}

TEST_F(WorldCellTest, LevelNearCornersGiveAQuadAtTheFarLeftHeight) {
    put(2, 5, kOpen);
    cell(2, 5).floor_height[3] = 6;  // far-right raised
    draw();
    auto floors = gl.with_texture(kFloor);
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_EQ(screen_points(floors[0]),
              (std::vector<P>{{135, 134, 48}, {140, 127, 60}, {180, 127, 60}, {185, 134, 48}}));
}

TEST_F(WorldCellTest, UnequalNearCornersGiveASlopedPolygon) {
    put(2, 5, kOpen);
    cell(2, 5).floor_height[0] = -6;  // near-left lowered: 100 - trunc(-16 * 166 / 48) = 155
    draw();
    auto floors = gl.with_texture(kFloor);
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_EQ(screen_points(floors[0]),
              (std::vector<P>{{135, 155, 48}, {140, 127, 60}, {180, 127, 60}, {185, 134, 48}}));
    const float u_low = 64 / 16384.0f, u_high = (32 * 256 - 64) / 16384.0f;
    const float v_far = 64 / 16384.0f, v_near = (7897 - 64) / 16384.0f;  // trunc(30.85 * 256) - 64
    const float expected[4][2] = {{u_low, v_near}, {u_low, v_far}, {u_high, v_far}, {u_high, v_near}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(floors[0].vertices[i].s, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(floors[0].vertices[i].t, expected[i][1]) << i;
    }
    // Raised instead, the near-left corner lies above the line from the
    // far-left to the near-right corner: the slope is not drawn.
    gl.clear();
    cell(2, 5).floor_height[0] = 6;
    draw();
    EXPECT_TRUE(gl.with_texture(kFloor).empty());
}

TEST_F(WorldCellTest, RowWhoseFarDepthIsBelowFiveIsSkipped) {
    put(2, 10, kOpen);
    draw(124);  // row 10's far edge is 4 ahead
    EXPECT_TRUE(gl.primitives.empty());
    draw(125.5);  // 5.5 ahead: drawn, the near edge clipped to depth 5
    auto floors = gl.with_texture(kFloor);
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_NEAR(floors[0].vertices[0].depth(), 5.0, 1e-6);
    // The near wall is left out when the near edge was clipped.
    EXPECT_TRUE(gl.with_texture(kNearWall).empty());
}

struct WALL_CASE {
    const char *name;
    int column, row;  // the cell whose wall is looked at
    int16_t tile;
    int n_column, n_row;  // its neighbour across that wall (-1: none)
    int16_t n_tile;
    int16_t n_floor_drop;  // lowers the neighbour's floor
    uint32_t wall;
    long x;  // where that wall's first vertex lies
    double depth;
    double camera_z;
    bool drawn;
};

class WallHiding : public WorldCellTest, public ::testing::WithParamInterface<WALL_CASE> {};

TEST_P(WallHiding, SideIsLeftOutOnlyWhenTheNeighbourCoversIt) {
    const WALL_CASE &c = GetParam();
    put(c.column, c.row, c.tile);
    if (c.n_column >= 0 && c.n_tile != 0) {
        put(c.n_column, c.n_row, c.n_tile);
        for (int i = 0; i < 4; ++i) cell(c.n_column, c.n_row).floor_height[i] = int16_t(-c.n_floor_drop);
    }
    draw(c.camera_z);
    int found = 0;
    for (const auto &p : at_depth(gl.with_texture(c.wall), c.depth)) found += screen_points(p)[0].x == c.x;
    EXPECT_EQ(found, c.drawn ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WallHiding,
    ::testing::Values(
        // Cell (3, 5) is right of the camera: its low-x side faces it; its
        // first vertex is the far one (depth 60).
        WALL_CASE{"open beside open, equal", 3, 5, kOpen, 2, 5, kOpen, 0, kLowXWall, 180, 60, kCamZ, false},
        WALL_CASE{"open beside empty", 3, 5, kOpen, 2, 5, 0, 0, kLowXWall, 180, 60, kCamZ, true},
        WALL_CASE{"open beside solid", 3, 5, kOpen, 2, 5, kSolid, 0, kLowXWall, 180, 60, kCamZ, true},
        WALL_CASE{"open beside a lower floor", 3, 5, kOpen, 2, 5, kOpen, 2, kLowXWall, 180, 60, kCamZ, true},
        // The near side of (2, 5) against row 6 (first vertex near: 48).
        WALL_CASE{"near side, equal row behind", 2, 5, kOpen, 2, 6, kOpen, 0, kNearWall, 135, 48, kCamZ, false},
        WALL_CASE{"near side, empty row behind", 2, 5, kOpen, 2, 6, 0, 0, kNearWall, 135, 48, kCamZ, true},
        // World edges: no neighbour test. Without a ceiling bitmap a side is
        // considered whichever way it faces.
        WALL_CASE{"column 0, low-x side", 0, 5, kNoCeiling, -1, 5, 0, 0, kLowXWall, 60, 60, kCamZ, true},
        WALL_CASE{"last column, high-x side", 4, 5, kNoCeiling, -1, 5, 0, 0, kHighXWall, 260, 60, kCamZ, true},
        WALL_CASE{"last row, near side", 2, 19, kOpen, -1, 20, 0, 0, kNearWall, 136, 50, 290, true}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(WorldCellTest, ObjectNearerThanFiveIsNotDrawn) {
    add_object(30, 8, kCamZ - 4.9, 4, 4, {{2, 9}});
    draw();
    EXPECT_TRUE(gl.with_texture(kSprite).empty());
    objects[1].z = kCamZ - 5.0;
    draw();
    EXPECT_EQ(gl.with_texture(kSprite).size(), 1u);
}

TEST_F(WorldCellTest, ObjectOverThreeCellsIsDrawnInThreePiecesCutToTheirColumns) {
    // Width 30 at depth 30: 200 pixels from x 60 to 260; height 20 from y 45
    // to 155. Columns 1, 2 and 3 span x 40-120, 120-200 and 200-280.
    for (int flip = 0; flip < 2; ++flip) {
        SCOPED_TRACE(flip ? "mirrored" : "plain");
        gl.clear();
        object_count = 0;
        for (auto &count : counts_) count = 0;
        int o = add_object(30, 0, kCamZ - 30, 30, 20, {{1, 7}, {2, 7}, {3, 7}});
        objects[o].flip_x = uint8_t(flip);
        draw();
        auto pieces = gl.with_texture(kSprite);
        ASSERT_EQ(pieces.size(), 3u);
        // Outside in: column 1, then 3, then the camera's column 2.
        const long left[3] = {60, 200, 120}, right[3] = {120, 260, 200};
        for (int i = 0; i < 3; ++i) {
            auto pts = screen_points(pieces[i]);
            EXPECT_EQ(pts[0], (P{left[i], 45, 30}));
            EXPECT_EQ(pts[2], (P{right[i], 155, 30}));
            const float s_left = 0.99f * float(left[i] - 60) / 200, s_right = 0.99f * float(right[i] - 60) / 200;
            EXPECT_NEAR(pieces[i].vertices[0].s, flip ? 0.99f - s_left : s_left, 1e-5);
            EXPECT_NEAR(pieces[i].vertices[2].s, flip ? 0.99f - s_right : s_right, 1e-5);
            EXPECT_NEAR(pieces[i].vertices[0].t, 0.0, 1e-6);
            EXPECT_NEAR(pieces[i].vertices[1].t, 0.99, 1e-6);
        }
    }
}

TEST_F(WorldCellTest, ObjectInACellWithAHighXWallIsCutAtTheFloor) {
    // Its top (y + height = 15) is not below the slab's lowest floor (0):
    // the window's bottom becomes the floor at the object, 100 - trunc(-10 *
    // 166 / 30) = 155, where the foot (y -5) would be at 183.
    put(2, 7, kOpen);
    add_object(30, -5, kCamZ - 30, 4, 20, {{2, 7}});
    draw();
    auto sprites = gl.with_texture(kSprite);
    ASSERT_EQ(sprites.size(), 1u);
    auto pts = screen_points(sprites[0]);
    EXPECT_EQ(pts[0].y, 183 - 110);
    EXPECT_EQ(pts[1].y, 155);
    EXPECT_NEAR(sprites[0].vertices[1].t, 0.99 * (155 - 73) / 110, 1e-5);
    // Without a high-x wall bitmap nothing cuts it.
    gl.clear();
    tiles_[kOpen].wall_high_x = -1;
    draw();
    sprites = gl.with_texture(kSprite);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(screen_points(sprites[0])[1].y, 183);
}

TEST_F(WorldCellTest, ProjectPointGivesNormalisedCoordinates) {
    float gx = 0, gy = 0;
    Project_Point(36, 0, 72, 30, 10, 120, &gx, &gy);  // depth 48: pixel (185, 134)
    EXPECT_FLOAT_EQ(gx, 2.0f * 185 / 319 - 1);
    EXPECT_FLOAT_EQ(gy, -(2.0f * 134 / 199 - 1));
}

TEST_F(WorldCellTest, DistantCellDarkensToLightNine) {
    cell_lighting = 1;
    rows_before_darkening = 8;
    darkening_per_row = 1.0;
    put(2, 5, kOpen);
    cell(2, 5).colour = 1;
    put(2, 11, kOpen);
    cell(2, 11).colour = 1;
    draw(12 * 19 + 6);  // camera row 19: row 5 is 14 rows ahead, row 11 eight
    auto floors = gl.with_texture(kFloor);
    ASSERT_EQ(floors.size(), 2u);
    const float light9 = float(9 * 256 * 0.0002440999960526824), light15 = float(15 * 256 * 0.0002440999960526824);
    EXPECT_FLOAT_EQ(floors[0].colour[0], light9);
    EXPECT_FLOAT_EQ(floors[0].colour[1], 0.0f);
    EXPECT_FLOAT_EQ(floors[1].colour[0], light15);
}

TEST_F(WorldCellTest, EditorViewOutlinesACellOutsideTheWorldWithoutReadingIt) {
    // Camera row 25: the outlined cell (row 21) lies past the last row.
    draw(12 * 25 + 6, 1);
    int lines = 0;
    for (const auto &p : gl.primitives) lines += p.mode == WGL_LINES;
    EXPECT_EQ(lines, 2);  // its two vertical lines; an empty cell has no height lines
    // A tiled cell there also gets the lines at its floor and its ceiling.
    gl.clear();
    put(2, 6, kOpen);
    draw(kCamZ, 1);
    lines = 0;
    for (const auto &p : gl.primitives) lines += p.mode == WGL_LINES;
    EXPECT_EQ(lines, 4);
}

TEST_F(WorldCellTest, EveryMatrixPushIsPoppedAndTheHorizonRestored) {
    put(2, 5, kOpen);
    view_tilt_offset = -37;
    draw(kCamZ, 1);
    EXPECT_EQ(gl.count("push_matrix"), gl.count("pop_matrix"));
    EXPECT_EQ(screen_centre_y, 100);
    // The horizon moved up by trunc(199 * -37 / 100) = -73 while drawing.
    auto floors = gl.with_texture(kFloor);
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_EQ(screen_points(floors[0])[0].y, 134 - 73);
}

TEST_F(WorldCellTest, OutOfRangeIndicesFromLevelDataDrawNothing) {
    put(2, 5, kOpen);
    cell(2, 5).tile = TILE_MAX + 5;
    int o = add_object(30, 0, 90, 4, 4, {{2, 7}});
    objects[o].sprite_bitmap = 7;  // past the sprite bitmaps
    counts_[7 * 5 + 1] = 1;
    lists_[7 * 5 + 1].object[0] = 900;  // past object_count
    tiles_[kOpen].floor_bitmap = 6;     // past bitmap_count
    put(3, 5, kOpen);
    draw();
    EXPECT_TRUE(gl.with_texture(kSprite).empty());
    EXPECT_TRUE(gl.with_texture(kFloor).empty());
    EXPECT_TRUE(gl.with_texture(0).empty());
}

TEST_F(WorldCellTest, NonFiniteCameraDrawsNothing) {
    put(2, 5, kOpen);
    Draw_World(NAN, kCamY, kCamZ, 0);
    Draw_World(kCamX, kCamY, INFINITY, 0);
    EXPECT_TRUE(gl.calls.empty());
}

}  // namespace
