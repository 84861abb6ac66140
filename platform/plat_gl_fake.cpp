// Platform: the OpenGL concern's fake (no context, no OpenGL calls).
#include "platform/plat_gl.h"

#include <cstdint>

namespace {

// Keeps one static record that the table's functions and the test's setters share: open, close,
// context and swap calls add to its counters, while context and size calls answer from its
// scripted values. State carries over from one test to the next until the reset.
struct FAKE_STATE {
    int result;
    int32_t w, h;
    JX_PLAT_GL_FAKE_LOG log;
    int window;  // the one fake window's storage; its address is the handle
};
FAKE_STATE g_fake{JX_GL_CONTEXT_OK, 640, 480, {}, 0};

// Every open yields this same address, and closing does not invalidate it.
JX_HWND fake_handle() { return reinterpret_cast<JX_HWND>(&g_fake.window); }

// A refused size still counts as an open; an accepted one replaces the size set earlier, so script
// a different drawable size after opening.
JX_HWND fake_open(const char *, int32_t w, int32_t h, uint32_t) {
    ++g_fake.log.opens;
    if (w < 1 || h < 1) return nullptr;
    g_fake.w = w;
    g_fake.h = h;
    return fake_handle();
}

void fake_close(JX_HWND) { ++g_fake.log.closes; }

int fake_context(JX_HWND window, JX_PLAT_GL_FORMAT *format) {
    ++g_fake.log.contexts;
    if (format) *format = JX_PLAT_GL_FORMAT{};
    // A null handle wins over the scripted result.
    if (!window) return JX_GL_CONTEXT_NO_WINDOW;
    if (g_fake.result == JX_GL_CONTEXT_OK && format) *format = JX_PLAT_GL_FORMAT{32, 24, 8, 1};
    return g_fake.result;
}

void fake_swap(JX_HWND) { ++g_fake.log.swaps; }

int fake_size(JX_HWND window, int32_t *w, int32_t *h) {
    if (w) *w = window ? g_fake.w : 0;
    if (h) *h = window ? g_fake.h : 0;
    return window != nullptr;
}

const JX_PLAT_GL k_fake = {
    .window_open = fake_open,
    .window_close = fake_close,
    .context_create = fake_context,
    .swap = fake_swap,
    .drawable_size = fake_size,
};

}  // namespace

const JX_PLAT_GL *jx_plat_gl_fake() { return &k_fake; }
// Zeroes the counters too; handles and log pointers already given out stay valid, since the record
// is overwritten in place.
void jx_plat_gl_fake_reset() { g_fake = FAKE_STATE{JX_GL_CONTEXT_OK, 640, 480, {}, 0}; }
void jx_plat_gl_fake_set_result(int result) { g_fake.result = result; }
void jx_plat_gl_fake_set_size(int32_t w, int32_t h) {
    g_fake.w = w;
    g_fake.h = h;
}
const JX_PLAT_GL_FAKE_LOG *jx_plat_gl_fake_log() { return &g_fake.log; }
