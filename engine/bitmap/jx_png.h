// PNG reader: most of the game's pictures (level textures and backgrounds,
// the help background, the language flags, the font pictures).
//
// jx_png_load reads the chunks IHDR, PLTE, IDAT and IEND (every other chunk is
// skipped, CRCs are not checked), inflates the image data with zlib (its
// allocations come from the engine heap), undoes the five row filters and
// Adam7 interlacing, and hands the rows to the bitmap in their stored sample
// format: depth = channels x bit depth. So 8-bit palette and grey pictures give
// depth 8, 4-bit ones depth 4 (the engine's 4-bpp layout), RGB depth 24 and
// RGBA depth 32 (red, green, blue(, alpha)); 1- and 2-bit pictures give depth
// 1 and 2, 16-bit RGB and RGBA 48 and 64 (big-endian samples), which the
// bitmap carries as they are. Grey with alpha and 16-bit grey are refused:
// their depths (16, 32) would be taken for the engine's own 16- and 32-bpp
// layouts.
//
// Hostile files are refused, never read past: chunk lengths are checked
// against the file, the IHDR must have 13 bytes, width and height lie in
// 1..32767, the inflated data stops at the size the picture needs (a
// compression bomb costs no more than the picture), and a file whose data
// ends early or is damaged (zlib error, short stream) gives 0.
//
// Every failure returns 0 without a message, with the record cleared and
// nothing left allocated. Main thread only.
#pragma once
#include <cstdint>
#include "engine/bitmap/jx_bitmap.h"

// One chunk as read: length and CRC converted from big-endian; data owned by the record.
struct JX_PNG_CHUNK {
    uint32_t length;
    char type[4];
    uint8_t *data;
    uint32_t crc;  // read, not verified
};

// The picture as the decoder sees it, derived from the IHDR.
struct JX_PNG_INFO {
    int16_t width;
    int16_t height;
    uint8_t *pixels;
    int16_t bit_depth;
    int16_t bits_per_pixel;   // channels x bit depth
    int16_t bytes_per_pixel;  // ceil(bits per pixel / 8): the filter distance
    int32_t bytes_per_row;    // ceil(width x bits per pixel / 8)
    uint8_t color_type;       // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
};

inline constexpr uint8_t JX_PNG_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Reads a PNG file into the record (cleared first). Option bit 0: the PLTE
// palette of a palette picture (at most 256 colours; none read: 0), or the
// shared grey palette (256 or 16 colours, flag JX_BIT_FLAG_GRAY_PALETTE) of an
// 8- or 4-bit grey picture (0 when it cannot be had). Without it no palette.
// 1 loaded, 0 not.
int jx_png_load(JX_BITMAP *bitmap, const char *name, uint32_t options);
