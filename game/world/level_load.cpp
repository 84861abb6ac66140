// Level files: the definition file's line kinds, the tile buffer, the map
// files, and freeing a level.
#include "game/world/level_load.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/jx_bytes.h"
#include "engine/core/jx_io.h"
#include "game/world/game_errors.h"
#include "game/world/game_memory.h"
#include "game/world/game_text.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "game/world/world_objects.h"

// A separator set of the token rules, as a flag per byte value, so that a
// token byte costs one look-up (every byte of every line is tested): `is`
// holds the set, `ends` the set and NUL (the end of the line ends a token
// too).
struct SEPARATORS {
    uint8_t is[256];
    uint8_t ends[256];
};

static constexpr SEPARATORS separators(const char *bytes) {
    SEPARATORS set{};
    for (; *bytes != '\0'; bytes++) {
        set.is[static_cast<uint8_t>(*bytes)] = 1;
        set.ends[static_cast<uint8_t>(*bytes)] = 1;
    }
    set.ends[0] = 1;
    return set;
}

static constexpr SEPARATORS BLANKS = separators(" ");
static constexpr SEPARATORS NAME_END = separators(" =");   // NAME, NUMBER, second coordinate
static constexpr SEPARATORS VALUE_END = separators(" ,");  // every other value
static constexpr SEPARATORS CELL_RUN = separators(" ,=");  // runs before a moving cell's TILE..MODE

static constexpr int32_t NO_HEIGHT = -9999;
static constexpr size_t MAP_READ_BYTES = 512 * 1024;  // map rows read at once, at most (one row at least)

// A "]" line waiting to be expanded, one line at a time.
struct MACRO_STATE {
    int pending;
    int ping_pong;
    std::string name;
    std::string prefix;
    int32_t count;
    int32_t delay;
    int32_t next;      // 0..count-1: "^" lines; count: the "<" line
    std::string line;  // the expanded line in hand
};

static struct {
    const char *def_name;
    const char *map_name;  // "(null)" when there is no map
    JX_FILE *file;         // the definition file while it is open
    JX_FILE *map;          // the map file while it is open
    char *line;            // LEVEL_LINE_BUFFER bytes
    int32_t floor_lines;   // "#" and "$" lines of the first pass
    int32_t wall_lines;
    int32_t floors_read;  // "#" and "$" lines met so far in the second pass
    int32_t walls_read;
    uint32_t floor_part;  // bytes of the "#" part of the tile buffer
    uint8_t seen_d, seen_e, seen_f;
    MACRO_STATE macro;
    std::string text;        // the open definition file's bytes, read at once
    size_t position;         // the next line's start in text
    uint8_t *map_rows;       // the map's cell records while reading
    int32_t rows_stored;     // the part of the grid that the map wrote:
    int32_t columns_stored;  // the first columns_stored cells of each of the first rows_stored rows
} load;

// ---- Reports ----

static void close_definition() {
    if (load.file != nullptr) {
        jx_io_fclose(load.file);
        load.file = nullptr;
    }
}

