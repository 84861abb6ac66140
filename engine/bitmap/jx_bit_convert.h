// Depth conversion: a bitmap's pixels changed in place to another depth.
//
// The option byte holds the target depth in bits 0 and 2-5 (8, 16 = 0x10,
// 24 = 0x18, 32 = 0x20; 4 and 1 for a 4-bpp source) and JX_BIT_CONVERT_KEY
// (0x40): key pixels become the target's key (16 bpp: jx_dsp_key_color16;
// 32 bpp: alpha 0). Callers pass 16, 32, 0x50, 0x60 or the game's depth.
//
// Key pixels as the conversion recognises them:
//   4 and 8 bpp   the transparent index (low byte), or palette colour FF 00 FF
//   15 and 16 bpp read as 5-5-5: red 31, green 0, blue 31 (0x7C1F)
//   24 and 32 bpp FF 00 FF
// A conversion that meets key pixels sets JX_BIT_FLAG_KEY_PIXELS (it never
// clears it); the exact rules per member are in jx_bit_convert.cpp and in
// doc/pixels.md. 5-5-5 channels widen by a shift of 3 (white 0x7FFF becomes
// 248, 248, 248); only the key becomes exactly 255, 0, 255.
//
// Palettes: 4- and 8-bpp sources need one; an 8-bpp bitmap without one is
// accepted only when it is the virtual screen (jx_dsp_virtual_screen), whose
// colours are the display palette's. Colours past a palette's count are black.
// Conversions to 16, 24 and 32 bpp release the bitmap's palette reference.
//
// Every member makes exactly one new buffer and frees the old one; 15 to 16 on
// a 5-5-5 native format only relabels the depth.
#pragma once
#include <cstdint>
#include "engine/bitmap/jx_bitmap.h"

inline constexpr uint8_t JX_BIT_CONVERT_KEY = 0x40;

// Brings the bitmap to the option's depth. 1 when it has that depth
// afterwards (at once, changing nothing, when it already had it); 0 with a
// message for refused or unsupported pairs, a missing palette or no memory,
// and 0 without one for a NULL bitmap or a bitmap of positive size whose
// pixels are gone. A 3D copy is released before converting (also when the
// conversion then fails). The refusal texts are those of the engine's table,
// e.g. "24->8 BPP conversion parameter in function jx_bit_convert isn't
// supported yet." and "Invalid conversion from %d to %d BPP in function
// jx_bit_convert." (formatted into g_error_detail).
int jx_bit_convert(JX_BITMAP *bitmap, uint8_t options);

// The members jx_bit_convert chooses; each expects its source depth (0 for
// another) and does the same allocation, naming and release steps.
int jx_bit_convert_4_8(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_4_24(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_4_32(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_8_16(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_8_16_key(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_8_24(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_8_32(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_15_16(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_15_24(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_15_32(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_24_16(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_24_32(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_32_16(JX_BITMAP *bitmap, uint8_t options);
int jx_bit_convert_32_24(JX_BITMAP *bitmap, uint8_t options);
