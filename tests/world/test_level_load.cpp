// Loading a level: every line kind of the definition file, the token rules,
// the tile buffer, the map formats and freeing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/world/game_memory.h"
#include "game/world/game_text.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "level_fixture.h"

namespace {

// Every line kind once, as the content tools write it (CR LF).
const char *const kFullDefinition =
    "; a comment, then an empty line and a line starting with a blank\r\n"
    "\r\n"
    " #NOT=a line of no kind\r\n"
    "@a4\r\n"
    "@b 3\r\n"
    "@c 12\r\n"
    "@d 32\r\n"
    "@e32\r\n"
    "@f 256\r\n"
    "@g 7\r\n"
    "@i\t55\r\n"
    "@j gfx\\back.png, 120, 90\r\n"
    "#GRASS=tex\\grass.png\r\n"
    "# water  tex\\water.png%3#\r\n"
    "$ROCK=tex\\rock.png!\r\n"
    "$BRICK = tex\\br,ick.png\r\n"
    "^HERO=spr\\hero.png\r\n"
    "^Gem spr\\gem.png\r\n"
    "]*FIRE fx\\fire,3,7\r\n"
    ">*WAVES=GRASS,5,water,6,GRASS,7\r\n"
    "<GEMSPIN=GEM,4 HERO , 9\r\n"
    "%12=GRASS,NULL,ROCK!,NULL,NULL,ROCK\r\n"
    "%1 = WATER WATER,BRICK,brick!,rock,NULL\r\n"
    "&5=HERO,-50,-100,2,0,0,0,0,0,0,0,0\r\n"
    "&2 = FIRE, 10, 8, 0, 1, 2, 3, 4, 5, 6, 7, -8\r\n"
    "*1, 2 = 1, 10, 0, 3, 20,2,50, 0,1,100\r\n"
    "+5=0,0,0,2,10,12,0,16,4,20\r\n";

void add_full_pictures() {
    g_fake_pictures = {
        {"tex\\grass.png", 32, 32},   {"tex\\water.png", 32, 32}, {"tex\\rock.png", 32, 256},
        {"tex\\br,ick.png", 32, 256}, {"spr\\hero.png", 48, 20},  {"spr\\gem.png", 16, 16},
        {"fx\\fire00.png", 8, 8},     {"fx\\fire01.png", 8, 8},   {"fx\\fire02.png", 8, 8},
    };
}

MapFile full_map() {
    MapFile map;
    map.scale = 24;
    MapObject hero;
    hero.type = 5;
    hero.x = 24;
    hero.y = 3;
    hero.z = 48;
    hero.flip_x = 1;
    hero.game_value0 = 99;
    MapObject fire;
    fire.type = 2;
    fire.x = 48;
    fire.z = 12;
    fire.colour = 4;
    fire.light = 9;
    map.objects.push_back(hero);
    map.objects.push_back(fire);
    map.rows = 3;
    map.columns = 4;
    map.cells.resize(12);
    map.cells[0].tile = 12;
    map.cells[0].floor[2] = -7;
    map.cells[0].ceiling[1] = 33;
    map.cells[5].tile = 1;
    map.cells[5].colour = 20;  // out of range: becomes 0
    map.cells[5].light = -3;   // out of range: becomes 15
    map.cells[11].tile = 1;
    map.cells[11].colour = 7;
    map.cells[11].light = 2;
    return map;
}

using LevelLoad = LevelTest;

TEST_F(LevelLoad, EveryLineKindFillsItsTable) {
    add_full_pictures();
    const std::string map = map_bytes(full_map());
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(kFullDefinition, &map), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Level parameters; "@j" loaded the background and set the scales.
    EXPECT_EQ(world_columns, 4);
    EXPECT_EQ(world_rows, 3);
    EXPECT_EQ(level_param_g, 7);
    EXPECT_EQ(level_param_i, 55);  // the TAB was dropped, not a separator
    ASSERT_EQ(g_background_files.size(), 1u);
    EXPECT_EQ(g_background_files[0], "gfx\\back.png");
    EXPECT_EQ(background_scale_x, 120);
    EXPECT_EQ(background_scale_y, 90);
    EXPECT_TRUE(
        shown("Error: Scale 90 for background should be at least 100 in Load_Level(level\\test.def, level\\test.map)"));
    EXPECT_EQ(g_messages.size(), 1u) << messages();

    // Bitmaps: names upper case, "%" and "#" cut the file name, a comma
    // belongs to a bitmap line's file, the "!" reached the picture loader.
    ASSERT_EQ(bitmap_count, 5);
    EXPECT_STREQ(bitmap_index[0].name, "GRASS");
    EXPECT_STREQ(bitmap_index[1].name, "WATER");
    EXPECT_EQ(bitmap_index[1].option, 3);
    EXPECT_EQ(bitmap_index[1].keyed, 1);
    EXPECT_EQ(bitmap_index[0].keyed, 0);
    EXPECT_STREQ(bitmap_index[3].name, "BRICK");
    EXPECT_NE(bitmap_index[3].texture, 0u);
    EXPECT_EQ(g_loaded_files[2], "tex\\rock.png");
    EXPECT_EQ(g_loaded_files[3], "tex\\br,ick.png");
    EXPECT_EQ(bitmap_index[0].atlas_offset, 0u);
    EXPECT_EQ(bitmap_index[1].atlas_offset, 32u);
    EXPECT_EQ(bitmap_index[2].atlas_offset, 8192u);  // F = 1 band of 32 lines
    EXPECT_EQ(bitmap_index[3].atlas_offset, 8192u + 32u);
    EXPECT_EQ(tile_buffer_size, 8192u + 65536u);

    // Sprite bitmaps, with the macro's three pictures and two animations.
    ASSERT_EQ(sprite_bitmap_count, 7);
    const char *names[] = {"HERO", "GEM", "FIRE00", "FIRE01", "FIRE02", "FIRE", "GEMSPIN"};
    for (int i = 0; i < 7; i++) {
        EXPECT_STREQ(sprite_bitmap_index[i].name, names[i]) << i;
    }
    EXPECT_EQ(g_loaded_files[6], "fx\\fire00.png");
    EXPECT_EQ(g_loaded_files[8], "fx\\fire02.png");
    EXPECT_EQ(sprite_bitmap_index[2].image_width, 8);

    // Animations: FIRE (the macro, ping-pong), WAVES (bitmaps, a frame used
    // twice), GEMSPIN (sprite bitmaps), all running after Clear_World.
    ASSERT_EQ(animated_bitmap_count, 3);
    const ANIMATED_BITMAP &fire = animated_bitmap_index[0];
    EXPECT_EQ(fire.kind, 1);
    EXPECT_EQ(fire.ping_pong, 1);
    EXPECT_EQ(fire.frame_count, 3);
    EXPECT_EQ(fire.frame[0], 2);
    EXPECT_EQ(fire.frame[2], 4);
    EXPECT_EQ(fire.delay[1], 7);
    EXPECT_EQ(fire.target, 5);
    EXPECT_EQ(sprite_bitmap_index[5].animation, 0);
    EXPECT_EQ(sprite_bitmap_index[5].texture, sprite_bitmap_index[2].texture);
    EXPECT_EQ(Get_Animation_By_Name("gemspin"), 2);
    const ANIMATED_BITMAP &waves = animated_bitmap_index[1];
    EXPECT_EQ(waves.kind, 0);
    EXPECT_EQ(waves.ping_pong, 1);
    EXPECT_EQ(waves.frame_count, 3);
    EXPECT_EQ(waves.frame[0], 0);
    EXPECT_EQ(waves.frame[1], 1);
    EXPECT_EQ(waves.frame[2], 0);
    EXPECT_EQ(waves.target, 4);
    EXPECT_EQ(waves.time_left, 5.0);
    EXPECT_STREQ(bitmap_index[4].name, "WAVES");
    EXPECT_EQ(bitmap_index[4].atlas_offset, 0u);
    const ANIMATED_BITMAP &spin = animated_bitmap_index[2];
    EXPECT_EQ(spin.ping_pong, 0);
    EXPECT_EQ(spin.frame[1], 0);
    EXPECT_EQ(spin.delay[1], 9);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(animated_bitmap_index[i].active, 1);
        EXPECT_EQ(animated_bitmap_index[i].loops, -1);
        EXPECT_EQ(animated_bitmap_index[i].owner, -1);
    }

