// Platform: drawing the splash window's picture and its one line of text.
//
// The splash window itself is a window of the window layer (plat_window.h: a
// WS_POPUP window, so borderless, made topmost and centred by the display
// module). This concern paints into it: the picture as packed red, green,
// blue rows at (0, 0), then the text in DejaVu Sans (Debian's
// fonts-dejavu-core, through SDL2_ttf), blended over the picture without a
// background box, its top-left at (x, y), in `color` = R + 256 G + 65536 B.
// The fake records the last paint instead.
#pragma once
#include <cstdint>

#include "platform/plat_events.h"

// The font the real back end draws the text with, and its size in pixels.
inline constexpr const char *JX_SPLASH_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr int JX_SPLASH_FONT_PIXELS = 16;

struct JX_PLAT_SPLASH {
    // Paints the picture (w x h, rows of 3 w bytes) and the text (UTF-8, or
    // NULL / empty: none) into the window; 1, or 0 when the window or its
    // surface is unknown. A missing font leaves the text out and still gives 1.
    int (*paint)(JX_HWND window, const uint8_t *rgb, int32_t w, int32_t h, const char *text, int32_t x, int32_t y,
                 uint32_t color);
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_SPLASH *jx_plat_splash();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_SPLASH *jx_plat_splash_use(const JX_PLAT_SPLASH *table);

// The fake: counts paints and keeps the arguments of the last one.
struct JX_PLAT_SPLASH_FAKE_LOG {
    uint32_t paints;
    JX_HWND window;
    int32_t w, h, x, y;
    uint32_t color;
    char text[256];
    uint8_t first_pixel[3];
};
const JX_PLAT_SPLASH *jx_plat_splash_fake();
void jx_plat_splash_fake_reset();
const JX_PLAT_SPLASH_FAKE_LOG *jx_plat_splash_fake_log();
