// The map records' byte layout, the cell of a point and the name lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "game/world/world.h"

namespace {

// Bytes of one object record packed by Python's struct module, an outside
// writer of the same little-endian layout.
std::string python_object_bytes(const char *values) {
    // The "<" means little-endian without padding, so the record is 10 + 3 + 16 + 24 + 4 + 2 = 59
    // bytes. sys.stdout.buffer takes raw bytes, with no text conversion.
    std::string command = "python3 -c \"import struct,sys; sys.stdout.buffer.write(struct.pack('<5h3B8h3d2h2b', ";
    command += values;
    // Error text is dropped; if python3 cannot run, the output is empty and the caller skips the
    // test.
    command += "))\" 2>/dev/null";
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char chunk[128];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        // Appended by length, because the record contains zero bytes that would end a C string.
        out.append(chunk, n);
    }
    pclose(pipe);
    return out;
}

TEST(WorldRecords, ObjectRecordMatchesPythonStructLayout) {
    std::string ref = python_object_bytes(
        "7, -2, 300, -400, 5, 1, 0, 255, 1, -1, 2, -2, 3, -3, 32767, -32768, "
        "1.5, -2.25, 1e300, -9999, 12, 15, -1");
    if (ref.empty()) {
        GTEST_SKIP() << "python3 not found: no outside reference for the object record";
    }
    // An assertion that stops the test, since the decode and the memcmp below read the full record
    // from ref.
    ASSERT_EQ(ref.size(), WORLD_OBJECT_BYTES);

    WORLD_OBJECT o{};
    World_Object_Decode(reinterpret_cast<const uint8_t *>(ref.data()), &o);
    EXPECT_EQ(o.type, 7);
    EXPECT_EQ(o.sprite_bitmap, -2);
    EXPECT_EQ(o.height, 300);
    EXPECT_EQ(o.width, -400);
    EXPECT_EQ(o.placed_width, 5);
    EXPECT_EQ(o.translucency, 1);
    EXPECT_EQ(o.flip_x, 0);
    // 255 must come back as 255 and not -1: the three bytes after the first five shorts are
    // unsigned, while colour and light are signed.
    EXPECT_EQ(o.flip_y, 255);
    const int16_t values[8] = {1, -1, 2, -2, 3, -3, 32767, -32768};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(o.game_value[i], values[i]) << i;
    }
    EXPECT_EQ(o.x, 1.5);
    EXPECT_EQ(o.y, -2.25);
    // Exact comparison is right here: the eight bytes of a double are carried over without
    // arithmetic.
    EXPECT_EQ(o.z, 1e300);
    EXPECT_EQ(o.cell_column, -9999);
    EXPECT_EQ(o.cell_row, 12);
    EXPECT_EQ(o.colour, 15);
    EXPECT_EQ(o.light, -1);

    uint8_t again[WORLD_OBJECT_BYTES];
    World_Object_Encode(&o, again);
    EXPECT_EQ(0, std::memcmp(again, ref.data(), WORLD_OBJECT_BYTES));
}

// Each value has differing bytes where it spans two, so a swapped byte order shows as well as a
// wrong offset. The fields are packed: game_value starts at 13, after five shorts and three bytes,
// and its 16 bytes put x at the odd offset 29.
TEST(WorldRecords, FieldsSitAtTheirOffsets) {
    WORLD_OBJECT o{};
    o.type = 0x0102;
    o.game_value[0] = 0x0304;
    o.x = 1.0;  // 0x3FF0000000000000
    o.cell_column = 0x0506;
    o.light = 9;
    uint8_t b[WORLD_OBJECT_BYTES];
    World_Object_Encode(&o, b);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(b[13], 0x04);
    EXPECT_EQ(b[14], 0x03);
    EXPECT_EQ(b[35], 0xF0);  // x at 29: the two top bytes of 1.0
    EXPECT_EQ(b[36], 0x3F);
    EXPECT_EQ(b[53], 0x06);
    EXPECT_EQ(b[54], 0x05);
    EXPECT_EQ(b[58], 9);

    WORLD_CELL c{};
    c.tile = 0x0A0B;
    // Four floor heights of two bytes start at offset 4, so the last is at 4 + 3 * 2 = 10. -2 is
    // 0xFFFE, stored as FE FF.
    c.floor_height[3] = -2;        // offset 10
    c.ceiling_height[0] = 0x0C0D;  // offset 12
    c.colour = 7;
    c.light = 15;
    uint8_t cb[WORLD_CELL_BYTES];
    World_Cell_Encode(&c, cb);
    EXPECT_EQ(cb[0], 0x0B);
    EXPECT_EQ(cb[1], 0x0A);
    EXPECT_EQ(cb[10], 0xFE);
    EXPECT_EQ(cb[11], 0xFF);
    EXPECT_EQ(cb[12], 0x0D);
    EXPECT_EQ(cb[13], 0x0C);
    EXPECT_EQ(cb[20], 7);
    EXPECT_EQ(cb[21], 15);
}