    // Tiles: WALL3 -> low x, WALL4 -> high z, WALL5 -> high x, WALL6 -> low z.
    const TILE_DEF &t12 = tiles[12];
    EXPECT_EQ(t12.defined, 1);
    EXPECT_EQ(t12.floor_bitmap, 0);
    EXPECT_EQ(t12.ceiling_bitmap, -1);
    EXPECT_EQ(t12.wall_low_x, 2);
    EXPECT_EQ(t12.wall_flag[0], 1);
    EXPECT_EQ(t12.wall_high_z, -1);
    EXPECT_EQ(t12.wall_high_x, -1);
    EXPECT_EQ(t12.wall_low_z, 2);
    EXPECT_EQ(t12.wall_flag[3], 0);
    const TILE_DEF &t1 = tiles[1];
    EXPECT_EQ(t1.floor_bitmap, 1);
    EXPECT_EQ(t1.ceiling_bitmap, 1);
    EXPECT_EQ(t1.wall_low_x, 3);
    EXPECT_EQ(t1.wall_high_z, 3);
    EXPECT_EQ(t1.wall_flag[1], 1);
    EXPECT_EQ(t1.wall_high_x, 2);
    EXPECT_EQ(t1.wall_low_z, -1);

    // Sprites: -50 / -100 are percents of the picture (48 x 20).
    EXPECT_EQ(sprites[5].height, 10);
    EXPECT_EQ(sprites[5].width, 48);
    EXPECT_EQ(sprites[5].translucency, 2);
    EXPECT_EQ(sprite_bitmap_index[0].display_height, 20);  // reset from the texture's 32
    EXPECT_EQ(sprite_bitmap_index[0].display_width, 48);
    EXPECT_EQ(sprites[2].sprite_bitmap, 5);
    EXPECT_EQ(sprites[2].game_value[0], 1);
    EXPECT_EQ(sprites[2].game_value[7], -8);

