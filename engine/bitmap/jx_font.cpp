// Fonts: the module, loading font files and the character table.
#include "engine/bitmap/jx_font.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/font_internal.h"
#include "engine/bitmap/jx_anim.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"

// Turns a font's settings file into a table of characters, each holding one or more frames that
// point at a cell of a picture or of an animation frame. jx_font_load reads the properties, then
// the numbered sections until one fails, adds a space and the mapped codes, and finally trims and
// sorts the table. Meanwhile load_counter is the number of filled entries and font->count the
// capacity; afterwards load_counter is -1 and count is the number of entries. Bitmap ownership
// travels through next_frame_owns: a reader sets it, the first frame stored takes it, and a bitmap
// nobody took is freed. This state is shared, so loads cannot overlap.
JX_FONT_STATE g_font = {{nullptr, false, -1}, false, nullptr, 0, 0, nullptr, 0, -1};

namespace {

// jx_error_register receives this table without a count, so the closing nullptr has to stay last.
const char *const font_messages[] = {
    "Invalid font pointer",
    "Couldn't find the font file",
    "Invalid font file format",
    "Not enough free memory to load the font",
    "Couldn't load the font palette",
    "Some characters couldn't be loaded. The text might be displayed incorrectly",
    "A character is defined more than once in the font",
    "Couldn't reallocate the memory to load an animated character",
    "The size of the bitmap is smaller than the size of the character",
    "The string isn't UTF-8 compliant",
    "The formatted text is too long and has been cut",
    nullptr,
};

constexpr int32_t TABLE_STEP = 10;  // entries the table grows by while loading
// Shorter tables are searched from the front even after they are sorted.
constexpr int32_t BINARY_SEARCH_FROM = 10;
constexpr int VALUE_SIZE = 1023;  // longest INI value read (a row of characters)
constexpr int32_t SPACE = 32;

bool debugging() { return g_font.module.config && g_font.module.config->debug; }
bool reporting() { return debugging() || g_error_show_all; }

// read_properties passes this result on as its own failure value, and jx_font_load recognises a
// refused font by 0.
int raise(int32_t code) { return jx_error_raise_for(&g_font.module, code); }

// Missing keys kept quiet for a run of reads, the caller's flags restored after.
struct QUIET {
    uint32_t saved;
};
QUIET quiet_begin() {
    // The flags are saved before either mode is set, since quiet_end compares against them.
    QUIET q{g_io_ini_flags};
    jx_io_ini_set_mode(nullptr, JX_INI_QUIET_KEYS);
    jx_io_ini_set_mode(nullptr, JX_INI_QUIET_SECTIONS);
    return q;
}
void quiet_end(QUIET q) {
    // The mode call can only toggle here, so it is made just when the bit was clear before and is
    // set now. A caller who was already quiet stays quiet, and pairs may be nested for the same
    // reason.
    if (!(q.saved & JX_INI_QUIET_KEYS) && (g_io_ini_flags & JX_INI_QUIET_KEYS))
        jx_io_ini_set_mode(nullptr, JX_INI_TOGGLE_KEYS);
    if (!(q.saved & JX_INI_QUIET_SECTIONS) && (g_io_ini_flags & JX_INI_QUIET_SECTIONS))
        jx_io_ini_set_mode(nullptr, JX_INI_TOGGLE_SECTIONS);
}

// The zeroed record counts as an empty bitmap, so free_bitmap can take it even before any pixels
// exist.
JX_BITMAP *new_bitmap() { return static_cast<JX_BITMAP *>(jx_mem_calloc(1, sizeof(JX_BITMAP))); }
void free_bitmap(JX_BITMAP *b) {
    if (!b) return;
    jx_bit_free(b);
    jx_mem_free(b);
}

void name_block(void *block, const char *what, uint32_t code) {
    if (!block || !debugging()) return;
    char name[64];
    // Code 65 gives "JX_CHAR A", while 0x4E2D, which fits no single char, gives "JX_CHAR 4e2d".
    if (code < 256 && code >= 32)
        std::snprintf(name, sizeof name, "%s %c", what, static_cast<char>(code));
    else
        std::snprintf(name, sizeof name, "%s %04x", what, code);
    jx_mem_name(block, name);
}

void detail_code(uint32_t code) {
    if (code < 256)
        jx_error_set_detail("%c", static_cast<char>(code));
    else
        jx_error_set_detail("%04x", code);
}

// The state of one jx_font_load.
struct LOAD {
    JX_FONT *font;
    const char *file;
    // Folder of the font file, put before the picture, animation and palette names found in it;
    // empty when it cannot be determined.
    char folder[JX_IO_PATH_MAX];
    uint8_t options;
    // Once set it stays set: no further section is read, but the characters already loaded are
    // kept and the load still succeeds with a warning.
    int failed;
    bool palette_taken;  // an animation's palette went to a frame during this load
};

bool get_string(const LOAD &l, const char *section, const char *key, char *out) {
    return jx_io_ini_get_string(section, key, out, VALUE_SIZE, l.file) > 0;
}

int32_t get_int(const LOAD &l, const char *section, const char *key, bool *present = nullptr) {
    int32_t v = 0;
    int got = jx_io_ini_get_int(section, key, &v, l.file);
    // Lets a caller tell a stored 0 from a missing key.
    if (present) *present = got > 0;
    return v;
}

// Row r of a section ("Line%03d"); a missing row sets the failure flag.
bool get_row(LOAD &l, const char *section, int32_t r, char *out) {
    // Even a row number of ten digits fits: 4 letters, 10 digits and the terminator make 15 bytes.
    // Three digits are a minimum, so row 7 is "Line007" and row 1000 is "Line1000".
    char key[16];
    std::snprintf(key, sizeof key, "Line%03d", r);
    if (get_string(l, section, key, out)) return true;
    l.failed = 1;
    return false;
}

bool join(const LOAD &l, const char *name, char *out, size_t size) {
    // snprintf returns the length it wanted to write, so a path that was cut short is reported as
    // a failure instead of being opened.
    return std::snprintf(out, size, "%s%s", l.folder, name) < static_cast<int>(size);
}

bool cell_inside(const JX_BITMAP *b, const JX_RECT &c) {
    // The sums are made in int and cannot wrap. A cell at x = 90 of width 16 ends at 106 and is
    // refused in a bitmap 100 wide.
    return c.x >= 0 && c.y >= 0 && c.w >= 1 && c.h >= 1 && c.x + c.w <= b->w && c.y + c.h <= b->h;
}

// Grows the table by TABLE_STEP cleared entries; false when it cannot.
bool grow_table(JX_FONT *font) {
    // Called when every existing entry is filled, so the new room starts at the old count. Growth
    // may move the table: keep indices across it, not pointers to entries. The JX_CHARs are blocks
    // of their own and stay put.
    int32_t capacity = font->count + TABLE_STEP;
    size_t bytes = sizeof(JX_FONT_ENTRY) * static_cast<size_t>(capacity);
    void *grown = font->chars ? jx_mem_realloc(font->chars, static_cast<uint32_t>(bytes))
                              : jx_mem_malloc(static_cast<uint32_t>(bytes));
    if (!grown) return false;
    font->chars = static_cast<JX_FONT_ENTRY *>(grown);
    std::memset(font->chars + font->count, 0, sizeof(JX_FONT_ENTRY) * TABLE_STEP);
    font->count = capacity;
    return true;
}

// A new table entry owning a cleared JX_CHAR; its 1-based index, 0 on failure.
int32_t new_entry(JX_FONT *font, uint32_t code) {
    if (g_font.load_counter >= font->count && !grow_table(font)) return 0;
    JX_CHAR *chr = static_cast<JX_CHAR *>(jx_mem_calloc(1, sizeof(JX_CHAR)));
    if (!chr) return 0;
    name_block(chr, "JX_CHAR", code);
    // The 1 marks the entry as owner of its JX_CHAR; the entries made by read_character_map carry
    // 0 there.
    font->chars[g_font.load_counter] = {code, 1, chr};
    return ++g_font.load_counter;
}

// Removes the last entry again (its first frame could not be made).
void drop_last_entry(JX_FONT *font) {
    // Valid just after new_entry, while the character has no frames: nothing but the JX_CHAR
    // itself is released.
    g_font.load_counter--;
    jx_mem_free(font->chars[g_font.load_counter].chr);
    font->chars[g_font.load_counter] = {};
}

// One frame more for a character; NULL when the array cannot grow.
JX_CHAR_DATA *add_frame(JX_CHAR *chr, uint32_t code) {
    size_t bytes = sizeof(JX_CHAR_DATA) * (static_cast<size_t>(chr->frame_count) + 1);
    // jx_font_free_char walks the frames with a signed 16-bit index, so 32767 is the most a
    // character may hold.
    if (chr->frame_count >= INT16_MAX) return nullptr;
    void *grown = chr->frames ? jx_mem_realloc(chr->frames, static_cast<uint32_t>(bytes))
                              : jx_mem_malloc(static_cast<uint32_t>(bytes));
    if (!grown) return nullptr;
    chr->frames = static_cast<JX_CHAR_DATA *>(grown);
    if (chr->frame_count == 0) name_block(grown, "JX_CHAR_DATA", code);
    // The frame is handed out but not yet counted; the caller raises frame_count once it is
    // filled. The pointer holds until the next frame is added to the same character.
    JX_CHAR_DATA *frame = &chr->frames[chr->frame_count];
    *frame = JX_CHAR_DATA{};
    return frame;
}

// A space has no pixels to measure, so it gets half the cell's width, rounded down: a cell 9 wide
// gives 4.
JX_RECT space_box(const JX_RECT &cell) { return {cell.x, cell.y, static_cast<uint16_t>(cell.w / 2), cell.h}; }

// The glyph box and the second box of a frame (load option JX_FONT_LOAD_BOXES).
void measure_boxes(JX_CHAR_DATA *frame, uint32_t code) {
    JX_BITMAP *b = frame->bitmap;
    const JX_RECT &cell = frame->cell;
    if (code == SPACE) {
        frame->glyph = frame->box2 = space_box(cell);
        return;
    }
    if (!jx_bit_bounding_box_set(b, &cell)) return;  // boxes stay the cell
    // An empty cell measures as the whole picture: it draws as a space does.
    bool whole = b->box_visible.x == 0 && b->box_visible.y == 0 && b->box_visible.w == b->w && b->box_visible.h == b->h;
    // When the cell is the whole bitmap, an empty character and one that fills it measure the
    // same. The two cannot be told apart, so the full box is kept.
    bool cell_whole = cell.x == 0 && cell.y == 0 && cell.w == b->w && cell.h == b->h;
    if (whole && !cell_whole) {
        frame->glyph = frame->box2 = space_box(cell);
        return;
    }
    // Columns are tight and rows are the cell's in the first box, the other way round in the
    // second. The bitmap's own boxes serve as scratch space here, overwritten by the next
    // character cut from it.
    frame->glyph = b->box_full_height;
    frame->box2 = b->box_full_width;
}

void free_table(JX_FONT *font, int32_t entries) {
    // Mapped entries share the JX_CHAR of another entry; skipping those that do not own theirs
    // keeps it from being freed twice. The caller says how many entries are filled because
    // font->count may be the capacity.
    for (int32_t i = 0; i < entries; i++)
        if (font->chars[i].owns) jx_font_free_char(font->chars[i].chr);
    if (font->chars) jx_mem_free(font->chars);
    font->chars = nullptr;
}

// Decodes one row and adds its characters from `cell`; the failure flag.
int add_row(LOAD &l, JX_BITMAP *bitmap, JX_RECT cell, const char *section, const char *row) {
    // The codes land in one shared buffer, which jx_font_codes returns below, so no other row may
    // be decoded in between.
    int32_t n = jx_font_decode(l.font, row);
    if (reporting()) jx_font_check_bitmap(l.font, bitmap, section, l.file, &cell, row, n);
    return jx_font_add_chars(l.font, bitmap, &cell, jx_font_codes(), n, l.options);
}

void read_picture(LOAD &l, const char *section, int32_t type, int32_t lines, const char *name) {
    uint16_t cell_w = l.font->cell_w, cell_h = l.font->cell_h;
    // Type 2 may give its own cell size. Either key may be missing and the font's size is then
    // used, but a value that is present and out of range refuses the section.
    if (type == 2) {
        QUIET q = quiet_begin();
        bool has_w, has_h;
        int32_t w = get_int(l, section, "Width", &has_w), h = get_int(l, section, "Height", &has_h);
        quiet_end(q);
        if ((has_w && (w < 1 || w > JX_BIT_MAX_SIZE)) || (has_h && (h < 1 || h > JX_BIT_MAX_SIZE))) {
            l.failed = 1;
            return;
        }
        if (has_w) cell_w = static_cast<uint16_t>(w);
        if (has_h) cell_h = static_cast<uint16_t>(h);
    }
    char path[JX_IO_PATH_MAX];
    JX_BITMAP *bitmap = new_bitmap();
    // The font's option bit is passed on as the picture reader's option word, so the two palette
    // bits must have the same value. A failed load leaves no pixels behind, which is why releasing
    // the record alone is enough.
    if (!bitmap || !join(l, name, path, sizeof path) || !jx_bit_load(bitmap, path, l.options & JX_FONT_LOAD_PALETTE)) {
        jx_mem_free(bitmap);
        l.failed = 1;
        return;
    }
    // All characters of this picture point at the same bitmap, but just the first one stored will
    // free it.
    g_font.next_frame_owns = 1;
    char row[VALUE_SIZE + 1];
    for (int32_t r = 1; r <= lines; r++) {
        // A row whose top no cell can reach ends the picture before its key is looked up: a count of
        // millions of rows would otherwise read the settings file once for each.
        if (static_cast<int64_t>(r - 1) * cell_h > INT16_MAX) {
            l.failed = 1;
            break;
        }
        // A missing row does not move the later ones: their position follows from the row number.
        if (!get_row(l, section, r, row)) continue;
        // With cells 16 high, row 3 starts at y = 32. The test above keeps the product within 16
        // bits: row 2048 starts at 32752 and is accepted, row 2049 would start at 32768.
        JX_RECT cell{0, static_cast<int16_t>((r - 1) * cell_h), cell_w, cell_h};
        l.failed |= add_row(l, bitmap, cell, section, row);
    }
    // A picture that no character took belongs to no frame.
    if (g_font.next_frame_owns) free_bitmap(bitmap);
    g_font.next_frame_owns = 0;
}

// The box of every visible pixel over all frames; false when there is none.
bool animation_bounds(JX_ANIM *anim, JX_RECT *region) {
    // The box starts inside out, minimum at the size and maximum at 0, so the first visible pixel
    // sets the minimum and an animation without any leaves the minimum above the maximum.
    JX_FONT_BOUNDS box{static_cast<uint16_t>(anim->width), static_cast<uint16_t>(anim->height), 0, 0};
    // The view borrows the animation's pixels and is never freed. Its pointer is taken once, so
    // the frames must keep being drawn into the same buffer.
    JX_BITMAP view{};
    view.w = anim->width;
    view.h = anim->height;
    view.depth = JX_BIT_BPP8;
    view.pixels = anim->pixels;
    // FLC frames store changes against the frame before, so playback has to start at the first
    // frame on a blank buffer.
    jx_anim_rewind(anim);
    jx_anim_clear(anim);
    for (uint16_t f = 0; f < anim->frame_count; f++)
        if (jx_anim_next_frame(anim, 1) == 1) jx_font_frame_bounds(&view, &box);
    if (box.max_x < box.min_x || box.max_y < box.min_y) return false;
    *region = {static_cast<int16_t>(box.min_x), static_cast<int16_t>(box.min_y),
               static_cast<uint16_t>(box.max_x - box.min_x + 1), static_cast<uint16_t>(box.max_y - box.min_y + 1)};
    return true;
}

// The region clipped to the frame; false when nothing of it is left.
bool clip_region(const JX_ANIM &anim, int32_t x, int32_t y, int32_t w, int32_t h, JX_RECT *out) {
    // The sums are taken wide: the corner and size come from the font file.
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // With x = -4 and w = 20 the region becomes x = 0 and w = 16: what lies left of the frame is
    // cut off, not shifted in. A negative size ends at or before its start and is refused below.
    int64_t x1 = std::min<int64_t>(int64_t{x} + w, anim.width), y1 = std::min<int64_t>(int64_t{y} + h, anim.height);
    if (x1 <= x0 || y1 <= y0) return false;
    *out = {static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<uint16_t>(x1 - x0),
            static_cast<uint16_t>(y1 - y0)};
    return true;
}

// One frame of the animation cut to the region, with the frame's palette.
// `copy` receives the palette copy whose loader reference is dropped later.
JX_BITMAP *cut_frame(LOAD &l, JX_ANIM *anim, const JX_RECT &region, JX_PALETTE **copy) {
    *copy = nullptr;
    JX_BITMAP *b = new_bitmap();
    JX_RECT size{0, 0, region.w, region.h};
    if (!b || !jx_bit_alloc(b, &size, JX_BIT_BPP8)) {
        jx_mem_free(b);
        return nullptr;
    }
    JX_BITMAP view{};
    view.w = anim->width;
    view.h = anim->height;
    view.depth = JX_BIT_BPP8;
    view.pixels = anim->pixels;
    jx_bit_copy_soft_8(b, &view, nullptr, &region, JX_BIT_COPY_SOFTWARE);
    JX_PALETTE *palette = anim->palette;
    // A private copy is made for the first frame of the whole load and whenever the animation has
    // changed its palette; other frames refer to the animation's palette directly.
    if (anim->palette_changed || !l.palette_taken) {
        palette = *copy = jx_pal_alloc(anim->palette, 256, JX_PAL_OPT_RGB);
        l.palette_taken = true;
    }
    if (palette) {
        // This reference belongs to the frame's bitmap. A fresh copy thus holds two for a while,
        // until read_animation gives back the loader's own.
        palette->ref_count++;
        b->palette = palette;
    }
    return b;
}

void read_animation(LOAD &l, const char *section, int32_t type, int32_t lines, const char *name) {
    char path[JX_IO_PATH_MAX];
    JX_ANIM anim;
    if (!join(l, name, path, sizeof path) || !jx_anim_open(&anim, path, JX_ANIM_FLC)) {
        l.failed = 1;
        return;
    }
    JX_RECT region{};
    bool ok;
    // Types 5 and 7 name their region, and a width and height of 0 ask for the box of everything
    // visible in any frame, with X and Y then ignored. Types 4 and 6 take one font cell's width
    // and one cell height per row from the top left corner.
    if (type == 5 || type == 7) {
        QUIET q = quiet_begin();
        int32_t x = get_int(l, section, "X"), y = get_int(l, section, "Y");
        int32_t w = get_int(l, section, "Width"), h = get_int(l, section, "Height");
        quiet_end(q);
        ok = w == 0 && h == 0 ? animation_bounds(&anim, &region) : clip_region(anim, x, y, w, h, &region);
    } else {
        // The product is made in 64 bits because the row count comes straight from the file;
        // clip_region then cuts it to the frame.
        int64_t height = static_cast<int64_t>(l.font->cell_h) * lines;
        ok = clip_region(anim, 0, 0, l.font->cell_w, static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)),
                         &region);
    }
    // The region is shared out evenly and a remainder is left unused: 50 lines of pixels over 3
    // rows give 16 each. More rows than pixel lines give 0 and refuse the section.
    int32_t row_h = ok ? region.h / lines : 0;
    if (row_h < 1) {
        jx_anim_close(&anim);
        l.failed = 1;
        return;
    }
    char row[VALUE_SIZE + 1];
    for (int32_t r = 1; r <= lines; r++) {
        if (!get_row(l, section, r, row)) continue;
        int32_t n = jx_font_decode(l.font, row);
        JX_RECT cell{0, static_cast<int16_t>((r - 1) * row_h), region.w, static_cast<uint16_t>(row_h)};
        // The animation is played from the start for each row of text, so each row gets bitmaps of
        // its own, one per frame.
        jx_anim_rewind(&anim);
        jx_anim_clear(&anim);
        for (uint16_t f = 0; f < anim.frame_count; f++) {
            if (jx_anim_next_frame(&anim, 1) != 1) continue;
            JX_PALETTE *copy;
            JX_BITMAP *b = cut_frame(l, &anim, region, &copy);
            if (!b) {
                l.failed = 1;
                continue;
            }
            if (reporting()) jx_font_check_bitmap(l.font, b, section, l.file, &cell, row, n);
            g_font.next_frame_owns = 1;
            // jx_font_add_chars moves the cell along the row, so each frame needs a fresh copy or
            // it would begin where the last one ended.
            JX_RECT c = cell;
            // The first frame creates the characters and later ones find them already there.
            // Without JX_FONT_LOAD_FRAMES in the options they are reported as duplicates.
            l.failed |= jx_font_add_chars(l.font, b, &c, jx_font_codes(), n, l.options);
            // Given back after the bitmap, and perhaps the font, have taken references of their
            // own.
            if (copy) jx_pal_free(copy);
            if (g_font.next_frame_owns) free_bitmap(b);
            g_font.next_frame_owns = 0;
        }
    }
    jx_anim_close(&anim);
}