TEST(WorldRecords, CellRoundTripKeepsEveryByte) {
    uint8_t in[WORLD_CELL_BYTES];
    for (size_t i = 0; i < WORLD_CELL_BYTES; i++) {
        // Steps of 11 modulo 256 do not repeat within a record, so a lost, doubled or swapped byte
        // changes the result.
        in[i] = static_cast<uint8_t>(0x80 + 11 * i);
    }
    WORLD_CELL c{};
    World_Cell_Decode(in, &c);
    uint8_t out[WORLD_CELL_BYTES];
    World_Cell_Encode(&c, out);
    EXPECT_EQ(0, std::memcmp(in, out, WORLD_CELL_BYTES));

    // A run of records decodes like the records one by one.
    uint8_t run[3 * WORLD_CELL_BYTES];
    for (size_t i = 0; i < sizeof run; i++) {
        run[i] = static_cast<uint8_t>(5 * i + 1);
    }
    WORLD_CELL cells[3];
    World_Cells_Decode(run, cells, 3);
    for (int k = 0; k < 3; k++) {
        World_Cell_Encode(&cells[k], out);
        EXPECT_EQ(0, std::memcmp(out, run + k * WORLD_CELL_BYTES, WORLD_CELL_BYTES)) << k;
    }

    uint8_t oin[WORLD_OBJECT_BYTES];
    for (size_t i = 0; i < WORLD_OBJECT_BYTES; i++) {
        // This pattern puts 0xF8 and 0xFF at offsets 35 and 36, the top of x, which makes x a NaN.
        // A NaN never equals itself, so the records are compared as bytes and not field by field.
        oin[i] = static_cast<uint8_t>(3 + 7 * i);
    }
    WORLD_OBJECT o{};
    World_Object_Decode(oin, &o);
    uint8_t oout[WORLD_OBJECT_BYTES];
    World_Object_Encode(&o, oout);
    EXPECT_EQ(0, std::memcmp(oin, oout, WORLD_OBJECT_BYTES));
    // The field-by-field decode (the other byte orders' path) reads the same.
    WORLD_OBJECT fields{};
    World_Object_Decode_Fields(oin, &fields);
    World_Object_Encode(&fields, oout);
    EXPECT_EQ(0, std::memcmp(oin, oout, WORLD_OBJECT_BYTES));
}

