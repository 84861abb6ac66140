// The error table of the level files and its effects: loading goes on, or
// the program ends (after closing the definition file where it says so).
// Damaged definition and map files are refused cleanly.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "game/world/game_errors.h"
#include "game/world/level_load.h"
#include "game/world/world.h"
#include "level_fixture.h"

namespace {

// The small definition the rows build on: a world of 4 columns and 3 rows, bitmaps A and W, sprite
// bitmap S, tile 1 and sprite 0. Rows clash with or refer to these names and numbers, so changing
// one here can change which error a row meets. No picture files are written for a, w and s, yet a
// load returns 0 with no message, as MapOfObjectZeroOnly checks.
const std::string kPrelude =
    "@a4\r\n@b3\r\n@d32\r\n@e32\r\n@f32\r\n#A=a\r\n$W=w\r\n^S=s\r\n%1=A,A,W,W,W,W\r\n"
    "&0=S,10,10,0,0,0,0,0,0,0,0,0\r\n";
// The end of many messages: Load_Level's two file names, the second printed as (null) because
// these loads pass no map.
const std::string kNames = "(level\\test.def, (null))";

// Both exit with code 1; they differ in whether the definition file is closed by then. ENDS leaves
// it open for the exit routine to find, CLOSES_ENDS does not.
enum Effect { ENDS, CLOSES_ENDS };

struct EndRow {
    const char *rule;
    std::string lines;    // after the prelude
    // Compared as literal text, so double spaces and odd spellings in the table must match the
    // program's own.
    std::string message;  // shown after "Error: "
    Effect effect;
};

// Names are compared after upper-casing: ^s clashes with S. Names from # and $ share one set, so
// $A clashes with #A. A moving cell is *z,x=tile, up and down altitude and a mode, then altitude,
// speed and delay per frame; leaving off the tail reaches the missing-value messages one by one. A
// waypoint is x, y, z, speed, delay. Some size rows sit just outside a limit, others far beyond:
// 257 is over 256, 200 x 200 is 40000 cells against 32767, and a 39-character macro name grows to
// 41 with its 00.
const EndRow kEndRows[] = {
    {"macro without its values", "]FIRE fx\\fire,3\r\n",
     "Parameters missing in super animated bitmap in Load_Level" + kNames, ENDS},
    {"background without H", "@j back.png\r\n", "Parameter missing in Background (hor) in Load_Level" + kNames, ENDS},
    {"background without V", "@j back.png,120\r\n", "Parameter missing in Background (ver) in Load_Level" + kNames,
     ENDS},
    {"duplicate bitmap", "$A=b\r\n", "Bitmap name A already exist in Load_Level" + kNames, CLOSES_ENDS},
    {"duplicate sprite bitmap", "^s=b\r\n", "Sprite Bitmap name S already exist in Load_Level" + kNames, CLOSES_ENDS},
    {"animation named like a bitmap", ">w=A,1\r\n", "Bitmap name W already exist  in Load_Level" + kNames, ENDS},
    {"unknown frame", ">AN=A,1,B,2\r\n", "Bitmap B doesn't exist in Load_Level" + kNames, ENDS},
    {"unknown sprite frame", "<AN=A,1\r\n", "Sprite Bitmap A doesn't exist in Load_Level" + kNames, ENDS},
    {"frame without delay", "<AN=S,1,S\r\n", "Delay Parameter missing in animated bitmap AN in Load_Level" + kNames,
     ENDS},
    {"animation without frames", ">AN=\r\n", "Animated bitmap AN should have at least 1 frame in Load_Level" + kNames,
     ENDS},
    {"tile number outside 1..299", "%300=A,A,A,A,A,A\r\n", "Wrong tile number 300 in Load_Level" + kNames, CLOSES_ENDS},
    {"tile 0", "%0=A,A,A,A,A,A\r\n", "Wrong tile number 0 in Load_Level" + kNames, CLOSES_ENDS},
    {"tile defined twice", "%1=A,A,A,A,A,A\r\n", "Tile number 1 already defined in Load_Level" + kNames, CLOSES_ENDS},
    {"tile with five values", "%2=A,A,A,A,A\r\n", "Very Few parameters in tile number 2 in Load_Level" + kNames,
     CLOSES_ENDS},
    {"'!' on a ceiling", "%2=A,A!,A,A,A,A\r\n",
     "ERROR: You can't use the property '!' for floors - Tile 2 in Load_Level" + kNames, ENDS},
    {"unknown tile bitmap", "%2=A,A,W,W,W,ROCK!\r\n", "Bitmap name ROCK doesn't exist in Load_Level" + kNames,
     CLOSES_ENDS},
    {"sprite number 299", "&299=S,1,1,0,0,0,0,0,0,0,0,0\r\n", "Wrong sprite number 299 in Load_Level" + kNames,
     CLOSES_ENDS},
    {"sprite defined twice", "&0=S,1,1,0,0,0,0,0,0,0,0,0\r\n", "Sprite number 0 already defined in Load_Level" + kNames,
     CLOSES_ENDS},
    {"sprite with eleven values", "&1=S,1,1,0,0,0,0,0,0,0,0\r\n",
     "Very Few parameters in sprite number 1 in Load_Level" + kNames, CLOSES_ENDS},
    {"sprite of NULL", "&1=NULL,1,1,0,0,0,0,0,0,0,0,0\r\n",
     "Sprite Bitmap name NULL doesn't exist in Load_Level" + kNames, CLOSES_ENDS},
    {"moving cell without MODE", "*1,1=1,10,0\r\n",
     "Parameters missing in moving cell (z:1, x:1) in Load_Level" + kNames, ENDS},
    {"moving cell of an undefined tile", "*1,2=7,10,0,0,1,1,1,2,2,2\r\n",
     "Tile number 7 used by an animated cell (z:1, x:2) is NOT defined in Load_Level" + kNames, ENDS},
    {"moving frame without speed", "*1,1=1,10,0,0,5\r\n",
     "Speed parameter missing in moving cell (z:1, x:1) in Load_Level" + kNames, ENDS},
    {"moving frame without delay", "*1,1=1,10,0,0,5,1\r\n",
     "Delay parameter missing in moving cell (z:1, x:1) in Load_Level" + kNames, ENDS},
    {"moving cell of one frame", "*1,1=1,10,0,0,5,1,1\r\n",
     "Moving cell (z:1, x:1) should have at least 2 frames in Load_Level" + kNames, ENDS},
    {"path object of an undefined sprite", "+9=0,0,0,1,1\r\n",
     "Sprite number 9 used by an animated object, is NOT defined in Load_Level" + kNames, ENDS},
    {"waypoint without Z", "+0=0,0\r\n", "'Z' parameter missing in animated object 0 in Load_Level " + kNames, ENDS},
    {"waypoint without delay", "+0=0,0,0,1\r\n", "Delay parameter missing in animated object 0 in Load_Level " + kNames,
     ENDS},
    {"path without waypoints", "+0=\r\n", "Animated object 0 should have at least 1 frame in Load_Level " + kNames,
     ENDS},
    {"path leg of speed 0", "+0=0,0,0,0,1,12,0,0,3,1\r\n",
     "Speed 0 should be at least 1 in animated object 0 in Load_Level " + kNames, ENDS},
    {"cell size 0", "@c0\r\n", "Wrong level parameter @c 0 in Load_Level" + kNames, CLOSES_ENDS},
    {"floor size not dividing 256", "@d48\r\n", "Wrong level parameter @d 48 in Load_Level" + kNames, CLOSES_ENDS},
    {"wall width above 256", "@e512\r\n", "Wrong level parameter @e 512 in Load_Level" + kNames, CLOSES_ENDS},
    {"wall height 0", "@f-1\r\n", "Wrong level parameter @f -1 in Load_Level" + kNames, CLOSES_ENDS},
    {"wall taller than a band of the tile buffer", "@f257\r\n", "Wrong level parameter @f 257 in Load_Level" + kNames,
     CLOSES_ENDS},
    {"wall height of 8000000 (2 GB of tile buffer)", "@f8000000\r\n",
     "Wrong level parameter @f 8000000 in Load_Level" + kNames, CLOSES_ENDS},
    {"no columns", "@a0\r\n", "Wrong level parameter @a 0 in Load_Level" + kNames, CLOSES_ENDS},
    {"too many cells", "@a200\r\n@b200\r\n", "Wrong world size 200 x 200 (at most 32767 cells) in Load_Level" + kNames,
     CLOSES_ENDS},
    {"name of 40 characters", "#ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ=a\r\n",
     "Bitmap name ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ is too long (maximum 39) in Load_Level" + kNames,
     CLOSES_ENDS},
    {"macro name too long once numbered", "]ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHI p,1,1\r\n",
     "Sprite Bitmap name ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHI00 is too long (maximum 39) in Load_Level" + kNames,
     CLOSES_ENDS},
    {"line of 10000 bytes", std::string(10000, 'x') + "\r\n", "ERROR : Line is too long! ( maximun 9999 )", ENDS},
    {"LF-free file of 10000 bytes", std::string(10000, ';'), "ERROR : Line is too long! ( maximun 9999 )", ENDS},
};

// GoogleTest finds this by argument-dependent lookup and prints the rule in place of the raw bytes
// of the row.
void PrintTo(const EndRow &row, std::ostream *os) { *os << row.rule; }

class LevelErrors : public LevelTest, public testing::WithParamInterface<EndRow> {};

// Load_Level runs in a child process, whose standard error holds the message from record_message
// and then the line from reporting_exit. The pattern joins the two with a group that also takes
// line feeds, so further output may stand between them.
TEST_P(LevelErrors, EndsTheProgram) {
    const EndRow &row = GetParam();
    const std::string tail = row.effect == CLOSES_ENDS ? "definition open=0" : "definition open=1";
    write_file("level\\test.def", kPrelude + row.lines);
    EXPECT_EXIT(
        {
            install_reporting_exit();
            Load_Level("level\\test.def", nullptr, 1);
        },
        testing::ExitedWithCode(1), literal("Error: " + row.message) + "(.|\n)*" + tail)
        << row.rule;
}

INSTANTIATE_TEST_SUITE_P(Table, LevelErrors, testing::ValuesIn(kEndRows), [](const auto &info) {
    // GoogleTest wants letters, digits and underscores in a test name: "tile 0" becomes tile_0.
    // Two rules that differ in punctuation alone would collide, and duplicate names are refused.
    std::string name;
    for (char c : std::string(info.param.rule)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

using LevelEnds = LevelTest;

// Before "@d", "@e" and "@f" there is no tile buffer for a picture.
TEST_F(LevelEnds, PictureBeforeTheTileBufferParameters) {
    for (const char *line : {"#A=a\r\n", "$A=a\r\n", "^A=a\r\n"}) {
        // @f is the one left out, so having two of the three sizes is not enough. The pattern says
        // nothing of the definition file, so this test does not fix whether it is closed.
        write_file("level\\test.def", std::string("@d32\r\n@e32\r\n") + line);
        EXPECT_EXIT(
            {
                install_reporting_exit();
                Load_Level("level\\test.def", nullptr, 1);
            },
            testing::ExitedWithCode(1), literal("Error: ERROR FATAL in Load_Level" + kNames))
            << line;
    }
}

// Overfills three tables in turn. The counts need only exceed the capacity, so the test proves
// that a full table ends the program but does not pin the exact limit.
TEST_F(LevelEnds, TableCapacities) {
    std::string bitmaps = "@d1\r\n@e1\r\n@f1\r\n";
    for (int i = 0; i < 1000; i++) {
        bitmaps += "#B" + std::to_string(i) + "=b\r\n";
    }
    std::string sprite_bitmaps = kPrelude;
    for (int i = 0; i < 1500; i++) {
        sprite_bitmaps += "^P" + std::to_string(i) + "=p\r\n";
    }
    std::string animations = kPrelude;
    for (int i = 0; i < 300; i++) {
        animations += ">AN" + std::to_string(i) + "=A,1\r\n";
    }
    struct Case {
        std::string def;
        std::string message;
    } cases[] = {
        {bitmaps, "Too many bitmaps in Load_Level" + kNames},
        {sprite_bitmaps, "Too many Sprite Bitmaps in Load_Level" + kNames},
        {animations, "Too many animated Bitmaps in Load_Level" + kNames},
    };
    for (const Case &c : cases) {
        write_file("level\\test.def", c.def);
        EXPECT_EXIT(
            {
                install_reporting_exit();
                Load_Level("level\\test.def", nullptr, 1);
            },
            testing::ExitedWithCode(1), literal("Error: " + c.message))
            << c.message;
    }
}

// ---- Rows that go on ----

using LevelGoesOn = LevelTest;

// One definition gathers mistakes that do not stop the loader: load must return 0 although they
// are reported. Contrast <S=S,1 here with >w=A,1 in the table: a '<' animation may take the name
// of a sprite bitmap after a message, whereas the '>' one ends the program.
TEST_F(LevelGoesOn, ReportsAndKeepsWhatFits) {
    // 45 pairs from S,0 to S,44, five more than fit; the delay equals the frame's index, so the
    // kept ones can be told apart.
    std::string long_animation = "<LONG=";
    for (int i = 0; i < 45; i++) {
        long_animation += (i ? ",S," : "S,") + std::to_string(i);
    }
    // The altitude of each frame is its index. Of 31 frames 29 stay, so the last kept altitude is
    // 28.
    std::string long_cell = "*1,1=1,10,0,0";
    for (int i = 0; i < 31; i++) {
        long_cell += "," + std::to_string(i) + ",1,1";
    }
    std::string long_path = "+0=";
    for (int i = 0; i < 31; i++) {
        long_path += (i ? "," : "") + std::to_string(i) + ",0,0,1,1";
    }
    // The four '*' lines cover a cell whose lower face is above its upper one (up 0, down 10), the
    // one with too many frames, and two outside the world: z 9 with 3 rows, and x -1.
    const std::string def = kPrelude + "@j back.png,90,120\r\n" + "<S=S,1\r\n" + long_animation + "\r\n" +
                            "*2,3=1,0,10,0,1,1,1,2,2,2\r\n" + long_cell + "\r\n" + long_path + "\r\n" +
                            "*9,1=1,10,0,0,1,1,1,2,2,2\r\n" + "*1,-1=1,10,0,0,1,1,1,2,2,2\r\n";
    ASSERT_EQ(load(def), 0) << messages();
    const std::string n = " in Load_Level" + kNames;
    EXPECT_TRUE(shown("Error: *Scale 90 for background should be at least 100" + n)) << messages();
    EXPECT_FALSE(shown("Scale 120"));
    EXPECT_TRUE(shown("Error: Sprite Bitmap name S already exist" + n));
    EXPECT_TRUE(shown("Error: You cant have more than 40 frames in animated bitmap LONG" + n));
    EXPECT_TRUE(shown("Error: The down face altitude cant be higher than the up face in moving cell (z:2, x:3)" + n));
    EXPECT_TRUE(shown("Error: You can't have more than 30 frames per moving cell (z:1, x:1)" + n));
    EXPECT_TRUE(shown("Error: You can't have more than 30 waypoints per animated object 0 in Load_Level " + kNames));
    EXPECT_TRUE(shown("Error: Moving cell (z:9, x:1) is outside the world" + n));
    EXPECT_TRUE(shown("Error: Moving cell (z:1, x:-1) is outside the world" + n));
    EXPECT_EQ(g_close_requests, static_cast<int>(g_messages.size()));

    const ANIMATED_BITMAP &a = animated_bitmap_index[animated_bitmap_count - 1];
    EXPECT_EQ(a.frame_count, 40);
    EXPECT_EQ(a.delay[39], 39);
    ASSERT_EQ(moving_cell_count, 2);  // the two outside the world were dropped
    // Entry 0 is the cell at z 2, x 3, kept in spite of its message, so the long one is entry 1.
    EXPECT_EQ(mov_cell_index[1].frame_count, 29);
    EXPECT_EQ(mov_cell_index[1].altitude[28], 28);
    EXPECT_EQ(Ani_Objects_Index[0].waypoint_count, 29);
    EXPECT_EQ(Ani_Objects_Index[0].wx[28], 28);
    // The duplicate "<" still made its animation; lookups find the first S.
    EXPECT_EQ(Find_Sprite_Bitmap("S"), 0);
}

// The 201st line of each kind is reported and dropped, and the first 200 stay. The cells all name
// place 0,0, so repeats there are no error of their own.
TEST_F(LevelGoesOn, TooManyMovingCellsAndPathObjectsAreDropped) {
    std::string def = kPrelude;
    for (int i = 0; i < 201; i++) {
        def += "*0,0=1,10,0,0,1,1,1,2,2,2\r\n";
    }
    for (int i = 0; i < 201; i++) {
        def += "+0=0,0,0,1,1\r\n";
    }
    ASSERT_EQ(load(def, nullptr, 0), 0);
    EXPECT_EQ(moving_cell_count, 200);
    EXPECT_EQ(animated_object_count, 200);
    EXPECT_TRUE(shown("Error: Too many moving cells in Load_Level" + kNames));
    EXPECT_TRUE(shown("Error: Too many animated objects in Load_Level" + kNames));
    // A path of one waypoint stands still: no steps, no moves.
    EXPECT_EQ(Ani_Objects_Index[0].steps[0], 0.0);
    EXPECT_EQ(Ani_Objects_Index[0].dx[0], 0.0);
}

// ---- Damaged maps ----

struct MapRow {
    const char *rule;
    std::string bytes;
    std::string message;
};

// A sound map to damage: 3 x 4 = 12 cells of tile 0 and object 0 alone, matching the prelude's
// world. Tile 0 is accepted in a cell although a definition may not define it.
MapFile small_map() {
    MapFile map;
    map.rows = 3;
    map.columns = 4;
    map.cells.resize(12);
    return map;
}

// Builds maps that differ from small_map in one respect. The good file is 8 header bytes, 59 for
// object 0, 4 for the size and 12 x 22 = 264 for the cells, 335 in all, so the cuts to 5, 40 and
// 334 bytes fall in the header, in object 0 and in the last cell.
std::vector<MapRow> map_rows() {
    const std::string good = map_bytes(small_map());
    MapFile many = small_map();
    // The file still holds object 0 alone, so the count has to be refused before the objects are
    // read; otherwise the message would be that the file is truncated.
    many.count_override = 999;
    MapFile negative = small_map();
    negative.count_override = -5;
    MapFile old_negative = small_map();
    old_negative.new_format = false;
    old_negative.count_override = -2;
    MapFile scale0 = small_map();
    scale0.scale = 0;
    MapFile undefined_tile = small_map();
    // With 12 cells, 0 to 7 make the block of eight and 8 to 11 are the rest; cell 7 is the last
    // of the block.
    undefined_tile.cells[7].tile = 7;
    MapFile negative_tile = small_map();
    negative_tile.cells[0].tile = -1;
    MapFile tile_past_the_table = small_map();  // in the cells after the scan's block of eight
    tile_past_the_table.cells[9].tile = 400;
    MapFile tile_past_512 = small_map();  // in the block
    tile_past_512.cells[2].tile = 600;
    MapFile dropped_column = small_map();  // a dropped column's tile is checked too
    dropped_column.columns = 5;
    dropped_column.cells.resize(15);
    // The map's rows are 5 cells here, so index 4 is row 0, column 4, one past the world's 4
    // columns.
    dropped_column.cells[4].tile = 300;
    MapFile undefined_sprite = small_map();
    MapObject o;
    o.type = 7;
    undefined_sprite.objects.push_back(o);
    const std::string m = "level\\test.map";
    return {
        {"more than 998 objects", map_bytes(many), "Wrong number of objects 999 in the map file " + m},
        {"negative count", map_bytes(negative), "Wrong number of objects -5 in the map file " + m},
        {"negative count in the old format", map_bytes(old_negative),
         "Wrong number of objects -2 in the map file " + m},
        {"scale 0", map_bytes(scale0), "Wrong scale 0 in the map file " + m},
        {"empty file", "", "The map file " + m + " is truncated"},
        {"cut in the header", good.substr(0, 5), "The map file " + m + " is truncated"},
        {"cut in the objects", good.substr(0, 40), "The map file " + m + " is truncated"},
        {"cut in the cells", good.substr(0, good.size() - 1), "The map file " + m + " is truncated"},
        {"undefined tile", map_bytes(undefined_tile),
         "Tile number 7 used in the map file " + m + " is not defined in the def file level\\test.def!"},
        {"negative tile", map_bytes(negative_tile),
         "Tile number -1 used in the map file " + m + " is not defined in the def file level\\test.def!"},
        {"tile 400", map_bytes(tile_past_the_table),
         "Tile number 400 used in the map file " + m + " is not defined in the def file level\\test.def!"},
        {"tile 600", map_bytes(tile_past_512),
         "Tile number 600 used in the map file " + m + " is not defined in the def file level\\test.def!"},
        {"tile of a dropped column", map_bytes(dropped_column),
         "Tile number 300 used in the map file " + m + " is not defined in the def file level\\test.def!"},
        {"object of an undefined sprite", map_bytes(undefined_sprite),
         "Sprite 7 is NOT defined! Add a line starting with &7= in the level's .def file"},
    };
}

using LevelMapErrors = LevelTest;

// The definition is written once and is sound, so the error comes from the map. Every row expects
// the definition to be closed by then, so these map errors have no ENDS kind.
TEST_F(LevelMapErrors, DamagedMapsAreRefused) {
    write_file("level\\test.def", kPrelude);
    for (const MapRow &row : map_rows()) {
        write_file("level\\test.map", row.bytes);
        EXPECT_EXIT(
            {
                install_reporting_exit();
                Load_Level("level\\test.def", "level\\test.map", 1);
            },
            testing::ExitedWithCode(1), literal("Error: " + row.message) + "(.|\n)*definition open=0")
            << row.rule;
    }
}

// Objects 0 to 997 fill the table, so the path object, which would be 998, has no place. The count
// written is 997, which is within what the loader accepts in a map, so the error comes from adding
// the path object.
TEST_F(LevelMapErrors, PathObjectsPastTheObjectLimit) {
    MapFile map = small_map();
    MapObject o;                 // type 0 is defined in the prelude
    map.objects.resize(998, o);  // objects 0..997
    write_file("level\\test.def", kPrelude + "+0=0,0,0,1,1\r\n");
    write_file("level\\test.map", map_bytes(map));
    EXPECT_EXIT(
        {
            install_reporting_exit();
            Load_Level("level\\test.def", "level\\test.map", 1);
        },
        testing::ExitedWithCode(1), literal("Error: I cant create more objects"));

    // One fewer map object leaves room for it.
    map.objects.resize(997);
    // Objects 0 to 996 are from the map and the path object becomes 997. object_count leaves
    // object 0 out, so it is the highest index in use.
    const std::string bytes = map_bytes(map);
    ASSERT_EQ(load(kPrelude + "+0=0,0,0,1,1\r\n", &bytes), 0);
    EXPECT_EQ(object_count, 997);
}

// Tiles 1 and 3 defined, 2 not: the map's cells are checked tile by tile,
// not against the highest defined number, in the scan's blocks and after them.
TEST_F(LevelMapErrors, TilesInAGapOfTheDefinitionAreRefused) {
    const std::string def = kPrelude + "%3=A,A,W,W,W,W\r\n";
    write_file("level\\test.def", def);
    const std::string m = "level\\test.map";
    const struct {
        int cell;
        int16_t tile;
    } cases[] = {{2, 2}, {9, 2}, {0, -1}, {5, 600}, {10, 4}};
    // Tile 2 lies in the gap, once in the block (cell 2) and once after it (cell 9); -1 and 600
    // lie outside 1..299, and 4 is just above the highest tile defined.
    for (const auto &c : cases) {
        MapFile map = small_map();
        map.cells[1].tile = 3;
        map.cells[c.cell].tile = c.tile;
        write_file("level\\test.map", map_bytes(map));
        EXPECT_EXIT(
            {
                install_reporting_exit();
                Load_Level("level\\test.def", "level\\test.map", 1);
            },
            testing::ExitedWithCode(1),
            literal("Error: Tile number " + std::to_string(c.tile) + " used in the map file " + m +
                    " is not defined in the def file level\\test.def!"))
            << c.cell;
    }
    // The defined ones on both sides of the gap load.
    MapFile map = small_map();
    map.cells[1].tile = 3;
    map.cells[9].tile = 1;
    const std::string bytes = map_bytes(map);
    ASSERT_EQ(load(def, &bytes), 0);
    // Map and world are both 4 columns wide, so a cell keeps its index: 9 is row 2, column 1.
    EXPECT_EQ(world[1].tile, 3);
    EXPECT_EQ(world[9].tile, 1);
}

TEST_F(LevelMapErrors, MapOfObjectZeroOnly) {
    const std::string bytes = map_bytes(small_map());
    ASSERT_EQ(load(kPrelude, &bytes), 0);
    EXPECT_EQ(object_count, 0);
    EXPECT_EQ(g_messages.size(), 0u) << messages();
}

}  // namespace

// A harness whose exit routine does not end the process (the level fuzz
// target throws) gets back what the cut-short load held from Free_Level.
TEST_F(LevelMapErrors, FreeLevelReleasesALoadCutShortByAFatalError) {
    struct CUT_SHORT {};
    GAME_EXIT previous = Game_Set_Exit([](int) { throw CUT_SHORT{}; });
    write_file("level\\test.def", kPrelude + "]FIRE fx\\fire,3\r\n");
    EXPECT_THROW(Load_Level("level\\test.def", nullptr, 1), CUT_SHORT);
    // The macro error is one of the ENDS rows: the file is still open when the throw leaves
    // Load_Level, and Free_Level is what closes it.
    EXPECT_TRUE(Load_Level_Definition_Open());
    Free_Level();
    EXPECT_FALSE(Load_Level_Definition_Open());
    EXPECT_EQ(tiles, nullptr);
    // The next load starts clean.
    write_file("level\\test.def", kPrelude);
    // The throwing routine is still installed, so a fatal error here would surface as an exception
    // and fail the test.
    EXPECT_EQ(Load_Level("level\\test.def", nullptr, 1), 0);
    Game_Set_Exit(previous);
}
