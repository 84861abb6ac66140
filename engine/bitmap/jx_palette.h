// Palettes: the colours of 4- and 8-bit pictures, the display and the fonts.
//
// A palette is shared by reference count: its maker holds one reference,
// whoever keeps another pointer adds 1 to `ref_count` itself, and every holder
// drops its reference with jx_pal_free; the last drop frees it. A bitmap's
// palette reference is dropped by jx_bit_free and by the conversions that
// leave it without palette.
//
// Every palette the engine makes is RGB (colour i at bytes 3i..3i+2); RGBA
// exists for callers that ask for it. The grey cache keeps one grey RGB ramp
// per colour count for the greyscale pictures, holding one reference of its
// own on each. Main thread only.
#pragma once
#include <cstdint>

inline constexpr uint8_t JX_PAL_TYPE_RGB = 1;   // 3 bytes a colour: red, green, blue
inline constexpr uint8_t JX_PAL_TYPE_RGBA = 2;  // 4 bytes a colour: red, green, blue, alpha

// Options of jx_pal_alloc.
inline constexpr uint8_t JX_PAL_OPT_RGB = 0x01;   // RGB palette (clear: RGBA)
inline constexpr uint8_t JX_PAL_OPT_GRAY = 0x04;  // grey ramp when there is no source

// Colour counts a palette may have (the count field is signed 16-bit).
inline constexpr int32_t JX_PAL_MAX_COLORS = 32767;

struct JX_PALETTE {
    uint32_t ref_count;  // 1 after creation
    int16_t count;       // number of colours
    uint8_t type;        // JX_PAL_TYPE_RGB or JX_PAL_TYPE_RGBA
    uint8_t *colors;     // count x 3 or count x 4 bytes, owned by the palette
};

// A new palette of `count` colours, all 0 at first; with a source its first
// min(count, source count) colours are copied (RGB into RGBA gets alpha 255,
// RGBA into RGB drops alpha); without one JX_PAL_OPT_GRAY fills the ramp
// min(i x (256 / (count - 1)), 255), alpha 255. NULL when count is below 1 or
// above 32767, below 2 for a ramp, or memory runs out (nothing left allocated).
JX_PALETTE *jx_pal_alloc(const JX_PALETTE *source, int32_t count, uint8_t options);
// Drops one reference; the last frees the colours and the record. A type
// other than RGB or RGBA shows "Wrong palette type" and frees the record
// alone. NULL is ignored.
void jx_pal_free(JX_PALETTE *palette);
// The cached grey RGB ramp of `count` colours (made on first use), with one
// more reference for the caller, who drops it with jx_pal_free. NULL when
// count is below 2 or the palette cannot be made.
JX_PALETTE *jx_pal_grayscale_get(int32_t count);
// Empties the grey cache, dropping the cache's own reference on each palette:
// a palette that a bitmap still holds lives on until that holder frees it.
void jx_pal_grayscale_free_all();
// jx_pal_grayscale_free_all, then releases the cache's list itself (display
// close); the next jx_pal_grayscale_get makes a new one.
void jx_pal_grayscale_destroy();
// The 256-colour RGB palette held in the last 768 bytes of a file, read as it
// stands (no rescaling); a shorter file fills the first colours and leaves the
// rest 0. NULL when the file cannot be opened or read, or no memory.
JX_PALETTE *jx_pal_load(const char *name);
