// Display module: the splash screen and the 10 ms timer.
//
// The splash is a borderless, topmost window of the picture's size centred on
// the desktop, painted by the platform's splash painter (picture, then one
// line of text in DejaVu Sans). Once the display runs full screen or on the
// 3D back end the picture is copied onto the virtual screen at the mode's
// centre and presented instead. The picture is turned into packed red,
// green, blue once, whatever its depth, so the shared picture is never
// changed for the window.
#include <cstdio>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/display/dsp_internal.h"
#include "engine/display/jx_dsp_splash.h"
#include "platform/plat_splash.h"
#include "platform/plat_time.h"

// Source for the full-screen and 3D path. The window is painted from g_splash.rgb, which is made
// from this picture after widening.
JX_BITMAP jx_dsp_splash_bitmap;

namespace {

// Longest value read from the settings file. The buffers are one byte larger than the size passed
// to the reader.
constexpr int VALUE_SIZE = 255;
constexpr int32_t MOVE_THRESHOLD = 21;  // pixels the centre must move before the window follows

// Owns the window, rgb and text. splash_release frees them and then zeroes the whole structure, so
// zero in a field means absent or off.
struct SPLASH_STATE {
    JX_HWND window;
    int on;
    uint8_t *rgb;  // the picture as packed red, green, blue rows
    char *text;    // NULL: no text
    int32_t text_x, text_y;
    uint32_t color;      // R + 256 G + 65536 B
    int16_t x, y, w, h;  // the splash rectangle on the screen
    int16_t picture_w;   // the picture's own width (before widening)
};
SPLASH_STATE g_splash;

const JX_PLAT_WINDOW *win() { return jx_plat_window(); }

bool debugging() { return g_dsp.app && g_dsp.app->debug; }

// Colour i of a palette as red, green, blue (the display palette when NULL).
void palette_rgb(const JX_PALETTE *p, uint32_t i, uint8_t *out) {
    if (!p) p = jx_dsp_palette;
    // Black is written first and remains the result when there is no palette or the index is past
    // its end.
    out[0] = out[1] = out[2] = 0;
    if (!p || static_cast<int32_t>(i) >= p->count) return;
    // Entries are 4 or 3 bytes apart by palette type. Three bytes are copied in both cases, which
    // drops the fourth.
    size_t size = p->type == JX_PAL_TYPE_RGBA ? 4 : 3;
    std::memcpy(out, p->colors + i * size, 3);
}

// Widens a 5-bit value to 8 bits by repeating its top bits at the bottom, so the full range is
// reached: 0 gives 0, 16 gives 132 and 31 gives 255. A plain shift would end at 248.
uint8_t expand5(uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); }

}  // namespace

// Returns a block the caller must release with jx_mem_free, or null when the picture is empty or
// memory runs out. Columns from visible_w on are black.
uint8_t *jx_dsp_splash_rgb(const JX_BITMAP *b, int32_t visible_w) {
    if (!jx_bit_has_pixels(b) || b->w < 1 || b->h < 1) return nullptr;
    size_t n = static_cast<size_t>(b->w) * static_cast<size_t>(b->h);
    auto *rgb = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(n * 3)));
    if (!rgb) return nullptr;
    // Source rows are as long as the depth requires, while output rows are packed at w * 3 bytes.
    // The two offsets are therefore computed separately.
    size_t row = jx_bit_row_bytes(b->depth, b->w);
    for (int32_t y = 0; y < b->h; y++) {
        const uint8_t *src = b->pixels + row * static_cast<size_t>(y);
        uint8_t *out = rgb + static_cast<size_t>(y) * b->w * 3;
        for (int32_t x = 0; x < b->w; x++, out += 3) {
            if (x >= visible_w) {  // the widening's columns: the window's black, not index 0
                std::memset(out, 0, 3);
                continue;
            }
            switch (b->depth) {
                // Two pixels share a byte: an even x takes the high four bits and an odd x the low
                // four.
                case JX_BIT_BPP4: palette_rgb(b->palette, x & 1 ? src[x / 2] & 0x0F : src[x / 2] >> 4, out); break;
                case JX_BIT_BPP8: palette_rgb(b->palette, src[x], out); break;
                case JX_BIT_BPP15:
                case JX_BIT_BPP16: {
                    uint32_t v = static_cast<uint32_t>(src[x * 2] | src[x * 2 + 1] << 8);
                    out[0] = expand5(v >> 10 & 31), out[1] = expand5(v >> 5 & 31), out[2] = expand5(v & 31);
                    break;
                }
                case JX_BIT_BPP24: std::memcpy(out, src + x * 3, 3); break;
                case JX_BIT_BPP32: std::memcpy(out, src + x * 4, 3); break;
                default: std::memset(out, 0, 3); break;
            }
        }
    }
    return rgb;
}

// A picture larger than the area gets a negative start and overhangs both sides evenly: 800 in 640
// gives -80.
void jx_dsp_splash_centre(int32_t area_w, int32_t area_h, int32_t w, int32_t h, int32_t *x, int32_t *y) {
    *x = (area_w - w) >> 1;
    *y = (area_h - h) >> 1;
}