void read_section(LOAD &l, int32_t n) {
    char section[32], name[VALUE_SIZE + 1];
    // Section 1 is "File000001" in a version 2 font and "File001" in an older one.
    std::snprintf(section, sizeof section, l.font->version == 2 ? "File%06d" : "File%03d", n);
    bool has_type, has_lines;
    int32_t type = 0, lines = 0;
    bool has_name = get_string(l, section, "Name", name);
    type = get_int(l, section, "Type", &has_type);
    QUIET q = quiet_begin();
    lines = get_int(l, section, "NumLines", &has_lines);
    // Either spelling of the key is accepted, which is why these reads are kept quiet.
    if (!has_lines) lines = get_int(l, section, "NbLines", &has_lines);
    quiet_end(q);
    if (!has_name || !has_type || !has_lines || type < 1 || type > 7 || type == 3 || lines < 1) {
        l.failed = 1;
        return;
    }
    if (type <= 2)
        read_picture(l, section, type, lines, name);
    else
        read_animation(l, section, type, lines, name);
}

// The space that every font has: an empty cell of its own.
void add_space(LOAD &l) {
    JX_FONT *font = l.font;
    int16_t depth = JX_BIT_BPP8;
    for (int32_t i = 0; i < g_font.load_counter; i++) {
        JX_CHAR *chr = font->chars[i].chr;
        // The space takes the depth of the first character that has a bitmap, or 8 bpp when the
        // font has none.
        if (chr && chr->frame_count > 0 && chr->frames[0].bitmap) {
            depth = chr->frames[0].bitmap->depth;
            break;
        }
    }
    JX_BITMAP *b = new_bitmap();
    JX_RECT cell{0, 0, font->cell_w, font->cell_h};
    if (!b || !jx_bit_alloc(b, &cell, static_cast<uint8_t>(depth))) {
        jx_mem_free(b);
        raise(JX_FONT_ERR_MEMORY);
        l.failed = 1;
        return;
    }
    if (debugging()) {
        jx_mem_name(b, "JX_BITMAP Space Character");
    }
    if (font->palette) {
        font->palette->ref_count++;
        b->palette = font->palette;
    }
    int32_t index = new_entry(font, SPACE);
    JX_CHAR_DATA *frame = index ? add_frame(font->chars[index - 1].chr, SPACE) : nullptr;
    if (!frame) {
        // The entry goes first, then the bitmap, which no frame refers to yet.
        if (index) drop_last_entry(font);
        free_bitmap(b);
        raise(JX_FONT_ERR_MEMORY);
        l.failed = 1;
        return;
    }
    JX_CHAR *chr = font->chars[index - 1].chr;
    if (debugging()) {
        jx_mem_name(chr, "JX_CHAR Space Character");
        jx_mem_name(chr->frames, "JX_CHAR_DATA Space Character");
    }
    *frame = {1, b, cell, space_box(cell), space_box(cell)};
    chr->frame_count = 1;
}

