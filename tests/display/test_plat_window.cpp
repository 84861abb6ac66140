// The window table: the bits-per-pixel rule, the key codes, the real back end
// on SDL's dummy video driver, and the fake's frame metrics.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/plat_gl.h"
#include "platform/plat_window_fake.h"

namespace {

TEST(PlatWindow, BitsPerPixelFollowTheWindowsNumbering) {
    // SDL pixel-format values (SDL calls the 4-byte XRGB format 24 bits).
    struct CASE {
        uint32_t format;
        int32_t bpp;
        const char *name;
    } cases[] = {
        {0x13000801u, 8, "INDEX8"},    {0x15151002u, 16, "RGB565"},
        {0x15130f02u, 15, "RGB555"},   {0x15331002u, 15, "ARGB1555"},
        {0x15321002u, 16, "ARGB4444"}, {0x17101803u, 24, "RGB24"},
        {0x16161804u, 32, "RGB888"},   {0x16362004u, 32, "ARGB8888"},
        {0x16462004u, 32, "RGBA8888"}, {0u, 0, "UNKNOWN"},
    };
    for (const CASE &c : cases) EXPECT_EQ(jx_plat_format_bpp(c.format), c.bpp) << c.name;
}

TEST(PlatWindow, KeycodesBecomeVirtualKeys) {
    struct CASE {
        int32_t key;
        uint32_t vk;
    } cases[] = {
        {'a', 'A'},
        {'1', '1'},
        {'4', '4'},
        {0x4000003a, VK_F1},
        {0x4000003d, VK_F4},
        {0x40000042, VK_F9},
        {0x0d, VK_RETURN},
        {0x09, VK_TAB},
        {0x1b, VK_ESCAPE},
        {0x400000e2, VK_MENU},
        {0x40000059, 0},
        {0x7f, VK_DELETE},
        {0x40000000 + 0x300, 0},
    };
    for (const CASE &c : cases) EXPECT_EQ(jx_plat_vk_of_keycode(c.key), c.vk) << std::hex << c.key;
}

TEST(PlatWindow, IncompleteTablesAreRefused) {
    JX_PLAT_WINDOW broken = *jx_plat_window_fake_table();
    broken.pump = nullptr;
    EXPECT_EQ(jx_plat_window_use(&broken), nullptr);
    EXPECT_NE(jx_plat_window(), &broken);
}

// The real back end with SDL's dummy video driver. The harness means to set
// it, but its list of variables reaches ctest as one variable only, so the
// test asks for it itself (an explicit choice in the environment stays).
TEST(PlatWindowReal, WindowStyleRectanglesAndModes) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const JX_PLAT_WINDOW *w = jx_plat_window();
    ASSERT_GT(w->mode_count(), 0) << "no video driver";
    JX_PLAT_MODE desktop{};
    ASSERT_EQ(w->mode_desktop(&desktop), 1);
    EXPECT_GT(desktop.width, 0u);
    EXPECT_TRUE(desktop.bpp == 32 || desktop.bpp == 16 || desktop.bpp == 24 || desktop.bpp == 8) << desktop.bpp;
    JX_PLAT_RECT frame{10, 20, 330, 260};
    JX_HWND h = w->create("probe", WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, &frame, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(w->exists(h), 1);
    EXPECT_EQ(w->get_style(h), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    JX_PLAT_RECT client{};
    ASSERT_EQ(w->client_rect(h, &client), 1);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    w->set_style(h, WS_POPUP);
    EXPECT_EQ(w->get_style(h), WS_POPUP);
    w->set_topmost(h, 1);
    EXPECT_EQ(w->is_topmost(h), 1);
    JX_PLAT_MODE m{};
    ASSERT_EQ(w->mode_get(0, &m), 1);
    EXPECT_EQ(w->mode_get(w->mode_count(), &m), 0);
    ASSERT_EQ(w->mode_get(0, &m), 1);
    EXPECT_EQ(w->mode_set(h, &m), 1);
    JX_PLAT_MODE unlisted{m.width + 1, m.height, m.bpp, 0, 0};
    EXPECT_EQ(w->mode_set(h, &unlisted), 0);
    EXPECT_EQ(w->mode_leave(h), 1);
    w->pump();
    w->destroy(h);
    EXPECT_EQ(w->exists(h), 0);
    jx_plat_window_restore_display();  // safe with nothing in full screen
}

// The OpenGL and surface concerns find a window's SDL window through the
// window layer's records: two windows of the same place and size (which a
// match by geometry cannot tell apart) each give their own, and a destroyed
// one gives none.
TEST(PlatWindowReal, EachHandleResolvesToItsOwnSdlWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const JX_PLAT_WINDOW *w = jx_plat_window();
    JX_PLAT_RECT frame{0, 0, 200, 100};
    JX_HWND a = w->create("a", WS_POPUP, &frame, nullptr);
    JX_HWND b = w->create("b", WS_POPUP, &frame, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    void *sa = jx_plat_gl_native_window(a), *sb = jx_plat_gl_native_window(b);
    EXPECT_NE(sa, nullptr);
    EXPECT_NE(sb, nullptr);
    EXPECT_NE(sa, sb);
    int dummy_handle = 0;
    EXPECT_EQ(jx_plat_gl_native_window(reinterpret_cast<JX_HWND>(&dummy_handle)), nullptr);
    w->destroy(a);
    EXPECT_EQ(jx_plat_gl_native_window(a), nullptr);
    EXPECT_EQ(jx_plat_gl_native_window(b), sb);
    w->destroy(b);
}

TEST(PlatWindowReal, PriorityIsRecordedNeverRealTime) {
    const JX_PLAT_WINDOW *w = jx_plat_window();
    EXPECT_EQ(w->priority_set(HIGH_PRIORITY_CLASS), 1);
    EXPECT_EQ(w->priority_get(), HIGH_PRIORITY_CLASS);
    EXPECT_EQ(w->priority_set(IDLE_PRIORITY_CLASS), 1);
    EXPECT_EQ(w->priority_get(), IDLE_PRIORITY_CLASS);
    EXPECT_EQ(w->priority_set(0x1234), 0);
    EXPECT_EQ(w->priority_get(), IDLE_PRIORITY_CLASS);
}

TEST(PlatWindowFake, FrameMetricsAndMenuHeight) {
    jx_plat_window_fake_reset();
    JX_PLAT_WINDOW_FAKE *f = jx_plat_window_fake();
    f->frame_side = 4;
    f->frame_top = 23;
    f->frame_bottom = 4;
    f->menu_height = 19;
    const JX_PLAT_WINDOW *w = jx_plat_window_fake_table();
    JX_PLAT_RECT r{0, 0, 800, 600};
    w->adjust_rect(&r, WS_CAPTION, 1);
    EXPECT_EQ(r.left, -4);
    EXPECT_EQ(r.top, -42);
    EXPECT_EQ(r.right, 804);
    EXPECT_EQ(r.bottom, 604);
    JX_HWND h = w->create("fake", WS_CAPTION, &r, nullptr);
    ASSERT_NE(h, nullptr);
    JX_MENU *bar = jx_plat_menu_create();
    w->set_menu(h, bar);
    JX_PLAT_RECT client{};
    w->client_rect(h, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    w->set_menu(h, nullptr);
    jx_plat_menu_destroy(bar);
    f->mode_set_fails = 1;
    JX_PLAT_MODE m = f->modes[0];
    EXPECT_EQ(w->mode_set(h, &m), 0);
    EXPECT_EQ(w->mode_set(h, &m), 1);
    EXPECT_EQ(f->fullscreen, 1);
    EXPECT_EQ(f->mode_set_count, 2);
    w->destroy(h);
}

// The window layer's default procedure, on the fake window and event tables.
intptr_t g_closes;
intptr_t counting_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CLOSE) ++g_closes;
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

TEST(PlatWindowFake, DefaultProcedureMinimisesRestoresAndClosesOnAltF4) {
    jx_plat_window_fake_reset();
    jx_plat_events_fake_reset();
    jx_plat_window_use(jx_plat_window_fake_table());
    jx_plat_events_use(jx_plat_events_fake());
    JX_PLAT_RECT r{0, 0, 640, 480};
    JX_HWND h = jx_plat_window()->create("fake", WS_CAPTION, &r, counting_proc);
    ASSERT_NE(h, nullptr);
    jx_plat_window_default_proc(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(jx_plat_window()->is_minimized(h), 1);
    jx_plat_window_default_proc(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(jx_plat_window()->is_minimized(h), 0);
    g_closes = 0;
    jx_plat_window_default_proc(h, WM_SYSKEYDOWN, VK_F4, 0);
    EXPECT_EQ(g_closes, 1);  // WM_CLOSE went to the procedure, which destroyed the window
    JX_MSG m{};
    int quit = 0;
    while (jx_plat_events()->peek(&m)) quit += m.message == WM_QUIT;
    EXPECT_EQ(quit, 1);
    jx_plat_window()->destroy(h);
    jx_plat_window_use(nullptr);
    jx_plat_events_use(nullptr);
}

}  // namespace