    // The moving cell.
    ASSERT_EQ(moving_cell_count, 1);
    const MOVING_CELL &mc = mov_cell_index[0];
    EXPECT_EQ(mc.z, 1);
    EXPECT_EQ(mc.x, 2);
    EXPECT_EQ(mc.tile, 1);
    EXPECT_EQ(mc.up_altitude, 10);
    EXPECT_EQ(mc.down_altitude, 0);
    EXPECT_EQ(mc.mode, 3);
    EXPECT_EQ(mc.frame_count, 2);
    EXPECT_EQ(mc.altitude[1], 0);
    EXPECT_EQ(mc.speed[1], 1);
    EXPECT_EQ(mc.delay[1], 100);
    EXPECT_EQ(mc.height, -9999.0);
    EXPECT_EQ(mc.delay_left, -9999.0);

    // The path object: legs of 20 and 20 units at speeds 2 and 4.
    ASSERT_EQ(animated_object_count, 1);
    const ANIMATED_OBJECT &a = Ani_Objects_Index[0];
    EXPECT_EQ(a.waypoint_count, 2);
    EXPECT_DOUBLE_EQ(a.steps[0], 10.0);
    EXPECT_DOUBLE_EQ(a.dx[0], 1.2);
    EXPECT_DOUBLE_EQ(a.dz[0], 1.6);
    EXPECT_DOUBLE_EQ(a.steps[1], 5.0);
    EXPECT_DOUBLE_EQ(a.dx[1], -2.4);
    EXPECT_DOUBLE_EQ(a.dz[1], -3.2);
    EXPECT_DOUBLE_EQ(a.steps_left, 10.0);
    EXPECT_EQ(a.delay_left, -9999.0);

