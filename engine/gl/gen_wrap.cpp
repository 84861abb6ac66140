// The OpenGL back end: context, view, bitmap drawing, frames and snapshots.
#include "engine/gl/gen_wrap.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "engine/display/jx_display.h"
#include "engine/gl/gen_big.h"
#include "engine/gl/gen_bit.h"
#include "engine/gl/gen_context.h"
#include "engine/gl/gen_draw.h"
#include "engine/gl/gen_info.h"
#include "engine/gl/gen_tex.h"
#include "platform/plat_gl.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_window.h"

GEN_WRAP_VIEWPORT gen_wrap_viewport;
GEN_TEXTURE_RAM gen_texture_ram;
JX_BITMAP gen_wrap_screen;

namespace {

constexpr size_t kNameSize = 256;

struct SNAPSHOT {
    uint32_t pending;
    char name[kNameSize];
    JX_RECT rect;  // in window coordinates (the view's offset added)
};

struct WRAP_STATE {
    uint8_t ready;       // the context is current
    void *window;        // the JX_HWND the context lives on
    const char *vendor;  // driver strings ("" when missing)
    const char *renderer;
    SNAPSHOT snapshot;
    GEN_SNAPSHOT_WRITER writer;
};
// The snapshot file: a 24-bit TGA written here, whatever path runs.
int save_tga(JX_BITMAP *bitmap, const char *name) { return jx_bit_save(bitmap, name, nullptr, JX_BIT_SAVE_SOFTWARE); }

WRAP_STATE g_wrap{0, nullptr, "", "", {}, save_tga};

const char *text_or_empty(const GLubyte *s) { return s ? reinterpret_cast<const char *>(s) : ""; }

// The window's height in pixels: OpenGL counts rows from the bottom.
int32_t window_height() {
    int32_t w = 0, h = 0;
    if (jx_plat_gl()->drawable_size(static_cast<JX_HWND>(g_wrap.window), &w, &h) && h > 0) return h;
    return 2 * gen_wrap_viewport.y + gen_wrap_viewport.h;  // as if the view were centred
}

void write_driver_info() {
    gen_history("gl info:\n");
    gen_history("vendor: %s\n", text_or_empty(glGetString(GL_VENDOR)));
    gen_history("renderer: %s\n", text_or_empty(glGetString(GL_RENDERER)));
    gen_history("version: %s\n", text_or_empty(glGetString(GL_VERSION)));
    gen_history("extensions: %s\n", text_or_empty(glGetString(GL_EXTENSIONS)));
    gen_history("glu info:\n");
    gen_history("version: %s\n", text_or_empty(gluGetString(GLU_VERSION)));
    gen_history("extensions: %s\n", text_or_empty(gluGetString(GLU_EXTENSIONS)));
}

uint32_t entry_bytes(const GEN_TEXTURE *e) { return e ? e->width * e->height * e->depth / 8 : 0; }

void account_add(uint32_t bytes) {
    gen_texture_ram.current += bytes;
    gen_texture_ram.max = std::max(gen_texture_ram.max, gen_texture_ram.current);
}
void account_sub(uint32_t bytes) { gen_texture_ram.current -= std::min(bytes, gen_texture_ram.current); }

// Brings the bitmap to 32 bpp with its key colour as alpha 0. Conversion
// drops a 3D handle, so it runs before the handle is set or kept aside.
int to_32(JX_BITMAP *b) {
    if (!jx_bit_has_pixels(b)) return 0;
    if (b->depth == 32) return 1;
    uintptr_t handle = b->handle_3d;
    b->handle_3d = 0;
    int converted = jx_bit_convert(b, 0x20 | JX_BIT_CONVERT_KEY);
    b->handle_3d = handle;
    return converted;
}

// Converts (when needed) and uploads the bitmap into its entry, keeping the
// texture memory count; a bitmap that cannot be converted uploads nothing.
void upload(JX_BITMAP *b, int32_t index) {
    if (!to_32(b)) return;
    account_sub(entry_bytes(gen_tex_entry(index)));
    if (gen_tex_load(index, b, nullptr)) account_add(entry_bytes(gen_tex_entry(index)));
}

// The bitmap's texture entry, made and uploaded at its first draw and
// uploaded again under JX_BIT_FLAG_REUPLOAD; -1 when it has none.
int32_t texture_of(JX_BITMAP *b) {
    if (!b->handle_3d) {
        if (!jx_bit_has_pixels(b)) return -1;
        int32_t index = gen_tex_new();
        if (index < 0) return -1;
        b->handle_3d = uintptr_t(index) + 1;
        upload(b, index);
        return index;
    }
    int32_t index = int32_t(b->handle_3d - 1);
    if (b->flags & JX_BIT_FLAG_REUPLOAD) {
        upload(b, index);
        b->flags = uint16_t(b->flags & ~JX_BIT_FLAG_REUPLOAD);
    }
    return index;
}

void remove_if_empty(const char *name) {
    if (!name || !jx_io_file_exists(name, JX_IO_DISK)) return;
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return;
    jx_io_fseek(file, 0, SEEK_END);
    int64_t size = jx_io_ftell(file);
    jx_io_fclose(file);
    if (size == 0) jx_io_remove(name);
}

// Reads the requested rectangle bottom row first into a top-down 24-bit
// bitmap and hands it to the writer; no file is left behind on failure.
void capture() {
    SNAPSHOT &s = g_wrap.snapshot;
    JX_BITMAP shot{};
    JX_RECT size{0, 0, s.rect.w, s.rect.h};
    int written = 0;
    if (s.rect.w > 0 && s.rect.h > 0 && jx_bit_alloc(&shot, &size, 24)) {
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        int32_t bottom = window_height() - s.rect.y - s.rect.h;
        size_t row = size_t(s.rect.w) * 3;
        for (int32_t i = 0; i < s.rect.h; ++i)
            glReadPixels(s.rect.x, bottom + i, s.rect.w, 1, GL_RGB, GL_UNSIGNED_BYTE,
                         shot.pixels + size_t(s.rect.h - 1 - i) * row);
        written = g_wrap.writer && g_wrap.writer(&shot, s.name);
        jx_bit_free(&shot);
    }
    if (!written) remove_if_empty(s.name);
    s.pending = 0;
}

const char *const k_mode_messages[] = {
    nullptr,
    "The computer must be restarted in order for the graphics mode to work.",
    nullptr,
    "The graphics mode is not supported.",
    "An invalid set of flags was passed in.",
    "Unable to write settings to the registry.",
};

}  // namespace

