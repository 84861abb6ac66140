// Picture files: PCX and TGA reading and saving, and loading by extension.
//
// Every picture the engine and the game read from a file goes through
// jx_bit_load, which picks the reader by the name's extension; jx_bit_save
// writes a bitmap (or a rectangle of it) as PCX at 4 and 8 bpp or as TGA at
// 16, 24 and 32 bpp (the F9 snapshot, the 3D back end's capture). All files go
// through the file layer (engine/core/jx_io.h): names are looked up in the
// data pack first, bare names are written into the per-user folder.
//
// The readers fill the caller's record (cleared first) and allocate its
// pixels (zero-filled) and palette in the layouts of engine/bitmap/jx_bitmap.h.
// Layouts as read:
//   PCX  8 bits x 1 plane (depth 8, the 768-byte palette after the data),
//        8 x 3 (depth 24, red, green, blue), 1 x 4 (depth 4, the header's
//        16 colours). Version 5 only.
//   TGA  image types 1 (colour-mapped), 2 (true colour) and 10 (run-length
//        true colour); pixel depths 8, 15 and 16 (both read as 15 bpp, 5-5-5),
//        24 and 32 (turned into red, green, blue(, alpha)); either row order.
// Hostile files are refused, never read past: a width or height outside
// 1..32767, a PCX scan line shorter than its row, a file too short for its
// header (or for the 8-bpp palette), a TGA colour map of over 256 entries.
// Refused formats show "PCX format not supported yet. (File %s)" or
// "TGA format not supported yet. (File %s)" (the text is left in
// g_error_detail); files that cannot be opened and allocation failures give 0
// without a message. Encoded data that ends before the picture is complete
// leaves the remaining pixels 0, and the load succeeds.
//
// While jx_dsp_debug is set the readers name the pixel buffer and the palette
// after the file (memory debug names). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/bitmap/jx_bitmap.h"

// Option bit 0 of the readers: make the picture's palette as well.
inline constexpr uint32_t JX_BIT_LOAD_PALETTE = 0x01;
// Flag of jx_bit_save: write the file here even while the 3D back end runs.
inline constexpr uint8_t JX_BIT_SAVE_SOFTWARE = 0x80;
// Sizes of the two file headers.
inline constexpr size_t JX_PCX_HEADER_SIZE = 128;
inline constexpr size_t JX_TGA_HEADER_SIZE = 18;
// Longest run the PCX encoder writes (the low six bits of a run byte).
inline constexpr size_t JX_PCX_MAX_RUN = 63;

// Loads a picture by the first of ".PCX"/".PCC", ".PNG", ".TGA", ".JPG"/".JPE"/
// ".JPEG" found anywhere in the upper-cased name (its first 255 characters):
// the reader's result. A name holding none of them gives 0, no message, the
// record untouched. JPEG names go to jx_jpg_load (engine/bitmap/jx_jpg.h).
int jx_bit_load(JX_BITMAP *bitmap, const char *name, uint32_t options);
// Reads a PCX file; 1, or 0 (record cleared; its depth kept on a refusal).
int jx_bit_load_pcx(JX_BITMAP *bitmap, const char *name, uint32_t options);
// Reads a TGA file; 1, or 0 (record cleared).
int jx_bit_load_tga(JX_BITMAP *bitmap, const char *name, uint32_t options);
// Writes the bitmap, or `rect` (NULL: whole) clipped to it: depth 4 and 8 as
// PCX, 16, 24 and 32 as TGA (rows bottom to top). While the 3D back end runs
// and JX_BIT_SAVE_SOFTWARE is clear the file is created empty and the 3D
// interface's bit_save is asked to write it (its result returned). 0 for an
// empty or outside rectangle, missing pixels, an open or write failure (the
// partial file is deleted), a 4-bpp rectangle whose width is not a multiple
// of 8, whose x is odd or whose bitmap has no palette (no file made), and any
// other depth (15 included: the file is left empty).
int jx_bit_save(JX_BITMAP *bitmap, const char *name, const JX_RECT *rect, uint8_t flags);

// The PCX run-length encoding of n bytes into out, which holds at least 2 x n
// bytes: runs of 2 to 63 equal bytes become 0xC0 | length and the value; other
// bytes are written as they stand, after 0xC1 when both top bits are set.
// Returns the number of bytes written. "A A A B C0" gives "C3 A B C1 C0".
size_t jx_pcx_encode(const uint8_t *in, size_t n, uint8_t *out);
