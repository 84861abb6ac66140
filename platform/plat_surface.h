// Platform: the software path's surfaces on SDL2.
//
// The software path composes each frame in a back surface of the mode's size
// and depth (in memory) and presents it by blitting a rectangle of it to the
// window's own surface, which SDL then shows. Depths and their formats:
//   8   indexed, with a 256-colour palette of its own
//   16  5-5-5 (the native 16-bit format of this port; masks 7C00 03E0 001F)
//   24  bytes B, G, R
//   32  bytes B, G, R, X (a 32-bit word 0x00RRGGBB)
// The window surface is fetched again at every present, so a window resized
// since (whose old surface SDL made invalid) is presented correctly: the one
// form that "lost surfaces" take here. SDL's dummy video driver gives real
// window surfaces, so all of this runs without a display.
//
// The fake keeps surfaces in memory, records presents and can be told to
// refuse locks. Main thread only.
#pragma once
#include <cstdint>
#include "platform/plat_events.h"

using JX_SURFACE = struct JX_SURFACE_HANDLE *;

// Results of lock.
inline constexpr int JX_SURFACE_LOCKED = 1;
inline constexpr int JX_SURFACE_FAILED = 0;
inline constexpr int JX_SURFACE_BUSY = -1;  // try again (the surface is being restored)

struct JX_SURFACE_LOCK {
    uint8_t *pixels;  // row 0, pixel 0
    int32_t pitch;    // bytes from one row to the next (at least w x bytes)
    int32_t w, h;
    int32_t bpp;
};

struct JX_PLAT_SURFACE {
    // A back surface of w x h at 8, 16, 24 or 32 bpp, zero-filled; NULL when
    // the depth is another or there is no memory.
    JX_SURFACE (*create)(int32_t w, int32_t h, int32_t bpp);
    void (*destroy)(JX_SURFACE surface);                     // NULL is ignored
    int (*lock)(JX_SURFACE surface, JX_SURFACE_LOCK *lock);  // JX_SURFACE_* (lock zeroed unless locked)
    void (*unlock)(JX_SURFACE surface);
    // Fills the whole surface with a pixel value; 1, or 0.
    int (*fill)(JX_SURFACE surface, uint32_t value);
    // Sets `count` (at most 256) colours of an 8-bit surface from R, G, B
    // bytes starting at entry 0; 1, or 0.
    int (*set_palette)(JX_SURFACE surface, const uint8_t *rgb, int32_t count);
    // Blits the rectangle (x, y, w, h) of the surface to (dx, dy) of the
    // window's surface, converting the format, and shows it; 1, or 0.
    int (*present)(JX_SURFACE surface, JX_HWND window, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx,
                   int32_t dy);
    // Reads the window surface's rectangle as R, G, B bytes, rows top first
    // (tests); 1, or 0.
    int (*read_window)(JX_HWND window, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *rgb);
};

const JX_PLAT_SURFACE *jx_plat_surface();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_SURFACE *jx_plat_surface_use(const JX_PLAT_SURFACE *table);

// The fake: memory surfaces with a pitch of w x bytes + 16 (so that code that
// assumes a packed surface is caught), presents counted, and the next
// `busy` locks answer JX_SURFACE_BUSY and the `failed` ones after them
// JX_SURFACE_FAILED.
const JX_PLAT_SURFACE *jx_plat_surface_fake();
void jx_plat_surface_fake_reset();
void jx_plat_surface_fake_refuse_locks(int32_t busy, int32_t failed);
struct JX_PLAT_SURFACE_FAKE_LOG {
    uint32_t creates, locks, presents, fills, palettes;
    int32_t last_x, last_y, last_w, last_h, last_dx, last_dy;
};
const JX_PLAT_SURFACE_FAKE_LOG *jx_plat_surface_fake_log();
