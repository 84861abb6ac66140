// A context made on a window of the window layer lives and dies with that
// window: a later window, which SDL may place at the same address, never
// inherits the context of a destroyed one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/plat_gl.h"
#include "platform/plat_window.h"
#include "support/leak_check.h"

TEST(GlWindowLayer, DestroyingAWindowDeletesItsContext) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    LEAK_CHECK_OFF off;  // Mesa keeps per-process state once a context existed
    const JX_PLAT_WINDOW *w = jx_plat_window();
    JX_PLAT_RECT frame{0, 0, 64, 48};
    JX_HWND a = w->create("a", WS_POPUP, &frame, nullptr);
    ASSERT_NE(a, nullptr);
    void *native = jx_plat_gl_native_window(a);
    ASSERT_NE(native, nullptr);
    JX_PLAT_GL_FORMAT format{};
    ASSERT_EQ(jx_plat_gl()->context_create(a, &format), JX_GL_CONTEXT_OK) << "no OpenGL under SDL's offscreen driver";
    EXPECT_EQ(jx_plat_gl_has_context(native), 1);
    w->destroy(a);
    EXPECT_EQ(jx_plat_gl_has_context(native), 0);

    JX_HWND b = w->create("b", WS_POPUP, &frame, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(jx_plat_gl_has_context(jx_plat_gl_native_window(b)), 0) << "a new window starts without a context";
    EXPECT_EQ(jx_plat_gl()->context_create(b, &format), JX_GL_CONTEXT_OK);
    w->destroy(b);
}