    // The map: scale 24 at cell size 12 halves x and z, not y.
    ASSERT_EQ(object_count, 3);
    EXPECT_EQ(objects[1].type, 5);
    EXPECT_DOUBLE_EQ(objects[1].x, 12.0);
    EXPECT_DOUBLE_EQ(objects[1].y, 3.0);
    EXPECT_DOUBLE_EQ(objects[1].z, 24.0);
    EXPECT_EQ(objects[1].flip_x, 1);
    EXPECT_EQ(objects[1].game_value[0], 0);  // refilled from the sprite
    EXPECT_EQ(objects[1].height, 10);
    EXPECT_EQ(objects[2].sprite_bitmap, 5);
    EXPECT_EQ(objects[2].colour, 4);
    EXPECT_EQ(objects[2].light, 9);
    // The path object became object 3 at its first waypoint.
    EXPECT_EQ(Ani_Objects_Index[0].object, 3);
    EXPECT_EQ(objects[3].type, 5);
    EXPECT_EQ(objects[3].light, 15);
    EXPECT_EQ(objects[3].x, 0.0);

    // Cells, with colour and light forced into 0..15.
    EXPECT_EQ(world[0].tile, 12);
    EXPECT_EQ(world[0].floor_height[2], -7);
    EXPECT_EQ(world[0].ceiling_height[1], 33);
    EXPECT_EQ(world[5].colour, 0);
    EXPECT_EQ(world[5].light, 15);
    EXPECT_EQ(world[11].colour, 7);
    EXPECT_EQ(world[11].light, 2);
    EXPECT_EQ(world[1].tile, 0);

    // The cell lists: object 1 (48 wide at x 12, z 24) is in row 2 from
    // column trunc((12 - 24) / 12) = -1: cells 0..3 of that row list it.
    EXPECT_EQ(objects[1].cell_row, 2);
    EXPECT_EQ(objects[1].cell_column, -1);
    EXPECT_EQ(tiles_obj_count[2 * 4 + 0], 1);
    EXPECT_EQ(tiles_obj[2 * 4 + 3].object[0], 1);
    EXPECT_EQ(Object_EStuff[17].own_sprite_bitmap, -1);
}

TEST_F(LevelLoad, LfOnlyAndCrOnlyFilesReadLikeCrLf) {
    add_full_pictures();
    std::string lf, cr;
    for (const char *p = kFullDefinition; *p; p++) {
        if (*p == '\r') {
            cr += '\r';
            continue;
        }
        if (*p != '\n') {
            cr += *p;
        }
        lf += *p;
    }
    for (const std::string *text : {&lf, &cr}) {
        ASSERT_EQ(load(*text), 0);
        EXPECT_EQ(bitmap_count, 5);
        EXPECT_EQ(sprite_bitmap_count, 7);
        EXPECT_EQ(animated_bitmap_count, 3);
        EXPECT_EQ(tiles[12].wall_low_x, 2);
        EXPECT_EQ(sprites[2].game_value[7], -8);
        EXPECT_EQ(moving_cell_count, 1);
        EXPECT_EQ(animated_object_count, 1);
        EXPECT_EQ(object_count, 1);  // no map: only the path object
        Free_Level();
    }
}

TEST_F(LevelLoad, MissingDefinitionReturnsOneAndKeepsNothing) {
    EXPECT_EQ(Load_Level("level\\absent.def", nullptr, 1), 1);
    EXPECT_EQ(tiles, nullptr);
    EXPECT_EQ(objects, nullptr);
    EXPECT_EQ(world, nullptr);
    EXPECT_FALSE(Load_Level_Definition_Open());
    Free_Level();  // nothing to free, and nothing to complain about
    EXPECT_EQ(g_messages.size(), 0u) << messages();
}

