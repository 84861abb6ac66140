// Bitmaps: the picture record of the engine and its basic operations.
//
// Every picture (a font's glyph sheet, the virtual screen, a level texture) is
// a JX_BITMAP: where it stands, its size, its pixel layout, the palette its
// indices use and whether the 3D back end holds a copy of it. Rectangles of
// every bitmap call are JX_RECTs; a NULL rectangle means the whole bitmap.
//
// The holder owns the record (a static, a local, a field of another record);
// jx_bit_alloc and the picture readers fill it, jx_bit_free releases what it
// holds (3D copy, palette reference, pixels) and leaves the record in place.
// Copying a record shares its pixels and palette reference: free only one copy.
//
// Pixel layout (doc/pixels.md has the details): rows top to bottom, each row
// right after the previous one, no padding.
//   4 bpp   two palette indices a byte, left pixel in the high nibble,
//           rows of ceil(w / 2) bytes                    (no key colour)
//   8 bpp   one palette index a byte                    key: index 0
//   15 bpp  little-endian 5-5-5 words (red bits 10-14)   key: 0x7C1F
//   16 bpp  the display's native 16-bit format           key: jx_dsp_key_color16
//           (5-5-5 on this port, so the key is 0x7C1F as well)
//   24 bpp  red, green, blue bytes                        key: FF 00 FF
//   32 bpp  red, green, blue, alpha bytes                 key: alpha 0 (and FF 00 FF
//                                                         for the visible-pixel box)
//
// Pixels handed to the 3D back end: when a large bitmap becomes a 3D object its
// buffer is released and `pixels` holds the sentinel 1 (jx_bit_pixels_3d()),
// which is no address. jx_bit_has_pixels() is false for it: every software
// reader and writer asks it before touching pixels, while the 3D routing of
// the copy family still treats such a bitmap as drawable.
//
// All operations run on the main thread; results are 1 for success, 0 for
// failure, unless a line says otherwise. Messages go through jx_dsp_message
// (engine/core/jx_message.h) with no caption and the plain box type.
#pragma once
#include <cstddef>
#include <cstdint>

struct JX_PALETTE;  // engine/bitmap/jx_palette.h

struct JX_RECT {
    int16_t x;   // left column, in the coordinates of the bitmap the call names
    int16_t y;   // top row
    uint16_t w;  // width in pixels
    uint16_t h;  // height in pixels
};

// Depths (bits per pixel) as stored in JX_BITMAP::depth.
inline constexpr int16_t JX_BIT_BPP4 = 4;
inline constexpr int16_t JX_BIT_BPP8 = 8;
inline constexpr int16_t JX_BIT_BPP15 = 15;
inline constexpr int16_t JX_BIT_BPP16 = 16;
inline constexpr int16_t JX_BIT_BPP24 = 24;
inline constexpr int16_t JX_BIT_BPP32 = 32;

// JX_BITMAP::flags
inline constexpr uint16_t JX_BIT_FLAG_GRAY_PALETTE = 0x01;  // the PNG reader's default grey ramp (nothing reads it)
inline constexpr uint16_t JX_BIT_FLAG_KEY_PIXELS = 0x02;    // holds key-colour pixels (set by depth conversion)
inline constexpr uint16_t JX_BIT_FLAG_BIG_BITMAP = 0x04;    // handle_3d is a large-bitmap object's address
inline constexpr uint16_t JX_BIT_FLAG_REUPLOAD = 0x08;      // the 3D back end uploads the pixels again at the next put

// Sizes a bitmap may have: width and height are signed 16-bit fields.
inline constexpr int32_t JX_BIT_MAX_SIZE = 32767;

struct JX_BITMAP {
    int16_t x;  // position, taken from the allocation rectangle; the copy family ignores it
    int16_t y;
    int16_t w;                   // width in pixels (1..32767 with pixels)
    int16_t h;                   // height in pixels
    int16_t depth;               // 4, 8, 15, 16, 24 or 32
    uint16_t flags;              // JX_BIT_FLAG_*
    uint32_t transparent_index;  // a palette index that conversion also takes as key (low byte); 0 here
    uintptr_t handle_3d;         // 0: no 3D copy; else the back end's handle (texture number + 1,
                                 // or a large-bitmap object's address under JX_BIT_FLAG_BIG_BITMAP)
    JX_RECT box_visible;         // tight box of the visible (non-key) pixels
    JX_RECT box_full_height;     // the visible box's columns over the measured area's whole height
    JX_RECT box_full_width;      // the visible box's rows over the measured area's whole width
    JX_PALETTE *palette;         // counted reference (4 and 8 bpp); NULL: the display palette
    uint8_t *pixels;             // tracked heap block; NULL: none; jx_bit_pixels_3d(): handed to 3D
};

