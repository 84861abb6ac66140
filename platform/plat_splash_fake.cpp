// Platform: the splash painter's fake (records the last paint).
#include <cstdio>
#include <cstring>

#include "platform/plat_splash.h"

namespace {

// The fake paints nothing: each paint overwrites one static record, and a test reads it back
// through a pointer that stays valid and shows later paints too.
JX_PLAT_SPLASH_FAKE_LOG g_log;

int fake_paint(JX_HWND window, const uint8_t *rgb, int32_t w, int32_t h, const char *text, int32_t x, int32_t y,
               uint32_t color) {
    g_log.paints++;
    g_log.window = window;
    g_log.w = w, g_log.h = h, g_log.x = x, g_log.y = y;
    g_log.color = color;
    // Copies the text, cut to 255 bytes plus the terminator, so the caller may free its own.
    std::snprintf(g_log.text, sizeof g_log.text, "%s", text ? text : "");
    if (rgb && w > 0 && h > 0) std::memcpy(g_log.first_pixel, rgb, 3);
    return window != nullptr;
}

const JX_PLAT_SPLASH k_fake = {.paint = fake_paint};

}  // namespace

const JX_PLAT_SPLASH *jx_plat_splash_fake() { return &k_fake; }
void jx_plat_splash_fake_reset() { g_log = JX_PLAT_SPLASH_FAKE_LOG{}; }
const JX_PLAT_SPLASH_FAKE_LOG *jx_plat_splash_fake_log() { return &g_log; }