void read_character_map(LOAD &l) {
    char src[VALUE_SIZE + 1], dst[VALUE_SIZE + 1];
    QUIET q = quiet_begin();
    bool both =
        get_string(l, "Character Properties", "MapSrc", src) && get_string(l, "Character Properties", "MapDst", dst);
    quiet_end(q);
    if (!both) return;
    // Both strings are read as UTF-8 in version 2 fonts only.
    uint8_t flags = JX_FONT_UTF_GROW | (l.font->version == 2 ? JX_FONT_UTF_UTF8 : 0);
    uint32_t *from = nullptr, *to = nullptr, from_cap = 0, to_cap = 0;
    int32_t nf = jx_font_utf_8_to_unicode(&from, &from_cap, src, flags);
    int32_t nt = jx_font_utf_8_to_unicode(&to, &to_cap, dst, flags);
    for (int32_t i = 0; i < nf && i < nt; i++) {
        // A code with a character of its own keeps it. Otherwise MapSrc "ab" with MapDst "AB"
        // makes a draw as A and b as B; surplus codes of the longer string are ignored, and so are
        // targets the font lacks. Entries mapped earlier can be targets too.
        if (jx_font_find_char(l.font, from[i])) continue;
        int32_t target = jx_font_find_char(l.font, to[i]);
        if (!target) continue;
        if (g_font.load_counter >= l.font->count && !grow_table(l.font)) {
            raise(JX_FONT_ERR_MEMORY);
            l.failed = 1;
            break;
        }
        // The 0 leaves ownership with the target's entry. The target is kept as an index because
        // grow_table may just have moved the table.
        l.font->chars[g_font.load_counter++] = {from[i], 0, l.font->chars[target - 1].chr};
    }
    if (from) jx_mem_free(from);
    if (to) jx_mem_free(to);
}