// Shows the message; with `close` the definition file is closed first; then
// the program ends.
[[noreturn]] static void fail(int close, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void fail(int close, const char *format, ...) {
    char text[SHOW_ERROR_MAX + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Show_Error("%s", text);
    if (close) {
        close_definition();
    }
    Game_End_Program();
}

static const char *D() { return load.def_name; }
static const char *M() { return load.map_name; }

// ---- Tokens ----

static void skip(char *&p, const SEPARATORS &set) {
    while (set.is[static_cast<uint8_t>(*p)]) {
        p++;
    }
}

// The token from p up to a byte of `ends` or the end of the line; the
// delimiter is overwritten with NUL and passed. An empty token means the
// value is missing.
static char *take(char *&p, const SEPARATORS &ends) {
    char *start = p;
    while (!ends.ends[static_cast<uint8_t>(*p)]) {
        p++;
    }
    if (*p != '\0') {
        *p++ = '\0';
    }
    return start;
}

// A decimal integer: leading blanks, an optional sign, the digits up to the
// first other byte; no digits give 0. Saturates instead of overflowing.
static int32_t number(const char *s) {
    while (*s == ' ') {
        s++;
    }
    int negative = 0;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        s++;
    }
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        value = value * 10 + (*s - '0');
        if (value > INT32_MAX) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

static int defined_tile(int32_t tile) { return tile >= 1 && tile < TILE_MAX && tiles[tile].defined; }

static int defined_sprite(int32_t sprite) { return sprite >= 0 && sprite < SPRITE_MAX - 1 && sprites[sprite].defined; }

// ---- Name index ----

// The loader's own index of the names it enters into bitmap_index and
// sprite_bitmap_index, so that the duplicate checks and the names of every
// "%", "&", ">" and "<" line cost a hash instead of a search of the table.
// It answers exactly as Find_Bitmap and Find_Sprite_Bitmap: "NULL" in any
// case is BITMAP_NONE, otherwise the first entry of that name (the stored
// names are upper case; the one looked up may be in any case).
static constexpr uint32_t NAME_SLOTS = 4096;  // a power of 2, above twice the larger table
static_assert(NAME_SLOTS > 2 * SPRITE_BITMAP_MAX && NAME_SLOTS > 2 * BITMAP_MAX);

struct NAME_INDEX {
    int16_t slot[NAME_SLOTS];  // entry + 1; 0 = empty
};

static NAME_INDEX bitmap_names, sprite_bitmap_names;

static char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A name as the tables store it: upper-cased in place, its length and its
// hash taken in the same pass over its bytes, so that a look-up compares
// whole names at once instead of folding the case byte by byte again.
struct NAME_KEY {
    const char *text;
    uint32_t length;
    uint32_t hash;
};

static NAME_KEY upper_name(char *name) {
    uint32_t h = 2166136261u;
    char *c = name;
    for (; *c != '\0'; c++) {
        *c = upper_char(*c);
        h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
    }
    return NAME_KEY{.text = name, .length = static_cast<uint32_t>(c - name), .hash = h};
}

// The key of a name already in upper case (a stored one), without writing it.
static NAME_KEY upper_key(const char *name) {
    uint32_t h = 2166136261u;
    const char *c = name;
    for (; *c != '\0'; c++) {
        h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
    }
    return NAME_KEY{.text = name, .length = static_cast<uint32_t>(c - name), .hash = h};
}

// 1 when the stored name is the key's. A stored name is shorter than
// WORLD_NAME_SIZE, and so compares within its field. (A loop, not memcmp:
// the names are a few bytes, shorter than the call.)
static int stored_name_is(const char *stored, const NAME_KEY &key) {
    if (key.length >= static_cast<uint32_t>(WORLD_NAME_SIZE)) {
        return 0;
    }
    for (uint32_t i = 0; i <= key.length; i++) {
        if (stored[i] != key.text[i]) {
            return 0;
        }
    }
    return 1;
}

static int key_is_null(const NAME_KEY &key) { return key.length == 4 && std::memcmp(key.text, "NULL", 4) == 0; }

static void check_name_length(const NAME_KEY &key, const char *what) {
    if (key.length >= static_cast<uint32_t>(WORLD_NAME_SIZE)) {
        fail(1, "%s name %s is too long (maximum %d) in Load_Level(%s, %s)", what, key.text, WORLD_NAME_SIZE - 1, D(),
             M());
    }
}

// The slot of the key in the index of `table`: its entry's, or the empty
// one where it would go.
template <typename ENTRY>
static uint32_t name_slot(const NAME_INDEX *index, const ENTRY *table, const NAME_KEY &key) {
    uint32_t at = key.hash & (NAME_SLOTS - 1);
    while (index->slot[at] != 0 && !stored_name_is(table[index->slot[at] - 1].name, key)) {
        at = (at + 1) & (NAME_SLOTS - 1);
    }
    return at;
}

template <typename ENTRY>
static int name_find(const NAME_INDEX *index, const ENTRY *table, const NAME_KEY &key) {
    if (key_is_null(key)) {
        return BITMAP_NONE;
    }
    const uint32_t at = name_slot(index, table, key);
    return index->slot[at] != 0 ? index->slot[at] - 1 : BITMAP_NOT_FOUND;
}

// A look-up that also gives the slot where the name would be entered, so
// that a picture line whose name is new enters it without a second search.
struct NAME_PLACE {
    int found;  // as name_find
    uint32_t slot;
};

template <typename ENTRY>
static NAME_PLACE name_place(const NAME_INDEX *index, const ENTRY *table, const NAME_KEY &key) {
    const uint32_t at = name_slot(index, table, key);
    if (key_is_null(key)) {
        return NAME_PLACE{.found = BITMAP_NONE, .slot = at};
    }
    return NAME_PLACE{.found = index->slot[at] != 0 ? index->slot[at] - 1 : BITMAP_NOT_FOUND, .slot = at};
}

// Enters `entry` at the slot that name_place gave for its name, with no
// entry entered in between; a name already there keeps its first entry.
static void name_enter(NAME_INDEX *index, uint32_t slot, int32_t entry) {
    if (index->slot[slot] == 0) {
        index->slot[slot] = static_cast<int16_t>(entry + 1);
    }
}

// Enters `entry` of `table`, whose name is stored; a name already there
// keeps its first entry.
template <typename ENTRY>
static void name_add(NAME_INDEX *index, const ENTRY *table, int32_t entry) {
    name_enter(index, name_slot(index, table, upper_key(table[entry].name)), entry);
}

// The look-ups of a name as a line gives it, in any case (upper-cased in place).
static int find_bitmap(char *name) { return name_find(&bitmap_names, bitmap_index, upper_name(name)); }
static int find_sprite_bitmap(char *name) {
    return name_find(&sprite_bitmap_names, sprite_bitmap_index, upper_name(name));
}
static void bitmap_added(int32_t entry) { name_add(&bitmap_names, bitmap_index, entry); }
static void sprite_bitmap_added(int32_t entry) { name_add(&sprite_bitmap_names, sprite_bitmap_index, entry); }

static void name_indexes_reset() {
    std::memset(&bitmap_names, 0, sizeof bitmap_names);
    std::memset(&sprite_bitmap_names, 0, sizeof sprite_bitmap_names);
}

// ---- Pictures ----

struct PICTURE {
    uint32_t texture;
    uint8_t option;
    uint8_t keyed;
    int16_t image_height, image_width;
    int16_t texture_height, texture_width;
};

// FILE of a bitmap line: "%" and a number give the option, "#" the keyed
// flag, and each of them cuts the file name where it stands. One pass finds
// both marks; the name is then cut in place (the token is the line's own).
static PICTURE load_picture(char *token) {
    PICTURE picture{};
    char *percent = nullptr, *hash = nullptr;
    for (char *c = token; *c != '\0' && (percent == nullptr || hash == nullptr); c++) {
        if (*c == '%' && percent == nullptr) {
            percent = c;
        } else if (*c == '#' && hash == nullptr) {
            hash = c;
        }
    }
    if (percent != nullptr) {
        picture.option = static_cast<uint8_t>(number(percent + 1));
    }
    picture.keyed = hash != nullptr;
    char *cut = percent == nullptr ? hash : hash == nullptr ? percent : std::min(percent, hash);
    if (cut != nullptr) {
        *cut = '\0';
    }
    if (Level_Pictures()->load_texture(&picture.texture, token, 1)) {
        picture.image_height = static_cast<int16_t>(loaded_image_height);
        picture.image_width = static_cast<int16_t>(loaded_image_width);
        picture.texture_height = static_cast<int16_t>(loaded_texture_height);
        picture.texture_width = static_cast<int16_t>(loaded_texture_width);
    } else {
        picture.texture = 0;  // a failed picture has no texture and no sizes
    }
    return picture;
}

// ---- The tile buffer ----

// Bands of `per_band` bitmaps that `lines` bitmaps need (none for none).
static int64_t bands_for(int64_t lines, int64_t per_band) { return lines > 0 ? (lines - 1) / per_band + 1 : 0; }

// The buffer holds exactly the bands that the "#" and "$" lines need: a
// definition that names no picture gets no buffer worth the name.
static void allocate_tile_buffer() {
    const int64_t floors_per_band = 256 / floor_bitmap_size;
    const int64_t walls_per_band = 256 / wall_bitmap_width;
    const int64_t floor_part = bands_for(load.floor_lines, floors_per_band) * floor_bitmap_size * 256;
    const int64_t wall_part = bands_for(load.wall_lines, walls_per_band) * int64_t{wall_bitmap_height} * 256;
    const int64_t size = floor_part + wall_part;
    void *block = nullptr;
    if (size <= INT32_MAX) {
        block = Mem_Alloc(static_cast<uint32_t>(size > 0 ? size : 1), "tile buffer in load level");
    }
    if (block == nullptr) {
        fail(0, "Sorry, Not enough memory for tiles in Load_Level(%s, %s)", D(), M());
    }
    tile_buffer = static_cast<uint8_t *>(block);
    tile_buffer_size = static_cast<uint32_t>(size);
    load.floor_part = static_cast<uint32_t>(floor_part);
}

// The atlas place of the next "#" (floor) or "$" (wall) bitmap, counted by
// its own kind as the lines are read, checked against the buffer.
static uint32_t atlas_offset(int floor, const char *name) {
    int64_t offset, extent;
    if (floor) {
        const int64_t p = int64_t{load.floors_read++} * floor_bitmap_size;
        offset = (p / 256) * floor_bitmap_size * 256 + p % 256;
        extent = int64_t{floor_bitmap_size - 1} * 256 + floor_bitmap_size;
    } else {
        const int64_t p = int64_t{load.walls_read++} * wall_bitmap_width;
        offset = load.floor_part + (p / 256) * int64_t{wall_bitmap_height} * 256 + p % 256;
        extent = int64_t{wall_bitmap_height - 1} * 256 + wall_bitmap_width;
    }
    if (offset + extent > tile_buffer_size) {
        fail(1, "Bitmap %s does not fit in the tile buffer in Load_Level(%s, %s)", name, D(), M());
    }
    return static_cast<uint32_t>(offset);
}

// ---- Line kinds ----

static void level_parameter(char *line) {
    const char letter = line[1];
    if (letter == 'j') {
        char *p = line + 2;
        skip(p, BLANKS);
        char *file = take(p, VALUE_END);
        skip(p, VALUE_END);
        char *h = take(p, VALUE_END);
        if (*h == '\0') {
            fail(0, "Parameter missing in Background (hor) in Load_Level(%s, %s)", D(), M());
        }
        skip(p, VALUE_END);
        char *v = take(p, VALUE_END);
        if (*v == '\0') {
            fail(0, "Parameter missing in Background (ver) in Load_Level(%s, %s)", D(), M());
        }
        const int32_t scale_x = number(h), scale_y = number(v);
        if (scale_x < 100) {
            Show_Error("*Scale %d for background should be at least 100 in Load_Level(%s, %s)", scale_x, D(), M());
        }
        if (scale_y < 100) {
            Show_Error("Scale %d for background should be at least 100 in Load_Level(%s, %s)", scale_y, D(), M());
        }
        Level_Pictures()->load_background(file);
        background_scale_x = scale_x;
        background_scale_y = scale_y;
        return;
    }
    if (letter == '\0') {
        return;  // "@" alone: no letter, and nothing after it (the line may lie in the file's bytes)
    }
    const int32_t value = number(line + 2);
    auto refuse = [&]() { fail(1, "Wrong level parameter @%c %d in Load_Level(%s, %s)", letter, value, D(), M()); };
    auto band_size = [](int32_t v) { return v >= 1 && v <= 256 && 256 % v == 0; };
    switch (letter) {
        case 'a':
            if (value < 1 || value > WORLD_CELLS_MAX) refuse();
            world_columns = value;
            break;
        case 'b':
            if (value < 1 || value > WORLD_CELLS_MAX) refuse();
            world_rows = value;
            break;
        case 'c':
            if (value < 1) refuse();
            cell_size = value;
            break;
        case 'd':
            if (!band_size(value)) refuse();
            floor_bitmap_size = value;
            load.seen_d = 1;
            break;
        case 'e':
            if (!band_size(value)) refuse();
            wall_bitmap_width = value;
            load.seen_e = 1;
            break;
        case 'f':
            // A band of walls is one 256-wide strip of the atlas: no taller than
            // the widest strip a texture takes.
            if (value < 1 || value > LEVEL_WALL_HEIGHT_MAX) refuse();
            wall_bitmap_height = value;
            load.seen_f = 1;
            break;
        case 'g': level_param_g = value; break;
        case 'h': level_param_h = value; break;
        case 'i': level_param_i = value; break;
        default: break;  // other letters are read and have no effect
    }
}

// "#", "$": floor/ceiling and wall bitmaps; "^": sprite bitmaps.
static void picture_line(char *line) {
    if (tile_buffer == nullptr) {
        fail(0, "ERROR FATAL in Load_Level(%s, %s)", D(), M());
    }
    const char kind = line[0];
    char *p = line + 1;
    skip(p, BLANKS);
    char *name = take(p, NAME_END);
    skip(p, NAME_END);
    char *file = take(p, BLANKS);
    const NAME_KEY key = upper_name(name);
    if (kind == '^') {
        check_name_length(key, "Sprite Bitmap");
        const NAME_PLACE place = name_place(&sprite_bitmap_names, sprite_bitmap_index, key);
        if (place.found >= 0) {
            fail(1, "Sprite Bitmap name %s already exist in Load_Level(%s, %s)", name, D(), M());
        }
        if (sprite_bitmap_count >= SPRITE_BITMAP_MAX - 1) {
            fail(0, "Too many Sprite Bitmaps in Load_Level(%s, %s)", D(), M());
        }
        const PICTURE picture = load_picture(file);
        SPRITE_BITMAP *entry = &sprite_bitmap_index[sprite_bitmap_count++];
        *entry = SPRITE_BITMAP{};
        std::memcpy(entry->name, name, key.length + 1);
        entry->option = picture.option;
        entry->texture = picture.texture;
        entry->display_height = picture.texture_height;
        entry->display_width = picture.texture_width;
        entry->image_height = picture.image_height;
        entry->image_width = picture.image_width;
        name_enter(&sprite_bitmap_names, place.slot, sprite_bitmap_count - 1);
        return;
    }
    check_name_length(key, "Bitmap");
    const NAME_PLACE place = name_place(&bitmap_names, bitmap_index, key);
    if (place.found >= 0) {
        fail(1, "Bitmap name %s already exist in Load_Level(%s, %s)", name, D(), M());
    }
    if (bitmap_count >= BITMAP_MAX - 1) {
        fail(0, "Too many bitmaps in Load_Level(%s, %s)", D(), M());
    }
    const uint32_t offset = atlas_offset(kind == '#', name);
    const PICTURE picture = load_picture(file);
    BITMAP_INDEX_ENTRY *entry = &bitmap_index[bitmap_count++];
    *entry = BITMAP_INDEX_ENTRY{};
    std::memcpy(entry->name, name, key.length + 1);
    entry->atlas_offset = offset;
    entry->option = picture.option;
    entry->keyed = picture.keyed;
    entry->texture = picture.texture;
    name_enter(&bitmap_names, place.slot, bitmap_count - 1);
}

// ">" animations of bitmaps, "<" of sprite bitmaps.
static void animation_line(char *line) {
    const int sprite = line[0] == '<';
    char *p = line + 1;
    skip(p, BLANKS);
    int ping_pong = 0;
    if (*p == '*') {
        ping_pong = 1;
        p++;
    }
    char *name = take(p, NAME_END);
    const NAME_KEY key = upper_name(name);
    check_name_length(key, sprite ? "Sprite Bitmap" : "Bitmap");
    if (!sprite && name_find(&bitmap_names, bitmap_index, key) >= 0) {
        fail(0, "Bitmap name %s already exist  in Load_Level(%s, %s)", name, D(), M());
    }
    if (sprite && name_find(&sprite_bitmap_names, sprite_bitmap_index, key) >= 0) {
        Show_Error("Sprite Bitmap name %s already exist in Load_Level(%s, %s)", name, D(), M());
    }
    ANIMATED_BITMAP animation{};
    for (;;) {
        skip(p, VALUE_END);
        char *frame = take(p, VALUE_END);
        if (*frame == '\0') {
            break;
        }
        if (animation.frame_count == ANIMATION_FRAMES) {
            Show_Error("You cant have more than %i frames in animated bitmap %s in Load_Level(%s, %s)",
                       ANIMATION_FRAMES, name, D(), M());
            break;  // the first frames are kept, the rest dropped
        }
        const int entry = sprite ? find_sprite_bitmap(frame) : find_bitmap(frame);  // upper-cases the frame
        if (entry < 0) {
            if (sprite) {
                fail(0, "Sprite Bitmap %s doesn't exist in Load_Level(%s, %s)", frame, D(), M());
            }
            fail(0, "Bitmap %s doesn't exist in Load_Level(%s, %s)", frame, D(), M());
        }
        skip(p, VALUE_END);
        char *delay = take(p, VALUE_END);
        if (*delay == '\0') {
            fail(0, "Delay Parameter missing in animated bitmap %s in Load_Level(%s, %s)", name, D(), M());
        }
        animation.frame[animation.frame_count] = static_cast<int16_t>(entry);
        animation.delay[animation.frame_count] = static_cast<int16_t>(number(delay));
        animation.frame_count++;
    }
    if (animation.frame_count == 0) {
        fail(0, "Animated bitmap %s should have at least 1 frame in Load_Level(%s, %s)", name, D(), M());
    }
    if (animated_bitmap_count >= ANIMATION_MAX - 1) {
        fail(0, "Too many animated Bitmaps in Load_Level(%s, %s)", D(), M());
    }
    const int first = animation.frame[0];
    if (sprite) {
        if (sprite_bitmap_count >= SPRITE_BITMAP_MAX - 1) {
            fail(0, "Too many Sprite Bitmaps in Load_Level(%s, %s)", D(), M());
        }
        SPRITE_BITMAP entry = sprite_bitmap_index[first];
        std::strcpy(entry.name, name);
        entry.animation = static_cast<int16_t>(animated_bitmap_count);
        animation.target = static_cast<int16_t>(sprite_bitmap_count);
        sprite_bitmap_index[sprite_bitmap_count++] = entry;
        sprite_bitmap_added(sprite_bitmap_count - 1);
    } else {
        if (bitmap_count >= BITMAP_MAX) {
            fail(0, "Too many bitmaps in Load_Level(%s, %s)", D(), M());
        }
        BITMAP_INDEX_ENTRY entry = bitmap_index[first];
        std::strcpy(entry.name, name);
        animation.target = static_cast<int16_t>(bitmap_count);
        bitmap_index[bitmap_count++] = entry;
        bitmap_added(bitmap_count - 1);
    }
    animation.kind = static_cast<uint8_t>(sprite);
    animation.ping_pong = static_cast<uint8_t>(ping_pong);
    animation.time_left = animation.delay[0];
    animated_bitmap_index[animated_bitmap_count++] = animation;
}

// "]": remembered here, expanded by next_macro_line.
static void macro_line(char *line) {
    char *p = line + 1;
    skip(p, BLANKS);
    int ping_pong = 0;
    if (*p == '*') {
        ping_pong = 1;
        p++;
    }
    char *name = take(p, NAME_END);
    skip(p, NAME_END);
    char *prefix = take(p, VALUE_END);
    skip(p, VALUE_END);
    char *count = take(p, VALUE_END);
    skip(p, VALUE_END);
    char *delay = take(p, VALUE_END);
    if (*prefix == '\0' || *count == '\0' || *delay == '\0') {
        fail(0, "Parameters missing in super animated bitmap in Load_Level(%s, %s)", D(), M());
    }
    MACRO_STATE &m = load.macro;
    m.pending = 1;
    m.ping_pong = ping_pong;
    m.name = name;
    m.prefix = prefix;
    m.count = number(count);
    m.delay = number(delay);
    m.next = 0;
}

// Two digits of i as the macro writes them (past 99 the tens are no digit).
static void append_digits(std::string &s, int32_t i) {
    s += static_cast<char>(i / 10 + 48);
    s += static_cast<char>(i % 10 + 48);
}

// The next line of a pending "]" expansion: count "^" lines, then the "<".
static char *next_macro_line() {
    // Appended piece by piece into the one string, which keeps its buffer
    // from line to line: no temporary strings.
    MACRO_STATE &m = load.macro;
    m.line.clear();
    if (m.next < m.count) {
        m.line += '^';
        m.line += m.name;
        append_digits(m.line, m.next);
        m.line += '=';
        m.line += m.prefix;
        append_digits(m.line, m.next);
        m.line += ".png";
        m.next++;
        return m.line.data();
    }
    m.line += m.ping_pong ? "<*" : "<";
    m.line += m.name;
    m.line += '=';
    char delay[16];
    const int delay_length = std::snprintf(delay, sizeof delay, ",%d", static_cast<int>(m.delay));
    for (int32_t i = 0; i < m.count; i++) {
        if (i > 0) {
            m.line += ',';
        }
        m.line += m.name;
        append_digits(m.line, i);
        m.line.append(delay, static_cast<size_t>(delay_length));
    }
    m.pending = 0;
    return m.line.data();
}

// The number after a line's kind character ("!12 ..."); p is left behind it.
static int32_t line_number(char *line, char *&p) {
    p = line + 1;
    skip(p, BLANKS);
    const int32_t n = number(take(p, NAME_END));
    skip(p, NAME_END);
    return n;
}

// Up to `max` values that follow; returns how many there were.
static int line_values(char *&p, char **value, int max) {
    int values = 0;
    while (values < max) {
        skip(p, VALUE_END);
        value[values] = take(p, VALUE_END);
        if (*value[values] == '\0') {
            break;
        }
        values++;
    }
    return values;
}

static void tile_line(char *line) {
    char *p;
    const int32_t tile = line_number(line, p);
    char *value[6];
    const int values = line_values(p, value, 6);
    if (tile < 1 || tile >= TILE_MAX) {
        fail(1, "Wrong tile number %d in Load_Level(%s, %s)", tile, D(), M());
    }
    if (tiles[tile].defined) {
        fail(1, "Tile number %d already defined in Load_Level(%s, %s)", tile, D(), M());
    }
    if (values < 6) {
        fail(1, "Very Few parameters in tile number %d in Load_Level(%s, %s)", tile, D(), M());
    }
    int16_t bitmap[6];
    int16_t flag[6] = {};
    for (int i = 0; i < 6; i++) {
        char *name = value[i];
        NAME_KEY key = upper_name(name);  // '!' is no letter: the mark stays as it was
        if (key.length > 0 && name[key.length - 1] == '!') {
            if (i < 2) {
                fail(0, "ERROR: You can't use the property '!' for floors - Tile %d in Load_Level(%s, %s)", tile, D(),
                     M());
            }
            name[key.length - 1] = '\0';
            flag[i] = 1;
            key = upper_key(name);
        }
        const int found = name_find(&bitmap_names, bitmap_index, key);
        if (found == BITMAP_NOT_FOUND) {
            fail(1, "Bitmap name %s doesn't exist in Load_Level(%s, %s)", name, D(), M());
        }
        bitmap[i] = static_cast<int16_t>(found);
    }
    TILE_DEF *t = &tiles[tile];
    t->floor_bitmap = bitmap[0];
    t->ceiling_bitmap = bitmap[1];
    t->wall_low_x = bitmap[2];
    t->wall_high_z = bitmap[3];
    t->wall_high_x = bitmap[4];
    t->wall_low_z = bitmap[5];
    for (int w = 0; w < 4; w++) {
        t->wall_flag[w] = flag[w + 2];
    }
    t->defined = 1;
}

// A negative size -p is p percent of the picture's size.
static int16_t sprite_size(int32_t value, int16_t image_size) {
    if (value >= 0) {
        return static_cast<int16_t>(value);
    }
    return static_cast<int16_t>(int64_t{image_size} * -int64_t{value} / 100);
}

static void sprite_line(char *line) {
    char *p;
    const int32_t sprite = line_number(line, p);
    char *value[12];
    const int values = line_values(p, value, 12);
    if (sprite < 0 || sprite >= SPRITE_MAX - 1) {
        fail(1, "Wrong sprite number %d in Load_Level(%s, %s)", sprite, D(), M());
    }
    if (sprites[sprite].defined) {
        fail(1, "Sprite number %d already defined in Load_Level(%s, %s)", sprite, D(), M());
    }
    if (values < 12) {
        fail(1, "Very Few parameters in sprite number %d in Load_Level(%s, %s)", sprite, D(), M());
    }
    const int bitmap = find_sprite_bitmap(value[0]);  // upper-cases the name
    if (bitmap < 0) {
        fail(1, "Sprite Bitmap name %s doesn't exist in Load_Level(%s, %s)", value[0], D(), M());
    }
    SPRITE_BITMAP *b = &sprite_bitmap_index[bitmap];
    SPRITE_DEF *s = &sprites[sprite];
    s->sprite_bitmap = static_cast<int16_t>(bitmap);
    s->height = sprite_size(number(value[1]), b->image_height);
    s->width = sprite_size(number(value[2]), b->image_width);
    s->translucency = static_cast<uint8_t>(number(value[3]));
    for (int i = 0; i < 8; i++) {
        s->game_value[i] = static_cast<int16_t>(number(value[4 + i]));
    }
    b->display_height = b->image_height;
    b->display_width = b->image_width;
    s->defined = 1;
}

static void moving_cell_line(char *line) {
    char *p = line + 1;
    skip(p, BLANKS);
    MOVING_CELL cell{};
    const int32_t z = number(take(p, VALUE_END));
    skip(p, VALUE_END);
    const int32_t x = number(take(p, NAME_END));
    char *head[4];
    for (int i = 0; i < 4; i++) {
        skip(p, CELL_RUN);
        head[i] = take(p, VALUE_END);
        if (*head[i] == '\0') {
            fail(0, "Parameters missing in moving cell (z:%d, x:%d) in Load_Level(%s, %s)", z, x, D(), M());
        }
    }
    const int32_t tile = number(head[0]);
    if (!defined_tile(tile)) {
        fail(0, "Tile number %d used by an animated cell (z:%d, x:%d) is NOT defined in Load_Level(%s, %s)", tile, z, x,
             D(), M());
    }
    cell.z = static_cast<int16_t>(z);
    cell.x = static_cast<int16_t>(x);
    cell.tile = static_cast<int16_t>(tile);
    cell.up_altitude = static_cast<int16_t>(number(head[1]));
    cell.down_altitude = static_cast<int16_t>(number(head[2]));
    cell.mode = static_cast<uint8_t>(number(head[3]));
    if (cell.down_altitude > cell.up_altitude) {
        Show_Error(
            "The down face altitude cant be higher than the up face in moving cell (z:%d, x:%d) in Load_Level(%s, %s)",
            z, x, D(), M());
    }
    for (;;) {
        skip(p, VALUE_END);
        char *altitude = take(p, VALUE_END);
        if (*altitude == '\0') {
            break;
        }
        if (cell.frame_count == MOVING_CELL_FRAMES - 1) {
            Show_Error("You can't have more than %i frames per moving cell (z:%d, x:%d) in Load_Level(%s, %s)",
                       MOVING_CELL_FRAMES, z, x, D(), M());
            break;
        }
        skip(p, VALUE_END);
        char *speed = take(p, VALUE_END);
        if (*speed == '\0') {
            fail(0, "Speed parameter missing in moving cell (z:%d, x:%d) in Load_Level(%s, %s)", z, x, D(), M());
        }
        skip(p, VALUE_END);
        char *delay = take(p, VALUE_END);
        if (*delay == '\0') {
            fail(0, "Delay parameter missing in moving cell (z:%d, x:%d) in Load_Level(%s, %s)", z, x, D(), M());
        }
        const int f = cell.frame_count++;
        cell.altitude[f] = static_cast<int16_t>(number(altitude));
        cell.speed[f] = static_cast<int16_t>(number(speed));
        cell.delay[f] = static_cast<int16_t>(number(delay));
    }
    if (cell.frame_count < 2) {
        fail(0, "Moving cell (z:%d, x:%d) should have at least 2 frames in Load_Level(%s, %s)", z, x, D(), M());
    }
    if (moving_cell_count >= MOVING_CELL_MAX) {
        Show_Error("Too many moving cells in Load_Level(%s, %s)", D(), M());
        return;
    }
    cell.height = NO_HEIGHT;
    cell.delay_left = NO_HEIGHT;
    mov_cell_index[moving_cell_count++] = cell;
}

// Steps and moves of every leg of a closed path (the last leg leads back to
// waypoint 0). A leg of length 0 takes no steps and moves by nothing.
static void path_legs(ANIMATED_OBJECT *a, int32_t sprite) {
    const int n = a->waypoint_count;
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        const double dx = a->wx[j] - a->wx[i];
        const double dy = a->wy[j] - a->wy[i];
        const double dz = a->wz[j] - a->wz[i];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d == 0.0) {
            a->steps[i] = 0.0;
            a->dx[i] = a->dy[i] = a->dz[i] = 0.0;
            continue;
        }
        if (a->speed[i] <= 0) {
            fail(0, "Speed %d should be at least 1 in animated object %d in Load_Level (%s, %s)", a->speed[i], sprite,
                 D(), M());
        }
        a->steps[i] = d / a->speed[i];
        a->dx[i] = dx / a->steps[i];
        a->dy[i] = dy / a->steps[i];
        a->dz[i] = dz / a->steps[i];
    }
}

