// The software path's back surface, per-depth routines and present.
#include "engine/display/jx_dsp_screen.h"

#include <algorithm>
#include <cstring>

#include "engine/display_state/dsp_state.h"
#include "engine/display/jx_display.h"
#include "platform/plat_window.h"

namespace {

// Draws bitmaps onto a single back surface and presents that surface to a window.
// jx_dsp_screen_apply fills the shared g_screen record with the surface, the window, the mode size
// and the routines chosen for the depth pair; drawing, locking and presenting work from it until
// jx_dsp_release_directdraw clears it. A frame goes from the bitmap through clip and a row loop
// into the locked surface, which is unlocked before it is presented. 8-bit pixels get their
// colours from the colour tables or the surface's own palette, so a palette must be loaded before
// they are drawn.
struct SCREEN_STATE {
    JX_SURFACE surface;
    JX_HWND window;
    int32_t w, h, depth;
    uint32_t fullscreen;
    JX_DSP_SCREEN_ROUTINES routines;
};
// A non-null surface implies that both routines are set, because the record is only replaced or
// zeroed as a whole. Callers therefore test the surface alone before they call the blit.
SCREEN_STATE g_screen;

// The rows and columns of `src` at its x, y that fall on a w x h surface.
struct SPAN {
    // sx, sy count from the bitmap's top-left corner and dx, dy from the surface's; w and h are
    // common to both.
    int32_t sx, sy, dx, dy, w, h;
};
// Intersects the bitmap's rectangle with the surface. A bitmap 10 wide at x = -3 on a surface 100
// wide gives x0 = 0 and x1 = 7, so sx = 3, dx = 0 and w = 7. On false, *s is not written and the
// caller must draw nothing.
bool clip(const JX_BITMAP *src, int32_t w, int32_t h, SPAN *s) {
    if (!jx_bit_has_pixels(src)) return false;
    int32_t x0 = std::max<int32_t>(src->x, 0), y0 = std::max<int32_t>(src->y, 0);
    int32_t x1 = std::min<int32_t>(src->x + src->w, w), y1 = std::min<int32_t>(src->y + src->h, h);
    if (x1 <= x0 || y1 <= y0) return false;
    *s = SPAN{x0 - src->x, y0 - src->y, x0, y0, x1 - x0, y1 - y0};
    return true;
}

// Calls pixel once for each visible pixel with pointers to its source and destination bytes. The
// byte counts are template arguments, so each depth pair gets its own loop.
template <int SRC_BYTES, int DST_BYTES, typename PIXEL>
void blit_rows(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h, PIXEL pixel) {
    SPAN s;
    if (!clip(src, w, h, &s)) return;
    for (int32_t r = 0; r < s.h; ++r) {
        // Source rows are packed with no padding, so the stride is the bitmap's full width, not
        // the clipped one; only the destination has a pitch.
        const uint8_t *in = src->pixels + (size_t(s.sy + r) * size_t(src->w) + size_t(s.sx)) * SRC_BYTES;
        uint8_t *out = dst + size_t(s.dy + r) * size_t(pitch) + size_t(s.dx) * DST_BYTES;
        for (int32_t c = 0; c < s.w; ++c) pixel(in + c * SRC_BYTES, out + c * DST_BYTES);
    }
}

// For equal depths. It copies row by row, since the surface's pitch can differ from the bitmap's
// packed row length.
template <int BYTES>
void copy_rows(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    SPAN s;
    if (!clip(src, w, h, &s)) return;
    for (int32_t r = 0; r < s.h; ++r)
        std::memcpy(dst + size_t(s.dy + r) * size_t(pitch) + size_t(s.dx) * BYTES,
                    src->pixels + (size_t(s.sy + r) * size_t(src->w) + size_t(s.sx)) * BYTES, size_t(s.w) * BYTES);
}

// A native word's channel back in 8 bits: shifted back, masked with 0xF8.
uint8_t channel(uint32_t word, uint32_t mask, int32_t shift) {
    uint32_t v = word & mask;
    // A negative shift means the channel was packed to the right, so it goes back to the left:
    // blue 0x001F with shift -3 becomes 0xF8.
    v = shift >= 0 ? v >> shift : v << -shift;
    return uint8_t(v & 0xF8);
}

// Rebuilds a channel's mask within the word from its bit count and shift. 5 bits with shift 7 give
// top = 0xF8 and the mask 0x7C00; 0 bits give an empty mask, so that channel reads as 0.
uint32_t format_mask(int32_t bits, int32_t shift) {
    uint32_t top = (0xFFu << (8 - bits)) & 0xFF;
    return shift >= 0 ? top << shift : top >> -shift;
}

// Reads the word low byte first and writes blue, green, red. In 5-5-5, 0x7C00 gives the bytes 0,
// 0, 0xF8.
void split16(const uint8_t *in, uint8_t *out) {
    const JX_DSP_FORMAT16 &f = jx_dsp_format16;
    uint32_t word = uint32_t(in[0] | in[1] << 8);
    out[0] = channel(word, format_mask(f.blue_bits, f.blue_shift), f.blue_shift);
    out[1] = channel(word, format_mask(f.green_bits, f.green_shift), f.green_shift);
    out[2] = channel(word, format_mask(f.red_bits, f.red_shift), f.red_shift);
}

// Falls back to the display palette for NULL. When there are no colours at all it returns nullptr
// and leaves count and step untouched, which is why the loaders preset them and test the pointer.
const uint8_t *colours_of(const JX_PALETTE *palette, int32_t *count, int32_t *step) {
    if (!palette) palette = jx_dsp_palette;
    if (!palette || !palette->colors) return nullptr;
    *count = std::min<int32_t>(palette->count, 256);
    *step = palette->type == JX_PAL_TYPE_RGBA ? 4 : 3;
    return palette->colors;
}

}  // namespace

