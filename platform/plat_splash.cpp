// Platform: the splash painter on SDL's window surface and SDL2_ttf.
#include "platform/plat_splash.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>

#include "platform/plat_gl.h"
#include "platform/plat_table.h"

namespace {

// Paints a splash picture with one line of text onto a window's SDL surface and then shows it.
// real_paint copies the RGB pixels first and draws the text over them, using a font that
// splash_font opens on first use and keeps in g_real. A missing font or text leaves the picture
// without the line and doesn't fail the paint.
struct REAL_STATE {
    int ttf_ready;  // 1 started, -1 failed once (not tried again)
    TTF_Font *font;
};
REAL_STATE g_real;

TTF_Font *splash_font() {
    if (g_real.ttf_ready == 0) {
        g_real.ttf_ready = TTF_Init() == 0 ? 1 : -1;
        if (g_real.ttf_ready == 1) g_real.font = TTF_OpenFont(JX_SPLASH_FONT_FILE, JX_SPLASH_FONT_PIXELS);
    }
    return g_real.font;
}

void draw_text(SDL_Surface *target, const char *text, int32_t x, int32_t y, uint32_t color) {
    TTF_Font *font = splash_font();
    if (!font || !text || !*text) return;
    // Red is in the low byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
    SDL_Color c{static_cast<Uint8>(color & 0xFF), static_cast<Uint8>(color >> 8 & 0xFF),
                static_cast<Uint8>(color >> 16 & 0xFF), 255};
    SDL_Surface *line = TTF_RenderUTF8_Blended(font, text, c);
    if (!line) return;
    SDL_Rect at{x, y, line->w, line->h};
    SDL_BlitSurface(line, nullptr, target, &at);
    SDL_FreeSurface(line);
}

int real_paint(JX_HWND window, const uint8_t *rgb, int32_t w, int32_t h, const char *text, int32_t x, int32_t y,
               uint32_t color) {
    auto *sdl = static_cast<SDL_Window *>(jx_plat_gl_native_window(window));
    SDL_Surface *target = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
    if (!target || !rgb || w < 1 || h < 1) return 0;
    // The surface borrows the caller's pixels, so rows must be packed at three bytes a pixel (300
    // bytes for width 100), and freeing it leaves them alone.
    SDL_Surface *picture =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(rgb), w, h, 24, w * 3, SDL_PIXELFORMAT_RGB24);
    if (!picture) return 0;
    SDL_BlitSurface(picture, nullptr, target, nullptr);
    SDL_FreeSurface(picture);
    draw_text(target, text, x, y, color);
    // Nothing drawn above reaches the screen until this update.
    return SDL_UpdateWindowSurface(sdl) == 0;
}

const JX_PLAT_SPLASH k_real = {.paint = real_paint};
std::atomic<const JX_PLAT_SPLASH *> g_table{&k_real};

}  // namespace

const JX_PLAT_SPLASH *jx_plat_splash() { return g_table.load(std::memory_order_acquire); }

const JX_PLAT_SPLASH *jx_plat_splash_use(const JX_PLAT_SPLASH *table) {
    return jx_plat_table_use(&g_table, &k_real, table);
}