static void path_object_line(char *line) {
    char *p;
    const int32_t sprite = line_number(line, p);
    if (!defined_sprite(sprite)) {
        fail(0, "Sprite number %d used by an animated object, is NOT defined in Load_Level(%s, %s)", sprite, D(), M());
    }
    ANIMATED_OBJECT a{};
    static const char *const missing[4] = {
        "'Y' parameter missing in animated object %d in Load_Level (%s, %s)",
        "'Z' parameter missing in animated object %d in Load_Level (%s, %s)",
        "Speed parameter missing in animated object %d in Load_Level (%s, %s)",
        "Delay parameter missing in animated object %d in Load_Level (%s, %s)",
    };
    for (;;) {
        skip(p, VALUE_END);
        char *x = take(p, VALUE_END);
        if (*x == '\0') {
            break;
        }
        if (a.waypoint_count == WAYPOINT_MAX - 1) {
            Show_Error("You can't have more than %i waypoints per animated object %d in Load_Level (%s, %s)",
                       WAYPOINT_MAX, sprite, D(), M());
            break;
        }
        int32_t v[5] = {number(x)};
        for (int i = 1; i < 5; i++) {
            skip(p, VALUE_END);
            char *token = take(p, VALUE_END);
            if (*token == '\0') {
                Show_Error(missing[i - 1], sprite, D(), M());
                Game_End_Program();
            }
            v[i] = number(token);
        }
        const int w = a.waypoint_count++;
        a.wx[w] = static_cast<int16_t>(v[0]);
        a.wy[w] = static_cast<int16_t>(v[1]);
        a.wz[w] = static_cast<int16_t>(v[2]);
        a.speed[w] = static_cast<int16_t>(v[3]);
        a.delay[w] = static_cast<int16_t>(v[4]);
    }
    if (a.waypoint_count == 0) {
        fail(0, "Animated object %d should have at least 1 frame in Load_Level (%s, %s)", sprite, D(), M());
    }
    path_legs(&a, sprite);
    if (animated_object_count >= ANIMATED_OBJECT_MAX) {
        Show_Error("Too many animated objects in Load_Level(%s, %s)", D(), M());
        return;
    }
    a.object = static_cast<int16_t>(sprite);
    a.current_waypoint = 0;
    a.steps_left = a.steps[0];
    a.delay_left = NO_HEIGHT;
    Ani_Objects_Index[animated_object_count++] = a;
}

