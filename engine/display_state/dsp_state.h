// Display state: the globals of the display module that the bitmap library
// reads, with their start-of-program values.
//
// They live in this small library (jx_display_state, below jx_bitmap) so that
// bitmaps, palettes, conversion and copy build and run before and without the
// display module. The display module owns and sets them from display init on;
// the bitmap library only reads them (the copy family also grows the scale
// line buffer). Main thread only: nothing here is touched by the timer thread.
//
// Start of program: no display palette, colour tables zero, the native 16-bit
// format 5-5-5 with key 0x7C1F (this port's choice, doc/pixels.md), no mode
// applied, the software copy path, every 3D slot at its default, no line
// buffer, an empty virtual-screen record, debug flags clear.
#pragma once
#include <cstdint>

struct JX_BITMAP;  // engine/bitmap/jx_bitmap.h
struct JX_RECT;
struct JX_PALETTE;     // engine/bitmap/jx_palette.h
struct JX_VIDEO_MODE;  // the display module's mode record

// ---- Colours -------------------------------------------------------------

// The display palette: 256 RGB colours made at display init, freed at close.
// Bitmaps without a palette of their own (palette NULL) use it. NULL until then.
extern JX_PALETTE *jx_dsp_palette;

// Display-palette index to pixel, refilled whenever the palette is loaded into
// the surface. u32 entries are R x 65536 + G x 256 + B (bytes B, G, R, 0 in
// memory); u16 entries are in the native 16-bit format. Zero at start.
struct JX_DSP_COLOR_TABLES {
    uint32_t table32[256];  // for a 32-bit surface
    uint32_t table24[256];  // for a 24-bit surface
    uint16_t table16[256];  // for a 16-bit surface
};
extern JX_DSP_COLOR_TABLES jx_dsp_color_tables;

// The native 16-bit pixel format: per channel its bit count and the shift of
// an 8-bit channel's top bits into the word (negative: to the right). Known
// when any bit count is non-zero. This port fixes 5-5-5 from the start (red 5
// bits shift 7, green 5 shift 2, blue 5 shift -3); the display module may set
// another format, and then sets jx_dsp_key_color16 to match.
struct JX_DSP_FORMAT16 {
    int32_t red_bits, green_bits, blue_bits;
    int32_t red_shift, green_shift, blue_shift;
};
extern JX_DSP_FORMAT16 jx_dsp_format16;
// The native magenta (255, 0, 255 packed in jx_dsp_format16): the key colour of
// 16-bpp bitmaps. 0x7C1F at start.
extern uint16_t jx_dsp_key_color16;

// 1 when jx_dsp_format16 is known (any bit count non-zero).
int jx_dsp_format16_known();
// 1 when jx_dsp_format16 is 5-5-5 (counts 5, shifts 7, 2, -3).
int jx_dsp_format16_is_555();
// Packs an 8-bit-per-channel colour into the native 16-bit format: each channel
// masked to its top bits and shifted into place.
uint16_t jx_dsp_rgb_to_pixel16(uint8_t r, uint8_t g, uint8_t b);

// ---- Modes and copy routines ---------------------------------------------

// Set while a video mode is applied (the copy family then uses the installed
// routines); clear before display open and during a mode switch. 0 at start.
extern uint32_t jx_dsp_ready;
// Set while the 3D back end runs. 0 at start.
extern uint32_t jx_dsp_3d_running;

// The copy-routine slots (JX_BIT_COPY_ROUTINE, engine/bitmap/jx_bit_copy.h).
// jx_dsp_copy_routine / jx_dsp_copy_transp_routine: the pair that jx_bit_copy /
// jx_bit_copy_transp call while jx_dsp_ready is set (the 3D members while the
// 3D back end runs, else the software pair). jx_dsp_soft_copy_routine /
// jx_dsp_soft_copy_transp_routine: the software pair of the game's depth.
// NULL in any slot means the software dispatcher (jx_bit_copy_soft_bitmap /
// jx_bit_copy_transp_soft_bitmap); all four are NULL at start.
using JX_DSP_COPY_ROUTINE = void (*)(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                                     uint16_t flags);
extern JX_DSP_COPY_ROUTINE jx_dsp_copy_routine;
extern JX_DSP_COPY_ROUTINE jx_dsp_copy_transp_routine;
extern JX_DSP_COPY_ROUTINE jx_dsp_soft_copy_routine;
extern JX_DSP_COPY_ROUTINE jx_dsp_soft_copy_transp_routine;

