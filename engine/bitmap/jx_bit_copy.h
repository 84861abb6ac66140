// Bitmap copy: one rectangle of a bitmap drawn into another, with clipping,
// centring, scaling, doubling, scan lines and the key colour.
//
// jx_bit_copy draws every pixel; jx_bit_copy_transp leaves the destination as
// it was where the source has its key colour. Both route each call:
//   - while jx_dsp_ready is set and JX_BIT_COPY_SOFTWARE is clear, to the
//     installed pair jx_dsp_copy_routine / jx_dsp_copy_transp_routine
//     (engine/display_state/dsp_state.h; NULL there means the software dispatcher),
//     which is the 3D pair while the OpenGL back end runs;
//   - otherwise to the software dispatchers, which pick a member by the
//     source depth (8; 15 and 16; 24; 32).
// The 3D members need no pixels in the destination (only its size), and treat
// a source whose pixels went to the 3D back end as drawable; the software
// members need real pixels (jx_bit_has_pixels) in both bitmaps.
//
// Rectangles: S is the source rectangle (NULL: whole source), D the
// destination's (NULL: whole destination). D is clipped against the
// destination; S is intersected with the source bitmap first (outside scale
// mode D moves by what was cut off S's left and top), so no member reads or
// writes outside either buffer. All clipping is signed; an empty result draws nothing.
//
// Modes: plain (centre, then clip; block of min sizes), double (clip, then
// centre; 2 x 2 blocks; JX_BIT_COPY_SCANLINES leaves the second row), scale
// (proportional clip, 16.16 walk: destination column k shows source column
// floor(k x step / 65536), step = (S.w << 16) / D.w; SCANLINES writes only even
// rows of D). SCALE wins over DOUBLE.
//
// Side effect: the 16- and 32-bpp members convert both bitmaps in place to
// their depth first (jx_bit_convert, options 0x10/0x50 and 0x20/0x60), unless
// both are 8 bpp (then the 8-bpp member runs). The caller's bitmaps keep the
// new depth. The 8- and 24-bpp members draw nothing when the destination has
// another depth.
//
// The transparent 8-, 16- and 24-bpp members render scaled and doubled rows
// through the shared line buffer jx_dsp_scale_line_buffer, which grows and
// never shrinks; when it cannot grow they draw nothing. Main thread only; not
// reentrant.
#pragma once
#include <cstdint>
#include "engine/bitmap/jx_bitmap.h"

// One member or routine of the family (the copy-routine slots hold these).
using JX_BIT_COPY_ROUTINE = void (*)(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                                     uint16_t flags);

// Draws src's S into dst's D; nothing for a NULL bitmap or a source without
// pixels (the 3D sentinel counts as pixels on the 3D route).
void jx_bit_copy(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect, uint16_t flags);
// The same, skipping source key pixels.
void jx_bit_copy_transp(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                        uint16_t flags);

// Software dispatchers: the member of the source depth. A 4-bpp source shows
// "JX_BIT_BPP4 isn't implemented yet in jx_bit_copy ()", another unknown depth
// "Unknown bitmap type in jx_bit_copy_soft_bitmap ()" (or
// "... jx_bit_copy_transp_soft_bitmap ()"); nothing is drawn then.
void jx_bit_copy_soft_bitmap(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                             uint16_t flags);
void jx_bit_copy_transp_soft_bitmap(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                                    uint16_t flags);

// Software members. 8 and 24: both bitmaps of that depth (else nothing).
// 16: key = jx_dsp_key_color16; converts non-16-bpp bitmaps first (needs the
// native format known). 32: the transparent member copies every pixel, alpha
// included (key pixels arrive with alpha 0).
void jx_bit_copy_soft_8(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                        uint16_t flags);
void jx_bit_copy_soft_16(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                         uint16_t flags);
void jx_bit_copy_soft_24(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                         uint16_t flags);
void jx_bit_copy_soft_32(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                         uint16_t flags);
void jx_bit_copy_transp_soft_8(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                               uint16_t flags);
void jx_bit_copy_transp_soft_16(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                                uint16_t flags);
void jx_bit_copy_transp_soft_24(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                                uint16_t flags);
void jx_bit_copy_transp_soft_32(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                                uint16_t flags);

// 3D members: clip as the software modes do (with the mirror rules in plain
// mode), cut S and D to their common size and hand (src, D, S, flags) to the
// 3D bit_put slot; the transparent one adds JX_BIT_COPY_KEY_TEST. With
// JX_BIT_COPY_TRANSLUCENT nothing is drawn at translucency 100. The
// destination's pixels are never touched.
void jx_bit_copy_3d(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect, uint16_t flags);
void jx_bit_copy_transp_3d(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                           uint16_t flags);
