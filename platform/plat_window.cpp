// Windows, display modes and event translation on SDL2, and the headless fake.
#include "platform/plat_window.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_gl.h"
#include "platform/plat_input.h"
#include "platform/plat_table.h"
#include "platform/plat_window_fake.h"

namespace {

// Holds two tables of window operations with the same entries, one driving SDL2 and one that only
// changes records in memory, and an atomic pointer to the table in use, which starts at the SDL
// one. In both, a window handle is the address of a record in a fixed array, and it is looked up
// among the live records before the record is touched. SDL video starts on the first call that
// needs it and is shut down by an exit hook. The pump turns SDL events into Windows-style messages
// and posts them to the event layer, where the default procedure can act on them through whichever
// table is in use. The fake fills itself with defaults on first use and counts or logs calls for
// tests to read.
constexpr int kMaxWindows = 8;

// One window of the real back end; JX_HWND points at it.
struct REAL_WINDOW {
    // Null marks the slot as free; every lookup and the search for a free slot go by this field
    // alone.
    SDL_Window *sdl;
    // The bits as last given by the caller, since SDL keeps no such value; SDL itself is told only
    // about the border and resizing.
    uint32_t style;
    int topmost;
    // Set only after SDL has really gone full screen, so that destroying the window or leaving the
    // program knows which windows must give the desktop mode back.
    int fullscreen;
    JX_MENU *menu;
    JX_WNDPROC proc;
};

struct REAL_STATE {
    int video_ready;     // SDL video started by this layer
    int hook_installed;  // the exit hook is registered
    int screensaver_allowed;
    // 0 until a class has been set; real_priority_get reads that as the normal class.
    uint32_t priority;
    REAL_WINDOW windows[kMaxWindows];
};
REAL_STATE g_real;

// The handle is compared with the addresses of live slots and not followed, so null, a foreign
// value or the handle of a destroyed window gives null. A slot that is used again gives the same
// handle value to its new window.
REAL_WINDOW *real_of(JX_HWND window) {
    for (REAL_WINDOW &w : g_real.windows)
        if (w.sdl && reinterpret_cast<JX_HWND>(&w) == window) return &w;
    return nullptr;
}

// Matches the window number that SDL puts in its events. An event still queued for a window that
// has since been destroyed finds no record.
REAL_WINDOW *real_of_id(uint32_t id) {
    for (REAL_WINDOW &w : g_real.windows)
        if (w.sdl && SDL_GetWindowID(w.sdl) == id) return &w;
    return nullptr;
}

// The records sit in a static array and never move, so a handle stays the same for the whole life
// of its window.
JX_HWND handle_of(REAL_WINDOW *w) { return reinterpret_cast<JX_HWND>(w); }

// The OpenGL concern's question "which SDL window is this handle": answered
// from the window records, so that a context goes on the very window made
// here (a place-and-size match could pick another or none).
void *sdl_window_of(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    return w ? w->sdl : nullptr;
}

// At every exit: leave full screen (which brings the desktop mode back), let
// the screen saver run again and shut SDL's video down.
void exit_hook() {
    // This must come before the shutdown: it needs the SDL windows, and it returns at once when
    // video_ready is 0.
    jx_plat_window_restore_display();
    if (g_real.video_ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_real.video_ready = 0;
}

// Returns 1 when video is running, starting it if needed, and 0 when SDL refuses. A failure
// records nothing, so the next call tries again.
int video_start() {
    if (g_real.video_ready) return 1;
    // Only the engine decides when a window that lost the focus minimises.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL counts its subsystem starts; the video_ready test above keeps this to one start, matched
    // by the one quit in exit_hook.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    g_real.video_ready = 1;
    jx_plat_gl_set_window_resolver(sdl_window_of);
    // Has a flag of its own because atexit would run the hook once for each registration, and
    // video_ready can fall back to 0 while the registration stays.
    if (!g_real.hook_installed) {
        atexit(exit_hook);
        g_real.hook_installed = 1;
    }
    return 1;
}

// Either style bit gives a border, but only WS_THICKFRAME lets the user resize: WS_CAPTION alone
// makes a bordered window of fixed size, and neither bit a borderless one.
void apply_style(REAL_WINDOW *w) {
    SDL_SetWindowBordered(w->sdl, (w->style & (WS_CAPTION | WS_THICKFRAME)) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w->sdl, (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

// Returns null without a rectangle, without video, when all the slots are taken or when SDL makes
// no window. The rectangle goes to SDL as the client area, which fits real_adjust_rect adding
// nothing for a frame.
JX_HWND real_create(const char *title, uint32_t style, const JX_PLAT_RECT *frame, JX_WNDPROC proc) {
    if (!frame || !video_start()) return nullptr;
    REAL_WINDOW *slot = nullptr;
    for (REAL_WINDOW &w : g_real.windows)
        if (!w.sdl) {
            slot = &w;
            break;
        }
    if (!slot) return nullptr;
    int width = frame->right - frame->left, height = frame->bottom - frame->top;
    // An empty or inverted rectangle still gives a window: left 100 and right 100 make width 0,
    // raised to 1.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // The window is born hidden and appears only after a call to real_show.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    // The same rule as in apply_style, given as creation flags so that the window has the right
    // border from the start; keep the two in step.
    if (!(style & (WS_CAPTION | WS_THICKFRAME))) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    const char *t = title ? title : "";
    // An OpenGL window where the driver has OpenGL (the 3D back end needs it);
    // a plain one with the dummy driver of the tests, which has none (asking
    // it would load the GL libraries only to fail).
    // On X11 the visual, and with it the context's pixel format, is chosen
    // here: the OpenGL concern's request is set first, in its order of tries.
    const char *driver = SDL_GetCurrentVideoDriver();
    int opengl = !driver || strcmp(driver, "dummy") != 0;
    SDL_Window *sdl = nullptr;
    // Each attempt asks for the next pixel format before the window is made. The loop ends with
    // the first window that succeeds or when the OpenGL concern has no further format to offer.
    for (int attempt = 0; opengl && !sdl && jx_plat_gl_request_format(attempt); ++attempt)
        sdl = SDL_CreateWindow(t, frame->left, frame->top, width, height, flags | SDL_WINDOW_OPENGL);
    // Reached with the dummy driver or after every OpenGL attempt failed: a plain window is better
    // than none.
    if (!sdl) sdl = SDL_CreateWindow(t, frame->left, frame->top, width, height, flags);
    if (!sdl) return nullptr;
    *slot = REAL_WINDOW{sdl, style, 0, 0, nullptr, proc};
    // The record is filled before this, because real_of accepts the handle only once the slot
    // holds an SDL window. Without a procedure nothing is registered with the event layer.
    if (proc) jx_plat_events()->window_register(handle_of(slot), proc);
    return handle_of(slot);
}

// Everything that refers to the window is undone first, then the SDL window goes, and the slot is
// cleared last, which frees it for real_create. An unknown handle, or a second call for the same
// window, does nothing.
void real_destroy(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    if (!w) return;
    if (w->fullscreen) SDL_SetWindowFullscreen(w->sdl, 0);
    jx_plat_events()->window_unregister(window);
    // Told while the SDL window still exists, so that the OpenGL concern can still use the pointer
    // to find and drop what belongs to it.
    jx_plat_gl_window_destroyed(w->sdl);
    SDL_DestroyWindow(w->sdl);
    *w = REAL_WINDOW{};
}

int real_exists(JX_HWND window) { return real_of(window) != nullptr; }

void real_set_title(JX_HWND window, const char *title) {
    if (REAL_WINDOW *w = real_of(window)) SDL_SetWindowTitle(w->sdl, title ? title : "");
}

// 0 is the answer for an unknown window as well as for a window without style bits; real_exists
// tells them apart.
uint32_t real_get_style(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    return w ? w->style : 0;
}

// Replaces the whole style; to change one bit, read the old value with real_get_style first.
void real_set_style(JX_HWND window, uint32_t style) {
    if (REAL_WINDOW *w = real_of(window)) {
        w->style = style;
        apply_style(w);
    }
}

// The wish is recorded beside the SDL call, because real_is_topmost answers from the record and
// does not ask SDL.
void real_set_topmost(JX_HWND window, int topmost) {
    if (REAL_WINDOW *w = real_of(window)) {
        w->topmost = topmost ? 1 : 0;
        SDL_SetWindowAlwaysOnTop(w->sdl, topmost ? SDL_TRUE : SDL_FALSE);
    }
}

int real_is_topmost(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    return w ? w->topmost : 0;
}

void real_show(JX_HWND window, int command) {
    REAL_WINDOW *w = real_of(window);
    if (!w) return;
    switch (command) {
        case SW_HIDE: SDL_HideWindow(w->sdl); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: SDL_MinimizeWindow(w->sdl); break;
        // Both calls are needed: restoring undoes the minimised state, and showing brings back a
        // window that was hidden.
        case SW_RESTORE:
            SDL_ShowWindow(w->sdl);
            SDL_RestoreWindow(w->sdl);
            break;
        // Every other command, whatever its number, just shows the window.
        default: SDL_ShowWindow(w->sdl); break;
    }
}

int real_is_visible(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    // The && binds tighter than the ?:, so an unknown window gives 0. The state is read from SDL
    // each time and so includes what the user did.
    return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) ? 1 : 0;
}

int real_is_minimized(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) ? 1 : 0;
}

// SDL places and sizes the client area; the frame that a window manager adds
// is outside it and counted with the borders it reports.
void borders(REAL_WINDOW *w, int *top, int *left, int *bottom, int *right) {
    *top = *left = *bottom = *right = 0;
    // When SDL cannot tell the borders, they count as zero and the outer rectangle equals the
    // client area.
    if (SDL_GetWindowBordersSize(w->sdl, top, left, bottom, right) != 0) *top = *left = *bottom = *right = 0;
}

// Takes the outer rectangle and works out the client area SDL wants. With borders of 30 at the top
// and 4 on the other sides, 100,100 to 740,580 becomes position 104,130 and size 632 by 446. A
// size the borders use up is raised to 1.
void real_set_rect(JX_HWND window, const JX_PLAT_RECT *frame) {
    REAL_WINDOW *w = real_of(window);
    if (!w || !frame) return;
    int top, left, bottom, right;
    borders(w, &top, &left, &bottom, &right);
    int width = frame->right - frame->left - left - right, height = frame->bottom - frame->top - top - bottom;
    SDL_SetWindowPosition(w->sdl, frame->left + left, frame->top + top);
    SDL_SetWindowSize(w->sdl, width > 0 ? width : 1, height > 0 ? height : 1);
}

// The result is emptied before the lookup, so that a failure leaves a zero rectangle and not old
// values. Right and bottom are position plus size, one past the last pixel.
int real_client_screen_rect(JX_HWND window, JX_PLAT_RECT *rect) {
    if (!rect) return 0;
    *rect = JX_PLAT_RECT{};
    REAL_WINDOW *w = real_of(window);
    if (!w) return 0;
    int x, y, width, height;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &width, &height);
    *rect = JX_PLAT_RECT{x, y, x + width, y + height};
    return 1;
}

// The reverse of real_set_rect: a client area of 104,130 to 736,576 with the borders 30 and 4
// gives 100,100 to 740,580 again.
int real_window_rect(JX_HWND window, JX_PLAT_RECT *rect) {
    if (!real_client_screen_rect(window, rect)) return 0;
    int top, left, bottom, right;
    borders(real_of(window), &top, &left, &bottom, &right);
    rect->left -= left;
    rect->top -= top;
    rect->right += right;
    rect->bottom += bottom;
    return 1;
}

// Moves the screen rectangle to the origin, so right and bottom are the width and height: 104,130
// to 736,576 becomes 0,0 to 632,446.
int real_client_rect(JX_HWND window, JX_PLAT_RECT *rect) {
    if (!real_client_screen_rect(window, rect)) return 0;
    *rect = JX_PLAT_RECT{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    return 1;
}

// The window manager's frame is unknown before a window is mapped, and SDL
// draws no menu bar: a client rectangle is its own window rectangle.
void real_adjust_rect(JX_PLAT_RECT *, uint32_t, int) {}

void real_work_area(JX_PLAT_RECT *rect) {
    if (!rect) return;
    SDL_Rect r{0, 0, 640, 480};
    // Three steps down: the area that panels leave free on display 0, then the whole display, and
    // the 640 by 480 set above when video does not start.
    if (video_start() && SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
    *rect = JX_PLAT_RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

void real_desktop_size(int32_t *width, int32_t *height) {
    SDL_DisplayMode m{};
    // Without video or a desktop mode, the caller still gets a usable size. Either output pointer
    // may be null.
    if (!video_start() || SDL_GetDesktopDisplayMode(0, &m) != 0) m.w = 640, m.h = 480;
    if (width) *width = m.w;
    if (height) *height = m.h;
}

int real_has_focus(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
}

void real_raise(JX_HWND window) {
    if (REAL_WINDOW *w = real_of(window)) SDL_RaiseWindow(w->sdl);
}

void real_show_cursor(int show) {
    if (video_start()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void real_set_menu(JX_HWND window, JX_MENU *menu) {
    // Only the pointer is kept. Destroying the window does not free the menu, so it stays with the
    // caller and must outlive its use here.
    if (REAL_WINDOW *w = real_of(window)) w->menu = menu;
}

JX_MENU *real_get_menu(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    return w ? w->menu : nullptr;
}

// SDL reports a failure as a negative index; this and a null window both fall back to display 0.
int display_of(REAL_WINDOW *w) {
    int d = w ? SDL_GetWindowDisplayIndex(w->sdl) : 0;
    return d < 0 ? 0 : d;
}

// A refresh rate that SDL does not know becomes 0. In real_mode_set such a mode matches only a
// request whose own refresh is 0.
JX_PLAT_MODE mode_of(const SDL_DisplayMode &m) {
    return JX_PLAT_MODE{static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), jx_plat_format_bpp(m.format),
                        static_cast<uint32_t>(m.refresh_rate > 0 ? m.refresh_rate : 0), 0};
}

// Counts the modes of display 0, as real_mode_get lists them; an error counts as none.
// real_mode_set searches the display that holds the window, whose list may differ.
int real_mode_count() {
    if (!video_start()) return 0;
    int n = SDL_GetNumDisplayModes(0);
    return n < 0 ? 0 : n;
}

int real_mode_get(int index, JX_PLAT_MODE *mode) {
    SDL_DisplayMode m{};
    // The index is not checked here: SDL refuses one outside its list, and the call then returns
    // 0.
    if (!mode || !video_start() || SDL_GetDisplayMode(0, index, &m) != 0) return 0;
    *mode = mode_of(m);
    return 1;
}

int real_mode_desktop(JX_PLAT_MODE *mode) {
    SDL_DisplayMode m{};
    if (!mode || !video_start() || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
    *mode = mode_of(m);
    return 1;
}

// Goes full screen only in a mode that SDL lists with the same size and depth; no near match is
// taken. When none fits, it returns 0 before the window has been touched.
int real_mode_set(JX_HWND window, const JX_PLAT_MODE *mode) {
    REAL_WINDOW *w = real_of(window);
    if (!w || !mode) return 0;
    int display = display_of(w);
    int n = SDL_GetNumDisplayModes(display);
    SDL_DisplayMode chosen{};
    int found = 0;
    // An error makes n negative, so the loop does not run and the request is refused below.
    for (int i = 0; i < n && !found; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        JX_PLAT_MODE p = mode_of(m);
        // Refresh 0 in the request means any rate, and the first match wins: if 800 by 600 is
        // listed at 75 and then at 60, a request with 0 takes 75.
        if (p.width == mode->width && p.height == mode->height && p.bpp == mode->bpp &&
            (mode->refresh == 0 || p.refresh == mode->refresh)) {
            chosen = m;
            found = 1;
        }
    }
    if (!found) return 0;
    SDL_SetWindowSize(w->sdl, chosen.w, chosen.h);
    // A full-screen window sits at the corner of its display: without a
    // window manager nothing else moves it there, and SDL ignores moves of a
    // window that is already full screen.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) == 0) SDL_SetWindowPosition(w->sdl, bounds.x, bounds.y);
    // The mode is set before full screen is entered, because SDL_WINDOW_FULLSCREEN switches the
    // display to the mode stored for the window.
    if (SDL_SetWindowDisplayMode(w->sdl, &chosen) != 0) return 0;
    if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0) return 0;
    w->fullscreen = 1;
    return 1;
}

int real_mode_leave(JX_HWND window) {
    REAL_WINDOW *w = real_of(window);
    if (!w) return 0;
    // When SDL refuses, the flag stays set, so real_destroy or the exit hook tries once more.
    if (SDL_SetWindowFullscreen(w->sdl, 0) != 0) return 0;
    w->fullscreen = 0;
    return 1;
}

void post(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    jx_plat_events()->post(window, message, wparam, lparam);
}

// x goes in the low 16 bits and y in the high 16. The masks stop a negative x from spilling into
// y: x -2 and y 3 give 0x0003FFFE. The reader has to take each half as a signed 16-bit number.
intptr_t pack_xy(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

void translate_window_event(const SDL_WindowEvent &e) {
    REAL_WINDOW *w = real_of_id(e.windowID);
    if (!w) return;
    JX_HWND h = handle_of(w);
    switch (e.event) {
        // As on Windows, the activation comes first and the keyboard focus after it.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            post(h, WM_ACTIVATE, WA_ACTIVE, 0);
            post(h, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            post(h, WM_ACTIVATE, WA_INACTIVE, 0);
            post(h, WM_KILLFOCUS, 0, 0);
            break;
        // SDL reports this after the fact, yet the command is posted too, so the window procedure
        // sees the same message as for a request. jx_plat_window_default_proc therefore checks the
        // state before it acts.
        case SDL_WINDOWEVENT_MINIMIZED:
            post(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            post(h, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            post(h, WM_SYSCOMMAND, SC_RESTORE, 0);
            post(h, WM_SIZE, SIZE_RESTORED, 0);
            break;
        // As with minimise and restore, the size part is 0 here; only SIZE_CHANGED carries a real
        // width and height.
        case SDL_WINDOWEVENT_MAXIMIZED: post(h, WM_SIZE, SIZE_MAXIMIZED, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: post(h, WM_PAINT, 0, 0); break;
        case SDL_WINDOWEVENT_MOVED: post(h, WM_MOVE, 0, pack_xy(e.data1, e.data2)); break;
        // SDL reports this for changes by the program and by the user alike, so the new size
        // travels here and RESIZED below adds only the size-move messages.
        case SDL_WINDOWEVENT_SIZE_CHANGED: post(h, WM_SIZE, SIZE_RESTORED, pack_xy(e.data1, e.data2)); break;
        case SDL_WINDOWEVENT_RESIZED:
            // A drag by the user: as a size move on Windows, ended by a click
            // that makes the window active again.
            post(h, WM_ENTERSIZEMOVE, 0, 0);
            post(h, WM_EXITSIZEMOVE, 0, 0);
            post(h, WM_LBUTTONDOWN, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE: post(h, WM_CLOSE, 0, 0); break;
        default: break;
    }
}

// Builds the wparam and lparam of a Windows key message from an SDL key event. Keys without a
// virtual-key code are dropped.
void translate_key(const SDL_KeyboardEvent &e) {
    REAL_WINDOW *w = real_of_id(e.windowID);
    // A key event whose window is not known goes to the first live window, so that the key is not
    // lost.
    if (!w) {
        for (REAL_WINDOW &c : g_real.windows)
            if (c.sdl) {
                w = &c;
                break;
            }
    }
    if (!w) return;
    uint32_t vk = jx_plat_vk_of_keycode(e.keysym.sym);
    if (!vk) return;
    // The modifier state may already be clear when Alt itself is released; the second test keeps
    // that event a system key message.
    int alt = (e.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    int down = e.type == SDL_KEYDOWN;
    uint32_t message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // The low 16 bits are the repeat count, 1 for each SDL event.
    uint32_t lparam = 1;
    int32_t scancode;  // read as the number it holds (any value may have been pushed)
    std::memcpy(&scancode, &e.keysym.scancode, sizeof scancode);
    uint32_t scan = jx_plat_input_scan_code(scancode);
    // Seven bits of the scan code go to bits 16 to 22, and its top bit becomes the extended flag.
    // A scan code of 0xC8 pressed without Alt gives 0x01480001.
    lparam |= (scan & 0x7Fu) << 16;
    if (scan & 0x80u) lparam |= 1u << 24;  // an extended key
    if (alt) lparam |= 1u << 29;
    if (down && e.repeat) lparam |= 1u << 30;
    // A release sets bit 30, the key was down before, and bit 31, the key is going up: the example
    // above becomes 0xC1480001.
    if (!down) lparam |= 3u << 30;
    // The step through int32_t carries the sign, so a release gives a negative lparam on 64-bit
    // systems too, as code testing the sign expects.
    post(handle_of(w), message, vk, static_cast<intptr_t>(static_cast<int32_t>(lparam)));
}

// Empties the whole SDL queue in one call; event types not named here are thrown away. Before
// video has started there is nothing to read, and pumping does not start it.
void real_pump() {
    if (!g_real.video_ready) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_WINDOWEVENT: translate_window_event(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: translate_key(e.key); break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT)
                    if (REAL_WINDOW *w = real_of_id(e.button.windowID))
                        post(handle_of(w), WM_LBUTTONDOWN, 1, pack_xy(e.button.x, e.button.y));
                break;
            case SDL_QUIT:
                // Only the first live window is asked to close. It is a request: what follows is
                // up to its window procedure.
                for (REAL_WINDOW &w : g_real.windows)
                    if (w.sdl) {
                        post(handle_of(&w), WM_CLOSE, 0, 0);
                        break;
                    }
                break;
            default: break;
        }
    }
}

void real_screensaver_allow(int allow) {
    // Recorded before the video check, so the wish is kept even when SDL cannot be started to
    // carry it out.
    g_real.screensaver_allowed = allow ? 1 : 0;
    if (!video_start()) return;
    if (allow)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

// Shared by the real table and the fake, so both refuse the same values and leave the old class in
// place.
int valid_priority(uint32_t c) {
    return c == IDLE_PRIORITY_CLASS || c == NORMAL_PRIORITY_CLASS || c == HIGH_PRIORITY_CLASS ||
           c == REALTIME_PRIORITY_CLASS;
}

// Recorded only: a normal user cannot raise its priority again after lowering
// it, and real-time scheduling is never wanted, so the process keeps its nice
// value; the class is what callers and tests read.
int real_priority_set(uint32_t priority_class) {
    if (!valid_priority(priority_class)) return 0;
    g_real.priority = priority_class;
    return 1;
}

uint32_t real_priority_get() { return g_real.priority ? g_real.priority : NORMAL_PRIORITY_CLASS; }

// The entries must stay in the order of the fields in JX_PLAT_WINDOW, and a field left out here
// would be a null pointer for callers. k_fake has to be extended together with it.
const JX_PLAT_WINDOW k_real = {
    .create = real_create,
    .destroy = real_destroy,
    .exists = real_exists,
    .set_title = real_set_title,
    .get_style = real_get_style,
    .set_style = real_set_style,
    .set_topmost = real_set_topmost,
    .is_topmost = real_is_topmost,
    .show = real_show,
    .is_visible = real_is_visible,
    .is_minimized = real_is_minimized,
    .set_rect = real_set_rect,
    .window_rect = real_window_rect,
    .client_rect = real_client_rect,
    .client_screen_rect = real_client_screen_rect,
    .adjust_rect = real_adjust_rect,
    .work_area = real_work_area,
    .desktop_size = real_desktop_size,
    .has_focus = real_has_focus,
    .raise = real_raise,
    .show_cursor = real_show_cursor,
    .set_menu = real_set_menu,
    .get_menu = real_get_menu,
    .mode_count = real_mode_count,
    .mode_get = real_mode_get,
    .mode_desktop = real_mode_desktop,
    .mode_set = real_mode_set,
    .mode_leave = real_mode_leave,
    .pump = real_pump,
    .screensaver_allow = real_screensaver_allow,
    .priority_set = real_priority_set,
    .priority_get = real_priority_get,
};

// ---------------------------------------------------------------- the fake

JX_PLAT_WINDOW_FAKE g_fake;
int g_fake_ready;

// Called by the entries that can run before a window exists. Those that start with fake_of do
// without it: no record is alive until fake_create has run, and that calls this first.
void fake_ensure() {
    if (!g_fake_ready) jx_plat_window_fake_reset();
}

JX_FAKE_WINDOW *fake_of(JX_HWND window) {
    for (JX_FAKE_WINDOW &w : g_fake.windows)
        if (w.alive && reinterpret_cast<JX_HWND>(&w) == window) return &w;
    return nullptr;
}

JX_HWND fake_create(const char *title, uint32_t style, const JX_PLAT_RECT *frame, JX_WNDPROC proc) {
    fake_ensure();
    if (!frame) return nullptr;
    // A test sets this to make one creation fail; it clears itself, so the next call works. A call
    // without a rectangle returns earlier and does not use it up.
    if (g_fake.create_fails) {
        g_fake.create_fails = 0;
        return nullptr;
    }
    for (JX_FAKE_WINDOW &w : g_fake.windows)
        if (!w.alive) {
            // Wipes what the last window in this slot left behind, such as its menu or its
            // full-screen flag.
            w = JX_FAKE_WINDOW{};
            w.alive = 1;
            // A title longer than the field is cut and still ends in a zero byte.
            snprintf(w.title, sizeof w.title, "%s", title ? title : "");
            w.style = style;
            w.rect = *frame;
            w.proc = proc;
            // Counts the windows ever made since the reset; fake_destroy does not lower it.
            ++g_fake.window_count;
            if (proc) jx_plat_events()->window_register(reinterpret_cast<JX_HWND>(&w), proc);
            return reinterpret_cast<JX_HWND>(&w);
        }
    return nullptr;
}

void fake_destroy(JX_HWND window) {
    if (JX_FAKE_WINDOW *w = fake_of(window)) {
        if (w->fullscreen) g_fake.fullscreen = 0;
        jx_plat_events()->window_unregister(window);
        // Only the alive mark goes. The other fields keep their last values until the slot is used
        // again.
        w->alive = 0;
    }
}

int fake_exists(JX_HWND window) { return fake_of(window) != nullptr; }

void fake_set_title(JX_HWND window, const char *title) {
    if (JX_FAKE_WINDOW *w = fake_of(window)) snprintf(w->title, sizeof w->title, "%s", title ? title : "");
}

uint32_t fake_get_style(JX_HWND window) {
    JX_FAKE_WINDOW *w = fake_of(window);
    return w ? w->style : 0;
}

void fake_set_style(JX_HWND window, uint32_t style) {
    if (JX_FAKE_WINDOW *w = fake_of(window)) w->style = style;
}

void fake_set_topmost(JX_HWND window, int topmost) {
    if (JX_FAKE_WINDOW *w = fake_of(window)) w->topmost = topmost ? 1 : 0;
}

int fake_is_topmost(JX_HWND window) {
    JX_FAKE_WINDOW *w = fake_of(window);
    return w ? w->topmost : 0;
}

void fake_show(JX_HWND window, int command) {
    JX_FAKE_WINDOW *w = fake_of(window);
    if (!w) return;
    switch (command) {
        case SW_HIDE: w->visible = 0; break;
        // Minimising leaves visible as it was, and hiding leaves minimized; only SW_RESTORE sets
        // both.
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: w->minimized = 1; break;
        case SW_RESTORE:
            w->visible = 1;
            w->minimized = 0;
            break;
        default: w->visible = 1; break;
    }
}

int fake_is_visible(JX_HWND window) {
    JX_FAKE_WINDOW *w = fake_of(window);
    return w ? w->visible : 0;
}

int fake_is_minimized(JX_HWND window) {
    JX_FAKE_WINDOW *w = fake_of(window);
    return w ? w->minimized : 0;
}

void fake_set_rect(JX_HWND window, const JX_PLAT_RECT *frame) {
    JX_FAKE_WINDOW *w = fake_of(window);
    if (w && frame) w->rect = *frame;
}

int fake_window_rect(JX_HWND window, JX_PLAT_RECT *rect) {
    if (!rect) return 0;
    JX_FAKE_WINDOW *w = fake_of(window);
    *rect = w ? w->rect : JX_PLAT_RECT{};
    return w != nullptr;
}

// The client area of a fake window: the outer rectangle less the fake's
// frame when the style has a caption, and less the menu bar when a menu is on.
int fake_client_screen_rect(JX_HWND window, JX_PLAT_RECT *rect) {
    if (!rect) return 0;
    JX_FAKE_WINDOW *w = fake_of(window);
    *rect = JX_PLAT_RECT{};
    if (!w) return 0;
    *rect = w->rect;
    // With a side of 4, top 20, bottom 4 and a menu of 15, an outer rectangle of 0,0 to 200,100
    // gives 4,35 to 196,96.
    if (w->style & (WS_CAPTION | WS_THICKFRAME)) {
        rect->left += g_fake.frame_side;
        rect->right -= g_fake.frame_side;
        rect->top += g_fake.frame_top;
        rect->bottom -= g_fake.frame_bottom;
    }
    if (w->menu) rect->top += g_fake.menu_height;
    // When frame and menu are larger than the window, the area shrinks to nothing instead of
    // turning inside out.
    if (rect->right < rect->left) rect->right = rect->left;
    if (rect->bottom < rect->top) rect->bottom = rect->top;
    return 1;
}

int fake_client_rect(JX_HWND window, JX_PLAT_RECT *rect) {
    if (!fake_client_screen_rect(window, rect)) return 0;
    *rect = JX_PLAT_RECT{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    return 1;
}

// The reverse of fake_client_screen_rect: 4,35 to 196,96 with the same frame and menu grows back
// to 0,0 to 200,100. Here the caller says whether there is a menu.
void fake_adjust_rect(JX_PLAT_RECT *rect, uint32_t style, int menu) {
    fake_ensure();
    if (!rect) return;
    if (style & (WS_CAPTION | WS_THICKFRAME)) {
        rect->left -= g_fake.frame_side;
        rect->right += g_fake.frame_side;
        rect->top -= g_fake.frame_top;
        rect->bottom += g_fake.frame_bottom;
    }
    if (menu) rect->top -= g_fake.menu_height;
}

void fake_work_area(JX_PLAT_RECT *rect) {
    fake_ensure();
    if (rect) *rect = g_fake.work;
}

void fake_desktop_size(int32_t *width, int32_t *height) {
    fake_ensure();
    if (width) *width = g_fake.screen_width;
    if (height) *height = g_fake.screen_height;
}

// One focus flag serves all the fake windows, so every live window has the focus while it is set.
int fake_has_focus(JX_HWND window) { return fake_of(window) && g_fake.focus; }

void fake_raise(JX_HWND window) {
    if (fake_of(window)) {
        ++g_fake.raise_count;
        g_fake.focus = 1;
    }
}

void fake_show_cursor(int show) {
    fake_ensure();
    g_fake.cursor_shown = show ? 1 : 0;
}

void fake_set_menu(JX_HWND window, JX_MENU *menu) {
    if (JX_FAKE_WINDOW *w = fake_of(window)) w->menu = menu;
}

JX_MENU *fake_get_menu(JX_HWND window) {
    JX_FAKE_WINDOW *w = fake_of(window);
    return w ? w->menu : nullptr;
}

int fake_mode_count() {
    fake_ensure();
    return g_fake.mode_count;
}

int fake_mode_get(int index, JX_PLAT_MODE *mode) {
    fake_ensure();
    if (!mode || index < 0 || index >= g_fake.mode_count) return 0;
    *mode = g_fake.modes[index];
    return 1;
}

int fake_mode_desktop(JX_PLAT_MODE *mode) {
    fake_ensure();
    // Lets a test play a system that cannot tell its desktop mode.
    if (!mode || g_fake.desktop_missing) return 0;
    *mode = g_fake.desktop;
    return 1;
}

int fake_mode_set(JX_HWND window, const JX_PLAT_MODE *mode) {
    JX_FAKE_WINDOW *w = fake_of(window);
    if (!w || !mode) return 0;
    // Logged before any refusal, so failed requests show up too. The count runs on when the log is
    // full and can be larger than the number of entries stored.
    if (g_fake.mode_set_count < JX_FAKE_LOG) g_fake.mode_set_log[g_fake.mode_set_count] = *mode;
    ++g_fake.mode_set_count;
    // Counts down: with 2, the next two requests fail and the third is checked against the list.
    if (g_fake.mode_set_fails > 0) {
        --g_fake.mode_set_fails;
        return 0;
    }
    // The same matching rule as in real_mode_set, with refresh 0 fitting any rate, so that tests
    // meet the same refusals.
    int listed = 0;
    for (int i = 0; i < g_fake.mode_count; ++i) {
        const JX_PLAT_MODE &m = g_fake.modes[i];
        if (m.width == mode->width && m.height == mode->height && m.bpp == mode->bpp &&
            (mode->refresh == 0 || m.refresh == mode->refresh))
            listed = 1;
    }
    if (!listed) return 0;
    // Keeps the request as it was given: a refresh of 0 stays 0 and is not replaced by the rate of
    // the listed mode.
    g_fake.current = *mode;
    g_fake.fullscreen = 1;
    w->fullscreen = 1;
    w->rect = JX_PLAT_RECT{0, 0, static_cast<int32_t>(mode->width), static_cast<int32_t>(mode->height)};
    return 1;
}

// Succeeds and is counted for any live window, even one that is not full screen. The window keeps
// the rectangle that fake_mode_set gave it.
int fake_mode_leave(JX_HWND window) {
    JX_FAKE_WINDOW *w = fake_of(window);
    if (!w) return 0;
    ++g_fake.mode_leave_count;
    g_fake.fullscreen = 0;
    g_fake.current = g_fake.desktop;
    w->fullscreen = 0;
    return 1;
}

// Only counts the call; no messages come from it.
void fake_pump() {
    fake_ensure();
    ++g_fake.pump_count;
}

void fake_screensaver_allow(int allow) {
    fake_ensure();
    g_fake.screensaver_allowed = allow ? 1 : 0;
}

int fake_priority_set(uint32_t priority_class) {
    fake_ensure();
    if (!valid_priority(priority_class)) return 0;
    g_fake.priority = priority_class;
    // Here the count stops at the end of the log, unlike mode_set_count, so it always equals the
    // number of entries stored.
    if (g_fake.priority_count < JX_FAKE_LOG) g_fake.priority_log[g_fake.priority_count++] = priority_class;
    return 1;
}

uint32_t fake_priority_get() {
    fake_ensure();
    return g_fake.priority;
}

const JX_PLAT_WINDOW k_fake = {
    .create = fake_create,
    .destroy = fake_destroy,
    .exists = fake_exists,
    .set_title = fake_set_title,
    .get_style = fake_get_style,
    .set_style = fake_set_style,
    .set_topmost = fake_set_topmost,
    .is_topmost = fake_is_topmost,
    .show = fake_show,
    .is_visible = fake_is_visible,
    .is_minimized = fake_is_minimized,
    .set_rect = fake_set_rect,
    .window_rect = fake_window_rect,
    .client_rect = fake_client_rect,
    .client_screen_rect = fake_client_screen_rect,
    .adjust_rect = fake_adjust_rect,
    .work_area = fake_work_area,
    .desktop_size = fake_desktop_size,
    .has_focus = fake_has_focus,
    .raise = fake_raise,
    .show_cursor = fake_show_cursor,
    .set_menu = fake_set_menu,
    .get_menu = fake_get_menu,
    .mode_count = fake_mode_count,
    .mode_get = fake_mode_get,
    .mode_desktop = fake_mode_desktop,
    .mode_set = fake_mode_set,
    .mode_leave = fake_mode_leave,
    .pump = fake_pump,
    .screensaver_allow = fake_screensaver_allow,
    .priority_set = fake_priority_set,
    .priority_get = fake_priority_get,
};

// Atomic, so that one thread can change the table while another fetches it.
std::atomic<const JX_PLAT_WINDOW *> g_table{&k_real};

}  // namespace

// Gives the depth in the steps Windows uses: 8, 15, 16, 24 or 32. Display modes are compared by
// this number, so a change here changes which modes real_mode_set accepts.
int32_t jx_plat_format_bpp(uint32_t format) {
    if (format == SDL_PIXELFORMAT_UNKNOWN) return 0;
    // Every palette format counts as 8, even those with fewer bits for each pixel.
    if (SDL_ISPIXELFORMAT_INDEXED(format)) return 8;
    switch (SDL_BYTESPERPIXEL(format)) {
        // Goes by storage and not by colour bits: a four-byte format without alpha has 24 colour
        // bits but counts as 32.
        case 4: return 32;
        case 3: return 24;
        case 2:
            // Two bytes alone do not tell 15 from 16, and SDL counts the alpha bit of the 1555 and
            // 5551 kinds, so the formats with five bits for each colour are named one by one.
            if (format == SDL_PIXELFORMAT_RGB555 || format == SDL_PIXELFORMAT_BGR555 ||
                format == SDL_PIXELFORMAT_ARGB1555 || format == SDL_PIXELFORMAT_ABGR1555 ||
                format == SDL_PIXELFORMAT_RGBA5551 || format == SDL_PIXELFORMAT_BGRA5551)
                return 15;
            return 16;
        default: return static_cast<int32_t>(SDL_BITSPERPIXEL(format));
    }
}

// SDL names letter keys by their small letters and Windows by capitals, so 'a' (97) becomes 65;
// digits are the same in both. 0 means no match, and translate_key then drops the key.
uint32_t jx_plat_vk_of_keycode(int32_t key) {
    if (key >= 'a' && key <= 'z') return static_cast<uint32_t>(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return static_cast<uint32_t>(key);
    // Works because both sets number F1 to F12 without gaps: F5 is four after F1 in each.
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
    switch (key) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        // Left and right keys share one code here; the scan code in lparam still tells them apart.
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        default: return 0;
    }
}

// Leaves full screen on every window that is in it and lets the screen saver run. It can be called
// again without harm: the flags are cleared, and without video it does nothing.
void jx_plat_window_restore_display() {
    if (!g_real.video_ready) return;
    for (REAL_WINDOW &w : g_real.windows)
        if (w.sdl && w.fullscreen) {
            SDL_SetWindowFullscreen(w.sdl, 0);
            w.fullscreen = 0;
        }
    SDL_EnableScreenSaver();
}

// Goes through the table in use, so the same rules hold for real and fake windows. What it does
// not handle itself goes on to the default procedure of the event layer.
JX_LRESULT jx_plat_window_default_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    const JX_PLAT_WINDOW *w = jx_plat_window();
    // Windows uses the low four bits of a system command for itself, so they are masked off before
    // comparing.
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_MINIMIZE) {
        // The command may only report a minimise that has already happened, as
        // translate_window_event posts it, so a window already in that state is left alone.
        if (w->exists(window) && !w->is_minimized(window)) w->show(window, SW_MINIMIZE);
        return 0;
    }
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_RESTORE) {
        if (w->exists(window) && w->is_minimized(window)) w->show(window, SW_RESTORE);
        return 0;
    }
    // F4 comes as a system key only with Alt held. The window gets WM_CLOSE and can refuse;
    // nothing is destroyed here.
    if (message == WM_SYSKEYDOWN && wparam == VK_F4) {
        jx_plat_events()->send(window, WM_CLOSE, 0, 0);
        return 0;
    }
    return jx_plat_events()->default_proc(window, message, wparam, lparam);
}

// A pointer kept from an earlier call goes on naming the old table after jx_plat_window_use, so
// fetch it again for each use.
const JX_PLAT_WINDOW *jx_plat_window() { return g_table.load(std::memory_order_acquire); }

const JX_PLAT_WINDOW *jx_plat_window_use(const JX_PLAT_WINDOW *table) {
    return jx_plat_table_use(&g_table, &k_real, table);
}

const JX_PLAT_WINDOW *jx_plat_window_fake_table() { return &k_fake; }

// The state behind the pointer is live and may be changed by the test. The address stays the same
// over a reset, but the contents are overwritten.
JX_PLAT_WINDOW_FAKE *jx_plat_window_fake() {
    fake_ensure();
    return &g_fake;
}

// Forgets all the fake windows, so older handles no longer resolve, and sets up one screen of 1024
// by 768 on which the mode list, the desktop, the current mode and the work area agree.
void jx_plat_window_fake_reset() {
    g_fake = JX_PLAT_WINDOW_FAKE{};
    g_fake.modes[0] = JX_PLAT_MODE{1024, 768, 32, 60, 0};
    g_fake.mode_count = 1;
    g_fake.desktop = g_fake.modes[0];
    g_fake.current = g_fake.desktop;
    g_fake.work = JX_PLAT_RECT{0, 0, 1024, 768};
    g_fake.screen_width = 1024;
    g_fake.screen_height = 768;
    g_fake.focus = 1;
    g_fake.screensaver_allowed = 1;
    g_fake.priority = NORMAL_PRIORITY_CLASS;
    g_fake.cursor_shown = 1;
    // Without this mark the next fake_ensure would reset again and wipe what a test has set up.
    g_fake_ready = 1;
}

JX_FAKE_WINDOW *jx_plat_window_fake_of(JX_HWND window) { return fake_of(window); }