// Reads [Font Properties]; 0 (with the error raised) when the font is refused.
int read_properties(LOAD &l) {
    JX_FONT *font = l.font;
    char value[VALUE_SIZE + 1];
    if (!get_string(l, "Font Properties", "Name", value)) {
        jx_error_set_detail("%s", l.file);
        return raise(JX_FONT_ERR_FORMAT);
    }
    size_t n = std::strlen(value) + 1;
    font->name = static_cast<char *>(jx_mem_malloc(static_cast<uint32_t>(n)));
    if (!font->name) {
        jx_error_set_detail("%s", l.file);
        return raise(JX_FONT_ERR_MEMORY);
    }
    std::memcpy(font->name, value, n);
    QUIET q = quiet_begin();
    int32_t version = get_int(l, "Font Properties", "Version");
    quiet_end(q);
    // Anything but 2, a missing key included, counts as version 1.
    font->version = version == 2 ? 2 : 1;
    bool has_w, has_h, has_files;
    int32_t w = get_int(l, "Font Properties", "Width", &has_w);
    int32_t h = get_int(l, "Font Properties", "Height", &has_h);
    int32_t files = get_int(l, "Font Properties", "NumFiles", &has_files);
    if (!has_files) files = get_int(l, "Font Properties", "NbFiles", &has_files);
    // Checked before the casts to 16 bits. A width of at least 1 matters later as well, since
    // jx_font_free and jx_font_get_char take cell_w 0 for an empty font.
    if (!has_w || !has_h || !has_files || w < 1 || w > JX_BIT_MAX_SIZE || h < 1 || h > JX_BIT_MAX_SIZE || files < 0) {
        jx_error_set_detail("%s", l.file);
        return raise(JX_FONT_ERR_FORMAT);
    }
    font->cell_w = static_cast<uint16_t>(w);
    font->cell_h = static_cast<uint16_t>(h);
    q = quiet_begin();
    bool has_palette = get_string(l, "Font Properties", "Palette", value);
    quiet_end(q);
    if (has_palette) {
        char path[JX_IO_PATH_MAX];
        font->palette = join(l, value, path, sizeof path) ? jx_pal_load(path) : nullptr;
        if (!font->palette) {
            jx_error_set_detail("%s", path);
            return raise(JX_FONT_ERR_PALETTE);
        }
    }
    // A font without picture files is valid, but 0 already means refused, so it is reported as -1.
    // The section loop then runs no times and the font holds just its space.
    return files > 0 ? files : -1;
}

