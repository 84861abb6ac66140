// The tile world: records, level tables and level geometry.
//
// A level is a grid of `world_columns` x `world_rows` cells, each showing one
// tile (floor, ceiling, up to four walls) at its own corner heights, with
// objects (billboard sprites) standing on it. The level loader
// (level_load.h) fills these tables, the renderer, the world animation and
// the game rules read and change them in place, and Free_Level releases
// them. One level is loaded at a time; before the first load every table
// pointer is NULL and the geometry parameters hold their initial values.
//
// Coordinates: x grows with the column, z with the row, y is the height
// (greater is higher), all in world units; a cell is `cell_size` units wide
// and deep. The point (x, z) lies in column trunc(x / cell_size) and row
// trunc(z / cell_size); it is inside the world when 0 <= column <
// world_columns and 0 <= row < world_rows (so x in (-cell_size, 0) is still
// column 0). Cell (c, r) has the index r * world_columns + c.
//
// Corner order of the four floor and ceiling heights of a cell:
//   [0] low x / high z   [1] low x / low z   [2] high x / high z   [3] high x / low z
// A tiled cell is a slab: its floor heights are the top, its ceiling heights
// the underside, the tile's walls its four sides.
//
// Map files ("level\level%d.map", binary, little-endian, no padding):
//   offset 0   i16   MAP_FORMAT_TAG (-1100)
//          2   i32   scale: the cell size in which the object coordinates were saved (>= 1)
//          6   i16   N, index of the last object (0..MAP_OBJECT_LIMIT)
//          8   N + 1 object records of WORLD_OBJECT_BYTES (59) bytes, objects 0..N
//   then       i16   rows
//   then       i16   columns
//   then       rows x columns cell records of WORLD_CELL_BYTES (22) bytes,
//              row by row, column by column within a row
// The old format has no tag and no scale: the file starts with N and the
// objects follow at offset 2. Object 0 is stored and never used. The byte
// layouts of the two records are given by World_Cell_Encode and
// World_Object_Encode below (and in doc/levels.md); the in-memory structs
// are natural C++ records and are never read from a file as they stand.
#pragma once
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Capacities ----
inline constexpr int TILE_MAX = 300;             // tile numbers 1..299
inline constexpr int SPRITE_MAX = 300;           // sprite numbers 0..298
inline constexpr int OBJECT_MAX = 1000;          // table entries
inline constexpr int OBJECT_CREATE_LIMIT = 997;  // highest index an object may get
inline constexpr int OBJECT_SCRATCH = 999;       // the sprite text's scratch object
inline constexpr int MAP_OBJECT_LIMIT = 998;     // highest N a map may hold
inline constexpr int CELL_OBJECT_MAX = 15;       // objects listed per cell
inline constexpr int BITMAP_MAX = 1000;          // bitmap_index entries
inline constexpr int SPRITE_BITMAP_MAX = 1500;   // sprite_bitmap_index entries (1499 used)
inline constexpr int ANIMATION_MAX = 300;        // animated_bitmap_index entries (299 used)
inline constexpr int ANIMATION_FRAMES = 40;      // frames per animation
inline constexpr int MOVING_CELL_MAX = 200;
inline constexpr int MOVING_CELL_FRAMES = 30;  // 2..29 used
inline constexpr int ANIMATED_OBJECT_MAX = 200;
inline constexpr int WAYPOINT_MAX = 30;        // 1..29 used
inline constexpr int WORLD_NAME_SIZE = 40;     // names hold at most 39 characters
inline constexpr int WORLD_CELLS_MAX = 32767;  // cell indices fit in 16 bits

inline constexpr int16_t MAP_FORMAT_TAG = -1100;
inline constexpr size_t WORLD_CELL_BYTES = 22;
inline constexpr size_t WORLD_OBJECT_BYTES = 59;
inline constexpr int16_t CELL_NOT_LISTED = -9999;  // WORLD_OBJECT::cell_column: in no cell list
inline constexpr int16_t WORLD_LIGHT_FULL = 15;
inline constexpr int16_t BITMAP_NONE = -1;        // lookups: the name "NULL"
inline constexpr int16_t BITMAP_NOT_FOUND = -10;  // lookups: no entry of that name

// ---- Records ----

// One grid cell; also the cell record of the map file (22 bytes).
// A cleared cell is all 0 except light 15.
struct WORLD_CELL {
    int16_t tile;               // +0  index into tiles; 0 = empty cell
    int16_t reserved;           // +2  kept with the map, used by nothing
    int16_t floor_height[4];    // +4  corner order above
    int16_t ceiling_height[4];  // +12
    int8_t colour;              // +20 tint 0..15
    int8_t light;               // +21 light level 0..15, 15 = full
};