TEST(WorldRecords, CellOfPoint) {
    // These globals are shared with the other tests of the program, so they are put back at the
    // end.
    const int32_t saved_columns = world_columns, saved_rows = world_rows, saved_size = cell_size;
    world_columns = 4;
    world_rows = 3;
    cell_size = 12;
    // Four columns and three rows of size 12 make a world of 48 by 36. The cell is not clamped to
    // that: 48.0 gives column 4, one past the last. Beyond 16 bits the result saturates, and NaN
    // gives the lowest value.
    struct Case {
        double v;
        int16_t cell;
    } cases[] = {
        {0.0, 0},
        {11.999, 0},
        {12.0, 1},  // a border goes to the high side
        {-11.5, 0},
        {-12.0, -1},  // (-cell_size, 0) truncates to 0
        {47.9, 3},
        {48.0, 4},
        {1e12, INT16_MAX},
        {-1e12, INT16_MIN},     // saturated
        {32766.9 * 12, 32766},  // the edges of the 16-bit range
        {32767.0 * 12, INT16_MAX},
        {-32767.9 * 12, -32767},
        {-32768.0 * 12, INT16_MIN},
        {-32768.5 * 12, INT16_MIN},
        {std::numeric_limits<double>::infinity(), INT16_MAX},
        {-std::numeric_limits<double>::infinity(), INT16_MIN},
        {std::nan(""), INT16_MIN},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(World_Cell_Of(c.v), c.cell) << c.v;
    }
    // -5 / 12 truncates to 0, so a point slightly left of or before the world still counts as
    // inside cell (0, 0).
    EXPECT_TRUE(World_Point_Inside(-5.0, -5.0));
    // 47.9 gives column 3 and 35.9 gives row 2, the last of each; 48 and 36 are the first values
    // outside.
    EXPECT_TRUE(World_Point_Inside(47.9, 35.9));
    EXPECT_FALSE(World_Point_Inside(48.0, 0.0));
    EXPECT_FALSE(World_Point_Inside(0.0, 36.0));
    EXPECT_FALSE(World_Point_Inside(std::nan(""), 1.0));
    EXPECT_FALSE(World_Point_Inside(1.0, std::numeric_limits<double>::infinity()));
    world_columns = saved_columns;
    world_rows = saved_rows;
    cell_size = saved_size;
}

TEST(WorldRecords, LookupsIgnoreCaseAndKnowNull) {
    BITMAP_INDEX_ENTRY bitmaps[2]{};
    std::strcpy(bitmaps[0].name, "GRASS");
    std::strcpy(bitmaps[1].name, "ROCK");
    SPRITE_BITMAP sprite_bitmaps[2]{};
    std::strcpy(sprite_bitmaps[0].name, "HERO");
    std::strcpy(sprite_bitmaps[1].name, "FIRE");
    // Differs from the entry's index, 1, so returning the index instead of the animation would be
    // noticed.
    sprite_bitmaps[1].animation = 4;

    BITMAP_INDEX_ENTRY *saved_b = bitmap_index;
    SPRITE_BITMAP *saved_s = sprite_bitmap_index;
    int32_t saved_bc = bitmap_count, saved_sc = sprite_bitmap_count;
    // The lookups read these globals; the arrays are local, so the old pointers must be restored
    // before the test returns.
    bitmap_index = bitmaps;
    bitmap_count = 2;
    sprite_bitmap_index = sprite_bitmaps;
    sprite_bitmap_count = 2;

    EXPECT_EQ(Find_Bitmap("rock"), 1);
    EXPECT_EQ(Find_Bitmap("Grass"), 0);
    // The name null in any case means no bitmap on purpose, a different answer from a name that is
    // missing.
    EXPECT_EQ(Find_Bitmap("null"), BITMAP_NONE);
    EXPECT_EQ(Find_Bitmap("NuLL"), BITMAP_NONE);
    // Neither a shorter nor a longer name matches GRASS: the whole name must agree.
    EXPECT_EQ(Find_Bitmap("GRAS"), BITMAP_NOT_FOUND);
    EXPECT_EQ(Find_Bitmap("GRASSY"), BITMAP_NOT_FOUND);
    EXPECT_EQ(Find_Sprite_Bitmap("hero"), 0);
    // ROCK is in the bitmap table alone, so the two tables are searched separately.
    EXPECT_EQ(Find_Sprite_Bitmap("rock"), BITMAP_NOT_FOUND);
    EXPECT_EQ(Get_Animation_By_Name("fire"), 4);
    // Here null and an unknown name give the same answer, -1.
    EXPECT_EQ(Get_Animation_By_Name("NULL"), -1);
    EXPECT_EQ(Get_Animation_By_Name("nothing"), -1);

    bitmap_index = saved_b;
    bitmap_count = saved_bc;
    sprite_bitmap_index = saved_s;
    sprite_bitmap_count = saved_sc;
}

}  // namespace