TEST_F(LevelLoad, AtlasCountsFloorsAndWallsSeparately) {
    // Walls first, an animation in between, nine floors: the ninth floor
    // starts the second band, the walls follow both floor bands.
    std::string def = "@d32\r\n@e64\r\n@f128\r\n$W0=w\r\n#F0=f\r\n>AN=F0,1\r\n$W1=w\r\n";
    for (int i = 1; i < 9; i++) {
        def += "#F" + std::to_string(i) + "=f\r\n";
    }
    for (int i = 2; i < 5; i++) {
        def += "$W" + std::to_string(i) + "=w\r\n";
    }
    def += "$W5=w\r\n";
    ASSERT_EQ(load(def), 0);
    const uint32_t F = 2 * 32 * 256;   // 9 floors, 8 to a band
    const uint32_t W = 2 * 128 * 256;  // 6 walls, 4 to a band
    EXPECT_EQ(tile_buffer_size, F + W);
    EXPECT_EQ(bitmap_index[Find_Bitmap("W0")].atlas_offset, F);
    EXPECT_EQ(bitmap_index[Find_Bitmap("W1")].atlas_offset, F + 64);
    EXPECT_EQ(bitmap_index[Find_Bitmap("W3")].atlas_offset, F + 192);
    EXPECT_EQ(bitmap_index[Find_Bitmap("W4")].atlas_offset, F + 128 * 256);
    EXPECT_EQ(bitmap_index[Find_Bitmap("W5")].atlas_offset, F + 128 * 256 + 64);
    EXPECT_EQ(bitmap_index[Find_Bitmap("F7")].atlas_offset, 224u);
    EXPECT_EQ(bitmap_index[Find_Bitmap("F8")].atlas_offset, 32u * 256u);
    EXPECT_EQ(bitmap_index[Find_Bitmap("AN")].atlas_offset, 0u);
    // Every bitmap lies inside the buffer.
    for (int i = 0; i < bitmap_count; i++) {
        EXPECT_LE(bitmap_index[i].atlas_offset, tile_buffer_size) << i;
    }
}

// The tile buffer holds the bands that the named pictures need, no more: a
// definition without "#" or "$" lines gets no band at all (it used to get one
// of each kind, 2 GB for "@f8000000"), walls only get no floor band.
TEST_F(LevelLoad, TileBufferHoldsOnlyTheBandsOfTheNamedPictures) {
    ASSERT_EQ(load("@d32\r\n@e32\r\n@f256\r\n;\r\n"), 0);
    EXPECT_EQ(tile_buffer_size, 0u);
    Free_Level();
    ASSERT_EQ(load("@d32\r\n@e64\r\n@f256\r\n$W0=w\r\n"), 0);
    EXPECT_EQ(tile_buffer_size, 256u * 256u);
    EXPECT_EQ(bitmap_index[Find_Bitmap("W0")].atlas_offset, 0u);
}

TEST_F(LevelLoad, FailedPictureGivesSizesZeroNotThePreviousOnes) {
    g_fake_pictures = {{"big.png", 200, 100}};
    ASSERT_EQ(load("@d32\r\n@e32\r\n@f32\r\n^BIG=big.png\r\n^LOST=lost.png\r\n&1=LOST,-50,-50,0,0,0,0,0,0,0,0,0\r\n"),
              0);
    const SPRITE_BITMAP &lost = sprite_bitmap_index[1];
    EXPECT_EQ(lost.texture, 0u);
    EXPECT_EQ(lost.image_width, 0);
    EXPECT_EQ(lost.display_height, 0);
    EXPECT_EQ(sprites[1].height, 0);
    EXPECT_EQ(sprites[1].width, 0);
    EXPECT_EQ(sprite_bitmap_index[0].image_width, 200);
}

TEST_F(LevelLoad, FreeLevelDeletesEachTextureOnceAndNullsTables) {
    add_full_pictures();
    ASSERT_EQ(load(kFullDefinition), 0);
    Free_Level();
    EXPECT_EQ(g_deleted_textures.size(), 9u);  // nine pictures; animation entries share theirs
    EXPECT_EQ(g_background_unloads, 1);
    EXPECT_EQ(tiles, nullptr);
    EXPECT_EQ(sprite_bitmap_index, nullptr);
    EXPECT_EQ(tile_buffer, nullptr);
    EXPECT_EQ(world, nullptr);
    EXPECT_EQ(tiles_obj, nullptr);
    EXPECT_EQ(tiles_obj_count, nullptr);
    EXPECT_EQ(bitmap_count, 5);  // counts stay
    Free_Level();                // a second free finds nothing and says nothing
    EXPECT_EQ(g_deleted_textures.size(), 9u);
    EXPECT_FALSE(shown("NULL pointer")) << messages();
}