void jx_dsp_blit_8_32(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    blit_rows<1, 4>(src, dst, pitch, w, h, [](const uint8_t *in, uint8_t *out) {
        uint32_t v = jx_dsp_color_tables.table32[*in];
        // memcpy stores the entry without requiring dst to be 4-byte aligned.
        std::memcpy(out, &v, 4);
    });
}
void jx_dsp_blit_8_24(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    blit_rows<1, 3>(src, dst, pitch, w, h, [](const uint8_t *in, uint8_t *out) {
        uint32_t v = jx_dsp_color_tables.table24[*in];
        // Exactly three bytes are written, as a fourth would land in the next pixel or past the
        // end of the row.
        out[0] = uint8_t(v), out[1] = uint8_t(v >> 8), out[2] = uint8_t(v >> 16);
    });
}
void jx_dsp_blit_8_16(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    blit_rows<1, 2>(src, dst, pitch, w, h, [](const uint8_t *in, uint8_t *out) {
        uint16_t v = jx_dsp_color_tables.table16[*in];
        out[0] = uint8_t(v), out[1] = uint8_t(v >> 8);
    });
}
void jx_dsp_blit_8_8(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    copy_rows<1>(src, dst, pitch, w, h);
}
void jx_dsp_blit_16_32(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    // The fourth byte is left as it is.
    blit_rows<2, 4>(src, dst, pitch, w, h, split16);
}
void jx_dsp_blit_16_24(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    blit_rows<2, 3>(src, dst, pitch, w, h, split16);
}
void jx_dsp_blit_16_16(const JX_BITMAP *src, uint8_t *dst, int32_t pitch, int32_t w, int32_t h) {
    copy_rows<2>(src, dst, pitch, w, h);
}