const JX_DSP_3D_INTERFACE gen_wrap_interface = {
    .init = gen_wrap_init,
    .deinit = gen_wrap_3d_deinit,
    .video_mode_set = gen_wrap_video_mode_set,
    .resize = gen_wrap_resize,
    .flush = gen_wrap_flush,
    .bit_put = gen_wrap_bit_put,
    .bit_save = gen_wrap_bit_save,
    .bit_free = gen_wrap_bit_free,
    .screen_clear = gen_wrap_screen_clear,
    .display_update = gen_wrap_display_update,
    .draw_pixel = gen_draw_pixel,
    .draw_line = gen_draw_line,
    .draw_rectangle = gen_draw_rectangle,
    .draw_circle = gen_draw_circle,
    .get_pixel = gen_get_pixel,
};

const JX_DSP_3D_INTERFACE *gen_wrap_interface_get() { return &gen_wrap_interface; }

// The tiles of large bitmaps draw and release through the single-texture path.
static constexpr GEN_BIG_TILE_OPS k_tile_ops = {.quad_put = gen_wrap_quad_put, .release = gen_wrap_bit_free};

int gen_wrap_context_ready() { return gen_context_ready(); }

uint32_t gen_wrap_capabilities(const char *renderer) { return renderer && std::strstr(renderer, "Generic") ? 0 : 8; }

const char *gen_wrap_mode_message(int32_t result) {
    if (result >= 0 && result < int32_t(sizeof k_mode_messages / sizeof k_mode_messages[0]))
        return k_mode_messages[result];
    return "Unknown error:";
}

