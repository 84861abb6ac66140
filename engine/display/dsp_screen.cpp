// The display buffers, the virtual screen's resize, the refresh and the frame
// presentation. The software path's back surface, per-depth routines and
// present routine are jx_dsp_screen's; an apply installs them.
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display/dsp_internal.h"
#include "engine/display/jx_dsp_screen.h"

namespace {

// Size in bytes of the scale line buffer. Init records it in jx_dsp_scale_line_capacity once the
// allocation has worked.
constexpr uint32_t kScaleLineBytes = 3000;
// Entries in the video mode list. The count goes into mode_capacity, while mode_count starts at 0.
constexpr int32_t kModeEntries = 100;

// Passes the block through unchanged, null included, so it can wrap an allocation and the caller's
// null test still works. The label is set in debug runs.
void *named(void *block, const char *name) {
    if (block && jx_dsp_debug) jx_mem_name(block, name);
    return block;
}

}  // namespace

// Needs g_dsp.app, which jx_dsp_init sets beforehand. It stops at the first failure and returns 0
// without undoing the earlier steps; jx_dsp_init then calls jx_dsp_close.
int jx_dsp_buffers_init() {
    JX_DSP_APP *app = g_dsp.app;
    // -1 stands for no mode, because 0 is a valid index into the list.
    g_dsp.current = g_dsp.desktop = g_dsp.windowed_target = g_dsp.fullscreen_target = -1;
    g_dsp.mode_count = 0;
    g_dsp.modes = static_cast<JX_VIDEO_MODE *>(
        named(jx_mem_calloc(kModeEntries, sizeof(JX_VIDEO_MODE)), "JX_DSP list of video modes"));
    if (!g_dsp.modes) return 0;
    g_dsp.mode_capacity = kModeEntries;
    jx_dsp_palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB);
    if (!jx_dsp_palette) return 0;
    jx_dsp_virtual_screen = JX_BITMAP{};
    JX_RECT r{0, 0, static_cast<uint16_t>(app->virtual_width), static_cast<uint16_t>(app->virtual_height)};
    if (!jx_bit_alloc(&jx_dsp_virtual_screen, &r, 8)) return 0;
    named(jx_dsp_virtual_screen.pixels, "JX_DSP virtual buffer.");
    jx_dsp_scale_line_buffer =
        static_cast<uint8_t *>(named(jx_mem_malloc(kScaleLineBytes), "JX_DSP scale line buffer."));
    if (!jx_dsp_scale_line_buffer) return 0;
    jx_dsp_scale_line_capacity = kScaleLineBytes;
    return 1;
}

// Also copes with an init that stopped early: the rectangle lists are still null if they were not
// reached. Pointers and the capacity are cleared so that no stale address remains.
void jx_dsp_buffers_deinit() {
    jx_bit_free(&jx_dsp_virtual_screen);
    jx_mem_free(jx_dsp_scale_line_buffer);
    jx_dsp_scale_line_buffer = nullptr;
    jx_dsp_scale_line_capacity = 0;
    if (g_dsp.rects) jx_list_destroy(g_dsp.rects);
    if (g_dsp.rects2) jx_list_destroy(g_dsp.rects2);
    g_dsp.rects = g_dsp.rects2 = nullptr;
    jx_pal_grayscale_free_all();
    jx_pal_free(jx_dsp_palette);
    jx_dsp_palette = nullptr;
}

