// Fonts ("Font" in the error registry): bitmap fonts whose characters are cells
// of pictures, and UTF-8 text drawn with them.
//
// A font file is an INI file: [Font Properties] (Name, Version 1 bytes or 2
// UTF-8, Width and Height of a cell, NumFiles, an optional Palette file), one
// section per picture ([File001] in version 1, [File000001] in version 2:
// Name, Type, NumLines, Line001 ...) and an optional [Character Properties]
// MapSrc / MapDst pair. Picture types: 1 a picture in the font's cells, 2 a
// picture with its own Width and Height, 4 to 7 a FLIC animation (4 and 6:
// the cells from the top-left, 5 and 7: the region X, Y, Width, Height, or
// the box of every visible pixel over all frames when both sizes are 0); each
// frame of the animation becomes one more frame of the row's characters with
// load option JX_FONT_LOAD_FRAMES. Files are found through the file layer
// (pack first), pictures relative to the font file's folder.
//
// Hostile font files are refused or trimmed, never read past: a cell size
// outside 1..32767 refuses the font (error 2); a section with NumLines below
// 1 fails (error 5 at the end); a character whose cell is not inside its
// picture is not added (error 5); FLIC regions are clipped to the frame.
//
// Text: printf-style formatting into a 256-byte buffer (longer texts are cut,
// error 10), decoded as UTF-8 (version 2) or bytes (version 1), drawn with
// jx_bit_copy or jx_bit_copy_transp (engine/bitmap/jx_bit_copy.h). Texts that
// come from files are handed over as an argument ("%s"), never as the format.
//
// Invalid UTF-8 (a byte that begins no sequence, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short) decodes the way
// Python's decoder with errors="replace" does: each maximal invalid part
// becomes one U+FFFD (which fonts lack, so it draws as the default
// character), and the next sequence starts at the first byte that did not
// fit. Under the debug flag each one raises error 9.
//
// Main thread only: every text operation shares the module's code-point and
// text buffers.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_module.h"

struct JX_PALETTE;  // engine/bitmap/jx_palette.h

// Error codes of the "Font" module (index into its message table).
inline constexpr int32_t JX_FONT_ERR_POINTER = 0;
inline constexpr int32_t JX_FONT_ERR_NOT_FOUND = 1;
inline constexpr int32_t JX_FONT_ERR_FORMAT = 2;
inline constexpr int32_t JX_FONT_ERR_MEMORY = 3;
inline constexpr int32_t JX_FONT_ERR_PALETTE = 4;
inline constexpr int32_t JX_FONT_ERR_SOME_CHARS = 5;
inline constexpr int32_t JX_FONT_ERR_DUPLICATE = 6;
inline constexpr int32_t JX_FONT_ERR_REALLOC = 7;
inline constexpr int32_t JX_FONT_ERR_BITMAP_SIZE = 8;
inline constexpr int32_t JX_FONT_ERR_UTF8 = 9;
inline constexpr int32_t JX_FONT_ERR_TOO_LONG = 10;

// Options of jx_font_load and jx_font_add_chars.
inline constexpr uint8_t JX_FONT_LOAD_PALETTE = 0x01;  // pictures with their palettes
inline constexpr uint8_t JX_FONT_LOAD_BOXES = 0x02;    // glyph boxes for proportional text
inline constexpr uint8_t JX_FONT_LOAD_FRAMES = 0x04;   // a character met again gets one more frame

// Flags of jx_font_utf_8_to_unicode.
inline constexpr uint8_t JX_FONT_UTF_GROW = 0x01;  // the buffer may grow (else fixed)
inline constexpr uint8_t JX_FONT_UTF_UTF8 = 0x02;  // the text is UTF-8 (else one byte, one code point)

// Flags of jx_font_text_size and jx_font_printf.
inline constexpr uint32_t JX_FONT_CENTER = 0x002;        // proportional: centre in the area
inline constexpr uint32_t JX_FONT_SCALE = 0x004;         // scale into the area
inline constexpr uint32_t JX_FONT_PROPORTIONAL = 0x008;  // glyph boxes, else fixed cells
inline constexpr uint32_t JX_FONT_SCANLINES = 0x020;     // copy flag JX_BIT_COPY_SCANLINES
inline constexpr uint32_t JX_FONT_KEEP_ASPECT = 0x040;   // scaled: keep the aspect ratio
inline constexpr uint32_t JX_FONT_TRANSPARENT = 0x100;   // jx_bit_copy_transp (and JX_BIT_COPY_TRANSLUCENT)
inline constexpr uint32_t JX_FONT_NO_GAP = 0x200;        // no pixel between characters

// The code point drawn for invalid UTF-8.
inline constexpr uint32_t JX_FONT_REPLACEMENT = 0xFFFD;

