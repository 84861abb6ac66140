// Platform: the message queue, window procedures and the Windows-numbered
// messages.
//
// The engine and the game talk in the Windows message model: a window handle,
// a message number, wParam and lParam. The queue is one per process (the game
// has one thread with windows): any thread may post; the main thread peeks
// without blocking and dispatches each message to the procedure that was
// registered for its window. WM_QUIT is not posted but requested (post_quit)
// and comes out after every message posted before it, once, as on Windows.
//
// System events (SDL's) enter through a pump: a routine that the display
// module installs and that peek and wait run first, turning each pending
// system event into posted messages.
//
// Two back ends: the real one waits on a condition variable; the fake never
// blocks (a wait with nothing queued lets its time pass on the installed
// clock, jx_plat_time()->sleep), counts what it was asked, and takes scripted
// messages with their own time stamps.
#pragma once
#include <cstddef>
#include <cstdint>

// A window: an opaque pointer-sized handle, NULL for "no window" (a message
// to the thread itself). The window layer makes them; tests may use any
// distinct non-NULL values.
using JX_HWND = struct JX_WINDOW_HANDLE *;
using JX_WPARAM = uintptr_t;
using JX_LPARAM = intptr_t;
using JX_LRESULT = intptr_t;
using JX_WNDPROC = JX_LRESULT (*)(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);
using JX_EVENT_PUMP = void (*)();

struct JX_MSG {
    JX_HWND window;
    uint32_t message;
    JX_WPARAM wparam;
    JX_LPARAM lparam;
    uint32_t time;  // jx_plat_time()->ticks() when it was posted
};

// How many posted messages the queue holds; post fails beyond.
inline constexpr size_t JX_MSG_QUEUE_SIZE = 1024;
// How many windows can have a procedure at one time.
inline constexpr size_t JX_WINDOW_COUNT = 16;

struct JX_PLAT_EVENTS {
    // Appends a message to the queue (PostMessage); safe from any thread.
    // 1, or 0 when the queue is full.
    int (*post)(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);
    // Requests WM_QUIT with wParam `code` (PostQuitMessage); safe from any
    // thread. A second request before it was taken only replaces the code.
    void (*post_quit)(int32_t code);
    // Runs the pump, then takes the oldest message without blocking; WM_QUIT
    // comes when no posted message is left. 1 when one was taken, else 0.
    int (*peek)(JX_MSG *message);
    // Runs the pump and waits at most `ms` for a message; 1 when one can be
    // taken, 0 on time-out. Takes nothing.
    int (*wait)(uint32_t ms);
    // Calls the procedure of message->window (DispatchMessage) and returns its
    // result; 0 without calling anything for NULL, WM_QUIT or an unknown window.
    JX_LRESULT (*dispatch)(const JX_MSG *message);
    // Calls the window's procedure at once (SendMessage); 0 for an unknown window.
    JX_LRESULT (*send)(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);
    // Gives a window its procedure (again: replaces it). 1, or 0 for a NULL
    // window or procedure, or when JX_WINDOW_COUNT windows are registered.
    int (*window_register)(JX_HWND window, JX_WNDPROC procedure);
    // Forgets a window's procedure without any message; 1, or 0 when unknown.
    int (*window_unregister)(JX_HWND window);
    // DestroyWindow: sends WM_DESTROY to the window's procedure, then forgets
    // it. 1, or 0 for an unknown window or one already being destroyed.
    int (*window_destroy)(JX_HWND window);
    // DefWindowProc: WM_CLOSE destroys the window; WM_DESTROY of the last
    // registered window requests WM_QUIT with code 0; WM_SYSCOMMAND SC_CLOSE
    // sends WM_CLOSE. Returns 0 for these and for every other message.
    JX_LRESULT (*default_proc)(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);
    // Installs the pump (NULL: none); returns the previous one.
    JX_EVENT_PUMP (*set_pump)(JX_EVENT_PUMP pump);
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_EVENTS *jx_plat_events();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_EVENTS *jx_plat_events_use(const JX_PLAT_EVENTS *table);

// The fake, with a queue and window registry of its own. Install it with
// jx_plat_events_use(jx_plat_events_fake()).
const JX_PLAT_EVENTS *jx_plat_events_fake();
// Empties the fake's queue, quit request, windows, pump and counts.
void jx_plat_events_fake_reset();
// Appends messages as they are (their time stamps kept); how many fitted.
size_t jx_plat_events_fake_script(const JX_MSG *messages, size_t count);
// What the fake was asked since the reset.
struct JX_PLAT_EVENTS_FAKE_LOG {
    uint32_t posts;       // post calls, refused ones included
    uint32_t peeks;       // peek calls
    uint32_t taken;       // messages peek returned
    uint32_t waits;       // wait calls
    uint32_t wait_ms;     // the sum of their `ms`
    uint32_t dispatches;  // dispatch calls
    uint32_t sends;       // send calls (default_proc's own included)
};
const JX_PLAT_EVENTS_FAKE_LOG *jx_plat_events_fake_log();
// How many messages wait in the fake's queue (a quit request counts as one).
size_t jx_plat_events_fake_pending();

// Window messages, in the Windows numbering.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_NCPAINT = 0x0085;
inline constexpr uint32_t WM_NCACTIVATE = 0x0086;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
inline constexpr uint32_t WM_EXITMENULOOP = 0x0212;
inline constexpr uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
inline constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
inline constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
inline constexpr uint32_t WM_PALETTECHANGED = 0x0311;
inline constexpr uint32_t WM_USER = 0x0400;

// WM_ACTIVATE's wParam.
inline constexpr uint32_t WA_INACTIVE = 0;
inline constexpr uint32_t WA_ACTIVE = 1;
inline constexpr uint32_t WA_CLICKACTIVE = 2;

// WM_SIZE's wParam.
inline constexpr uint32_t SIZE_RESTORED = 0;
inline constexpr uint32_t SIZE_MINIMIZED = 1;
inline constexpr uint32_t SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND's wParam (the low four bits are the system's own: compare
// wParam & 0xFFF0).
inline constexpr uint32_t SC_SIZE = 0xF000;
inline constexpr uint32_t SC_MOVE = 0xF010;
inline constexpr uint32_t SC_MINIMIZE = 0xF020;
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_NEXTWINDOW = 0xF040;
inline constexpr uint32_t SC_PREVWINDOW = 0xF050;
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_RESTORE = 0xF120;
inline constexpr uint32_t SC_TASKLIST = 0xF130;
inline constexpr uint32_t SC_SCREENSAVE = 0xF140;
inline constexpr uint32_t SC_MONITORPOWER = 0xF170;

// Virtual keys (WM_KEYDOWN's wParam). Letters and digits are their upper-case
// ASCII codes ('A' 0x41, '0' 0x30).
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;  // Alt
inline constexpr uint32_t VK_PAUSE = 0x13;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_PRIOR = 0x21;
inline constexpr uint32_t VK_NEXT = 0x22;
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_F1 = 0x70;
inline constexpr uint32_t VK_F2 = 0x71;
inline constexpr uint32_t VK_F3 = 0x72;
inline constexpr uint32_t VK_F4 = 0x73;
inline constexpr uint32_t VK_F5 = 0x74;
inline constexpr uint32_t VK_F6 = 0x75;
inline constexpr uint32_t VK_F7 = 0x76;
inline constexpr uint32_t VK_F8 = 0x77;
inline constexpr uint32_t VK_F9 = 0x78;
inline constexpr uint32_t VK_F10 = 0x79;
inline constexpr uint32_t VK_F11 = 0x7A;
inline constexpr uint32_t VK_F12 = 0x7B;