// Entries from count on keep their earlier values, so a shorter palette replaces only the start of
// the table. The 24- and 16-bit loaders do the same.
void jx_dsp_palette_load_32(const JX_PALETTE *palette) {
    int32_t count = 0, step = 3;
    const uint8_t *c = colours_of(palette, &count, &step);
    for (int32_t i = 0; c && i < count; ++i)
        jx_dsp_color_tables.table32[i] = uint32_t(c[i * step]) << 16 | uint32_t(c[i * step + 1]) << 8 | c[i * step + 2];
}
void jx_dsp_palette_load_24(const JX_PALETTE *palette) {
    int32_t count = 0, step = 3;
    const uint8_t *c = colours_of(palette, &count, &step);
    for (int32_t i = 0; c && i < count; ++i)
        jx_dsp_color_tables.table24[i] = uint32_t(c[i * step]) << 16 | uint32_t(c[i * step + 1]) << 8 | c[i * step + 2];
}
// Packs with the native format current at this moment; after a change of jx_dsp_format16 the table
// is stale until the palette is loaded again.
void jx_dsp_palette_load_16(const JX_PALETTE *palette) {
    int32_t count = 0, step = 3;
    const uint8_t *c = colours_of(palette, &count, &step);
    for (int32_t i = 0; c && i < count; ++i)
        jx_dsp_color_tables.table16[i] = jx_dsp_rgb_to_pixel16(c[i * step], c[i * step + 1], c[i * step + 2]);
}
void jx_dsp_palette_load_8(const JX_PALETTE *palette) {
    int32_t count = 0, step = 3;
    const uint8_t *c = colours_of(palette, &count, &step);
    // This loader writes to the surface itself, so g_screen must already hold it.
    if (!c || !g_screen.surface) return;
    // All 256 entries are sent, so those beyond the palette's count become black instead of
    // keeping old colours.
    uint8_t rgb[768] = {};
    for (int32_t i = 0; i < count; ++i) std::memcpy(rgb + i * 3, c + i * step, 3);
    jx_plat_surface()->set_palette(g_screen.surface, rgb, 256);
}

JX_DSP_SCREEN_ROUTINES jx_dsp_screen_routines(int32_t game_depth, int32_t surface_depth) {
    JX_DSP_PALETTE_LOAD load = surface_depth == 32   ? jx_dsp_palette_load_32
                               : surface_depth == 24 ? jx_dsp_palette_load_24
                               : surface_depth == 16 ? jx_dsp_palette_load_16
                               : surface_depth == 8  ? jx_dsp_palette_load_8
                                                     : nullptr;
    JX_DSP_BLIT blit = nullptr;
    if (game_depth == 8)
        blit = surface_depth == 32   ? jx_dsp_blit_8_32
               : surface_depth == 24 ? jx_dsp_blit_8_24
               : surface_depth == 16 ? jx_dsp_blit_8_16
               : surface_depth == 8  ? jx_dsp_blit_8_8
                                     : nullptr;
    else if (game_depth == 16)
        blit = surface_depth == 32   ? jx_dsp_blit_16_32
               : surface_depth == 24 ? jx_dsp_blit_16_24
               : surface_depth == 16 ? jx_dsp_blit_16_16
                                     : nullptr;
    // 16 on 8 finds a loader but no blit. Both are dropped together, so testing the blit is enough
    // to know that the pair is usable.
    if (!blit) return JX_DSP_SCREEN_ROUTINES{nullptr, nullptr};
    return JX_DSP_SCREEN_ROUTINES{blit, load};
}

// For 0x7C00 the count is 5 and the highest bit is 14, so the shift is 15 - 8 = 7. An empty mask
// gives 0 bits and shift -8. Either output pointer may be NULL.
void jx_dsp_mask_bits(uint32_t mask, int32_t *shift, int32_t *bits) {
    int32_t count = 0, top = -1;
    for (int32_t i = 0; i < 32; ++i)
        if (mask & (1u << i)) {
            ++count;
            top = i;
        }
    if (bits) *bits = count;
    if (shift) *shift = top + 1 - 8;
}

int jx_dsp_screen_apply(JX_HWND window, int32_t w, int32_t h, int32_t surface_depth, int32_t game_depth,
                        uint32_t fullscreen) {
    // The old surface goes first, so after a failed apply no mode is left, not even the previous
    // one.
    jx_dsp_release_directdraw();
    JX_DSP_SCREEN_ROUTINES routines = jx_dsp_screen_routines(game_depth, surface_depth);
    if (!routines.blit) return 0;
    JX_SURFACE surface = jx_plat_surface()->create(w, h, surface_depth);
    if (!surface) return 0;
    // The record must be stored before the palette load, because jx_dsp_palette_load_8 reads the
    // surface from it.
    g_screen = SCREEN_STATE{surface, window, w, h, surface_depth, fullscreen, routines};
    routines.palette_load(jx_dsp_palette);
    return 1;
}

void jx_dsp_screen_palette_load(const JX_PALETTE *palette) {
    if (g_screen.routines.palette_load) g_screen.routines.palette_load(palette ? palette : jx_dsp_palette);
}

void jx_dsp_release_directdraw() {
    if (g_screen.surface) jx_plat_surface()->destroy(g_screen.surface);
    g_screen = SCREEN_STATE{};
}