TEST_F(LevelLoad, DefinitionWithoutBitmapsHasNoTileBuffer) {
    ASSERT_EQ(load("@a2\r\n@b2\r\n"), 0);
    EXPECT_EQ(tile_buffer, nullptr);
    Free_Level();
    EXPECT_EQ(g_messages.size(), 0u) << messages();
}

// ---- Maps ----

const char *const kSmallDefinition =
    "@a4\r\n@b3\r\n@d32\r\n@e32\r\n@f32\r\n#A=a\r\n^S=s\r\n%1=A,A,A,A,A,A\r\n"
    "&3=S,10,30,0,0,0,0,0,0,0,0,0\r\n";

TEST_F(LevelLoad, OldFormatKeepsCoordinates) {
    MapFile map = full_map();
    map.new_format = false;
    for (MapObject &o : map.objects) {
        o.type = 3;
    }
    for (MapCell &c : map.cells) {
        c.tile = c.tile != 0 ? 1 : 0;
    }
    const std::string bytes = map_bytes(map);
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(kSmallDefinition, &bytes), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reading a map saved in the OLD format...\n");
    EXPECT_EQ(object_count, 2);
    EXPECT_DOUBLE_EQ(objects[1].x, 24.0);
    EXPECT_DOUBLE_EQ(objects[1].z, 48.0);
    EXPECT_EQ(world[0].tile, 1);
    EXPECT_EQ(world[5].light, 15);
}

TEST_F(LevelLoad, MapSizesOtherThanTheWorld) {
    struct Case {
        int16_t rows, columns;
    } cases[] = {{2, 3}, {5, 6}, {3, 4}, {0, 0}};
    for (const Case &c : cases) {
        MapFile map;
        map.objects.clear();
        map.objects.push_back(MapObject{});
        map.rows = c.rows;
        map.columns = c.columns;
        map.cells.resize(static_cast<size_t>(c.rows) * c.columns);
        for (int r = 0; r < c.rows; r++) {
            for (int col = 0; col < c.columns; col++) {
                MapCell &cell = map.cells[static_cast<size_t>(r) * c.columns + col];
                cell.tile = 1;
                cell.floor[0] = static_cast<int16_t>(r * 10 + col);
            }
        }
        const std::string bytes = map_bytes(map);
        testing::internal::CaptureStdout();
        ASSERT_EQ(load(kSmallDefinition, &bytes), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        const bool same = c.rows == 3 && c.columns == 4;
        EXPECT_EQ(out, same ? "" : "WARNING!. Height or Size of the world\nhas changed.\n");
        EXPECT_EQ(object_count, 0);
        for (int r = 0; r < 3; r++) {
            for (int col = 0; col < 4; col++) {
                const WORLD_CELL &cell = world[r * 4 + col];
                const bool stored = r < c.rows && col < c.columns;
                EXPECT_EQ(cell.tile, stored ? 1 : 0) << c.rows << "x" << c.columns << " at " << r << "," << col;
                EXPECT_EQ(cell.floor_height[0], stored ? r * 10 + col : 0);
                EXPECT_EQ(cell.light, 15);
            }
        }
        Free_Level();
    }
}

TEST_F(LevelLoad, MissingMapLeavesTheWorldClear) {
    write_file("level\\test.def", kSmallDefinition);
    ASSERT_EQ(Load_Level("level\\test.def", "level\\nothing.map", 1), 0);
    EXPECT_EQ(object_count, 0);
    EXPECT_EQ(world[0].light, 15);
}

TEST_F(LevelLoad, PathObjectsStayOutWithoutTheFlag) {
    add_full_pictures();
    ASSERT_EQ(load(kFullDefinition, nullptr, 0), 0);
    EXPECT_EQ(object_count, 0);
    EXPECT_EQ(Ani_Objects_Index[0].object, 5);  // still the sprite number
}

// The cell scan goes over blocks of eight cells and then the rest: a value
// out of range is found in either part, and only then are the cells rewritten.
TEST_F(LevelLoad, ColourAndLightOutOfRangeAreForcedInEveryPartOfTheGrid) {
    for (const int at : {3, 9}) {
        MapFile map;
        map.rows = 3;
        map.columns = 4;
        map.cells.resize(12);
        map.scale = 12;
        map.cells[at].colour = 16;
        map.cells[at].light = 16;
        map.cells[at + 1].colour = 15;
        map.cells[at + 1].light = 0;
        const std::string bytes = map_bytes(map);
        ASSERT_EQ(load(kSmallDefinition, &bytes), 0) << at;
        EXPECT_EQ(world[at].colour, 0) << at;
        EXPECT_EQ(world[at].light, 15) << at;
        EXPECT_EQ(world[at + 1].colour, 15) << at;
        EXPECT_EQ(world[at + 1].light, 0) << at;
        Free_Level();
    }
}

TEST_F(LevelLoad, NonFiniteObjectIsInNoCell) {
    MapFile map;
    MapObject o;
    o.type = 3;
    o.x = std::nan("");
    o.z = 1e300;
    map.objects.push_back(o);
    map.rows = 3;
    map.columns = 4;
    map.cells.resize(12);
    map.scale = 12;
    const std::string bytes = map_bytes(map);
    ASSERT_EQ(load(kSmallDefinition, &bytes), 0);
    EXPECT_FALSE(World_Point_Inside(objects[1].x, objects[1].z));
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(tiles_obj_count[i], 0) << i;
    }
}