static void handle_line(char *line) {
    switch (line[0]) {
        case ']': macro_line(line); break;
        case '@': level_parameter(line); break;
        case '#':
        case '$':
        case '^': picture_line(line); break;
        case '>':
        case '<': animation_line(line); break;
        case '%': tile_line(line); break;
        case '&': sprite_line(line); break;
        case '*': moving_cell_line(line); break;
        case '+': path_object_line(line); break;
        default: break;  // comments, empty lines and anything else
    }
}

// ---- Tables ----

static void *allocate(uint32_t bytes, const char *debug_name, const char *message) {
    void *block = Mem_Alloc(bytes, debug_name);
    if (block == nullptr) {
        fail(0, message, D(), M());
    }
    return block;
}

// For a block written whole before it is read.
static void *allocate_uncleared(uint32_t bytes, const char *debug_name, const char *message) {
    void *block = Mem_Alloc_Uncleared(bytes, debug_name);
    if (block == nullptr) {
        fail(0, message, D(), M());
    }
    return block;
}

template <typename T>
static void free_table(T *&table) {
    if (table != nullptr) {
        Mem_Free(table);
        table = nullptr;
    }
}

static void free_definition_tables() {
    free_table(Ani_Objects_Index);
    free_table(mov_cell_index);
    free_table(animated_bitmap_index);
    free_table(sprite_bitmap_index);
    free_table(bitmap_index);
    free_table(Object_EStuff);
    free_table(objects);
    free_table(sprites);
    free_table(tiles);
}

