// The tile world: the level tables, the name lookups, the cell of a point
// and the map record codec.
#include "game/world/world.h"

#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "engine/core/jx_bytes.h"

// Holds the geometry and tables of the loaded level as globals, finds bitmaps in them by name,
// tells whether a point lies on the grid, and converts cells and objects to and from the map
// file's bytes. The tables are not allocated here, so the lookups treat a NULL table as empty. The
// encoders place values byte by byte, which keeps the records little-endian and unpadded on any
// machine; encoding and decoding must agree on every offset.
int32_t world_columns = 100;
int32_t world_rows = 100;
int32_t cell_size = 12;
int32_t floor_bitmap_size = 32;
int32_t wall_bitmap_width = 32;
int32_t wall_bitmap_height = 256;
int32_t level_param_g = 10;
int32_t level_param_h = 10;
int32_t level_param_i = 100;

TILE_DEF *tiles;
SPRITE_DEF *sprites;
WORLD_OBJECT *objects;
OBJECT_ESTUFF *Object_EStuff;
BITMAP_INDEX_ENTRY *bitmap_index;
SPRITE_BITMAP *sprite_bitmap_index;
ANIMATED_BITMAP *animated_bitmap_index;
MOVING_CELL *mov_cell_index;
ANIMATED_OBJECT *Ani_Objects_Index;
WORLD_CELL *world;
TILES_OBJ_ENTRY *tiles_obj;
int8_t *tiles_obj_count;
uint8_t *tile_buffer;
uint32_t tile_buffer_size;

int16_t object_count;
int32_t bitmap_count;
int32_t sprite_bitmap_count;
int32_t animated_bitmap_count;
int32_t moving_cell_count;
int32_t animated_object_count;

// ---- Name lookups ----

static char upper_byte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Names are stored upper case; the argument may be in any case. Comparing
// byte by byte after upper-casing needs no heap copy, so a lookup cannot fail
// for want of memory.
static int same_name(const char *stored, const char *name) {
    // Names of different length end the loop at the shorter one's terminator, so nothing past it
    // is read: "WALL" against "wall2" stops at index 4 and gives 0.
    size_t i = 0;
    // Equal bytes need no upper-casing (the loader looks names up upper case).
    for (; stored[i] == name[i] || upper_byte(stored[i]) == upper_byte(name[i]); i++) {
        if (stored[i] == '\0') {
            return 1;
        }
    }
    return 0;
}

static int is_null_name(const char *name) { return same_name("NULL", name); }

int Find_Bitmap(const char *name) {
    // Asked before the table is searched, so "NULL" gives BITMAP_NONE even when no level is
    // loaded.
    if (is_null_name(name)) {
        return BITMAP_NONE;
    }
    // If a name occurs twice, the entry with the lower index is found.
    for (int32_t i = 0; bitmap_index != nullptr && i < bitmap_count; i++) {
        if (same_name(bitmap_index[i].name, name)) {
            return i;
        }
    }
    return BITMAP_NOT_FOUND;
}

int Find_Sprite_Bitmap(const char *name) {
    if (is_null_name(name)) {
        return BITMAP_NONE;
    }
    for (int32_t i = 0; sprite_bitmap_index != nullptr && i < sprite_bitmap_count; i++) {
        if (same_name(sprite_bitmap_index[i].name, name)) {
            return i;
        }
    }
    return BITMAP_NOT_FOUND;
}

int Get_Animation_By_Name(const char *name) {
    int index = Find_Sprite_Bitmap(name);
    // BITMAP_NONE and BITMAP_NOT_FOUND are both negative, so one test catches both before the
    // index is used.
    return index < 0 ? -1 : sprite_bitmap_index[index].animation;
}

// ---- Coordinates ----

int World_Point_Inside(double x, double z) {
    if (!std::isfinite(x) || !std::isfinite(z)) {
        return 0;
    }
    // With 100 columns of 12 units, x = 1199 lies in column 99 and is inside, x = 1200 gives
    // column 100 and is outside, and x = -5 truncates to column 0 and is inside.
    return World_Cell_Inside(World_Cell_Of(x), World_Cell_Of(z));
}

// ---- Map record codec ----

static void put16(uint8_t *out, int16_t v) {
    // Going through the unsigned type gives the two's complement bits to split: -1100 is 0xFBB4
    // and is written as B4 FB.
    uint16_t u = static_cast<uint16_t>(v);
    out[0] = static_cast<uint8_t>(u);
    out[1] = static_cast<uint8_t>(u >> 8);
}

static int16_t get16(const uint8_t *in) { return static_cast<int16_t>(jx_le16(in)); }

static void put_double(uint8_t *out, double v) {
    uint64_t u = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; i++) {
        out[i] = static_cast<uint8_t>(u >> (8 * i));
    }
}