// One tile number (the definition file's "%" lines). Bitmaps are indices
// into bitmap_index, -1 = none; a tile without a floor bitmap is solid.
struct TILE_DEF {
    uint8_t defined;
    int16_t floor_bitmap;
    int16_t ceiling_bitmap;
    int16_t wall_low_z;    // sixth value of the line
    int16_t wall_high_z;   // fourth
    int16_t wall_low_x;    // third
    int16_t wall_high_x;   // fifth
    int16_t wall_flag[4];  // "!" after the wall name: [0] low x, [1] high z, [2] high x, [3] low z
};

// One sprite number (the definition file's "&" lines).
struct SPRITE_DEF {
    uint8_t defined;
    int16_t sprite_bitmap;  // index into sprite_bitmap_index
    int16_t height;         // billboard size in world units
    int16_t width;
    uint8_t translucency;   // 0 opaque; alpha 1 - 0.25 x translucency
    int16_t game_value[8];  // copied into every object made from the sprite
};

// One object; also the object record of the map file (59 bytes).
struct WORLD_OBJECT {
    int16_t type;           // +0  sprite number; -1 = removed
    int16_t sprite_bitmap;  // +2  the sprite bitmap shown now
    int16_t height;         // +4
    int16_t width;          // +6
    int16_t placed_width;   // +8  width with which it was last entered into the cell lists
    uint8_t translucency;   // +10
    uint8_t flip_x;         // +11 1 = mirrored left to right
    uint8_t flip_y;         // +12 1 = mirrored top to bottom
    int16_t game_value[8];  // +13 per-object game state
    double x;               // +29 centre of the billboard across the columns
    double y;               // +37 height of the billboard's foot
    double z;               // +45 across the rows
    int16_t cell_column;    // +53 first column of the cells listing it; CELL_NOT_LISTED = none
    int16_t cell_row;       // +55
    int8_t colour;          // +57 tint 0..15
    int8_t light;           // +58 light level 0..15
};

// An object's private animation slots (taken once, kept for the level).
struct OBJECT_ESTUFF {
    int16_t own_sprite_bitmap;  // -1 = none yet
    int16_t own_animation;      // valid when own_sprite_bitmap is not -1
    int16_t loops_left;         // 0 = the animation has ended
};

// The objects overlapping one cell, in the order they were entered: the
// first tiles_obj_count[cell] entries. The counts are a table of their own
// (a byte a cell), so that emptying every list, as each load does, writes
// 16 KB for a 128 x 128 level instead of touching its 480 KB of lists.
struct TILES_OBJ_ENTRY {
    int16_t object[CELL_OBJECT_MAX];
};

// A floor, ceiling or wall bitmap ("#" and "$" lines, and ">" animations).
struct BITMAP_INDEX_ENTRY {
    char name[WORLD_NAME_SIZE];  // upper case
    uint32_t atlas_offset;       // byte offset of its place in tile_buffer
    uint8_t reserved;
    uint8_t option;    // the number after "%" in the file name, 0 when none
    uint8_t keyed;     // 1 when the file name carried "#"
    uint32_t texture;  // OpenGL texture name, 0 when the picture could not be loaded
};

// A sprite bitmap ("^" lines, "<" animations and objects' private slots).
struct SPRITE_BITMAP {
    char name[WORLD_NAME_SIZE];  // upper case
    uint8_t option;
    int16_t display_height;  // the texture's size when loaded; reset to the image size by "&" lines
    int16_t display_width;
    int16_t image_height;  // the picture as read, before widening to powers of two
    int16_t image_width;
    int16_t animation;  // for an animation's entry or a private slot: the driving animation
    uint8_t reserved;
    uint32_t texture;
};

// One animation of bitmaps (kind 0) or sprite bitmaps (kind 1).
struct ANIMATED_BITMAP {
    uint8_t active;      // 1 = running
    int16_t loops;       // loops left, -1 = forever
    uint8_t kind;        // 0: frames index bitmap_index; 1: sprite_bitmap_index
    int16_t target;      // the entry whose picture the animation replaces
    int8_t frame_count;  // 1..ANIMATION_FRAMES
    int8_t current_frame;
    int16_t frame[ANIMATION_FRAMES];
    int16_t delay[ANIMATION_FRAMES];
    double time_left;   // on the current frame
    int16_t owner;      // object whose private animation this is, -1 = none
    uint8_t ping_pong;  // 1 = forward and back
    uint8_t direction;  // 0 forward, 1 backward
};