// ---- The 3D slots ----------------------------------------------------------

// The operations a 3D back end does for the display layer, in slot order. The
// OpenGL back end fills a table of these; the display module installs it into
// jx_dsp_3d_slots (a NULL entry keeps that slot's default). Every slot is
// always callable: until a back end is installed it holds a default that shows
// "<name> called before calling jx_dsp_3d_interface_set ()" through
// jx_dsp_message (default caption) and returns 0 where it has a result.
struct JX_DSP_3D_INTERFACE {
    // 0: start the back end in `window` showing `view`; renderer and vendor
    // strings out; capability flags (8: hardware accelerated).
    uint32_t (*init)(void *window, const JX_RECT *view, const char **renderer, const char **vendor);
    void (*deinit)();                                                 // 1: stop
    int (*video_mode_set)(JX_VIDEO_MODE *mode, uint32_t fullscreen);  // 2: 1 done, 0 failed
    int (*resize)(const JX_RECT *view);                               // 3: new view; 1
    void (*flush)();                                                  // 4: finish drawing
    // 5: draw S of `src` into D (view coordinates); flags: JX_BIT_COPY_SCALE,
    // _TRANSLUCENT, _KEY_TEST, _MIRROR_X, _MIRROR_Y. 1 drawn, 0 not.
    int (*bit_put)(JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect, uint32_t flags);
    int (*bit_save)(const char *name, const JX_RECT *rect, uint32_t flags);  // 6: 1 accepted
    int (*bit_free)(JX_BITMAP *bitmap);                                      // 7: drop the 3D copy; 1
    void (*screen_clear)();                                                  // 8
    void (*display_update)();                                                // 9: end the frame
    void (*draw_pixel)(JX_BITMAP *b, int32_t x, int32_t y, uint32_t rgb);    // 10: colour 0xRRGGBB
    void (*draw_line)(JX_BITMAP *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgb);  // 11
    void (*draw_rectangle)(JX_BITMAP *b, const JX_RECT *rect, uint32_t rgb);                        // 12
    void (*draw_circle)(JX_BITMAP *b, int32_t x, int32_t y, int32_t radius, uint32_t rgb);          // 13
    uint32_t (*get_pixel)(JX_BITMAP *b, int32_t x, int32_t y);                                      // 14
};
// The slots the engine calls (jx_bit_free, jx_bit_convert and the 3D copy
// members call bit_free and bit_put through it). The defaults at start.
extern JX_DSP_3D_INTERFACE jx_dsp_3d_slots;
// The 15 defaults, for putting a slot back.
extern const JX_DSP_3D_INTERFACE jx_dsp_3d_defaults;

// Translucency level of 3D puts with JX_BIT_COPY_TRANSLUCENT, percent 0..100
// (100: not drawn). 0 at start; nothing in the game changes it.
extern int32_t jx_dsp_translucency;
int32_t jx_dsp_translucency_get();

// ---- Buffers and records ---------------------------------------------------

// The virtual screen's record is a bitmap, so it lives with the bitmap type:
// jx_dsp_virtual_screen in engine/bitmap/jx_bitmap.h.

// The scale line buffer: one rendered destination row of the transparent copy
// members. The display module allocates 3000 bytes at start and frees it at
// stop; the copy family grows it when a row needs more (never shrinks) and
// records the capacity in bytes. NULL and 0 at start.
extern uint8_t *jx_dsp_scale_line_buffer;
extern uint32_t jx_dsp_scale_line_capacity;

// Debug flags, mirrored by the display module from its records: the
// application descriptor's (JX_DSP_APP: heap blocks get "JX_DSP ..." debug
// names) and the video set-up's (JX_DSP_VIDEO_SETUP: the grey cache names its
// palettes). 0 at start.
extern uint32_t jx_dsp_debug;
extern uint32_t jx_dsp_video_debug;
