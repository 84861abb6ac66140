// Platform: windows, display modes, the menu bar, SDL event translation, the
// screen saver and the process priority.
//
// The engine keeps a Windows style word for each window (WS_* bits) and the
// layer maps it: WS_CAPTION or WS_THICKFRAME give a bordered window,
// WS_THICKFRAME a resizable one; topmost is its own call. Rectangles are
// Windows RECTs (left, top, right, bottom) in screen coordinates, except the
// client rectangle, which starts at (0, 0).
//
// Display modes are reported in Windows numbering of bits per pixel: 32 for
// every 4-byte format, 24 for packed 3-byte formats, 16 for RGB565, 15 for
// RGB555/XRGB1555 and 8 for indexed formats. A full-screen mode set through
// this table is undone at every exit, fatal ones included: the first mode set
// installs an exit hook that restores the desktop mode and the screen saver.
//
// Events: `pump` turns pending SDL events into posted messages of the message
// queue (plat_events.h), in Windows numbering:
//   focus gained / lost    WM_ACTIVATE WA_ACTIVE, WM_SETFOCUS /
//                          WM_ACTIVATE WA_INACTIVE, WM_KILLFOCUS
//   minimised              WM_SYSCOMMAND SC_MINIMIZE, WM_SIZE SIZE_MINIMIZED
//   restored               WM_SYSCOMMAND SC_RESTORE, WM_SIZE SIZE_RESTORED
//   maximised              WM_SIZE SIZE_MAXIMIZED
//   exposed                WM_PAINT
//   moved, size changed    WM_MOVE (x, y), WM_SIZE SIZE_RESTORED (w, h)
//   resized by the user    WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE, WM_LBUTTONDOWN (0, 0)
//   close, SDL_QUIT        WM_CLOSE
//   key down / up          WM_KEYDOWN / WM_KEYUP with a VK_* code; with Alt
//                          held WM_SYSKEYDOWN / WM_SYSKEYUP (Alt+Enter, Alt+Tab)
//   left button down       WM_LBUTTONDOWN (x, y)
// lParam of a key message: repeat count 1, the PC set-1 scan code in bits
// 16-23, bit 24 for extended keys, bit 29 with Alt, bits 30-31 on release.
// The program's own mode changes post no display-change message (0x007E).
#pragma once
#include <cstdint>
#include "platform/plat_events.h"
#include "platform/plat_menu.h"

// Window style bits kept by the engine.
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000;
inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_MAXIMIZE = 0x01000000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// Process priority classes (recorded; applied at best effort as a nice value
// no lower than the current one, never real-time).
inline constexpr uint32_t IDLE_PRIORITY_CLASS = 0x00000040;
inline constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr uint32_t HIGH_PRIORITY_CLASS = 0x00000080;
inline constexpr uint32_t REALTIME_PRIORITY_CLASS = 0x00000100;

struct JX_PLAT_RECT {
    int32_t left, top, right, bottom;
};

struct JX_PLAT_MODE {
    uint32_t width, height;
    int32_t bpp;       // Windows numbering (see above)
    uint32_t refresh;  // Hz; 0 when unknown
    uint32_t flags;    // 2: interlaced (never set by SDL)
};