// The cell tables come from the heap that the last level gave back: a load
// after a bigger level must show nothing of it, field by field.
TEST_F(LevelLoad, LoadAfterABiggerLevelKeepsNothingOfIt) {
    std::string big_definition = kSmallDefinition;
    big_definition.replace(0, std::strlen("@a4\r\n@b3"), "@a8\r\n@b6");
    MapFile big;
    big.objects.push_back(MapObject{});
    big.objects.back().type = 3;
    big.rows = 6;
    big.columns = 8;
    big.cells.resize(48);
    for (MapCell &cell : big.cells) {
        cell.tile = 1;
        for (int i = 0; i < 4; i++) {
            cell.floor[i] = static_cast<int16_t>(40 + i);
            cell.ceiling[i] = static_cast<int16_t>(-40 - i);
        }
        cell.colour = 7;
        cell.light = 3;
    }
    std::string bytes = map_bytes(big);
    ASSERT_EQ(load(big_definition, &bytes), 0);
    Free_Level();

    MapFile small;
    small.rows = 2;
    small.columns = 2;
    small.cells.resize(4);
    small.cells[3].tile = 1;
    small.cells[3].floor[1] = 5;
    bytes = map_bytes(small);
    // A freed block of the grid's size full of other bytes, for the grid to
    // be given again.
    void *dirty = Mem_Alloc(12 * sizeof(WORLD_CELL), "dirty block");
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0x5a, 12 * sizeof(WORLD_CELL));
    Mem_Free(dirty);
    ASSERT_EQ(load(kSmallDefinition, &bytes), 0);
    for (int i = 0; i < 12; i++) {
        WORLD_CELL expected{};
        expected.light = 15;
        if (i == 4 + 1) {  // the map's cell (1, 1)
            expected.tile = 1;
            expected.floor_height[1] = 5;
        }
        const WORLD_CELL &cell = world[i];
        EXPECT_EQ(cell.tile, expected.tile) << i;
        EXPECT_EQ(cell.reserved, 0) << i;
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(cell.floor_height[k], expected.floor_height[k]) << i << " corner " << k;
            EXPECT_EQ(cell.ceiling_height[k], 0) << i << " corner " << k;
        }
        EXPECT_EQ(cell.colour, 0) << i;
        EXPECT_EQ(cell.light, 15) << i;
        EXPECT_EQ(tiles_obj_count[i], 0) << i;
    }
    EXPECT_EQ(object_count, 0);
}

}  // namespace