void clear_font(JX_FONT *font) {
    // The character table is not released here, so free_table has to run before the record is
    // zeroed and its pointer lost.
    if (font->name) jx_mem_free(font->name);
    if (font->palette) jx_pal_free(font->palette);
    *font = JX_FONT{};
}

}  // namespace

int jx_font_init(JX_MODULE_CONFIG *config) {
    if (g_font.started) return 0;
    jx_error_register(&g_font.module, config, "Font", font_messages);
    // Running out of memory here does not fail the start; g_font.text is then NULL.
    g_font.text = static_cast<char *>(jx_mem_calloc(JX_FONT_TEXT_SIZE, 1));
    if (g_font.text && debugging()) jx_mem_name(g_font.text, "jx_font text buffer");
    g_font.load_counter = -1;
    g_font.started = true;
    return 1;
}

void jx_font_deinit() {
    // Loaded fonts are not touched; each is released by its holder through jx_font_free.
    if (g_font.codes) jx_mem_free(g_font.codes);
    if (g_font.text) jx_mem_free(g_font.text);
    g_font.codes = nullptr;
    g_font.code_capacity = 0;
    g_font.code_count = 0;
    g_font.text = nullptr;
    g_font.started = false;
    g_font.load_counter = -1;
    g_error_detail[0] = 0;
}

