// JPEG reader: baseline sequential JPEG (JFIF) pictures, loaded by extension
// (".JPG", ".JPE", ".JPEG") through jx_bit_load. The game's own content uses
// none; players' and modders' pictures may.
//
// jx_jpg_load reads the whole file into memory and walks its markers: SOF0
// (the frame), DQT, DHT, DRI and SOS (the scan, decoded at once), up to EOI;
// every other segment is skipped by its length. Pictures of three components
// (Y, Cb, Cr, any sampling factors 1..4) and greyscale pictures (one
// component) come out as 24-bpp red, green, blue; no palette, options unused.
//
// The decoding steps: Huffman codes through tables bounded per code length,
// the bit reader with stuffed FF 00 bytes and the EXTEND rule, dequantisation
// with the per-frequency scale factors of the fast inverse transform folded
// into the tables (and a half level for rounding folded into the DC term),
// the fast fixed-point butterfly in 64-bit intermediates, chroma upsampled by
// repetition, the JFIF YCbCr to RGB conversion in 16.16 fixed point, and
// restart intervals (the decoder finds the next RST marker and starts again).
// Blocks whose values keep every step within 32 bits take a SIMD path (SSE2,
// AVX2 where the processor has it) that gives the same bytes; doc/pictures.md
// tells how.
//
// Hostile files are refused (0), never read past: a file not starting FF D8;
// a scan before any SOF0 (progressive, extended and lossless files); a frame
// of 0, 2 or more than 3 components, a width or height outside 1..32767, a
// sampling factor of 0 or above 4; 16-bit quantisation tables, quantisation
// table numbers above 2, Huffman classes above 1 and numbers above 3; Huffman
// tables whose counts sum above 256 or whose canonical codes do not fit their
// lengths; segment lengths below 2 or past the data they are read from; a scan
// whose component count differs from the frame's or that names a table not
// defined; an AC position past 63, a DC category above 15, a DC value outside
// 16 bits, a bit pattern that is no code; a scan whose data ends before its
// last block (the bit reader feeds 0 bits past the end, and a scan that uses
// them is incomplete), a restart marker that is missing; a second frame or
// scan. A complete scan without EOI after it is a picture (1).
//
// Every failure returns 0 without a message, with the record cleared and
// nothing left allocated. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/bitmap/jx_bitmap.h"

// Reads a JPEG file into the record (cleared first): 1 loaded (width,
// height, depth 24, no palette, the pixels), 0 not.
int jx_jpg_load(JX_BITMAP *bitmap, const char *name, uint32_t options);
// The same decoding from bytes in memory (the file reader's second half).
int jx_jpg_decode(JX_BITMAP *bitmap, const uint8_t *data, size_t size);
// For the tests: the paths the decoder takes, all giving the same bytes: 0
// every block and pixel the plain way (64-bit transform, one symbol a
// look-up, a pixel at a time); 1 the narrow path where a block allows it
// (32-bit SSE2 transform, symbol and value in one look-up, SSE2 colour
// conversion); 2 that path with an AVX2 transform. Levels above what the
// processor has are lowered; returns the level taken. The default is the best.
int jx_jpg_set_fast_paths(int level);