template <typename T>
static void allocate_table(T *&table, int count, const char *debug_name, const char *message) {
    table = static_cast<T *>(allocate(static_cast<uint32_t>(sizeof(T) * count), debug_name, message));
}

template <typename T>
static void allocate_table_uncleared(T *&table, int count, const char *debug_name, const char *message) {
    table = static_cast<T *>(allocate_uncleared(static_cast<uint32_t>(sizeof(T) * count), debug_name, message));
}

static void allocate_definition_tables() {
    allocate_table(tiles, TILE_MAX, "tiles in load level", "Not enough memory for 'tiles' in Load_Level(%s, %s)");
    allocate_table(sprites, SPRITE_MAX, "sprites in load level",
                   "Not enough memory for 'sprites' in Load_Level(%s, %s)");
    allocate_table(objects, OBJECT_MAX, "objects in load level",
                   "Not enough memory for 'objects' in Load_Level(%s, %s)");
    allocate_table(Object_EStuff, OBJECT_MAX, "objects e_stuff in load level",
                   "Not enough memory for 'Object_EStuff' in Load_Level(%s, %s)");
    // The bitmap, sprite bitmap and animation tables (a fifth of a megabyte),
    // the moving cells and the path objects (another fifth) are read only
    // below their counts, and each entry is written whole as the count takes
    // it (an object's private slots too): no zero fill.
    allocate_table_uncleared(bitmap_index, BITMAP_MAX, "bitmap index in load level",
                             "Not enough memory for 'bitmap index' in Load_Level(%s, %s)");
    allocate_table_uncleared(sprite_bitmap_index, SPRITE_BITMAP_MAX, "sprite bitmap index in load level",
                             "Not enough memory for 'sprite bitmap index' in Load_Level(%s, %s)");
    allocate_table_uncleared(animated_bitmap_index, ANIMATION_MAX, "animated sprite bitmap index in load level",
                             "Not enough memory for 'animated bitmap index' in Load_Level(%s, %s)");
    allocate_table_uncleared(mov_cell_index, MOVING_CELL_MAX, "mov cell index in load level",
                             "Not enough memory for 'mov_cell_index' in Load_Level(%s, %s)");
    allocate_table_uncleared(Ani_Objects_Index, ANIMATED_OBJECT_MAX, "ani objects index in load level",
                             "Not enough memory for 'Ani_Objects_Index' in Load_Level(%s, %s)");
    bitmap_count = 0;
    sprite_bitmap_count = 0;
    name_indexes_reset();
    animated_bitmap_count = 0;
    animated_object_count = 0;
    moving_cell_count = 0;
}

// ---- The definition file ----

// The open definition file is read whole, then split into lines by the
// rules of Read_Line: one read instead of one call per byte.
static void read_definition_bytes() {
    Read_File_Bytes(load.file, &load.text);
    load.position = 0;
}

static int next_definition_line() {
    return Read_Line_From_Memory(load.text.data(), load.text.size(), &load.position, load.line, LEVEL_LINE_BUFFER);
}

// The "#" and "$" lines counted straight from the bytes by the line rules of
// Read_Line_From_Memory: a line ends at CR, LF or CR LF, bytes below 32 are
// dropped (so a line's kind is its first byte of 32 or more). 0 when a line
// is longer than those rules take: the caller then reads the lines one by
// one, so that the line gets their own report.
static int count_bitmap_lines_in_bytes(const std::string &text) {
    const size_t limit = static_cast<size_t>(std::max(0, std::min(LEVEL_LINE_BUFFER - 1, READ_LINE_MAX)));
    const char *p = text.data(), *const end = p + text.size();
    int32_t floors = 0, walls = 0;
    size_t kept = 0;
    while (p < end) {
        // A run of kept bytes, one test a byte.
        const char *run = p;
        p += Text_Run_Length(p, static_cast<size_t>(end - p));
        if (p > run) {
            if (kept == 0) {
                floors += *run == '#';
                walls += *run == '$';
            }
            kept += static_cast<size_t>(p - run);
            if (kept > limit) {
                return 0;
            }
        }
        if (p < end) {
            const char c = *p++;
            if (c == '\r' || c == '\n') {
                kept = 0;
                p += c == '\r' && p < end && *p == '\n';
            }
        }
    }
    load.floor_lines = floors;
    load.wall_lines = walls;
    return 1;
}