int jx_font_load(JX_FONT *font, const char *name, uint8_t options) {
    if (!font) return raise(JX_FONT_ERR_POINTER);
    *font = JX_FONT{};
    if (!name || !jx_io_file_exists(name, JX_IO_LOOKUP)) {
        jx_error_set_detail("%s", name ? name : "");
        return raise(JX_FONT_ERR_NOT_FOUND);
    }
    LOAD l{font, name, {}, options, 0, false};
    if (jx_io_fgetdir(name, l.folder, sizeof l.folder) < 0) l.folder[0] = 0;
    // Each key is looked up by a separate call, so the file is kept open for the whole load. A
    // non-zero result means this call must end that again on every way out.
    int kept = jx_io_ini_set_mode(name, KEEP_OPEN);
    int32_t files = read_properties(l);
    if (files == 0) {
        if (kept) jx_io_ini_set_mode(name, KEEP_CLOSE);
        clear_font(font);
        return 0;
    }
    // From here until it returns to -1, jx_font_add_chars accepts characters and lookups cover
    // just the filled entries. Leaving the function in between would make every later lookup
    // behave as if a load were running.
    g_font.load_counter = 0;
    for (int32_t n = 1; n <= files && !l.failed; n++) read_section(l, n);
    // Done before the map is read, so that other codes can be mapped to the space.
    if (!jx_font_find_char(font, SPACE)) add_space(l);
    read_character_map(l);
    if (l.failed) raise(JX_FONT_ERR_SOME_CHARS);
    if (kept) jx_io_ini_set_mode(name, KEEP_CLOSE);
    int32_t filled = g_font.load_counter;
    if (filled == 0) {
        free_table(font, 0);
    } else if (filled < font->count) {
        void *shrunk = jx_mem_realloc(font->chars, static_cast<uint32_t>(sizeof(JX_FONT_ENTRY) * filled));
        // If shrinking fails the larger block simply stays in use.
        if (shrunk) font->chars = static_cast<JX_FONT_ENTRY *>(shrunk);
    }
    font->count = filled;
    // The binary search in jx_font_find_char depends on this order. Sorting moves entries, so the
    // index of the space is looked for afterwards.
    if (filled > 1) std::qsort(font->chars, static_cast<size_t>(filled), sizeof(JX_FONT_ENTRY), jx_font_compare_code);
    g_font.load_counter = -1;
    int32_t space = 0;
    for (int32_t i = 0; i < filled && !space; i++)
        if (font->chars[i].code == SPACE) space = i + 1;
    font->default_char = static_cast<uint16_t>(space ? space : 1);
    return 1;
}

