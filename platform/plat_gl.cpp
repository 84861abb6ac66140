// Platform: OpenGL contexts on SDL2 windows (the real back end).
#include "platform/plat_gl.h"

#include <SDL.h>

#include <atomic>

#include "platform/plat_table.h"
#include "platform/plat_window.h"

namespace {

constexpr int kMaxWindows = 4;
// Depth-buffer sizes asked for in turn: the nearest match wins.
constexpr int kDepths[] = {32, 24, 16};

// One SDL window that has (or may get) a context: a window of our own, or a
// window of the window layer found through the resolver.
struct GL_WINDOW {
    SDL_Window *sdl;
    SDL_GLContext context;
    int own;  // made by window_open
    JX_PLAT_GL_FORMAT format;
};

struct GL_STATE {
    int video_started;
    JX_GL_WINDOW_RESOLVER resolver;
    GL_WINDOW windows[kMaxWindows];
};
GL_STATE g_gl;

// The pixel-format request: every attribute but the depth is fixed.
void request_attributes(int depth) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
}

GL_WINDOW *own_of(JX_HWND window) {
    for (GL_WINDOW &w : g_gl.windows)
        if (w.sdl && w.own && reinterpret_cast<JX_HWND>(&w) == window) return &w;
    return nullptr;
}

// Until the window layer answers through a resolver: the one SDL window whose
// place, size and visibility are those the window layer reports for the
// handle (it reads them from that very window); NULL when none or several.
SDL_Window *match_by_geometry(JX_HWND window) {
    JX_PLAT_RECT r;
    if (!jx_plat_window()->client_screen_rect(window, &r)) return nullptr;
    int shown = jx_plat_window()->is_visible(window) ? 1 : 0;
    SDL_Window *found = nullptr;
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window *sdl = SDL_GetWindowFromID(id);
        if (!sdl) continue;
        int x, y, w, h;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_GetWindowSize(sdl, &w, &h);
        int sdl_shown = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) ? 1 : 0;
        if (x != r.left || y != r.top || w != r.right - r.left || h != r.bottom - r.top || sdl_shown != shown) continue;
        if (found) return nullptr;
        found = sdl;
    }
    return found;
}

// The record of a handle: our own window, or the window layer's SDL window
// (a record is made for it at its first use).
GL_WINDOW *record_of(JX_HWND window) {
    if (!window) return nullptr;
    if (GL_WINDOW *w = own_of(window)) return w;
    SDL_Window *sdl = static_cast<SDL_Window *>(jx_plat_gl_native_window(window));
    if (!sdl) return nullptr;
    for (GL_WINDOW &w : g_gl.windows)
        if (w.sdl == sdl && !w.own) return &w;
    for (GL_WINDOW &w : g_gl.windows)
        if (!w.sdl) {
            w = GL_WINDOW{sdl, nullptr, 0, {}};
            return &w;
        }
    return nullptr;
}

JX_HWND real_window_open(const char *title, int32_t w, int32_t h, uint32_t flags) {
    if (w < 1 || h < 1) return nullptr;
    if (!g_gl.video_started) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
        g_gl.video_started = 1;
    }
    GL_WINDOW *slot = nullptr;
    for (GL_WINDOW &r : g_gl.windows)
        if (!r.sdl) {
            slot = &r;
            break;
        }
    if (!slot) return nullptr;
    uint32_t sdl_flags = SDL_WINDOW_OPENGL | ((flags & JX_GL_WINDOW_SHOWN) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (flags & JX_GL_WINDOW_FULLSCREEN) sdl_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    // On X11 the visual, and so the depth buffer, is chosen with the window.
    SDL_Window *sdl = nullptr;
    for (int depth : kDepths) {
        request_attributes(depth);
        sdl = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, sdl_flags);
        if (sdl) break;
    }
    if (!sdl) return nullptr;
    *slot = GL_WINDOW{sdl, nullptr, 1, {}};
    return reinterpret_cast<JX_HWND>(slot);
}

// Deletes the record's context (leaving none current if it was) and forgets it.
void forget(GL_WINDOW &w) {
    if (w.context) {
        if (SDL_GL_GetCurrentContext() == w.context) SDL_GL_MakeCurrent(w.sdl, nullptr);
        SDL_GL_DeleteContext(w.context);
    }
    w = GL_WINDOW{};
}

void real_window_close(JX_HWND window) {
    GL_WINDOW *w = own_of(window);
    if (!w) return;
    SDL_Window *sdl = w->sdl;
    forget(*w);
    SDL_DestroyWindow(sdl);
}

void read_format(JX_PLAT_GL_FORMAT *format) {
    int r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, dbl = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &dbl);
    *format = JX_PLAT_GL_FORMAT{r + g + b + a, depth, stencil, dbl};
}

int real_context_create(JX_HWND window, JX_PLAT_GL_FORMAT *format) {
    if (format) *format = JX_PLAT_GL_FORMAT{};
    GL_WINDOW *w = record_of(window);
    if (!w) return JX_GL_CONTEXT_NO_WINDOW;
    if (!w->context) {
        for (int depth : kDepths) {
            request_attributes(depth);
            w->context = SDL_GL_CreateContext(w->sdl);
            if (w->context) break;
        }
        if (!w->context) return JX_GL_CONTEXT_NO_FORMAT;
    }
    if (SDL_GL_MakeCurrent(w->sdl, w->context) != 0) return JX_GL_CONTEXT_NOT_CURRENT;
    read_format(&w->format);
    if (format) *format = w->format;
    return JX_GL_CONTEXT_OK;
}

void real_swap(JX_HWND window) {
    GL_WINDOW *w = record_of(window);
    if (w && w->context) SDL_GL_SwapWindow(w->sdl);
}

int real_drawable_size(JX_HWND window, int32_t *w, int32_t *h) {
    int dw = 0, dh = 0;
    GL_WINDOW *r = record_of(window);
    if (r) SDL_GL_GetDrawableSize(r->sdl, &dw, &dh);
    if (w) *w = dw;
    if (h) *h = dh;
    return r != nullptr;
}

const JX_PLAT_GL k_real = {
    .window_open = real_window_open,
    .window_close = real_window_close,
    .context_create = real_context_create,
    .swap = real_swap,
    .drawable_size = real_drawable_size,
};
std::atomic<const JX_PLAT_GL *> g_table{&k_real};

}  // namespace

const JX_PLAT_GL *jx_plat_gl() { return g_table.load(std::memory_order_acquire); }

const JX_PLAT_GL *jx_plat_gl_use(const JX_PLAT_GL *table) { return jx_plat_table_use(&g_table, &k_real, table); }

void jx_plat_gl_set_window_resolver(JX_GL_WINDOW_RESOLVER resolver) { g_gl.resolver = resolver; }

int jx_plat_gl_request_format(int attempt) {
    if (attempt < 0 || attempt >= static_cast<int>(sizeof kDepths / sizeof kDepths[0])) return 0;
    request_attributes(kDepths[attempt]);
    return 1;
}

void jx_plat_gl_window_destroyed(void *native_window) {
    for (GL_WINDOW &w : g_gl.windows)
        if (w.sdl && w.sdl == native_window && !w.own) forget(w);
}

int jx_plat_gl_has_context(void *native_window) {
    for (const GL_WINDOW &w : g_gl.windows)
        if (w.sdl && w.sdl == native_window && w.context) return 1;
    return 0;
}

void *jx_plat_gl_native_window(JX_HWND window) {
    if (!window) return nullptr;
    if (GL_WINDOW *w = own_of(window)) return w->sdl;
    if (g_gl.resolver) return g_gl.resolver(window);
    return match_by_geometry(window);
}
