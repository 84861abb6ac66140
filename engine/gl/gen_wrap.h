// The OpenGL back end: the display layer's 3D interface on OpenGL 1.1 and GLU.
//
// gen_wrap makes the rendering context on the main window (once; it lives
// until the program ends), keeps a pixel-exact orthographic view of the
// virtual screen (one unit is one pixel, y grows downwards, the view's
// top-left is (0, 0)), draws bitmaps as textured quads, ends every frame with
// a buffer swap followed by a clear, and captures snapshots at the end of the
// frame in which they were asked for.
//
// Bitmaps: a bitmap whose sides are powers of two of at most 256 is one
// texture (gen_tex.h), converted to 32 bpp with its key colour as alpha 0 on
// its first draw and uploaded once (again under JX_BIT_FLAG_REUPLOAD); any
// other bitmap becomes a large-bitmap object (gen_big.h) on its first draw.
// Either stays attached to the bitmap through its 3D handle until bit_free.
//
// Before the context is ready (and forever when it could not be made, until
// the quit that the failure posted arrives) every operation does nothing.
// The game draws with OpenGL between these operations in the same context;
// after binding textures of its own it calls gen_tex_bind_cache_invalidate.
// Main thread only: the thread that ran gen_wrap_init owns the context.
#pragma once
#include <cstdint>
#include "engine/display_state/dsp_state.h"

struct JX_BITMAP;
struct JX_RECT;

// The view of the last init or resize: the picture's place in the window.
struct GEN_WRAP_VIEWPORT {
    int16_t x, y, w, h;
};
extern GEN_WRAP_VIEWPORT gen_wrap_viewport;

// Texture memory: bytes of the textures uploaded now, and the most at once.
struct GEN_TEXTURE_RAM {
    uint32_t current;  // [System] TextureRamCurrent
    uint32_t max;      // [System] TextureRamMax
};
extern GEN_TEXTURE_RAM gen_texture_ram;

// The screen pseudo-bitmap: the view's size, pixels = the 3D sentinel.
extern JX_BITMAP gen_wrap_screen;

// The back end's table (gen_wrap_interface) and its address.
extern const JX_DSP_3D_INTERFACE gen_wrap_interface;
const JX_DSP_3D_INTERFACE *gen_wrap_interface_get();

// ---- The interface's operations ----------------------------------------

// Makes the context on `window` (a JX_HWND), shows `view`, clears, swaps,
// clears again, starts the texture table; renderer and vendor strings out
// ("" when the driver gives none). 8 (accelerated) unless the renderer string
// contains "Generic", then 0.
uint32_t gen_wrap_init(void *window, const JX_RECT *view, const char **renderer, const char **vendor);
// Writes [System] Vendor, Renderer, TextureRamMax, TextureRamCurrent, turns
// the scissor test off and destroys the texture table. The context stays.
void gen_wrap_3d_deinit();
// Full screen in the mode on the main window (1 done; 0 failed, with "The
// graphics mode is not supported." under the caption "ChangeDisplaySettings
// Failed" when the display does not list it), or back to windowed (leaving
// full screen only: the desktop's own mode is never changed).
int gen_wrap_video_mode_set(JX_VIDEO_MODE *mode, uint32_t fullscreen);
// Keeps the view and sets the pixel-exact projection on it; scissor on. 1.
int gen_wrap_resize(const JX_RECT *view);
// glFinish.
void gen_wrap_flush();
// Draws S of `bitmap` into D (view coordinates). Flags: JX_BIT_COPY_SCALE
// (large bitmaps scale S to D), _TRANSLUCENT (alpha (100 - level) / 100 when
// the translucency level is at least 1), _KEY_TEST (alpha-0 texels are not
// drawn), _MIRROR_X, _MIRROR_Y. 1 drawn; 0 when nothing could be drawn (no
// context, no texture entry, no large-bitmap object, no pixels).
int gen_wrap_bit_put(JX_BITMAP *bitmap, const JX_RECT *dst, const JX_RECT *src, uint32_t flags);
// Files a snapshot of `rect` of the view (NULL: the whole view) into the file
// `name` at the end of this frame. 1 accepted. While one is pending a new one
// is refused: 0, and an empty file under its name is removed.
int gen_wrap_bit_save(const char *name, const JX_RECT *rect, uint32_t flags);
// Drops the bitmap's 3D copy (texture or large-bitmap object) and its
// accounting; the sentinel pixel pointer becomes NULL. 1.
int gen_wrap_bit_free(JX_BITMAP *bitmap);
// Clears the whole window to black (scissor off for it).
void gen_wrap_screen_clear();
// End of frame: the pending snapshot, then gen_wrap_flip.
void gen_wrap_display_update();

// ---- Other entry points -------------------------------------------------

// Ends the sprite batch, swaps, clears colour and depth.
void gen_wrap_flip();
// The game's shutdown: frees the sprite-batch buffers and the log buffer.
void gen_wrap_deinit();
// Context creation: pixel format, context, driver information to
// "history.txt", the ready flag. A failed pixel format shows
// "ChoosePixelFormat failed" or "SetPixelFormat failed" (caption "Error")
// straight through the platform box and requests the quit.
void gen_wrap_context_create(void *window);
// 1 once the context is current.
int gen_wrap_context_ready();
void gen_wrap_swap();
// The capability decision: 8, or 0 when `renderer` contains "Generic"
// (8 for NULL).
uint32_t gen_wrap_capabilities(const char *renderer);
// The message of a display-settings result (GEN_MODE_*), NULL for none.
enum GEN_MODE_RESULT : int32_t {
    GEN_MODE_DONE = 0,
    GEN_MODE_RESTART = 1,
    GEN_MODE_FAILED = 2,
    GEN_MODE_BAD_MODE = 3,
    GEN_MODE_BAD_FLAGS = 4,
    GEN_MODE_NOT_UPDATED = 5,
};
const char *gen_wrap_mode_message(int32_t result);

// Writes the snapshot bitmap (24 bpp, top-down) to its file; 1 written. The
// default is jx_bit_save with JX_BIT_SAVE_SOFTWARE (a TGA for a ".tga" name).
// Tests install their own; NULL makes captures write nothing (and remove
// their empty files). Returns the previous writer.
using GEN_SNAPSHOT_WRITER = int (*)(JX_BITMAP *bitmap, const char *name);
GEN_SNAPSHOT_WRITER gen_wrap_set_snapshot_writer(GEN_SNAPSHOT_WRITER writer);

// Draws S of a one-texture bitmap (sides powers of two of at most 256) onto
// the quad (x0, y0)-(x1, y1) of the view, making and uploading its texture at
// the first draw: the single-texture drawing of gen_wrap_bit_put, which the
// large bitmaps use for their tiles. 1 drawn, 0 not.
int gen_wrap_quad_put(JX_BITMAP *bitmap, const JX_RECT *src, float x0, float y0, float x1, float y1, uint32_t flags);
