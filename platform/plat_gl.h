// Platform: the OpenGL context of a window, on SDL2 and Mesa.
//
// The 3D back end draws with OpenGL 1.1 and GLU in one context of the
// compatibility profile, made once on the main window and kept current on the
// main thread for the rest of the run. This concern makes that context
// (double buffer, RGBA 8-8-8-8, a depth buffer of 32 bits where the driver has
// one, else 24, else 16, and a stencil bit, the nearest match as the Windows
// pixel-format choice takes it), swaps the buffers and tells the drawable's
// size.
//
// Windows: the display module's windows (plat_window.h) are opaque handles of
// the window layer; `jx_plat_gl_set_window_resolver` lets that layer tell this
// one which SDL window a handle stands for (until it does, the window is found
// by its place and size). For programs and tests that need a
// GL window without the display module, `window_open` makes one of this
// concern's own. A handle that neither knows gets no context.
//
// The fake makes no context and calls no OpenGL: it records the calls and
// answers context_create with a scripted result, for tests of the back end's
// failure paths. Main thread only.
#pragma once
#include <cstdint>
#include "platform/plat_events.h"

// Results of context_create.
inline constexpr int JX_GL_CONTEXT_OK = 1;
inline constexpr int JX_GL_CONTEXT_NO_FORMAT = -1;    // no pixel format matched any depth
inline constexpr int JX_GL_CONTEXT_NOT_CURRENT = -2;  // made, but it cannot be made current
inline constexpr int JX_GL_CONTEXT_NO_WINDOW = -3;    // the handle is no window of either layer

// window_open flags.
inline constexpr uint32_t JX_GL_WINDOW_FULLSCREEN = 1;  // desktop-sized full screen
inline constexpr uint32_t JX_GL_WINDOW_SHOWN = 2;       // visible (else hidden)

struct JX_PLAT_GL_FORMAT {
    int32_t color_bits;  // red + green + blue + alpha bits
    int32_t depth_bits;  // 32, 24 or 16 as granted
    int32_t stencil_bits;
    int32_t double_buffer;  // 1 when double-buffered
};

struct JX_PLAT_GL {
    // A window of this concern's own with OpenGL, w x h (SDL video started
    // when needed); NULL on failure.
    JX_HWND (*window_open)(const char *title, int32_t w, int32_t h, uint32_t flags);
    // Destroys a window of window_open (its context first); others are ignored.
    void (*window_close)(JX_HWND window);
    // Makes the window's context and makes it current. JX_GL_CONTEXT_OK, or
    // one of the failures above. A second call for the same window makes it
    // current again and returns OK. `format` (may be NULL) gets what was
    // granted; it is zeroed on failure.
    int (*context_create)(JX_HWND window, JX_PLAT_GL_FORMAT *format);
    // Shows the back buffer of the window's context.
    void (*swap)(JX_HWND window);
    // The drawable's size in pixels; 1, or 0 (both 0) for an unknown window.
    int (*drawable_size)(JX_HWND window, int32_t *w, int32_t *h);
};

const JX_PLAT_GL *jx_plat_gl();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_GL *jx_plat_gl_use(const JX_PLAT_GL *table);

// The window layer's answer to "which SDL window is this handle" (an
// SDL_Window pointer as void *, or NULL). NULL uninstalls it; without one the
// window is found by the place, size and visibility that the window layer
// reports for the handle (NULL when no SDL window or several match).
using JX_GL_WINDOW_RESOLVER = void *(*)(JX_HWND window);
void jx_plat_gl_set_window_resolver(JX_GL_WINDOW_RESOLVER resolver);
// The SDL window of a handle (a window_open one, else through the resolver or
// the match), as void *; NULL when unknown. The surface concern uses it too.
void *jx_plat_gl_native_window(JX_HWND window);
// The window layer calls this before it destroys an SDL window: the context
// made on it is deleted and its record forgotten, so that a later window at
// the same address starts afresh.
void jx_plat_gl_window_destroyed(void *native_window);
// 1 when a context exists on that SDL window, else 0.
int jx_plat_gl_has_context(void *native_window);
// Sets SDL's OpenGL attributes to the pixel-format request of try `attempt`
// (0: depth 32, 1: 24, 2: 16; every other attribute as above); 1, or 0 past
// the last try (nothing set). On X11 the visual is chosen when a window is
// made, so a window layer that makes a window for a context makes it after
// these, trying in this order, as context_create does.
int jx_plat_gl_request_format(int attempt);

// The fake: context_create answers `result` (JX_GL_CONTEXT_OK by default)
// and grants 24 depth bits; drawable_size answers the size last set (640 x
// 480 at reset). Install it with jx_plat_gl_use(jx_plat_gl_fake()).
const JX_PLAT_GL *jx_plat_gl_fake();
void jx_plat_gl_fake_reset();
void jx_plat_gl_fake_set_result(int result);
void jx_plat_gl_fake_set_size(int32_t w, int32_t h);
struct JX_PLAT_GL_FAKE_LOG {
    uint32_t opens, closes, contexts, swaps;
};
const JX_PLAT_GL_FAKE_LOG *jx_plat_gl_fake_log();