struct JX_PLAT_WINDOW {
    // --- windows
    // A hidden window with `title`, `style` and the outer rectangle `frame`;
    // NULL on failure. Messages for it go to `proc` (plat_events.h).
    JX_HWND (*create)(const char *title, uint32_t style, const JX_PLAT_RECT *frame, JX_WNDPROC proc);
    // Destroys the window (no message is sent); NULL is ignored.
    void (*destroy)(JX_HWND window);
    // 1 while the window exists.
    int (*exists)(JX_HWND window);
    void (*set_title)(JX_HWND window, const char *title);
    uint32_t (*get_style)(JX_HWND window);
    // Keeps the style word and maps it to bordered and resizable.
    void (*set_style)(JX_HWND window, uint32_t style);
    void (*set_topmost)(JX_HWND window, int topmost);
    int (*is_topmost)(JX_HWND window);
    // SW_HIDE, SW_SHOW, SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMINIMIZED, SW_RESTORE.
    void (*show)(JX_HWND window, int command);
    int (*is_visible)(JX_HWND window);
    int (*is_minimized)(JX_HWND window);
    // Moves and sizes the window to the outer rectangle `frame`.
    void (*set_rect)(JX_HWND window, const JX_PLAT_RECT *frame);
    // The outer rectangle in screen coordinates; 1, or 0 (rect zeroed).
    int (*window_rect)(JX_HWND window, JX_PLAT_RECT *rect);
    // The client rectangle (0, 0, width, height); 1, or 0 (rect zeroed).
    int (*client_rect)(JX_HWND window, JX_PLAT_RECT *rect);
    // The client rectangle in screen coordinates; 1, or 0 (rect zeroed).
    int (*client_screen_rect)(JX_HWND window, JX_PLAT_RECT *rect);
    // Grows a client rectangle to the window rectangle of a window of that
    // style, with a menu bar when `menu` is set (the frame metrics).
    void (*adjust_rect)(JX_PLAT_RECT *rect, uint32_t style, int menu);
    // The desktop work area (screen less panels) and the desktop size.
    void (*work_area)(JX_PLAT_RECT *rect);
    void (*desktop_size)(int32_t *width, int32_t *height);
    // 1 when the window has the input focus (no other window is in front).
    int (*has_focus)(JX_HWND window);
    // Brings the window to the front and gives it the focus.
    void (*raise)(JX_HWND window);
    void (*show_cursor)(int show);
    // The window's menu bar (the model of plat_menu.h); the window does not
    // own it. set_menu(NULL) takes the bar off.
    void (*set_menu)(JX_HWND window, JX_MENU *menu);
    JX_MENU *(*get_menu)(JX_HWND window);

    // --- display modes
    // The modes of the window's display (the first display before any
    // window): count, and entry i; mode_get returns 1, or 0 past the end.
    int (*mode_count)();
    int (*mode_get)(int index, JX_PLAT_MODE *mode);
    // The desktop mode (as it was before the program changed it); 1, or 0.
    int (*mode_desktop)(JX_PLAT_MODE *mode);
    // Sets the window full screen in `mode`; 1, or 0 (nothing changed).
    int (*mode_set)(JX_HWND window, const JX_PLAT_MODE *mode);
    // Leaves full screen; the desktop mode is back. 1, or 0.
    int (*mode_leave)(JX_HWND window);

    // --- events, screen saver, priority
    // Translates every pending event into posted messages (see above).
    void (*pump)();
    // 0 keeps the screen saver and monitor power-down off, 1 allows them.
    void (*screensaver_allow)(int allow);
    // Records the priority class and applies it at best effort; 1, or 0 for
    // an unknown class.
    int (*priority_set)(uint32_t priority_class);
    uint32_t (*priority_get)();
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_WINDOW *jx_plat_window();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_WINDOW *jx_plat_window_use(const JX_PLAT_WINDOW *table);

// The window layer's part of DefWindowProc, for window procedures to end in:
// SC_MINIMIZE minimises and SC_RESTORE restores the window (unless that
// already happened), Alt+F4 (WM_SYSKEYDOWN VK_F4) sends WM_CLOSE; then the
// queue's default_proc (close, destroy, quit). Its result.
JX_LRESULT jx_plat_window_default_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);

// Windows bits per pixel of an SDL pixel format value (0 when unknown).
int32_t jx_plat_format_bpp(uint32_t sdl_format);
// The VK_* code of an SDL keycode (0 when the key has none).
uint32_t jx_plat_vk_of_keycode(int32_t sdl_keycode);
// Restores the desktop mode and the screen saver now; the exit hook calls it.
// Safe to call at any time, and more than once.
void jx_plat_window_restore_display();