// A cell that moves up and down ("*" lines).
struct MOVING_CELL {
    int16_t x, z;  // column and row
    int16_t tile;
    int16_t up_altitude;    // the slab's upper face (the cell's floor)
    int16_t down_altitude;  // its lower face (the ceiling); <= up_altitude
    uint8_t mode;
    int8_t frame_count;  // 2..MOVING_CELL_FRAMES - 1
    int8_t current_frame;
    int16_t altitude[MOVING_CELL_FRAMES];
    int16_t speed[MOVING_CELL_FRAMES];
    int16_t delay[MOVING_CELL_FRAMES];
    double height;      // -9999 until the first update
    double delay_left;  // -9999 until the first update
};

// An object on a closed path ("+" lines).
struct ANIMATED_OBJECT {
    int16_t object;         // the sprite number as read; the object's index once appended
    int8_t waypoint_count;  // 1..WAYPOINT_MAX - 1
    int8_t current_waypoint;
    int16_t wx[WAYPOINT_MAX], wy[WAYPOINT_MAX], wz[WAYPOINT_MAX];
    int16_t speed[WAYPOINT_MAX];                                  // along leg i (waypoint i to the next)
    int16_t delay[WAYPOINT_MAX];                                  // pause at the end of leg i
    double dx[WAYPOINT_MAX], dy[WAYPOINT_MAX], dz[WAYPOINT_MAX];  // move per step on leg i
    double steps[WAYPOINT_MAX];                                   // steps of leg i: its length / its speed
    double delay_left;                                            // -9999 until the first pause
    double steps_left;                                            // on the current leg; starts at steps[0]
};

// ---- Level geometry (set by the definition file's "@" lines) ----
extern int32_t world_columns;       // "@a", initially 100
extern int32_t world_rows;          // "@b", 100
extern int32_t cell_size;           // "@c", 12
extern int32_t floor_bitmap_size;   // "@d", 32: edge of a floor/ceiling bitmap in the tile buffer
extern int32_t wall_bitmap_width;   // "@e", 32
extern int32_t wall_bitmap_height;  // "@f", 256
extern int32_t level_param_g;       // "@g", 10: kept, read by nothing
extern int32_t level_param_h;       // "@h", 10: kept, read by nothing
extern int32_t level_param_i;       // "@i", 100

// ---- Level tables (tracked heap blocks, zero-filled; NULL when no level) ----
extern TILE_DEF *tiles;                         // TILE_MAX
extern SPRITE_DEF *sprites;                     // SPRITE_MAX
extern WORLD_OBJECT *objects;                   // OBJECT_MAX; live objects 1..object_count
extern OBJECT_ESTUFF *Object_EStuff;            // OBJECT_MAX
extern BITMAP_INDEX_ENTRY *bitmap_index;        // BITMAP_MAX
extern SPRITE_BITMAP *sprite_bitmap_index;      // SPRITE_BITMAP_MAX
extern ANIMATED_BITMAP *animated_bitmap_index;  // ANIMATION_MAX
extern MOVING_CELL *mov_cell_index;             // MOVING_CELL_MAX
extern ANIMATED_OBJECT *Ani_Objects_Index;      // ANIMATED_OBJECT_MAX
extern WORLD_CELL *world;                       // world_columns x world_rows
extern TILES_OBJ_ENTRY *tiles_obj;              // one per cell
extern int8_t *tiles_obj_count;                 // one per cell: 0..CELL_OBJECT_MAX
extern uint8_t *tile_buffer;                    // the 256-byte-wide atlas
extern uint32_t tile_buffer_size;               // its size in bytes

extern int16_t object_count;  // index of the last live object
extern int32_t bitmap_count;
extern int32_t sprite_bitmap_count;
extern int32_t animated_bitmap_count;
extern int32_t moving_cell_count;
extern int32_t animated_object_count;

// ---- Name lookups (names compare without regard to case) ----

// Index into bitmap_index; BITMAP_NONE for "NULL" (any case), BITMAP_NOT_FOUND otherwise.
int Find_Bitmap(const char *name);
// Index into sprite_bitmap_index, by the same rules.
int Find_Sprite_Bitmap(const char *name);
// The `animation` of the sprite bitmap of that name; -1 for "NULL" or not found.
int Get_Animation_By_Name(const char *name);

// ---- Coordinates ----