static void count_bitmap_lines() {
    load.floor_lines = 0;
    load.wall_lines = 0;
    read_definition_bytes();
    if (count_bitmap_lines_in_bytes(load.text)) {
        return;
    }
    while (!next_definition_line()) {
        load.floor_lines += load.line[0] == '#';
        load.wall_lines += load.line[0] == '$';
    }
}

// The next line of the second pass, by the rules of Read_Line_From_Memory,
// or nullptr at the end. A line of kept bytes alone, the common case, is
// handed out where it lies in the file's bytes, its line end overwritten
// with NUL (the bytes are not read again); only a line with a dropped byte
// in it, or one too long, goes through Read_Line_From_Memory and its copy.
static char *next_line_in_place() {
    const size_t limit = static_cast<size_t>(std::max(0, std::min(LEVEL_LINE_BUFFER - 1, READ_LINE_MAX)));
    char *const text = load.text.data();
    const size_t size = load.text.size(), at = load.position;
    const size_t run = Text_Run_Length(text + at, size - at);
    const size_t end = at + run;
    if (run <= limit) {
        if (end == size) {
            load.position = size;
            return run > 0 ? text + at : nullptr;  // the string's own NUL ends the last line
        }
        const char c = text[end];
        if (c == '\r' || c == '\n') {
            text[end] = '\0';
            load.position = end + 1 + (c == '\r' && end + 1 < size && text[end + 1] == '\n');
            return text + at;
        }
    }
    return next_definition_line() ? nullptr : load.line;
}

// The second pass, over the bytes that the first one read.
static void read_definition() {
    load.floors_read = 0;
    load.walls_read = 0;
    load.seen_d = load.seen_e = load.seen_f = 0;
    load.macro.pending = 0;
    load.position = 0;
    for (;;) {
        char *line;
        if (load.macro.pending) {
            line = next_macro_line();
        } else {
            line = next_line_in_place();
            if (line == nullptr) {
                break;
            }
        }
        if (load.seen_d && load.seen_e && load.seen_f && tile_buffer == nullptr) {
            allocate_tile_buffer();
        }
        handle_line(line);
    }
    load.macro.line = std::string();
    load.text = std::string();
}

// A moving cell outside the final grid would be written outside it on
// every step of the world animation: report it and drop it.
static void drop_outside_moving_cells() {
    int32_t kept = 0;
    for (int32_t i = 0; i < moving_cell_count; i++) {
        const MOVING_CELL &cell = mov_cell_index[i];
        if (!World_Cell_Inside(cell.x, cell.z)) {
            Show_Error("Moving cell (z:%d, x:%d) is outside the world in Load_Level(%s, %s)", cell.z, cell.x, D(), M());
            continue;
        }
        mov_cell_index[kept++] = cell;
    }
    moving_cell_count = kept;
}

// ---- The map file ----

// The map's head, everything before the cell records even at the most
// objects, rounded up to whole 4 KB pages: read in one request, so that the
// C library reads it straight into the buffer (a request that is not whole
// pages has its tail read through the stream's own buffer, one more system
// call). The header, the object records and the grid size are then taken
// from memory, and the cells the head holds are copied out of it.
static constexpr size_t MAP_HEAD_MOST = 2 + 4 + 2 + (MAP_OBJECT_LIMIT + 1) * WORLD_OBJECT_BYTES + 2 + 2;
static constexpr size_t MAP_HEAD_BYTES = (MAP_HEAD_MOST + 4095) / 4096 * 4096;
static struct {
    uint8_t bytes[MAP_HEAD_BYTES];
    size_t size;      // bytes the head read got
    size_t position;  // the next byte to take
} map_head;

static void read_map_head(JX_FILE *map) {
    map_head.size = jx_io_fread(map_head.bytes, 1, MAP_HEAD_BYTES, map);
    map_head.position = 0;
}

// Up to `bytes` of the map's next bytes: the head's first, then the file's.
static size_t read_map_bytes(JX_FILE *map, void *buffer, size_t bytes) {
    const size_t from_head = std::min(bytes, map_head.size - map_head.position);
    if (from_head > 0) {
        std::memcpy(buffer, map_head.bytes + map_head.position, from_head);
        map_head.position += from_head;
    }
    if (from_head == bytes) {
        return bytes;
    }
    return from_head + jx_io_fread(static_cast<uint8_t *>(buffer) + from_head, 1, bytes - from_head, map);
}

// `bytes` of the head, in place, or the report of a truncated map.
static const uint8_t *take_map_head(size_t bytes) {
    if (map_head.size - map_head.position < bytes) {
        fail(0, "The map file %s is truncated", M());
    }
    const uint8_t *taken = map_head.bytes + map_head.position;
    map_head.position += bytes;
    return taken;
}

static int16_t read16() { return static_cast<int16_t>(jx_le16(take_map_head(2))); }

static int32_t read32() { return static_cast<int32_t>(jx_le32(take_map_head(4))); }

// Colour and light must lie in 0..15: an out-of-range colour becomes 0, an
// out-of-range light full light. (Cells the map does not reach are cleared,
// so only the stored ones need it.)
static void force_cell_colour(WORLD_CELL *cell) {
    // One unsigned comparison each (a negative byte is above 15), no branch.
    cell->colour = static_cast<uint8_t>(cell->colour) > 15 ? 0 : cell->colour;
    cell->light = static_cast<uint8_t>(cell->light) > 15 ? WORLD_LIGHT_FULL : cell->light;
}

// The tiles a map cell may name, by tile number: 0 (the empty cell) and the
// defined tiles; entry TILE_MAX stands for every number above (and, as an
// unsigned number, every negative one), which no cell may name, and so do the
// entries up to SCAN_TILE_SPAN, that the cell scan compares with the tile
// numbers it noted. Made once per map, so that the cell loops read one byte
// per cell and need no branch.
static constexpr uint32_t SCAN_TILE_SPAN = 512;  // tile numbers the scan notes exactly: 0..511
static_assert(TILE_MAX < static_cast<int>(SCAN_TILE_SPAN));
static uint8_t map_tile_allowed[SCAN_TILE_SPAN];

static void note_map_tiles() {
    map_tile_allowed[0] = 1;
    for (int32_t t = 1; t < TILE_MAX; t++) {
        map_tile_allowed[t] = tiles[t].defined != 0;
    }
    std::memset(map_tile_allowed + TILE_MAX, 0, SCAN_TILE_SPAN - TILE_MAX);
}

static int map_tile_ok(int16_t tile) {
    return map_tile_allowed[std::min<uint16_t>(static_cast<uint16_t>(tile), TILE_MAX)];
}

[[noreturn]] static void undefined_map_tile(int16_t tile) {
    fail(0, "Tile number %d used in the map file %s is not defined in the def file %s!", tile, M(), D());
}

// Every cell of a map row must name a defined tile (the dropped columns too).
static void check_row_tiles(const uint8_t *bytes, int32_t columns) {
    for (int32_t c = 0; c < columns; c++) {
        const int16_t tile = static_cast<int16_t>(jx_le16(bytes + static_cast<size_t>(c) * WORLD_CELL_BYTES));
        if (!map_tile_ok(tile)) {
            undefined_map_tile(tile);
        }
    }
}

static void force_row_colours(WORLD_CELL *row, int32_t stored) {
    for (int32_t c = 0; c < stored; c++) {
        force_cell_colour(&row[c]);
    }
}

// One map row: its tiles checked, and the first `stored` cells enter the
// world, decoded as one run and then forced into their colour and light ranges.
static void read_map_row(const uint8_t *bytes, int32_t columns, int32_t stored, WORLD_CELL *row) {
    check_row_tiles(bytes, columns);
    World_Cells_Decode(bytes, row, static_cast<size_t>(stored));
    force_row_colours(row, stored);
}

// What a cell pass found: whether every tile is 0 or defined, and whether
// a colour or a light lies above 15.
struct CELL_SCAN {
    int tiles_ok;
    int colour_out_of_range;
};

// The grid is scanned in blocks of 8 cells, 176 bytes, 11 vectors of 16
// bytes (a compiler vector type: SSE2 on x86-64, NEON on ARM, plain bytes
// elsewhere). The masks pick, at each byte of a block, the bits that must
// be clear: the high nibble of a colour or a light (above 15), and all but
// the low bit of a tile's high byte (a tile number of 512 or more, or a
// negative one).
typedef uint8_t BYTES16 __attribute__((vector_size(16)));
typedef double DOUBLE2 __attribute__((vector_size(16)));  // an object's x and z, scaled at once
static constexpr size_t SCAN_BLOCK_CELLS = 8;
static constexpr size_t SCAN_BLOCK_VECTORS = SCAN_BLOCK_CELLS * WORLD_CELL_BYTES / 16;
static_assert(SCAN_BLOCK_VECTORS * 16 == SCAN_BLOCK_CELLS * WORLD_CELL_BYTES);