// One expression, which the compiler turns into a single load on a
// little-endian machine (the loop it kept as eight).
static double get_double(const uint8_t *in) {
    // Each byte is widened before its shift, because a uint8_t is promoted only to int, where a
    // shift by 32 or more is undefined.
    const uint64_t u = static_cast<uint64_t>(in[0]) | static_cast<uint64_t>(in[1]) << 8 |
                       static_cast<uint64_t>(in[2]) << 16 | static_cast<uint64_t>(in[3]) << 24 |
                       static_cast<uint64_t>(in[4]) << 32 | static_cast<uint64_t>(in[5]) << 40 |
                       static_cast<uint64_t>(in[6]) << 48 | static_cast<uint64_t>(in[7]) << 56;
    return std::bit_cast<double>(u);
}

void World_Cell_Encode(const WORLD_CELL *cell, uint8_t out[WORLD_CELL_BYTES]) {
    put16(out + 0, cell->tile);
    put16(out + 2, cell->reserved);
    // Fills both corner arrays in one pass: i = 3 writes the floor at 10 and the ceiling at 18,
    // which ends right before the colour at 20.
    for (int i = 0; i < 4; i++) {
        put16(out + 4 + 2 * i, cell->floor_height[i]);
        put16(out + 12 + 2 * i, cell->ceiling_height[i]);
    }
    out[20] = static_cast<uint8_t>(cell->colour);
    out[21] = static_cast<uint8_t>(cell->light);
}

// Written out field by field: the loader decodes every cell of a map, and
// the corner loop was not unrolled by the compiler.
static inline void decode_cell(const uint8_t *in, WORLD_CELL *cell) {
    cell->tile = get16(in + 0);
    cell->reserved = get16(in + 2);
    cell->floor_height[0] = get16(in + 4);
    cell->floor_height[1] = get16(in + 6);
    cell->floor_height[2] = get16(in + 8);
    cell->floor_height[3] = get16(in + 10);
    cell->ceiling_height[0] = get16(in + 12);
    cell->ceiling_height[1] = get16(in + 14);
    cell->ceiling_height[2] = get16(in + 16);
    cell->ceiling_height[3] = get16(in + 18);
    cell->colour = static_cast<int8_t>(in[20]);
    cell->light = static_cast<int8_t>(in[21]);
}

void World_Cell_Decode(const uint8_t in[WORLD_CELL_BYTES], WORLD_CELL *cell) { decode_cell(in, cell); }

void World_Cells_Decode(const uint8_t *in, WORLD_CELL *cells, size_t count) {
    if constexpr (WORLD_CELL_RECORD_IS_MEMORY) {
        // memcpy must not be given a NULL pointer even for 0 bytes, so an empty run skips it.
        if (count > 0) {
            std::memcpy(static_cast<void *>(cells), in, count * WORLD_CELL_BYTES);
        }
    } else {
        for (size_t i = 0; i < count; i++) {
            decode_cell(in + i * WORLD_CELL_BYTES, &cells[i]);
        }
    }
}

void World_Object_Encode(const WORLD_OBJECT *object, uint8_t out[WORLD_OBJECT_BYTES]) {
    put16(out + 0, object->type);
    put16(out + 2, object->sprite_bitmap);
    put16(out + 4, object->height);
    put16(out + 6, object->width);
    put16(out + 8, object->placed_width);
    out[10] = object->translucency;
    out[11] = object->flip_x;
    out[12] = object->flip_y;
    for (int i = 0; i < 8; i++) {
        // The last value lands at 13 + 14 = 27, so x starts right after it at the odd offset 29.
        put16(out + 13 + 2 * i, object->game_value[i]);
    }
    put_double(out + 29, object->x);
    put_double(out + 37, object->y);
    put_double(out + 45, object->z);
    put16(out + 53, object->cell_column);
    put16(out + 55, object->cell_row);
    out[57] = static_cast<uint8_t>(object->colour);
    out[58] = static_cast<uint8_t>(object->light);
}

// Has to undo World_Object_Encode offset for offset and to match the four copies in
// World_Object_Decode, whose 13 + 16 + 24 + 6 bytes make up the same 59.
void World_Object_Decode_Fields(const uint8_t in[WORLD_OBJECT_BYTES], WORLD_OBJECT *object) {
    object->type = get16(in + 0);
    object->sprite_bitmap = get16(in + 2);
    object->height = get16(in + 4);
    object->width = get16(in + 6);
    object->placed_width = get16(in + 8);
    object->translucency = in[10];
    object->flip_x = in[11];
    object->flip_y = in[12];
    for (int i = 0; i < 8; i++) {
        object->game_value[i] = get16(in + 13 + 2 * i);
    }
    object->x = get_double(in + 29);
    object->y = get_double(in + 37);
    object->z = get_double(in + 45);
    object->cell_column = get16(in + 53);
    object->cell_row = get16(in + 55);
    object->colour = static_cast<int8_t>(in[57]);
    object->light = static_cast<int8_t>(in[58]);
}