GEN_SNAPSHOT_WRITER gen_wrap_set_snapshot_writer(GEN_SNAPSHOT_WRITER writer) {
    GEN_SNAPSHOT_WRITER previous = g_wrap.writer;
    g_wrap.writer = writer;
    return previous;
}

// Mesa's software rasteriser allocates its per-frame bins and state and frees
// them at the end of each frame; by default the C library gives the top of
// the heap back to the system at once, so that every frame faults the same
// few megabytes in again (a fifth of a busy frame on llvmpipe). Freed memory
// stays in the process instead, for the next frame; only very large blocks
// (32 MB and more) are mapped and unmapped one by one.
static void keep_freed_heap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

void gen_wrap_context_create(void *window) {
    g_wrap.window = window;
    keep_freed_heap();
    JX_PLAT_GL_FORMAT format;
    int result = jx_plat_gl()->context_create(static_cast<JX_HWND>(window), &format);
    if (result != JX_GL_CONTEXT_OK) {
        // Shown straight away: the engine message routine may log instead.
        jx_plat_msgbox()->show(
            result == JX_GL_CONTEXT_NOT_CURRENT ? "SetPixelFormat failed" : "ChoosePixelFormat failed", "Error", MB_OK);
        jx_plat_events()->post_quit(0);
        return;
    }
    glClearDepth(1.0);
    write_driver_info();
    g_wrap.vendor = text_or_empty(glGetString(GL_VENDOR));
    g_wrap.renderer = text_or_empty(glGetString(GL_RENDERER));
    gen_big_tile_ops_set(&k_tile_ops);
    g_wrap.ready = 1;
    gen_context_ready_set(1);
}

void gen_wrap_swap() {
    if (g_wrap.ready) jx_plat_gl()->swap(static_cast<JX_HWND>(g_wrap.window));
}