// Rounds the width up to a multiple of 4, so 637 becomes 640. It returns 1 when there is nothing
// to do, and 0 when the allocation fails, with the picture left as it was.
int jx_dsp_splash_widen(JX_BITMAP *picture) {
    if (!jx_bit_has_pixels(picture) || picture->w % 4 == 0) return 1;
    JX_BITMAP wide{};
    JX_RECT size{0, 0, static_cast<uint16_t>((picture->w + 3) & ~3), static_cast<uint16_t>(picture->h)};
    if (!jx_bit_alloc(&wide, &size, static_cast<uint8_t>(picture->depth))) return 0;
    if (picture->palette) {
        // Both bitmaps point to the same palette until the old one is freed, so the count is
        // raised before that happens.
        wide.palette = picture->palette;
        wide.palette->ref_count++;
    }
    jx_bit_copy(&wide, picture, nullptr, nullptr, JX_BIT_COPY_SOFTWARE);
    jx_bit_free(picture);
    *picture = wide;
    return 1;
}

int jx_dsp_splash_is_on() { return g_splash.on; }
JX_HWND jx_dsp_splash_window() { return g_splash.window; }
uint32_t jx_dsp_splash_color() { return g_splash.color; }

namespace {

// Works on a half-built splash as well, since splashon calls it after a failed step. The structure
// is cleared last because the steps before still read its handles.
void splash_release() {
    if (g_splash.window) {
        win()->destroy(g_splash.window);
        jx_plat_events()->window_unregister(g_splash.window);
    }
    // Ownership passes back to the main window if the splash had it.
    if (g_dsp.owner_window == g_splash.window) g_dsp.owner_window = g_dsp.main_window;
    if (g_splash.rgb) jx_mem_free(g_splash.rgb);
    if (g_splash.text) jx_mem_free(g_splash.text);
    jx_bit_free(&jx_dsp_splash_bitmap);
    jx_dsp_splash_bitmap = JX_BITMAP{};
    g_splash = SPLASH_STATE{};
}

// The main window's half of splash off, only once the display exists.
void main_window_back() {
    // The splash can end before the display exists, and then there is no window to bring back.
    if (!g_dsp.main_window || !g_dsp.app) return;
    win()->show(g_dsp.main_window, g_dsp.app->show_command);
    win()->show_cursor(0);
    // The splash picture may have been copied onto the virtual screen, so that is cleared and
    // shown before the program draws again.
    if (jx_dsp_fullscreen && g_dsp.surfaces_ready && jx_dsp_virtual_screen.pixels) {
        jx_bit_clear(&jx_dsp_virtual_screen, nullptr, 0);
        jx_dsp_refresh();
    }
}

// Returns null when memory runs out; the splash then appears without its text.
char *copy_text(const char *text) {
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(jx_mem_malloc(static_cast<uint32_t>(n)));
    if (copy) {
        std::memcpy(copy, text, n);
        if (debugging()) jx_mem_name(copy, "JX_DSP splashon text buffer");
    }
    return copy;
}

int read_int(const char *file, const char *section, const char *key) {
    int32_t v = 0;
    jx_io_ini_get_int(section, key, &v, file);
    return v;
}

}  // namespace

// Returns 1 once the splash is shown. The section must name a Bitmap; Text, its position and its
// colour are optional.
int jx_dsp_splashon(const char *file, const char *section, JX_DSP_APP *app) {
    // One splash exists at a time, so an earlier one is ended completely first.
    if (g_splash.window || g_splash.on) jx_dsp_splashoff();
    if (!file || !section) return 0;
    char name[VALUE_SIZE + 1];
    if (jx_io_ini_get_string(section, "Bitmap", name, VALUE_SIZE, file) <= 0) return 0;
    if (!jx_bit_load(&jx_dsp_splash_bitmap, name, JX_BIT_LOAD_PALETTE)) return 0;
    // Taken before widening, as the bitmap's width then includes the added columns.
    g_splash.picture_w = jx_dsp_splash_bitmap.w;
    // The order counts: the rows in rgb must have the widened width, which is what the painter is
    // given.
    if (!jx_dsp_splash_widen(&jx_dsp_splash_bitmap) ||
        !(g_splash.rgb = jx_dsp_splash_rgb(&jx_dsp_splash_bitmap, g_splash.picture_w))) {
        splash_release();
        return 0;
    }
    if (app && app->debug) jx_mem_name(g_splash.rgb, "JX_DSP splashon bitmap buffer");
    int32_t dw = 0, dh = 0, x, y;
    win()->desktop_size(&dw, &dh);
    int32_t w = jx_dsp_splash_bitmap.w, h = jx_dsp_splash_bitmap.h;
    jx_dsp_splash_centre(dw, dh, w, h, &x, &y);
    JX_PLAT_RECT frame{x, y, x + w, y + h};
    g_splash.window = win()->create("Splash Screen", WS_POPUP, &frame, jx_dsp_splash_window_proc);
    if (!g_splash.window) {
        splash_release();
        return 0;
    }
    g_splash.x = static_cast<int16_t>(x), g_splash.y = static_cast<int16_t>(y);
    g_splash.w = static_cast<int16_t>(w), g_splash.h = static_cast<int16_t>(h);
    // Has to be set before the paint below, because jx_dsp_splash_paint returns at once while it
    // is 0.
    g_splash.on = 1;
    char text[VALUE_SIZE + 1];
    if (jx_io_ini_get_string(section, "Text", text, VALUE_SIZE, file) > 0) {
        g_splash.text = copy_text(text);
        g_splash.text_x = read_int(file, section, "PosX");
        g_splash.text_y = read_int(file, section, "PosY");
        // The cast keeps the low 8 bits, so 300 becomes 44. Red 255, green 128 and blue 0 pack to
        // 255 + 256 * 128 = 33023.
        uint32_t r = static_cast<uint8_t>(read_int(file, section, "ColorR"));
        uint32_t g = static_cast<uint8_t>(read_int(file, section, "ColorG"));
        uint32_t b = static_cast<uint8_t>(read_int(file, section, "ColorB"));
        g_splash.color = r + 256 * g + 65536 * b;
    }
    win()->set_topmost(g_splash.window, 1);
    win()->show(g_splash.window, SW_SHOW);
    jx_dsp_splash_paint(g_splash.window);
    g_dsp.owner_window = g_splash.window;
    win()->show_cursor(0);
    win()->priority_set(REALTIME_PRIORITY_CLASS);  // recorded; run at the best a normal user may have
    return 1;
}

