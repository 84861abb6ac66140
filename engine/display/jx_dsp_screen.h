// The software path's frame presentation: the back surface, the per-depth
// routines that draw the virtual screen onto it, the colour tables, and the
// present of the frame to the window.
//
// Every applied software mode (jx_dsp_screen_apply) makes a back surface of
// the mode's size and depth (plat_surface.h) and chooses, once, the blit and
// palette-load routines of the (game depth, surface depth) pair, so that the
// per-frame draw runs without any test of depths:
//   8 on 32, 24, 16  each index through the colour table of the surface depth
//   8 on 8           row copy (the surface has the display palette)
//   16 on 32, 24     channels: each native word split, each channel shifted
//                    back by its shift and masked with 0xF8 (bytes B, G, R)
//   16 on 16         row copy
// Any other pair is refused. Blits draw the bitmap at its own x, y, clipped
// to the surface, row by row at the surface's pitch.
//
// In full screen the whole back surface (the mode's size) is presented; in a
// window its top-left client-sized part goes to the client area. Page flips
// and rectangle blits are one and the same present here. Main thread only.
#pragma once
#include <cstdint>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_palette.h"
#include "platform/plat_events.h"
#include "platform/plat_surface.h"

// Draws `src` at its x, y onto a locked surface of w x h with `pitch`.
using JX_DSP_BLIT = void (*)(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
// Loads a palette into the surface's colour table (or its own palette).
using JX_DSP_PALETTE_LOAD = void (*)(const JX_PALETTE *palette);

struct JX_DSP_SCREEN_ROUTINES {
    JX_DSP_BLIT blit;
    JX_DSP_PALETTE_LOAD palette_load;
};

// Tries of a lock that answers "busy" before it counts as failed.
inline constexpr int32_t JX_DSP_LOCK_TRIES = 100;

// The routines of a pair; both NULL for a refused pair.
JX_DSP_SCREEN_ROUTINES jx_dsp_screen_routines(int32_t game_depth, int32_t surface_depth);

// The per-depth blits (exposed for the tests).
void jx_dsp_blit_8_32(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
void jx_dsp_blit_8_24(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
void jx_dsp_blit_8_16(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
void jx_dsp_blit_8_8(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
void jx_dsp_blit_16_32(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
void jx_dsp_blit_16_24(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
void jx_dsp_blit_16_16(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h);
// Palette loads: the 32-, 24- and 16-bit tables of jx_dsp_color_tables, and
// the 8-bit surface's own palette (first 256 colours; NULL: the display's).
void jx_dsp_palette_load_32(const JX_PALETTE *palette);
void jx_dsp_palette_load_24(const JX_PALETTE *palette);
void jx_dsp_palette_load_16(const JX_PALETTE *palette);
void jx_dsp_palette_load_8(const JX_PALETTE *palette);

// A channel mask's bit count and shift: shift = (index of the highest set bit
// + 1) - 8 (0xF800: 5 bits, shift 8; 0x07E0: 6, 3; 0x001F: 5, -3).
void jx_dsp_mask_bits(uint32_t mask, int32_t *shift, int32_t *bits);

// Makes the back surface of the mode (w x h at surface_depth) for `window`,
// chooses the routines for game_depth, loads the shown palette (the display
// palette at first). 1, or 0 (refused pair or no surface; nothing kept).
int jx_dsp_screen_apply(JX_HWND window, int32_t w, int32_t h, int32_t surface_depth, int32_t game_depth,
                        uint32_t fullscreen);
// Loads a palette (NULL: the display palette) with the applied mode's
// palette routine: the shown palette after a palette change or a splash.
void jx_dsp_screen_palette_load(const JX_PALETTE *palette);
// Releases the back surface (before every apply and at close).
void jx_dsp_release_directdraw();
// 1 while a back surface exists.
int jx_dsp_screen_ready();

// Draws a bitmap onto the back surface with the blit routine; flag 1 centres
// it first (sets its x, y: in the mode in full screen, in the client area in
// a window). Nothing while minimised. 1, or 0 when the surface cannot be locked.
int jx_dsp_virtual_screen_draw(JX_BITMAP *bitmap, uint32_t flags);
// Draws the virtual screen straight to the window (no back surface kept).
int jx_dsp_virtual_screen_draw_primary();
// The software present routine: the virtual screen drawn centred onto the
// back surface, then shown. 1, or 0.
int jx_dsp_screen_present();
// Shows the back surface: the mode-sized surface in full screen, its client-
// sized part in a window. 1, or 0.
int jx_dsp_present_blt();
int jx_dsp_present_blt_window();
// The software refresh: the virtual screen drawn onto the back surface and
// shown. 1 (also when there is nothing to do), 0 when the lock failed.
int jx_dsp_screen_refresh();

// Locks the back surface, trying again while it answers busy (at most
// JX_DSP_LOCK_TRIES times). 1 locked; 0 otherwise, after posting WM_CLOSE to
// the main window.
int jx_dsp_surface_lock(JX_SURFACE_LOCK *lock);
void jx_dsp_surface_unlock();