struct SCAN_MASKS {
    uint8_t colour[SCAN_BLOCK_VECTORS * 16];
    uint8_t tile[SCAN_BLOCK_VECTORS * 16];
};

static constexpr SCAN_MASKS make_scan_masks() {
    SCAN_MASKS m{};
    for (size_t i = 0; i < SCAN_BLOCK_VECTORS * 16; i++) {
        const size_t at = i % WORLD_CELL_BYTES;
        m.colour[i] = (at == offsetof(WORLD_CELL, colour) || at == offsetof(WORLD_CELL, light)) ? 0xF0 : 0;
        m.tile[i] = at == offsetof(WORLD_CELL, tile) + 1 ? 0xFE : 0;
    }
    return m;
}

static constexpr SCAN_MASKS scan_masks = make_scan_masks();

// Which vectors of a block hold a byte that the masks pick: two of the
// eleven hold none, and are not read.
struct SCAN_VECTORS {
    bool checked[SCAN_BLOCK_VECTORS];
};

static constexpr SCAN_VECTORS make_scan_vectors() {
    SCAN_VECTORS v{};
    for (size_t i = 0; i < SCAN_BLOCK_VECTORS * 16; i++) {
        v.checked[i / 16] = v.checked[i / 16] || scan_masks.colour[i] != 0 || scan_masks.tile[i] != 0;
    }
    return v;
}

static constexpr SCAN_VECTORS scan_vectors = make_scan_vectors();

// Every cell of `grid` in one read-only pass (the grid's cache lines stay
// clean): the bytes are ORed 16 at a time, so that a colour, a light or a
// tile high byte out of range shows in the masked sums, and each tile
// number below 512 is noted with one byte store, with no load waiting on
// another; the noted numbers are then checked against the tile table once.
static CELL_SCAN scan_cells(const WORLD_CELL *grid, size_t cells) {
    const uint8_t *const bytes = reinterpret_cast<const uint8_t *>(grid);
    const size_t blocks = cells / SCAN_BLOCK_CELLS;
    uint8_t noted[SCAN_TILE_SPAN] = {};
    auto note = [&noted](const uint8_t *cell) { noted[jx_le16(cell) % SCAN_TILE_SPAN] = 1; };
    BYTES16 sum[SCAN_BLOCK_VECTORS] = {};
    for (size_t b = 0; b < blocks; b++) {
        const uint8_t *block = bytes + b * SCAN_BLOCK_CELLS * WORLD_CELL_BYTES;
#pragma GCC unroll 11  // the sums stay in registers, and the test of k folds away
        for (size_t k = 0; k < SCAN_BLOCK_VECTORS; k++) {
            if (!scan_vectors.checked[k]) {
                continue;
            }
            BYTES16 v;
            std::memcpy(&v, block + 16 * k, 16);
            sum[k] |= v;
        }
#pragma GCC unroll 8
        for (size_t c = 0; c < SCAN_BLOCK_CELLS; c++) {
            note(block + c * WORLD_CELL_BYTES);
        }
    }
    uint8_t colour_bits = 0, tile_bits = 0;
    for (size_t k = 0; k < SCAN_BLOCK_VECTORS; k++) {
        for (size_t lane = 0; lane < 16; lane++) {
            colour_bits |= sum[k][lane] & scan_masks.colour[16 * k + lane];
            tile_bits |= sum[k][lane] & scan_masks.tile[16 * k + lane];
        }
    }
    for (size_t i = blocks * SCAN_BLOCK_CELLS; i < cells; i++) {
        colour_bits |= (static_cast<uint8_t>(grid[i].colour) | static_cast<uint8_t>(grid[i].light)) & 0xF0;
        tile_bits |= (static_cast<uint16_t>(grid[i].tile) >> 8) & 0xFE;
        note(bytes + i * WORLD_CELL_BYTES);
    }
    uint8_t refused = 0;  // a noted number that no cell may name
    for (uint32_t t = 0; t < SCAN_TILE_SPAN; t++) {
        refused |= noted[t] & (map_tile_allowed[t] ^ 1);
    }
    return CELL_SCAN{.tiles_ok = tile_bits == 0 && refused == 0, .colour_out_of_range = colour_bits != 0};
}

// The rows of a map as wide as the world, read straight into the grid in one
// read (the record is the cell's memory layout), then checked in one pass
// over the cells that the file holds in whole rows; only a map with a
// colour or light out of range, or an undefined tile, is gone over again,
// to force them and to report the first such tile. A row the file does not
// hold whole is found truncated after the rows before it were checked, as
// when reading row by row.
static void read_map_in_place(JX_FILE *map, int32_t rows_read) {
    const size_t row_bytes = static_cast<size_t>(world_columns) * WORLD_CELL_BYTES;
    WORLD_CELL *const grid = world;  // a local pointer: the byte stores below may not alias it
    const size_t got = read_map_bytes(map, grid, row_bytes * static_cast<size_t>(rows_read));
    const size_t whole_rows = got / row_bytes;
    const size_t cells = whole_rows * static_cast<size_t>(world_columns);
    const CELL_SCAN scan = scan_cells(grid, cells);
    for (size_t i = 0; scan.colour_out_of_range && i < cells; i++) {
        force_cell_colour(&grid[i]);
    }
    for (size_t i = 0; !scan.tiles_ok && i < cells; i++) {
        if (!map_tile_ok(grid[i].tile)) {
            undefined_map_tile(grid[i].tile);
        }
    }
    if (whole_rows < static_cast<size_t>(rows_read)) {
        fail(0, "The map file %s is truncated", M());
    }
}

static void read_map(JX_FILE *map) {
    int32_t scale = 0;
    read_map_head(map);
    int16_t n = read16();
    const int new_format = n == MAP_FORMAT_TAG;
    if (new_format) {
        scale = read32();
        n = read16();
    } else {
        std::printf("Reading a map saved in the OLD format...\n");
    }
    if (n < 0 || n > MAP_OBJECT_LIMIT) {
        fail(0, "Wrong number of objects %d in the map file %s", n, M());
    }
    if (new_format && scale <= 0) {
        fail(0, "Wrong scale %d in the map file %s", scale, M());
    }
    const uint8_t *const records = take_map_head((static_cast<size_t>(n) + 1) * WORLD_OBJECT_BYTES);
    WORLD_OBJECT *const table = objects;
    const double size = cell_size, saved = scale;
    for (int i = 0; i <= n; i++) {
        WORLD_OBJECT *o = &table[i];
        const uint8_t *record = records + static_cast<size_t>(i) * WORLD_OBJECT_BYTES;
        World_Object_Decode(record, o);
        if (new_format) {
            // x * cell_size / scale for x and z in one pair of vector
            // operations: each lane rounds as the scalar expression does,
            // and the divisions, the slowest step of the objects, are halved.
            // Where the record is the memory layout, the operands come from
            // it, not back from the object just written.
            double x = o->x, z = o->z;
            if constexpr (WORLD_OBJECT_RECORD_RUNS_ARE_MEMORY) {
                std::memcpy(&x, record + 29, 8);
                std::memcpy(&z, record + 45, 8);
            }
            DOUBLE2 xz = {x, z};
            xz = xz * size / saved;
            o->x = xz[0];
            o->z = xz[1];
        }
    }
    object_count = n;

    const int16_t rows = read16();
    const int16_t columns = read16();
    if (rows != world_rows || columns != world_columns) {
        std::printf("WARNING!. Height or Size of the world\nhas changed.\n");
    }
    const int32_t rows_read = rows < world_rows ? rows : world_rows;
    if (rows_read <= 0 || columns <= 0) {
        return;
    }
    note_map_tiles();
    if (WORLD_CELL_RECORD_IS_MEMORY && columns == world_columns) {
        read_map_in_place(map, rows_read);
        load.rows_stored = rows_read;
        load.columns_stored = columns;
        return;
    }
    // The rows come in blocks of up to MAP_READ_BYTES, in one read each (a
    // call per row costs more than the decoding). A row the file does not
    // hold whole is found truncated after the rows before it were checked,
    // as when reading row by row.
    const size_t row_bytes = static_cast<size_t>(columns) * WORLD_CELL_BYTES;
    const int32_t rows_per_block = static_cast<int32_t>(std::clamp<size_t>(MAP_READ_BYTES / row_bytes, 1, rows_read));
    load.map_rows = static_cast<uint8_t *>(allocate_uncleared(static_cast<uint32_t>(row_bytes * rows_per_block),
                                                              "map rows in load level",
                                                              "Not enough memory for 'map row' in Load_Level(%s, %s)"));
    const int32_t stored = columns < world_columns ? columns : world_columns;
    for (int32_t first = 0; first < rows_read; first += rows_per_block) {
        const int32_t block_rows = std::min(rows_per_block, rows_read - first);
        const size_t got = read_map_bytes(map, load.map_rows, row_bytes * block_rows);
        for (int32_t r = 0; r < block_rows; r++) {
            if (got < row_bytes * (r + 1)) {
                fail(0, "The map file %s is truncated", M());
            }
            read_map_row(load.map_rows + row_bytes * r, columns, stored, &world[(first + r) * world_columns]);
        }
    }
    load.rows_stored = rows_read;
    load.columns_stored = stored;
    free_table(load.map_rows);
}