// dw and dh are changes in pixels, not sizes. Each axis is accepted or refused by itself, and
// picture, when given, receives the placed rectangle.
void jx_dsp_virtual_resize(JX_BITMAP *vs, int16_t dw, int16_t dh, JX_PLAT_RECT *picture) {
    JX_DSP_APP *app = g_dsp.app;
    if (!vs || !app) return;
    if (jx_dsp_3d_running && g_dsp.accelerated) return;
    // A fixed-size video replaces the request with the change that leads back to the program's
    // size: a width of 628 with a virtual width of 640 gives dw = 12.
    if (g_dsp.video && (g_dsp.video->flags & JX_VIDEO_FIXED_SIZE)) {
        dw = static_cast<int16_t>(app->virtual_width - vs->w);
        dh = static_cast<int16_t>(app->virtual_height - vs->h);
    }
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    int32_t mw = m ? static_cast<int32_t>(m->width) : app->virtual_width;
    int32_t mh = m ? static_cast<int32_t>(m->height) : app->virtual_height;
    JX_BITMAP next = *vs;
    // In full screen the picture is centred in the mode less its margins: 628 pixels in a 640 mode
    // with margin 0 start at x = 6. In a window it starts at 0, 0.
    auto place = [&]() {
        if (jx_dsp_fullscreen) {
            next.x = static_cast<int16_t>((mw - app->margin_x - next.w) / 2);
            next.y = static_cast<int16_t>((mh - app->margin_y - next.h) / 2);
        } else {
            next.x = next.y = 0;
        }
        if (picture) *picture = JX_PLAT_RECT{next.x, next.y, next.x + next.w, next.y + next.h};
    };
    // Placed with the old size first, so picture is filled even when the size then stays as it is.
    place();
    // A step that leaves the range is dropped, not clamped: with a limit of 640, 628 + 12 is taken
    // and 640 + 12 leaves the width at 640.
    if (dw != 0 && next.w + dw >= app->min_width && next.w + dw <= mw - app->margin_x)
        next.w = static_cast<int16_t>(next.w + dw);
    if (dh != 0 && next.h + dh >= app->min_height && next.h + dh <= mh - app->margin_y)
        next.h = static_cast<int16_t>(next.h + dh);
    if (next.w == vs->w && next.h == vs->h) {
        vs->x = next.x;
        vs->y = next.y;
        return;
    }
    if (g_dsp.video && g_dsp.video->keep_aspect && app->virtual_width > 0 && app->virtual_height > 0) {
        // The axis that changed more leads and the other follows; on a tie the width leads. From
        // 640x480, a width of 628 gives a height of 480 * 628 / 640 = 471.
        if (abs(next.w - vs->w) < abs(next.h - vs->h))
            next.w = static_cast<int16_t>(app->virtual_width * next.h / app->virtual_height);
        else
            next.h = static_cast<int16_t>(app->virtual_height * next.w / app->virtual_width);
        if (next.w == vs->w && next.h == vs->h) return;
    }
    place();
    if (jx_bit_has_pixels(vs)) {
        size_t bytes = jx_bit_row_bytes(vs->depth, next.w) * static_cast<size_t>(next.h);
        void *p = jx_mem_realloc(vs->pixels, static_cast<uint32_t>(bytes));
        if (!p) {
            jx_dsp_fatal("Sorry, I can't allocate enough memory! Please close other applications and try again");
            return;
        }
        named(p, "JX_DSP resize virtual buffer");
        next.pixels = static_cast<uint8_t *>(p);
        // The row length depends on the width, so the old pixels no longer line up with the new
        // rows and are cleared.
        memset(next.pixels, 0, bytes);
    }
    *vs = next;
    // The copy holds the same pixel pointer, so it has to be renewed after the block may have
    // moved.
    if (g_dsp.video && g_dsp.video->screen_copy && vs == &jx_dsp_virtual_screen) *g_dsp.video->screen_copy = *vs;
    if (jx_dsp_3d_running) {
        JX_RECT view{vs->x, vs->y, static_cast<uint16_t>(vs->w), static_cast<uint16_t>(vs->h)};
        jx_dsp_3d_slots.resize(&view);
    }
    // Runs after the new size is stored, so the callback can draw at that size before the refresh
    // shows it.
    if (g_dsp.opened && g_dsp.video && g_dsp.video->repaint_callback) g_dsp.video->repaint_callback();
    if (jx_dsp_ready) jx_dsp_refresh();
}

// Having nothing to draw while minimised or with a 3D video counts as success.
int jx_dsp_refresh() {
    if (jx_dsp_minimized || (g_dsp.video && (g_dsp.video->flags & JX_VIDEO_3D))) return 1;
    return jx_dsp_screen_refresh();
}

int jx_dsp_present_3d() {
    jx_dsp_3d_slots.display_update();
    return 1;
}

// The present routine until a mode is applied: nothing to show yet.
int jx_dsp_present_soft() { return 1; }

int jx_dsp_display_update() {
    uint32_t flags = g_dsp.video ? g_dsp.video->flags : 0;
    // A full-screen-only, fixed-size video that lost the focus behaves as if Alt+Tab was released.
    // The message is queued, so the frame below is still presented first.
    if (jx_dsp_ready &&
        (flags & (JX_VIDEO_FULLSCREEN_ONLY | JX_VIDEO_FIXED_SIZE)) ==
            (JX_VIDEO_FULLSCREEN_ONLY | JX_VIDEO_FIXED_SIZE) &&
        g_dsp.main_window && !jx_plat_window()->has_focus(g_dsp.main_window))
        jx_dsp_post(WM_SYSKEYUP, VK_TAB, 0);
    return g_dsp.present ? g_dsp.present() : 0;
}

// ---------------------------------------------------------------- 3D slots

void jx_dsp_3d_interface_set(const JX_DSP_3D_INTERFACE *table) {
    using SLOT = void (*)();
    // Treats the table as an array of function pointers, so each member of JX_DSP_3D_INTERFACE
    // must be one.
    constexpr size_t count = sizeof(JX_DSP_3D_INTERFACE) / sizeof(SLOT);
    static_assert(count == 15, "the 3D interface has 15 slots");
    // Starting from the defaults means that a null slot keeps its default and a null table
    // restores them all.
    JX_DSP_3D_INTERFACE next = jx_dsp_3d_defaults;
    if (table) {
        const unsigned char *src = reinterpret_cast<const unsigned char *>(table);
        unsigned char *dst = reinterpret_cast<unsigned char *>(&next);
        for (size_t i = 0; i < count; ++i) {
            SLOT slot;
            memcpy(&slot, src + i * sizeof(SLOT), sizeof slot);
            if (slot) memcpy(dst + i * sizeof(SLOT), &slot, sizeof slot);
        }
    }
    jx_dsp_3d_slots = next;
}

namespace {
JX_DSP_3D_PROVIDER g_provider;
}

void jx_dsp_3d_set_provider(JX_DSP_3D_PROVIDER provider) { g_provider = provider; }

// Without a provider the slots stay as they are. jx_dsp_init calls this, so a provider has to be
// set before then to take part in it.
void jx_dsp_3d_install_provider() {
    if (g_provider) jx_dsp_3d_interface_set(g_provider());
}