int jx_dsp_screen_ready() { return g_screen.surface != nullptr; }

// Retries at once, without a pause, and only for the busy answer; any other failure ends the loop.
// The caller must have checked that a surface exists, and must unlock only after a result of 1.
int jx_dsp_surface_lock(JX_SURFACE_LOCK *lock) {
    for (int32_t i = 0; i < JX_DSP_LOCK_TRIES; ++i) {
        int result = jx_plat_surface()->lock(g_screen.surface, lock);
        if (result == JX_SURFACE_LOCKED) return 1;
        if (result != JX_SURFACE_BUSY) break;
    }
    // A failed lock leaves a zeroed record, so no stale pixel pointer reaches the caller.
    if (lock) *lock = JX_SURFACE_LOCK{};
    jx_plat_events()->post(jx_dsp_main_window(), WM_CLOSE, 0, 0);
    return 0;
}

void jx_dsp_surface_unlock() { jx_plat_surface()->unlock(g_screen.surface); }

namespace {
void client_size(int32_t *w, int32_t *h) {
    // Zeroed first, so a rectangle that is not filled in reads as an empty client area.
    JX_PLAT_RECT r{};
    jx_plat_window()->client_rect(g_screen.window, &r);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
}
}  // namespace

int jx_dsp_virtual_screen_draw(JX_BITMAP *bitmap, uint32_t flags) {
    if (jx_dsp_minimized || !g_screen.surface || !bitmap) return 1;
    if (flags & 1) {
        int32_t w = g_screen.w, h = g_screen.h;
        if (!g_screen.fullscreen) client_size(&w, &h);
        // The shift rounds down for negative differences: a bitmap 641 wide in 640 gets x = -1,
        // where a division would give 0. The position stays in the bitmap for later draws without
        // flag 1.
        bitmap->x = int16_t((w - bitmap->w) >> 1);
        bitmap->y = int16_t((h - bitmap->h) >> 1);
    }
    JX_SURFACE_LOCK lock;
    if (!jx_dsp_surface_lock(&lock)) return 0;
    // Clips against the size reported by the lock, not the mode size in g_screen.
    g_screen.routines.blit(bitmap, lock.pixels, lock.pitch, lock.w, lock.h);
    jx_dsp_surface_unlock();
    return 1;
}

int jx_dsp_present_blt() {
    if (!g_screen.surface) return 0;
    return jx_plat_surface()->present(g_screen.surface, g_screen.window, 0, 0, g_screen.w, g_screen.h, 0, 0);
}

int jx_dsp_present_blt_window() {
    if (!g_screen.surface) return 0;
    int32_t w, h;
    client_size(&w, &h);
    // The client area can be larger than the surface, so the smaller size is presented; an empty
    // area presents nothing and returns 0.
    w = std::min(w, g_screen.w);
    h = std::min(h, g_screen.h);
    if (w < 1 || h < 1) return 0;
    return jx_plat_surface()->present(g_screen.surface, g_screen.window, 0, 0, w, h, 0, 0);
}

namespace {
int show() { return g_screen.fullscreen ? jx_dsp_present_blt() : jx_dsp_present_blt_window(); }
}  // namespace

int jx_dsp_screen_present() {
    if (jx_dsp_minimized || !g_screen.surface) return 1;
    if (!jx_dsp_virtual_screen_draw(&jx_dsp_virtual_screen, 1)) return 0;
    return show();
}

// Redraws at the position the virtual screen already has, without centring it.
int jx_dsp_screen_refresh() {
    if (jx_dsp_minimized || !g_screen.surface) return 1;
    // Clears what lies around the virtual screen, since the blit touches only the pixels it
    // covers.
    if (g_screen.fullscreen) jx_plat_surface()->fill(g_screen.surface, 0);
    if (!jx_dsp_virtual_screen_draw(&jx_dsp_virtual_screen, 0)) return 0;
    // The present's result is dropped, so only a failed lock gives 0.
    show();
    return 1;
}

int jx_dsp_virtual_screen_draw_primary() {
    // There is no primary surface apart from the window's own: draw and show.
    if (!jx_dsp_virtual_screen_draw(&jx_dsp_virtual_screen, 0)) return 0;
    // Without a surface the draw reports 1 but the present returns 0, so the result here is 0,
    // unlike jx_dsp_screen_present, which returns 1.
    return show();
}