static void append_path_objects() {
    for (int32_t k = 0; k < animated_object_count; k++) {
        ANIMATED_OBJECT *a = &Ani_Objects_Index[k];
        if (object_count + 1 > OBJECT_CREATE_LIMIT) {
            Show_Error("I cant create more objects\n\n");
            Game_End_Program();
        }
        WORLD_OBJECT *o = &objects[++object_count];
        *o = WORLD_OBJECT{};
        o->type = a->object;
        o->x = a->wx[0];
        o->y = a->wy[0];
        o->z = a->wz[0];
        o->light = WORLD_LIGHT_FULL;
        a->object = object_count;
    }
}

// ---- The cleared world ----

// Clear_World but for the cells: animations, private slots and, with
// `cell_lists`, every cell's object list.
static void reset_world_state(int cell_lists) {
    for (int32_t i = 0; animated_bitmap_index != nullptr && i < animated_bitmap_count; i++) {
        animated_bitmap_index[i].active = 1;
        animated_bitmap_index[i].loops = -1;
        animated_bitmap_index[i].owner = -1;
    }
    const int32_t cells = world_columns * world_rows;
    if (cell_lists && tiles_obj_count != nullptr && cells > 0) {
        std::memset(tiles_obj_count, 0, static_cast<size_t>(cells));
    }
    for (int i = 0; Object_EStuff != nullptr && i < OBJECT_MAX; i++) {
        Object_EStuff[i].own_sprite_bitmap = -1;
    }
}

// Clears (all 0, light 15) every cell but the first `columns` of each of
// the first `rows` rows, the part a map stored; (0, 0) clears the grid.
static void clear_cells_outside(int32_t rows, int32_t columns) {
    for (int32_t r = 0; world != nullptr && r < world_rows; r++) {
        for (int32_t c = r < rows ? columns : 0; c < world_columns; c++) {
            WORLD_CELL *cell = &world[r * world_columns + c];
            *cell = WORLD_CELL{};
            cell->light = WORLD_LIGHT_FULL;
        }
    }
}

// ---- Entry points ----

uint8_t Load_Level(const char *definition_name, const char *map_name, int add_path_objects) {
    load.def_name = definition_name;
    load.map_name = map_name != nullptr ? map_name : "(null)";
    // Read only as far as Read_Line_From_Memory wrote it, a line and its NUL:
    // no zero fill.
    load.line = static_cast<char *>(allocate_uncleared(LEVEL_LINE_BUFFER, "buffer in load level",
                                                       "Not enough memory for 'buffer' in Load_Level(%s, %s)"));
    load.file = jx_io_fopen(definition_name, "rb");
    if (load.file == nullptr) {
        free_table(load.line);
        return 1;
    }
    allocate_definition_tables();
    // The file is read once; both passes go over its bytes, and it stays
    // open until the second one ends (the error table closes it).
    count_bitmap_lines();
    read_definition();
    close_definition();

    if (int64_t{world_columns} * world_rows > WORLD_CELLS_MAX) {
        fail(0, "Wrong world size %d x %d (at most %d cells) in Load_Level(%s, %s)", world_columns, world_rows,
             WORLD_CELLS_MAX, D(), M());
    }
    drop_outside_moving_cells();
    const uint32_t cells = static_cast<uint32_t>(world_columns * world_rows);
    // Every cell is written once, by the map or cleared: no zero fill.
    world = static_cast<WORLD_CELL *>(allocate_uncleared(cells * sizeof(WORLD_CELL), "world in load level",
                                                         "Not enough memory for 'world' in Load_Level (%s, %s)"));
    // A cell's object list is read only below its count, which
    // Place_All_Objects below sets to 0 for every cell before it enters the
    // objects: neither table needs a zero fill here.
    tiles_obj =
        static_cast<TILES_OBJ_ENTRY *>(allocate_uncleared(cells * sizeof(TILES_OBJ_ENTRY), "tiles obj in load level",
                                                          "Not enough memory for 'tiles_obj' in Load_Level (%s, %s)"));
    tiles_obj_count = static_cast<int8_t *>(allocate_uncleared(
        cells, "tiles obj count in load level", "Not enough memory for 'tiles_obj_count' in Load_Level (%s, %s)"));
    // Clear_World, with the cells left to the end: the map's cells are
    // written once, and only the rest is cleared; the cells' object lists are
    // emptied by Place_All_Objects below, once.
    reset_world_state(0);
    object_count = 0;
    load.rows_stored = 0;
    load.columns_stored = 0;
    load.map = map_name != nullptr ? jx_io_fopen(map_name, "rb") : nullptr;
    if (load.map != nullptr) {
        read_map(load.map);
        jx_io_fclose(load.map);
        load.map = nullptr;
    }
    clear_cells_outside(load.rows_stored, load.columns_stored);
    if (add_path_objects) {
        append_path_objects();
    }
    Init_Objects_From_Sprites(1, object_count);
    Place_All_Objects(1);
    free_table(load.line);
    return 0;
}

void Clear_World() {
    reset_world_state(1);
    clear_cells_outside(0, 0);
}

// Deletes each texture name once, in entry order (sprite bitmaps first), and
// clears it from every entry: animation entries and private slots carry
// their first frame's texture, so names are shared. An open-addressing set
// of the names deleted so far (0, no texture, marks a free slot) replaces a
// search of both tables per name; it is one block, not a node per name, so
// freeing a level leaves no run of small blocks for the next load's
// allocations to gather up.
static void delete_textures() {
    const size_t entries = static_cast<size_t>(std::max(0, sprite_bitmap_count)) + std::max(0, bitmap_count);
    std::vector<uint32_t> deleted(std::bit_ceil(2 * entries + 1), 0);
    const size_t mask = deleted.size() - 1;
    auto release = [&deleted, mask](uint32_t &texture) {
        size_t at = (texture * 2654435761u) & mask;
        while (texture != 0 && deleted[at] != 0 && deleted[at] != texture) {
            at = (at + 1) & mask;
        }
        if (texture != 0 && deleted[at] == 0) {
            deleted[at] = texture;
            Level_Pictures()->delete_texture(texture);
        }
        texture = 0;
    };
    for (int32_t i = 0; sprite_bitmap_index != nullptr && i < sprite_bitmap_count; i++) {
        release(sprite_bitmap_index[i].texture);
    }
    for (int32_t i = 0; bitmap_index != nullptr && i < bitmap_count; i++) {
        release(bitmap_index[i].texture);
    }
}

// What a load that a fatal error cut short still holds: nothing once the
// program has ended, but a harness whose exit routine does not end the
// process (a fuzz target) frees it with the level.
static void release_cut_short_load() {
    close_definition();
    if (load.map != nullptr) {
        jx_io_fclose(load.map);
        load.map = nullptr;
    }
    free_table(load.line);
    free_table(load.map_rows);
    load.text = std::string();
    load.macro = MACRO_STATE{};
}

void Free_Level() {
    release_cut_short_load();
    free_table(tiles_obj_count);
    free_table(tiles_obj);
    free_table(world);
    delete_textures();
    Level_Pictures()->unload_background();
    free_table(tile_buffer);
    tile_buffer_size = 0;
    free_definition_tables();
}

int Load_Level_Definition_Open() { return load.file != nullptr; }