uint32_t gen_wrap_init(void *window, const JX_RECT *view, const char **renderer, const char **vendor) {
    if (!g_wrap.ready) gen_wrap_context_create(window);
    if (renderer) *renderer = g_wrap.renderer;
    if (vendor) *vendor = g_wrap.vendor;
    JX_RECT v = view ? *view : JX_RECT{0, 0, 640, 480};
    gen_wrap_screen = JX_BITMAP{};
    gen_wrap_screen.w = int16_t(v.w);
    gen_wrap_screen.h = int16_t(v.h);
    gen_wrap_screen.depth = 32;
    gen_wrap_screen.pixels = jx_bit_pixels_3d();
    gen_wrap_viewport = GEN_WRAP_VIEWPORT{v.x, v.y, int16_t(v.w), int16_t(v.h)};
    if (g_wrap.ready) {
        glClearColor(0, 0, 0, 0);
        glClearDepth(500.0);
        glClearIndex(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gen_wrap_swap();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gen_wrap_resize(&v);
        gen_tex_init();
        gen_history("gen_wrap_init!!!");
    }
    return gen_wrap_capabilities(g_wrap.ready ? g_wrap.renderer : nullptr);
}

int gen_wrap_resize(const JX_RECT *view) {
    if (!view) return 1;
    gen_wrap_viewport = GEN_WRAP_VIEWPORT{view->x, view->y, int16_t(view->w), int16_t(view->h)};
    gen_wrap_screen.w = int16_t(view->w);
    gen_wrap_screen.h = int16_t(view->h);
    if (!g_wrap.ready) return 1;
    double x = view->x, y = view->y, w = view->w, h = view->h;
    // The view's rows counted from the window's bottom, as OpenGL counts.
    glViewport(view->x, window_height() - view->y - view->h, view->w, view->h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x, x + w, y + h, y, -1.0, 1.0);
    glTranslatef(float(x), float(y), 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_SCISSOR_TEST);
    return 1;
}

void gen_wrap_flush() {
    if (g_wrap.ready) glFinish();
}

int gen_wrap_quad_put(JX_BITMAP *b, const JX_RECT *src, float x0, float y0, float x1, float y1, uint32_t flags) {
    if (!g_wrap.ready || !b || b->w < 1 || b->h < 1) return 0;
    int32_t index = texture_of(b);
    const GEN_TEXTURE *e = gen_tex_entry(index);
    if (!e || e->width == 0) return 0;  // no entry, or nothing could be uploaded
    JX_RECT s = src ? *src : JX_RECT{0, 0, uint16_t(b->w), uint16_t(b->h)};
    float s0 = float(s.x) / float(b->w), t0 = float(s.y) / float(b->h);
    float s1 = s0 + float(s.w) / float(b->w), t1 = t0 + float(s.h) / float(b->h);

    glEnable(GL_TEXTURE_2D);
    gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, index);
    int32_t level = jx_dsp_translucency_get();
    enum { PLAIN, TRANSLUCENT, KEY_TEST } mode = PLAIN;
    if ((flags & JX_BIT_COPY_TRANSLUCENT) && level >= 1) {
        mode = TRANSLUCENT;
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, float(100 - level) / 100.0f);
    } else if (flags & JX_BIT_COPY_KEY_TEST) {
        mode = KEY_TEST;
        glAlphaFunc(GL_GREATER, 0.0f);
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        // An opaque texture at colour alpha 1 blends to itself: drawn without
        // blending it is the same picture for less work per pixel (the full
        // screen background is such a bitmap). Blending is left on after, as
        // for any other bitmap.
        if (e->opaque)
            glDisable(GL_BLEND);
        else
            glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor3f(1.0f, 1.0f, 1.0f);
    }
    // Texture corners (s0,t0) (s0,t1) (s1,t0) (s1,t1) go to these corners.
    float xa = x0, xb = x1, ya = y0, yb = y1;
    if (flags & JX_BIT_COPY_MIRROR_X) std::swap(xa, xb);
    if (flags & JX_BIT_COPY_MIRROR_Y) std::swap(ya, yb);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(s0, t0);
    glVertex2f(xa, ya);
    glTexCoord2f(s0, t1);
    glVertex2f(xa, yb);
    glTexCoord2f(s1, t0);
    glVertex2f(xb, ya);
    glTexCoord2f(s1, t1);
    glVertex2f(xb, yb);
    glEnd();
    switch (mode) {
        case TRANSLUCENT: glDisable(GL_BLEND); break;
        case KEY_TEST:
            glDisable(GL_BLEND);
            glDisable(GL_ALPHA_TEST);
            break;
        case PLAIN:
            glDisable(GL_ALPHA_TEST);
            if (e->opaque) glEnable(GL_BLEND);
            break;
    }
    glDisable(GL_TEXTURE_2D);
    return 1;
}

int gen_wrap_bit_put(JX_BITMAP *b, const JX_RECT *dst, const JX_RECT *src, uint32_t flags) {
    if (!g_wrap.ready || !b || b->w < 1 || b->h < 1) return 0;
    JX_RECT s = src ? *src : JX_RECT{0, 0, uint16_t(b->w), uint16_t(b->h)};
    JX_RECT d = dst ? *dst : JX_RECT{0, 0, s.w, s.h};
    if (s.w == 0 || s.h == 0) return 0;
    bool big = b->flags & JX_BIT_FLAG_BIG_BITMAP;
    if (!big && gen_big_is_texture_side(b->w) && gen_big_is_texture_side(b->h)) {
        float x0 = float(d.x), y0 = float(d.y);
        return gen_wrap_quad_put(b, &s, x0, y0, x0 + float(d.w), y0 + float(d.h), flags);
    }
    if (!b->handle_3d) {
        GEN_BIG_BITMAP *object =
            gen_big_create(b, (flags & JX_BIT_COPY_TRANSLUCENT) ? GEN_BIG_TRANSLUCENT : GEN_BIG_OPAQUE);
        if (!object) return 0;
        b->handle_3d = reinterpret_cast<uintptr_t>(object);
        b->flags = uint16_t(b->flags | JX_BIT_FLAG_BIG_BITMAP);
        b->depth = 32;
    }
    GEN_BIG_BITMAP *object = gen_big_of(b);
    if (!object) return 0;
    object->put(object, &gen_wrap_screen, &d, &s, flags);
    return 1;
}

