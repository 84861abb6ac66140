// Platform: software-path surfaces on SDL2 (the real back end).
#include "platform/plat_surface.h"

#include <SDL.h>

#include <atomic>

#include "platform/plat_gl.h"
#include "platform/plat_table.h"

namespace {

// Keeps back surfaces in memory as SDL surfaces and copies rectangles of them to a window's own
// surface. The opaque handle is the SDL_Surface pointer itself, so a surface must be used and
// destroyed through the table that created it. A caller creates a surface, sets a palette if it is
// 8-bit, writes pixels between lock and unlock, then presents. Presenting and reading back both
// look up the SDL window through the GL concern and ask SDL for its surface on each call.
Uint32 format_of(int32_t bpp) {
    switch (bpp) {
        case 8: return SDL_PIXELFORMAT_INDEX8;
        case 16: return SDL_PIXELFORMAT_RGB555;
        case 24: return SDL_PIXELFORMAT_BGR24;
        case 32: return SDL_PIXELFORMAT_RGB888;  // XRGB8888: bytes B, G, R, X
        default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

SDL_Surface *sdl_of(JX_SURFACE s) { return reinterpret_cast<SDL_Surface *>(s); }

SDL_Window *window_of(JX_HWND window) { return static_cast<SDL_Window *>(jx_plat_gl_native_window(window)); }

JX_SURFACE real_create(int32_t w, int32_t h, int32_t bpp) {
    Uint32 format = format_of(bpp);
    if (format == SDL_PIXELFORMAT_UNKNOWN || w < 1 || h < 1) return nullptr;
    // SDL counts each start of a subsystem, so the check keeps repeated creates from raising that
    // count.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, 0);
    return reinterpret_cast<JX_SURFACE>(s);
}

void real_destroy(JX_SURFACE s) {
    if (s) SDL_FreeSurface(sdl_of(s));
}

int real_lock(JX_SURFACE s, JX_SURFACE_LOCK *lock) {
    if (lock) *lock = JX_SURFACE_LOCK{};
    if (!s || !lock) return JX_SURFACE_FAILED;
    SDL_Surface *surface = sdl_of(s);
    // SDL describes the 5-5-5 format as 15 bits per pixel; the result below reports 16, the depth
    // that create was asked for.
    if (SDL_LockSurface(surface) != 0) return JX_SURFACE_FAILED;
    *lock = JX_SURFACE_LOCK{static_cast<uint8_t *>(surface->pixels), surface->pitch, surface->w, surface->h,
                            surface->format->BitsPerPixel == 15 ? 16 : surface->format->BitsPerPixel};
    return JX_SURFACE_LOCKED;
}

void real_unlock(JX_SURFACE s) {
    if (s) SDL_UnlockSurface(sdl_of(s));
}

// The value is a raw pixel in the surface's own format: 0x7C00 is full red at 16 bpp, while at 8
// bpp the value is a palette index.
int real_fill(JX_SURFACE s, uint32_t value) { return s && SDL_FillRect(sdl_of(s), nullptr, value) == 0; }

int real_set_palette(JX_SURFACE s, const uint8_t *rgb, int32_t count) {
    // SDL gives a palette to indexed formats only, so the other depths end here with 0. The upper
    // limit of 256 matches the array below.
    if (!s || !rgb || count < 1 || count > 256 || !sdl_of(s)->format->palette) return 0;
    SDL_Color colours[256];
    for (int32_t i = 0; i < count; ++i) colours[i] = SDL_Color{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
    return SDL_SetPaletteColors(sdl_of(s)->format->palette, colours, 0, count) == 0;
}

int real_present(JX_SURFACE s, JX_HWND window, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    SDL_Window *win = window_of(window);
    if (!s || !win) return 0;
    // Fetched every time: a resize leaves the previous one invalid.
    SDL_Surface *target = SDL_GetWindowSurface(win);
    if (!target) return 0;
    SDL_Rect from{x, y, w, h}, to{dx, dy, w, h};
    // SDL clips the rectangle to both surfaces, so one that lies wholly outside copies nothing and
    // still counts as success.
    if (SDL_BlitSurface(sdl_of(s), &from, target, &to) != 0) return 0;
    return SDL_UpdateWindowSurface(win) == 0;
}

int real_read_window(JX_HWND window, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *rgb) {
    SDL_Window *win = window_of(window);
    SDL_Surface *target = win ? SDL_GetWindowSurface(win) : nullptr;
    // Unlike present, nothing is clipped: in a window 640 wide, x = 600 with w = 40 is read, and w
    // = 41 is refused.
    if (!target || !rgb || w < 1 || h < 1 || x < 0 || y < 0 || x + w > target->w || y + h > target->h) return 0;
    if (SDL_LockSurface(target) != 0) return 0;
    // Steps by the pitch because rows may be padded: with a pitch of 2560 and 4 bytes a pixel, (3,
    // 2) starts at byte 2 * 2560 + 3 * 4 = 5132.
    const uint8_t *row = static_cast<const uint8_t *>(target->pixels) + size_t(y) * target->pitch +
                         size_t(x) * target->format->BytesPerPixel;
    // The output rows are packed, w * 3 bytes each, so rgb must hold w * h * 3 bytes. The result
    // is kept so that the unlock runs after a failed conversion too.
    int ok =
        SDL_ConvertPixels(w, h, target->format->format, row, target->pitch, SDL_PIXELFORMAT_RGB24, rgb, w * 3) == 0;
    SDL_UnlockSurface(target);
    return ok;
}

const JX_PLAT_SURFACE k_real = {
    .create = real_create,
    .destroy = real_destroy,
    .lock = real_lock,
    .unlock = real_unlock,
    .fill = real_fill,
    .set_palette = real_set_palette,
    .present = real_present,
    .read_window = real_read_window,
};
std::atomic<const JX_PLAT_SURFACE *> g_table{&k_real};

}  // namespace

const JX_PLAT_SURFACE *jx_plat_surface() { return g_table.load(std::memory_order_acquire); }

const JX_PLAT_SURFACE *jx_plat_surface_use(const JX_PLAT_SURFACE *table) {
    return jx_plat_table_use(&g_table, &k_real, table);
}