// Copy flags of jx_bit_copy and jx_bit_copy_transp (engine/bitmap/jx_bit_copy.h);
// the 3D back end's bit_put reads 0x02, 0x40, 0x100, 0x200 and 0x400.
inline constexpr uint16_t JX_BIT_COPY_CENTER = 0x0001;           // centre the picture in D (or take the middle of S)
inline constexpr uint16_t JX_BIT_COPY_SCALE = 0x0002;            // scale S to the size of D; wins over DOUBLE
inline constexpr uint16_t JX_BIT_COPY_SCANLINES = 0x0004;        // software: write only rows at even offsets of D
inline constexpr uint16_t JX_BIT_COPY_DOUBLE = 0x0008;           // every source pixel becomes a 2 x 2 block
inline constexpr uint16_t JX_BIT_COPY_SCALE_BY_HEIGHT = 0x0010;  // with SCALE: horizontal factor = vertical one
inline constexpr uint16_t JX_BIT_COPY_TRANSLUCENT = 0x0040;      // 3D: drawn at the translucency level
inline constexpr uint16_t JX_BIT_COPY_SOFTWARE = 0x0080;         // use the software members even while 3D runs
inline constexpr uint16_t JX_BIT_COPY_KEY_TEST = 0x0100;         // 3D: pixels of alpha 0 are not drawn
inline constexpr uint16_t JX_BIT_COPY_MIRROR_X = 0x0200;         // 3D: mirror left to right
inline constexpr uint16_t JX_BIT_COPY_MIRROR_Y = 0x0400;         // 3D: mirror top to bottom

// The virtual screen's record (the display module fills it at init; empty at
// start). An 8-bpp bitmap without palette converts only when it is this
// record. Part of the display state, kept here because it is a bitmap.
extern JX_BITMAP jx_dsp_virtual_screen;

// The pixel pointer of a bitmap whose pixels went to the 3D back end.
inline uint8_t *jx_bit_pixels_3d() { return reinterpret_cast<uint8_t *>(uintptr_t{1}); }
// 1 when the bitmap has a real pixel buffer: not for a NULL bitmap, NULL pixels
// or the 3D sentinel.
inline int jx_bit_has_pixels(const JX_BITMAP *bitmap) {
    return bitmap && bitmap->pixels && bitmap->pixels != jx_bit_pixels_3d();
}

// Bytes of one row of `w` pixels at `depth` (4 bpp: ceil(w / 2)); 0 for an
// unknown depth or w < 1.
size_t jx_bit_row_bytes(int32_t depth, int32_t w);

// Makes a bitmap of the rectangle's position and size with a zero-filled
// buffer; depth 0 means 8. The record is zeroed first, so a failure leaves it
// empty. 0 for a NULL bitmap or rectangle (record untouched), a width or
// height below 1 or above 32767, or no memory. An unknown depth shows
// "Invalid options in parameter of jx_bit_alloc ()" and gets w x h bytes.
int jx_bit_alloc(JX_BITMAP *bitmap, const JX_RECT *rect, uint8_t depth);
// Releases the 3D copy (3D bit_free slot), the palette reference and the
// pixels, in that order, and clears those fields; NULL is ignored; twice is
// harmless. The sentinel pixel pointer is cleared, never freed.
void jx_bit_free(JX_BITMAP *bitmap);
// Swaps bytes 0 and 2 of every pixel of a 24- or 32-bpp bitmap (B,G,R to R,G,B).
void jx_bit_swap_rb(JX_BITMAP *bitmap);
// Fills the bitmap, or the rectangle clipped to it, with the colour of a
// display-palette index in the bitmap's own layout: 8 bpp the index, 15/16 the
// 16-bit colour table's entry, 24 bpp the display palette's red, green, blue,
// 32 bpp the 32-bit colour table's red, green, blue with alpha 255. 4 bpp and
// unknown depths are left alone.
void jx_bit_clear(JX_BITMAP *bitmap, const JX_RECT *rect, uint8_t color);
// Writes the box of the non-key pixels of `area` (NULL: the whole bitmap) into
// `out`, in bitmap coordinates; {0, 0, w, h} when there is none. 0 when out,
// the bitmap or its pixels are missing, the area misses the bitmap or the
// depth is 4 or unknown (out is then zero).
int jx_bit_bounding_box_get(JX_BITMAP *bitmap, JX_RECT *out, const JX_RECT *area);
// Measures `area` and stores box_visible, box_full_height and box_full_width;
// 0 (boxes unchanged) when the measurement fails.
int jx_bit_bounding_box_set(JX_BITMAP *bitmap, const JX_RECT *area);
// Replaces the bitmap by its `source` rectangle (NULL: whole) scaled to the
// width and height of `size` (NULL: the source's), at the position of `size`
// (else of `source`); the palette is shared. At least one rectangle. 0 with a
// message, bitmap unchanged, for bad arguments, no pixels, a depth the copy
// family cannot scale (4 bpp) or no memory.
int jx_bit_resize(JX_BITMAP *bitmap, const JX_RECT *size, const JX_RECT *source);

// Grows a heap block to at least `needed` bytes (jx_mem_malloc when *block is
// NULL, else jx_mem_realloc) and records the new capacity; never shrinks.
// 1 when the block now holds `needed` bytes; 0 when it cannot grow, the old
// block and capacity then kept. `debug_name` (or NULL) names a new block.
int jx_bit_grow(uint8_t **block, uint32_t *capacity, size_t needed, const char *debug_name);