int gen_wrap_bit_free(JX_BITMAP *b) {
    if (!b) return 1;
    if (b->handle_3d && !(b->flags & JX_BIT_FLAG_BIG_BITMAP)) {
        int32_t index = int32_t(b->handle_3d - 1);
        account_sub(entry_bytes(gen_tex_entry(index)));
        gen_tex_release(index);
        b->handle_3d = 0;
        if (b->pixels == jx_bit_pixels_3d()) b->pixels = nullptr;
        return 1;
    }
    if (b->pixels == jx_bit_pixels_3d()) b->pixels = nullptr;
    if (b->handle_3d) gen_big_destroy(&b->handle_3d);
    b->handle_3d = 0;
    b->flags = uint16_t(b->flags & ~JX_BIT_FLAG_BIG_BITMAP);
    return 1;
}

void gen_wrap_screen_clear() {
    if (!g_wrap.ready) return;
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_SCISSOR_TEST);
}

void gen_wrap_flip() {
    if (!g_wrap.ready) return;
    gen_bit_frame_end();
    gen_wrap_swap();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The game binds its own textures between frames.
    gen_tex_bind_cache_invalidate();
}

void gen_wrap_display_update() {
    if (!g_wrap.ready) return;
    if (g_wrap.snapshot.pending) {
        glFinish();
        capture();
    }
    gen_wrap_flip();
}

int gen_wrap_bit_save(const char *name, const JX_RECT *rect, uint32_t) {
    if (!name) return 0;
    SNAPSHOT &s = g_wrap.snapshot;
    if (s.pending || !g_wrap.ready) {
        // Refused: leave no empty file, so that the next number stays free.
        remove_if_empty(name);
        return 0;
    }
    std::snprintf(s.name, sizeof s.name, "%s", name);
    JX_RECT r = rect ? *rect : JX_RECT{0, 0, uint16_t(gen_wrap_viewport.w), uint16_t(gen_wrap_viewport.h)};
    r.x = int16_t(r.x + gen_wrap_viewport.x);
    r.y = int16_t(r.y + gen_wrap_viewport.y);
    s.rect = r;
    s.pending = 1;
    return 1;
}

void gen_wrap_3d_deinit() {
    if (const char *settings = jx_io_get_settings_path()) {
        jx_io_ini_write_string("System", "Vendor", g_wrap.vendor, settings);
        jx_io_ini_write_string("System", "Renderer", g_wrap.renderer, settings);
        jx_io_ini_write_int("System", "TextureRamMax", int32_t(gen_texture_ram.max), settings);
        jx_io_ini_write_int("System", "TextureRamCurrent", int32_t(gen_texture_ram.current), settings);
    }
    if (g_wrap.ready) glDisable(GL_SCISSOR_TEST);
    gen_tex_deinit();
}

void gen_wrap_deinit() {
    gen_bit_buffers_free();
    gen_info_deinit();
}

int gen_wrap_video_mode_set(JX_VIDEO_MODE *mode, uint32_t fullscreen) {
    const JX_PLAT_WINDOW *win = jx_plat_window();
    JX_HWND window = jx_dsp_main_window();
    if (!fullscreen) return win->mode_leave(window) ? 1 : 0;  // windowed: never the desktop's mode
    if (!mode) return 0;
    JX_PLAT_MODE wanted{mode->width, mode->height, mode->bpp, mode->refresh, 0};
    if (win->mode_set(window, &wanted)) return 1;
    // Not listed by the display: not supported; listed but refused: failed.
    int32_t result = GEN_MODE_BAD_MODE;
    JX_PLAT_MODE m;
    for (int i = 0; win->mode_get(i, &m); ++i)
        if (m.width == wanted.width && m.height == wanted.height && m.bpp == wanted.bpp &&
            (wanted.refresh == 0 || m.refresh == wanted.refresh))
            result = GEN_MODE_FAILED;
    if (const char *text = gen_wrap_mode_message(result)) jx_dsp_message(text, "ChangeDisplaySettings Failed", MB_OK);
    return 0;
}