void jx_font_free(JX_FONT *font) {
    if (!font || !font->cell_w) return;
    free_table(font, font->count);
    clear_font(font);
}

int32_t jx_font_find_char(const JX_FONT *font, uint32_t code) {
    if (!font) return 0;
    bool loading = g_font.load_counter >= 0;
    int32_t entries = loading ? g_font.load_counter : font->count;
    if (!loading && entries >= BINARY_SEARCH_FROM) {
        int32_t lo = 0, hi = entries - 1;
        while (lo <= hi) {
            int32_t mid = lo + (hi - lo) / 2;
            uint32_t c = font->chars[mid].code;
            if (c == code) return mid + 1;
            if (c < code)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
    } else {
        for (int32_t i = 0; i < entries; i++)
            if (font->chars[i].chr && font->chars[i].code == code) return i + 1;
    }
    // During a load a miss must be reported as 0, or jx_font_add_chars would take each new code
    // for a duplicate of the default character. Afterwards an unknown code falls back to the
    // default, provided the table is not empty.
    if (loading) return 0;
    return font->default_char <= entries ? font->default_char : 0;
}

JX_BITMAP *jx_font_get_char(const JX_FONT *font, uint32_t code, int16_t frame, JX_FONT_CHAR_BOXES *boxes) {
    if (!font || !font->cell_w || !font->chars) return nullptr;
    int32_t index = jx_font_find_char(font, code);
    if (index < 1) return nullptr;
    const JX_CHAR *chr = font->chars[index - 1].chr;
    if (!chr || chr->frame_count < 1) return nullptr;
    int32_t f = frame < 1 ? 1 : frame;
    // Frames count from 1 and wrap round: with 3 frames, frame 5 gives (5 - 1) % 3 + 1 = 2.
    // Numbers below 1 give the first.
    f = (f - 1) % chr->frame_count + 1;
    const JX_CHAR_DATA &data = chr->frames[f - 1];
    if (boxes) *boxes = {data.cell, data.glyph, data.box2};
    // The bitmap stays the font's and often holds many characters; the boxes say which part
    // belongs to this one.
    return data.bitmap;
}

int jx_font_add_chars(JX_FONT *font, JX_BITMAP *bitmap, JX_RECT *cell, const uint32_t *codes, int32_t count,
                      uint8_t options) {
    // The result is a failure flag, 1 for trouble and 0 for success, so that callers can OR it
    // into theirs. Outside a load the call is refused.
    if (!font || !bitmap || !cell || !codes || g_font.load_counter < 0) return 1;
    int result = 0;
    for (int32_t i = 0; i < count; i++) {
        uint32_t code = codes[i];
        if (!cell_inside(bitmap, *cell)) {
            result = 1;
            cell->x = static_cast<int16_t>(cell->x + cell->w);
            continue;
        }
        int32_t index = jx_font_find_char(font, code);
        bool added = false;
        if (index && !(options & JX_FONT_LOAD_FRAMES)) {
            detail_code(code);
            raise(JX_FONT_ERR_DUPLICATE);
            result = 1;
            continue;  // the cell stays where it is
        }
        if (!index) {
            index = new_entry(font, code);
            if (!index) {
                raise(JX_FONT_ERR_MEMORY);
                result = 1;
                continue;
            }
            added = true;
        }
        JX_CHAR *chr = font->chars[index - 1].chr;
        JX_CHAR_DATA *frame = add_frame(chr, code);
        if (!frame) {
            // A character created by this very call would be left without frames, so its entry is
            // taken back. One that already had frames keeps them and only misses the new one.
            if (added) {
                drop_last_entry(font);
                raise(JX_FONT_ERR_MEMORY);
            } else {
                detail_code(code);
                raise(JX_FONT_ERR_REALLOC);
            }
            result = 1;
            continue;
        }
        frame->bitmap = bitmap;
        frame->owns_bitmap = g_font.next_frame_owns;
        // Cleared at once, so the following characters share the bitmap without owning it.
        g_font.next_frame_owns = 0;
        frame->cell = *cell;
        frame->glyph = frame->box2 = *cell;
        // Without a Palette key in the font file, the first bitmap that brings a palette provides
        // the font's.
        if (!font->palette && bitmap->palette) {
            font->palette = bitmap->palette;
            font->palette->ref_count++;
        }
        if (options & JX_FONT_LOAD_BOXES) measure_boxes(frame, code);
        cell->x = static_cast<int16_t>(cell->x + cell->w);
        chr->frame_count++;
    }
    return result;
}

int jx_font_free_char(JX_CHAR *chr) {
    if (!chr) return 0;
    // Other characters may point at the bitmap an owning frame frees here, so characters cut from
    // one picture have to be released together, as free_table does.
    for (int16_t f = 0; f < chr->frame_count; f++)
        if (chr->frames[f].owns_bitmap) free_bitmap(chr->frames[f].bitmap);
    if (chr->frames) jx_mem_free(chr->frames);
    jx_mem_free(chr);
    return 1;
}

void jx_font_frame_bounds(const JX_BITMAP *bitmap, JX_FONT_BOUNDS *box) {
    if (!box || !jx_bit_has_pixels(bitmap) || bitmap->depth != JX_BIT_BPP8) return;
    for (int32_t y = 0; y < bitmap->h; y++) {
        const uint8_t *row = bitmap->pixels + static_cast<size_t>(y) * bitmap->w;
        for (int32_t x = 0; x < bitmap->w; x++) {
            // Index 0 is the key. The box is only ever widened, which lets animation_bounds gather
            // all frames into one.
            if (!row[x]) continue;
            if (x < box->min_x) box->min_x = static_cast<uint16_t>(x);
            if (x > box->max_x) box->max_x = static_cast<uint16_t>(x);
            if (y < box->min_y) box->min_y = static_cast<uint16_t>(y);
            if (y > box->max_y) box->max_y = static_cast<uint16_t>(y);
        }
    }
}

int jx_font_check_bitmap(const JX_FONT *, const JX_BITMAP *bitmap, const char *section, const char *file,
                         const JX_RECT *cell, const char *chars, int32_t count) {
    if (!bitmap || !cell) return 0;
    int64_t need_w = static_cast<int64_t>(count) * cell->w;
    // The row is measured from column 0: 16 characters of width 12 need 192 pixels and are
    // reported for a bitmap 160 wide. This only reports, and the readers go on to add the
    // characters that fit.
    if (bitmap->w >= need_w && bitmap->h >= cell->y + cell->h) return 1;
    jx_error_set_detail("Bitmap %s [%s] is %dx%d, and characters \"%s\" are %dx%d", file ? file : "",
                        section ? section : "", bitmap->w, bitmap->h, chars ? chars : "", static_cast<int>(need_w),
                        cell->h);
    return raise(JX_FONT_ERR_BITMAP_SIZE);
}

int jx_font_compare_code(const void *a, const void *b) {
    uint32_t ca = static_cast<const JX_FONT_ENTRY *>(a)->code, cb = static_cast<const JX_FONT_ENTRY *>(b)->code;
    // Compared instead of subtracted, because the difference of two unsigned 32-bit codes may not
    // fit an int and would then sort wrongly.
    return ca < cb ? -1 : ca > cb ? 1 : 0;
}
