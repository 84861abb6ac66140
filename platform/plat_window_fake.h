// Platform: the headless fakes of the window and single-copy tables.
//
// Tests install them on purpose (jx_plat_window_use(jx_plat_window_fake_table())),
// script their state (mode list, desktop, work area, frame metrics, focus,
// failures, another running copy) and read back what was asked of them.
// Reset before each test; nothing in the fakes touches SDL or the system.
#pragma once
#include <cstdint>
#include "platform/plat_instance.h"
#include "platform/plat_window.h"

inline constexpr int JX_FAKE_MAX_MODES = 160;
inline constexpr int JX_FAKE_MAX_WINDOWS = 8;
inline constexpr int JX_FAKE_LOG = 64;

struct JX_FAKE_WINDOW {
    int alive;
    char title[128];
    uint32_t style;
    int topmost;
    int visible;
    int minimized;
    int fullscreen;
    JX_PLAT_RECT rect;  // outer rectangle
    JX_MENU *menu;
    JX_WNDPROC proc;
};

struct JX_PLAT_WINDOW_FAKE {
    // Scripted by the test.
    JX_PLAT_MODE modes[JX_FAKE_MAX_MODES];
    int mode_count;
    JX_PLAT_MODE desktop;
    int desktop_missing;  // mode_desktop fails
    JX_PLAT_RECT work;    // work area
    int32_t screen_width, screen_height;
    int32_t frame_side, frame_top, frame_bottom, menu_height;  // added by adjust_rect to captioned styles
    int focus;                                                 // 1: the window has the focus
    int create_fails;                                          // the next create returns NULL
    int mode_set_fails;                                        // so many next mode_set calls fail
    // Recorded.
    JX_FAKE_WINDOW windows[JX_FAKE_MAX_WINDOWS];
    int window_count;
    JX_PLAT_MODE mode_set_log[JX_FAKE_LOG];
    int mode_set_count;
    int mode_leave_count;
    int fullscreen;           // a mode set and not left
    JX_PLAT_MODE current;     // the mode last set, or the desktop after leave
    int screensaver_allowed;  // last value given (starts 1)
    uint32_t priority;
    uint32_t priority_log[JX_FAKE_LOG];
    int priority_count;
    int cursor_shown;  // starts 1
    int raise_count;
    int pump_count;
};

struct JX_PLAT_INSTANCE_FAKE {
    // Scripted.
    int other_holds_lock;   // acquire returns 0
    int other_alive;        // requests are answered yes
    int alive_after_close;  // ALIVE answers yes so many more times after a CLOSE
    char failure[128];      // non-empty: acquire returns -1 and failure() says this
    // Recorded.
    char name[128];
    int held;
    JX_HWND served;
    int requests[32];
    int request_count;
    int close_received;
};

const JX_PLAT_WINDOW *jx_plat_window_fake_table();
JX_PLAT_WINDOW_FAKE *jx_plat_window_fake();
// Back to the defaults: one 1024x768x32@60 mode as desktop and work area,
// no frame, focus on, screen saver allowed, cursor shown, no windows.
void jx_plat_window_fake_reset();
// The fake's record of a window it created (NULL for another handle).
JX_FAKE_WINDOW *jx_plat_window_fake_of(JX_HWND window);

const JX_PLAT_INSTANCE *jx_plat_instance_fake_table();
JX_PLAT_INSTANCE_FAKE *jx_plat_instance_fake();
void jx_plat_instance_fake_reset();