// One frame of one character.
struct JX_CHAR_DATA {
    uint8_t owns_bitmap;  // 1: freeing this frame frees the bitmap (the first character cut from it)
    JX_BITMAP *bitmap;    // the picture the character is drawn from (heap record)
    JX_RECT cell;         // the character's cell in that picture
    JX_RECT glyph;        // the part drawn in proportional text; its width is the advance
    JX_RECT box2;         // the visible rows over the cell's width
};

struct JX_CHAR {
    int16_t frame_count;
    JX_CHAR_DATA *frames;
};

// One entry of the character table.
struct JX_FONT_ENTRY {
    uint32_t code;  // code point
    uint32_t owns;  // 1: the entry owns its JX_CHAR; 0: it shares another entry's (MapSrc)
    JX_CHAR *chr;
};

// A font; the caller owns the record, jx_font_load fills it, jx_font_free empties it.
struct JX_FONT {
    uint32_t version;  // 1 bytes, 2 UTF-8
    char *name;        // owned
    uint16_t cell_w;   // 0: no font loaded (every operation does nothing)
    uint16_t cell_h;
    uint16_t default_char;  // 1-based table index drawn for missing code points (the space)
    JX_FONT_ENTRY *chars;   // sorted by code point once loaded
    int32_t count;          // entries
    JX_PALETTE *palette;    // one reference held by the font, or NULL
};

// The box of jx_font_frame_bounds.
struct JX_FONT_BOUNDS {
    uint16_t min_x, min_y, max_x, max_y;
};

// The three boxes of a frame (jx_font_get_char).
struct JX_FONT_CHAR_BOXES {
    JX_RECT cell, glyph, box2;
};

// Registers "Font" and makes the text buffer; 1, or 0 when already started.
int jx_font_init(JX_MODULE_CONFIG *config);
// Frees the module's buffers and empties g_error_detail.
void jx_font_deinit();
// 1 loaded (error 5 when some characters are missing), 0 not loaded (codes 0 to 4).
int jx_font_load(JX_FONT *font, const char *name, uint8_t options);
// Releases everything the font holds and clears it; NULL or an empty font is ignored.
void jx_font_free(JX_FONT *font);
// The 1-based table index of a code point; a miss gives 0 while a load runs,
// else the default character. 0 for NULL.
int32_t jx_font_find_char(const JX_FONT *font, uint32_t code);
// The bitmap of a frame of a character (frames from 1, below 1 gives 1, past
// the count wraps); `boxes` (or NULL) receives its rectangles. NULL when none.
JX_BITMAP *jx_font_get_char(const JX_FONT *font, uint32_t code, int16_t frame, JX_FONT_CHAR_BOXES *boxes);
// The width of the text at natural size (flags 8 and 0x200); `out` (or NULL)
// gets {0, 0, width, height}.
int32_t jx_font_text_size(const JX_FONT *font, const char *text, JX_RECT *out, uint32_t flags);
// Formats and draws; the width drawn, 0 when nothing could be drawn.
int32_t jx_font_printf(const JX_FONT *font, JX_BITMAP *dst, const JX_RECT *area, uint32_t flags, const char *format,
                       ...) __attribute__((format(printf, 5, 6)));
int32_t jx_font_vprintf(const JX_FONT *font, JX_BITMAP *dst, const JX_RECT *area, uint32_t flags, const char *format,
                        va_list args);
// Decodes `text` into *buffer (capacity *capacity entries, grown with
// JX_FONT_UTF_GROW); the number of code points, which are followed by a 0.
// 0 when the buffer cannot hold anything.
int32_t jx_font_utf_8_to_unicode(uint32_t **buffer, uint32_t *capacity, const char *text, uint8_t flags);
// Adds `count` characters from cells of `bitmap` starting at `cell` (whose x
// moves on by its width for every character taken); 0 all added, 1 some not.
int jx_font_add_chars(JX_FONT *font, JX_BITMAP *bitmap, JX_RECT *cell, const uint32_t *codes, int32_t count,
                      uint8_t options);
// Frees the bitmaps its frames own, the frames and the record; 1, 0 for NULL.
int jx_font_free_char(JX_CHAR *chr);
// Widens the box to take in every non-zero pixel of an 8-bpp bitmap.
void jx_font_frame_bounds(const JX_BITMAP *bitmap, JX_FONT_BOUNDS *box);
// 1 when the bitmap holds count cells in a row; else raises 8 with the sizes.
int jx_font_check_bitmap(const JX_FONT *font, const JX_BITMAP *bitmap, const char *section, const char *file,
                         const JX_RECT *cell, const char *chars, int32_t count);
// The order of the character table (qsort form).
int jx_font_compare_code(const void *a, const void *b);

// The module's last decoded text (the shared buffer) and its length; for the
// drawing code and the tests.
const uint32_t *jx_font_codes();
int32_t jx_font_code_count();