// The column or row of a coordinate: trunc(v / cell_size), saturated to the
// 16-bit range; a non-finite v gives INT16_MIN (outside every world).
// (Inline: the loader and the game place objects by it many times a frame.)
// Inside the 16-bit range the integer conversion truncates as trunc does,
// in one instruction; the rest (and NaN, which fails both tests) saturates.
// World_Cell_Of_Quotient takes v / cell_size already divided (the loader
// divides two coordinates in one vector operation).
inline int16_t World_Cell_Of_Quotient(double cell) {
    if (cell > static_cast<double>(INT16_MIN) && cell < static_cast<double>(INT16_MAX)) {
        return static_cast<int16_t>(static_cast<int32_t>(cell));
    }
    return cell >= static_cast<double>(INT16_MAX) ? INT16_MAX : INT16_MIN;
}
inline int16_t World_Cell_Of(double v) { return World_Cell_Of_Quotient(v / static_cast<double>(cell_size)); }
// 1 when the column and row lie inside the grid.
inline int World_Cell_Inside(int32_t column, int32_t row) {
    return column >= 0 && column < world_columns && row >= 0 && row < world_rows;
}
// 1 when the point (x, z) lies inside the grid (a non-finite one never does).
int World_Point_Inside(double x, double z);

// ---- Map record codec (byte-exact, little-endian, independent of packing) ----

// On a little-endian machine the map's cell record is the cell as it lies in
// memory (ten 16-bit fields and two bytes, no padding): rows can be read
// straight into the grid, and decoding a run is one copy.
inline constexpr bool WORLD_CELL_RECORD_IS_MEMORY =
    std::endian::native == std::endian::little && sizeof(WORLD_CELL) == WORLD_CELL_BYTES &&
    offsetof(WORLD_CELL, floor_height) == 4 && offsetof(WORLD_CELL, ceiling_height) == 12 &&
    offsetof(WORLD_CELL, colour) == 20 && offsetof(WORLD_CELL, light) == 21;

void World_Cell_Encode(const WORLD_CELL *cell, uint8_t out[WORLD_CELL_BYTES]);
void World_Cell_Decode(const uint8_t in[WORLD_CELL_BYTES], WORLD_CELL *cell);
// A run of `count` cell records (count x WORLD_CELL_BYTES bytes), as in a map row.
void World_Cells_Decode(const uint8_t *in, WORLD_CELL *cells, size_t count);
// On a little-endian machine the object record is the object's fields in
// memory order with the padding left out: four runs of bytes (up to
// flip_y, the game values, x y z, cell_column to light).
inline constexpr bool WORLD_OBJECT_RECORD_RUNS_ARE_MEMORY =
    std::endian::native == std::endian::little && offsetof(WORLD_OBJECT, sprite_bitmap) == 2 &&
    offsetof(WORLD_OBJECT, height) == 4 && offsetof(WORLD_OBJECT, width) == 6 &&
    offsetof(WORLD_OBJECT, placed_width) == 8 && offsetof(WORLD_OBJECT, translucency) == 10 &&
    offsetof(WORLD_OBJECT, flip_x) == 11 && offsetof(WORLD_OBJECT, flip_y) == 12 &&
    offsetof(WORLD_OBJECT, y) == offsetof(WORLD_OBJECT, x) + 8 &&
    offsetof(WORLD_OBJECT, z) == offsetof(WORLD_OBJECT, x) + 16 &&
    offsetof(WORLD_OBJECT, cell_row) == offsetof(WORLD_OBJECT, cell_column) + 2 &&
    offsetof(WORLD_OBJECT, colour) == offsetof(WORLD_OBJECT, cell_column) + 4 &&
    offsetof(WORLD_OBJECT, light) == offsetof(WORLD_OBJECT, cell_column) + 5;

void World_Object_Encode(const WORLD_OBJECT *object, uint8_t out[WORLD_OBJECT_BYTES]);
// Field by field, on any machine.
void World_Object_Decode_Fields(const uint8_t in[WORLD_OBJECT_BYTES], WORLD_OBJECT *object);
// Inline: the loader decodes every object of a map, and where the record's
// runs are the memory layout a decode is four copies, less than a call.
inline void World_Object_Decode(const uint8_t in[WORLD_OBJECT_BYTES], WORLD_OBJECT *object) {
    if constexpr (WORLD_OBJECT_RECORD_RUNS_ARE_MEMORY) {
        std::memcpy(static_cast<void *>(object), in, 13);
        std::memcpy(object->game_value, in + 13, sizeof object->game_value);
        std::memcpy(&object->x, in + 29, 24);
        std::memcpy(&object->cell_column, in + 53, 6);
    } else {
        World_Object_Decode_Fields(in, object);
    }
}