// May be called with no splash up: the main window is still shown and the priority still set.
int jx_dsp_splashoff() {
    if (g_splash.on || g_splash.window) splash_release();
    main_window_back();
    return win()->priority_set(HIGH_PRIORITY_CLASS);
}

// Paints into the splash window, or copies onto the virtual screen once the display runs full
// screen or in 3D.
void jx_dsp_splash_paint(JX_HWND window) {
    if (!g_splash.on) return;
    int32_t w = jx_dsp_splash_bitmap.w, h = jx_dsp_splash_bitmap.h;
    // With no current mode the position from splashon stands. With one, the picture is centred in
    // that mode.
    const JX_VIDEO_MODE *mode = jx_dsp_mode(g_dsp.current);
    int32_t x = g_splash.x, y = g_splash.y;
    if (mode) {
        jx_dsp_splash_centre(static_cast<int32_t>(mode->width), static_cast<int32_t>(mode->height), w, h, &x, &y);
        int32_t dx = x - g_splash.x, dy = y - g_splash.y;
        // An offset of 20 leaves the window in place and 21 moves it, on either axis and in both
        // directions. The full-screen copy below uses the new centre in either case.
        if (dx >= MOVE_THRESHOLD || dx <= -MOVE_THRESHOLD || dy >= MOVE_THRESHOLD || dy <= -MOVE_THRESHOLD) {
            g_splash.x = static_cast<int16_t>(x), g_splash.y = static_cast<int16_t>(y);
            JX_PLAT_RECT frame{x, y, x + w, y + h};
            if (g_splash.window) win()->set_rect(g_splash.window, &frame);
        }
    }
    if ((jx_dsp_fullscreen || jx_dsp_3d_running) && mode) {
        // The text is drawn only in the window; the widening's columns are not copied.
        JX_RECT at{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(g_splash.picture_w),
                   static_cast<uint16_t>(h)};
        JX_RECT from{0, 0, static_cast<uint16_t>(g_splash.picture_w), static_cast<uint16_t>(h)};
        jx_bit_copy(&jx_dsp_virtual_screen, &jx_dsp_splash_bitmap, &at, &from, 0);
        jx_dsp_display_update();
        return;
    }
    jx_plat_splash()->paint(window ? window : g_splash.window, g_splash.rgb, w, h, g_splash.text, g_splash.text_x,
                            g_splash.text_y, g_splash.color);
}

// In full screen a paint request is answered with 0, as the picture reaches the screen through the
// virtual screen. In a window it is painted and then passed on to the default procedure.
JX_LRESULT jx_dsp_splash_window_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    if (message == WM_PAINT) {
        if (jx_dsp_fullscreen) return 0;
        jx_dsp_splash_paint(window);
    }
    if (message == WM_NCPAINT && jx_dsp_fullscreen) return 0;
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

// A handle of 0 means failure. It is reported and still returned, so callers can test for it.
uint32_t jx_dsp_timer_init(JX_TIMER_CALLBACK callback, uint32_t period_ms) {
    uint32_t handle = jx_plat_time()->timer_start(period_ms, callback, 0);
    if (!handle) jx_dsp_fatal("Timer Init failed. You should restart Windows and try again");
    return handle;
}

// Clearing the handle makes a second call with the same variable harmless.
void jx_dsp_stop_timer(uint32_t *handle) {
    if (!handle || !*handle) return;
    jx_plat_time()->timer_stop(*handle);
    *handle = 0;
}
