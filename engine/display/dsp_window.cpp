// The main window: display init, the single running copy, placement and the
// engine's window procedure.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/jx_input.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "engine/display/dsp_internal.h"
#include "engine/display/jx_dsp_splash.h"
#include "platform/plat_instance.h"
#include "platform/plat_time.h"

// Shared by the display files. The mode indexes in it use -1 for none, so its zeroed start is not
// a usable state until jx_dsp_reset_state has run.
JX_DSP_STATE g_dsp;
// Holds 0 or 1 and is changed through jx_dsp_set_active, which also updates the program's own
// flag. Moves and sizes are followed while it is 0.
uint32_t jx_dsp_active = 0;
uint32_t jx_dsp_minimized = 0;
uint32_t jx_dsp_fullscreen = 0;

namespace {

// The style of the main window at creation (a framed overlapped window).
constexpr uint32_t kCreationStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
// Used to measure extra_height in jx_dsp_window_set. The window itself is created with
// kCreationStyle, which has no maximise box.
constexpr uint32_t kOverlappedWindow =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr uintptr_t kMoveByCaption = 0xF012;

const JX_PLAT_WINDOW *win() { return jx_plat_window(); }

int32_t width_of(const JX_PLAT_RECT &r) { return r.right - r.left; }
int32_t height_of(const JX_PLAT_RECT &r) { return r.bottom - r.top; }

const JX_VIDEO_MODE *current_mode() { return jx_dsp_mode(g_dsp.current); }

uint32_t video_flags() { return g_dsp.video ? g_dsp.video->flags : 0; }

int accelerated_3d() { return jx_dsp_3d_running && g_dsp.accelerated; }

// The first caller wins until on_restore puts -1 back. One minimise can pass through several
// handlers, and the later ones may find jx_dsp_fullscreen already cleared.
void save_fullscreen_state() {
    if (g_dsp.saved_fullscreen == -1) g_dsp.saved_fullscreen = static_cast<int32_t>(jx_dsp_fullscreen);
}

void add_style(uint32_t bits) {
    if (g_dsp.main_window) win()->set_style(g_dsp.main_window, win()->get_style(g_dsp.main_window) | bits);
}

// Needs an existing main window. The stored rectangles go stale whenever the window moves, so
// callers read them again after placing it.
void read_rects() {
    win()->window_rect(g_dsp.main_window, &g_dsp.window_rect);
    win()->client_rect(g_dsp.main_window, &g_dsp.client_rect);
    win()->client_screen_rect(g_dsp.main_window, &g_dsp.client_screen_rect);
}

// The low- and high-resolution presets, found when the descriptor is kept, so
// that no command reads a preset that the list does not have (-1: none).
void find_presets() {
    // The list ends at a width of 0 and the scan stops at 1000 entries in any case. When several
    // presets carry a flag the last one counts, and one preset may be both low and high.
    g_dsp.low_preset = g_dsp.high_preset = -1;
    for (int16_t i = 0; g_dsp.presets && g_dsp.presets[i].width != 0 && i < 1000; ++i) {
        if (g_dsp.presets[i].flags & JX_DSP_PRESET_LOW) g_dsp.low_preset = i;
        if (g_dsp.presets[i].flags & JX_DSP_PRESET_HIGH) g_dsp.high_preset = i;
    }
}

// Init step 10: the full-screen target is the high-resolution preset's mode.
void note_fullscreen_target() {
    if (g_dsp.high_preset < 0) return;
    const JX_DSP_PRESET &p = g_dsp.presets[g_dsp.high_preset];
    int16_t n =
        jx_dsp_video_mode_find(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), jx_dsp_lookup_depth());
    // A preset whose mode is not in the list leaves the earlier target in place.
    if (n >= 0) g_dsp.fullscreen_target = n;
}

// Another copy of the program: bring it forward (it restores itself when
// minimised) and run the "-stop" check. 0 when none answers.
int found_running_copy(JX_DSP_APP *app) {
    const JX_PLAT_INSTANCE *inst = jx_plat_instance();
    // The class name identifies the program, so both copies must use the same one for the request
    // to be answered.
    if (!inst->request(app->class_name, JX_INSTANCE_ALIVE)) return 0;
    inst->request(app->class_name, JX_INSTANCE_RAISE);
    // jx_dsp_init returns 0 for this case too; the marker tells the caller that another copy is
    // running.
    app->main_window = JX_DSP_RUNNING_COPY;
    jx_dsp_check_stop_option(app);
    return 1;
}

// SDL's events become posted messages whenever the queue is read.
void pump_events() { jx_plat_window()->pump(); }

void resize_virtual(int16_t dw, int16_t dh, JX_PLAT_RECT *picture) {
    jx_dsp_virtual_resize(&jx_dsp_virtual_screen, dw, dh, picture);
}

// Keys 1 to 4 in full screen: the virtual screen 12 pixels narrower, wider,
// lower or higher within the picture rectangle.
void resize_key(uint32_t vk) {
    // The row is the key less '1', so '3' gives {0, -12}. The caller must pass '1' to '4', which
    // the key handler checks.
    static const int16_t steps[4][2] = {{-12, 0}, {12, 0}, {0, -12}, {0, 12}};
    const int16_t *s = steps[vk - '1'];
    resize_virtual(s[0], s[1], &g_dsp.full_position);
}

// i must be a valid preset index; on_command ensures this with preset_items. If the preset has no
// mode at the wanted depth, nothing changes.
void set_preset(int32_t i) {
    const JX_DSP_PRESET &p = g_dsp.presets[i];
    int16_t n =
        jx_dsp_video_mode_find(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), jx_dsp_lookup_depth());
    if (n >= 0) jx_dsp_video_mode_switch(n);
}

void command_256_colors() {
    // The choice is flipped first, because the depth below follows from the new value. It is
    // flipped back if no mode fits.
    g_dsp.depth_choice = g_dsp.depth_choice ? 0 : 1;
    int16_t depth;
    // Switched on, this asks for 16 bits in 3D and for the game's own depth otherwise. Switched
    // off, it goes back to the desktop's depth, or to the game's when the desktop mode is unknown.
    if (g_dsp.depth_choice)
        depth = jx_dsp_3d_running ? 16 : static_cast<int16_t>(g_dsp.game_depth);
    else
        depth = jx_dsp_mode(g_dsp.desktop) ? jx_dsp_mode(g_dsp.desktop)->bpp : static_cast<int16_t>(g_dsp.game_depth);
    const JX_VIDEO_MODE *m = current_mode();
    // The resolution stays and just the depth changes. With no current mode there is nothing to
    // look up, which counts as unsupported.
    int16_t n = m ? jx_dsp_video_mode_find(m->width, m->height, depth) : -1;
    if (n < 0) {
        g_dsp.depth_choice = g_dsp.depth_choice ? 0 : 1;
        jx_dsp_message("This resolution isn't supported!", nullptr, MB_OK);
    } else {
        jx_dsp_video_mode_switch(n);
    }
}

void command_default_size() {
    JX_DSP_APP *app = g_dsp.app;
    if (jx_dsp_fullscreen) {
        // The resize takes differences, so the wanted size less the present one is passed.
        resize_virtual(static_cast<int16_t>(app->virtual_width - jx_dsp_virtual_screen.w),
                       static_cast<int16_t>(app->virtual_height - jx_dsp_virtual_screen.h), &g_dsp.full_position);
    } else {
        // The virtual size itself: the descriptor's position has no part in it.
        JX_PLAT_RECT r{};
        win()->window_rect(g_dsp.main_window, &r);
        jx_dsp_window_set(r.left, r.top, app->virtual_width, app->virtual_height, nullptr);
    }
}

// i is the position in the language list, not a language identifier. Choosing the language already
// in use does nothing.
void command_language(uint32_t i) {
    JX_LANGUAGES *list = g_dsp.app->languages;
    if (!list || !list->MultiLanguages || !list->entries) return;
    if (static_cast<int32_t>(i) >= list->count) return;
    const JX_LANGUAGE *wanted = list->entries[i];
    if (!wanted) return;  // a language that is not included
    const JX_LANGUAGE *selected = jx_lng_selected(list);
    if (selected && selected->Number == wanted->Number) return;
    // Stored before the reload, since the menu is loaded from the same descriptor that holds this
    // choice.
    list->selected = static_cast<int32_t>(i);
    jx_dsp_menu_load(g_dsp.app);
    jx_dsp_click();
}

intptr_t on_command(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // The fixed commands compare the whole wparam, while the numbered ranges for languages,
    // presets and modes use its low 16 bits. The item counts bound each range, so the difference
    // from its base is a valid index.
    uint32_t id = static_cast<uint32_t>(wparam & 0xFFFF);
    if (wparam == JX_CMD_LOW_RES) {
        jx_dsp_fullscreen_low();
    } else if (wparam == JX_CMD_HIGH_RES) {
        jx_dsp_fullscreen_high();
    } else if (wparam == JX_CMD_FULLSCREEN) {
        // Sent as Alt+Enter, so the check for windowed-only and full-screen-only videos stays in
        // one place, the WM_SYSKEYUP case.
        jx_dsp_post(WM_SYSKEYUP, VK_RETURN, 0);
        // The posted click makes the engine active again after the menu loop had set it inactive.
        jx_dsp_click();
    } else if (wparam == JX_CMD_256_COLORS) {
        command_256_colors();
        jx_dsp_click();
    } else if (wparam == JX_CMD_DEFAULT_SIZE) {
        command_default_size();
        jx_dsp_click();
    } else if (id >= JX_CMD_LANGUAGE && id < JX_CMD_LANGUAGE + static_cast<uint32_t>(g_dsp.language_items)) {
        command_language(id - JX_CMD_LANGUAGE);
    } else if (id >= JX_CMD_PRESET && id < JX_CMD_PRESET + static_cast<uint32_t>(g_dsp.preset_items)) {
        set_preset(static_cast<int32_t>(id - JX_CMD_PRESET));
        jx_dsp_click();
    } else if (g_dsp.app->mode_menu_pos != 0 && id >= JX_CMD_MODE &&
               id < JX_CMD_MODE + static_cast<uint32_t>(g_dsp.mode_count)) {
        // The id less the base is the index into the mode list: base + 3 switches to mode 3.
        jx_dsp_video_mode_switch(static_cast<int16_t>(id - JX_CMD_MODE));
        return jx_plat_window_default_proc(window, message, wparam, lparam);
    } else {
        jx_dsp_click();
    }
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

intptr_t on_activate(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // The low word tells how the activation changed. Values other than the three known ones go
    // straight to the default procedure.
    uintptr_t state = wparam & 0xFFFF;
    if (state != WA_INACTIVE && state != WA_ACTIVE && state != WA_CLICKACTIVE)
        return jx_plat_window_default_proc(window, message, wparam, lparam);
    // Gaining the focus while minimised queues a restore, so on_restore runs after this message is
    // done.
    if (jx_dsp_minimized && state != 0) jx_dsp_post(WM_SYSCOMMAND, SC_RESTORE, 0);
    jx_dsp_set_active(state != 0);
    // Tests the flag before it is updated below, so a window that is already minimised does not
    // queue a second minimise.
    if (!jx_dsp_minimized && state == 0) jx_dsp_post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    uint32_t was = jx_dsp_minimized;
    jx_dsp_minimized = state == 0;
    // Saved on the change to minimised. The queued SC_MINIMIZE has not run yet, so
    // jx_dsp_fullscreen still holds the state to come back to.
    if (jx_dsp_minimized && !was) save_fullscreen_state();
    win()->priority_set(jx_dsp_active ? HIGH_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
    if (jx_dsp_active && jx_dsp_ready) {
        if (jx_dsp_fullscreen && jx_dsp_3d_running) jx_dsp_strip_frame();
        jx_dsp_refresh();
    }
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

// Also serves a move by the caption. The flags are set before the toggle, so that the window
// counts as active and visible while the mode changes.
intptr_t on_restore(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    jx_dsp_set_active(1);
    jx_dsp_minimized = 0;
    // Toggle back only to a state that minimising saved; a restore with none
    // saved (a second restore, an un-maximise) leaves the window state alone.
    if (g_dsp.saved_fullscreen != -1 && static_cast<int32_t>(jx_dsp_fullscreen) != g_dsp.saved_fullscreen)
        jx_dsp_fullscreen_toggle();
    else if ((video_flags() & JX_VIDEO_FULLSCREEN_ONLY) && !jx_dsp_fullscreen)
        jx_dsp_fullscreen_toggle();
    // Frees the slot so that the next minimise can save its own state.
    g_dsp.saved_fullscreen = -1;
    if (jx_dsp_ready) jx_dsp_refresh();
    jx_dsp_click();
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

intptr_t on_syscommand(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Compared before the mask, which would turn 0xF012 into 0xF010 and lose the difference.
    if (wparam == kMoveByCaption) return on_restore(window, message, wparam, lparam);
    // The system uses the low four bits of a WM_SYSCOMMAND code internally, so they are masked off
    // before the comparison.
    switch (wparam & 0xFFF0) {
        case SC_RESTORE: return on_restore(window, message, wparam, lparam);
        case SC_MINIMIZE:
            jx_dsp_set_active(0);
            // Must come before the next line, which clears the very flag that is saved here.
            save_fullscreen_state();
            jx_dsp_fullscreen = 0;
            jx_dsp_minimized = 1;
            add_style(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
            break;
        case SC_MAXIMIZE:
            // Maximising means the low-resolution full-screen mode here. Returning 0 keeps the
            // default procedure from enlarging the window as well.
            jx_dsp_fullscreen_low();
            jx_dsp_click();
            return 0;
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_TASKLIST:
            // Switching to another task is swallowed in accelerated full screen and for
            // full-screen-only videos; otherwise the system handles it.
            if ((accelerated_3d() && jx_dsp_fullscreen) || (video_flags() & JX_VIDEO_FULLSCREEN_ONLY)) return 1;
            break;
        case SC_SCREENSAVE:
        // Answering without the default procedure keeps the screen saver and the monitor's power
        // saving from starting.
        case SC_MONITORPOWER: return 0;
        default: break;
    }
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

intptr_t on_menu_loop(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // With accelerated 3D the menu loop is ended as soon as it begins, and in full screen the
    // click resumes the engine.
    if (accelerated_3d()) {
        jx_dsp_post(WM_EXITMENULOOP, 0, 0);
        if (jx_dsp_fullscreen) {
            win()->show_cursor(0);
            jx_dsp_click();
        }
        return 0;
    }
    // Inactive is also what lets WM_MOVE and WM_SIZE call jx_dsp_window_update, so the picture
    // follows while the frame is dragged.
    jx_dsp_set_active(0);
    if (jx_dsp_fullscreen) {
        const JX_VIDEO_MODE *m = current_mode();
        // From 640x480 up the menu is shown in the current mode. Below that in either direction,
        // the branch after it changes to the desktop's size first.
        if (m && m->width >= 640 && m->height >= 480) {
            g_dsp.menu_loop_reposted = 0;
            add_style(WS_CAPTION);
            if (!win()->get_menu(g_dsp.main_window)) jx_dsp_menu_back();
            g_dsp.menu_redraw = 0;
        } else if (!g_dsp.menu_loop_reposted) {
            // Show the menu in the desktop's size; post the message again only
            // once and only after a switch that worked, so a refused switch
            // cannot loop.
            const JX_VIDEO_MODE *d = jx_dsp_mode(g_dsp.desktop);
            int16_t n = d ? jx_dsp_video_mode_find(d->width, d->height, jx_dsp_lookup_depth()) : -1;
            // The desktop's size is sought at the lookup depth first; if the list lacks it, the
            // desktop's own mode is used.
            if (n < 0) n = g_dsp.desktop;
            if (n >= 0 && jx_dsp_video_mode_switch(n) && g_dsp.current == n) {
                g_dsp.menu_redraw = 1;
                g_dsp.menu_loop_reposted = 1;
                jx_dsp_post(message, wparam, lparam);
            }
        }
    }
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

intptr_t on_device_change(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const JX_DEV_BROADCAST_VOLUME *v = reinterpret_cast<const JX_DEV_BROADCAST_VOLUME *>(lparam);
    // The message code is tested first, because lparam points to this structure just for some
    // device messages.
    if (wparam == DBT_DEVICEREMOVECOMPLETE && g_io_start_drive != 0 && v && v->device_type == DBT_DEVTYP_VOLUME &&
        (v->flags & DBTF_MEDIA)) {
        // Bit 0 stands for drive A, so bit 3 is 'D'. The lowest set bit decides, and the program
        // closes if it names the drive it started from.
        for (int bit = 0; bit < 26; ++bit)
            if (v->unit_mask & (1u << bit)) {
                if ('A' + bit == g_io_start_drive) jx_plat_events()->post(g_dsp.main_window, WM_CLOSE, 0, 0);
                break;
            }
    }
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

}  // namespace

// ---------------------------------------------------------------- helpers

void jx_dsp_set_active(uint32_t active) {
    // Reduces the value to 0 or 1 and passes it on to the program's flag when it has supplied one.
    jx_dsp_active = active ? 1 : 0;
    if (g_dsp.app && g_dsp.app->active_flag) g_dsp.app->active_flag->store(jx_dsp_active);
}

// Messages are queued, so their effect comes after the current handler. Without a main window they
// are dropped.
void jx_dsp_post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (g_dsp.main_window) jx_plat_events()->post(g_dsp.main_window, message, wparam, lparam);
}

void jx_dsp_click() { jx_dsp_post(WM_LBUTTONDOWN, 0, 0); }

// Takes the menu off the window but keeps it in g_dsp.menu, from where jx_dsp_menu_back attaches
// it again.
void jx_dsp_menu_aside() {
    g_dsp.menu_aside = 1;
    if (g_dsp.main_window) win()->set_menu(g_dsp.main_window, nullptr);
}

void jx_dsp_menu_back() {
    g_dsp.menu_aside = 0;
    if (g_dsp.main_window) win()->set_menu(g_dsp.main_window, g_dsp.menu);
}

void jx_dsp_strip_frame() {
    if (!g_dsp.main_window) return;
    // The bits are added and then removed, so the outcome is a style without caption and system
    // menu whatever it was before.
    uint32_t style = win()->get_style(g_dsp.main_window) | WS_CAPTION | WS_SYSMENU;
    win()->set_style(g_dsp.main_window, style & ~(WS_CAPTION | WS_SYSMENU));
    jx_dsp_menu_aside();
}

// Depth used to look up modes: the 256-colour choice goes first, then the current mode, then the
// desktop, and last the game's depth.
int16_t jx_dsp_lookup_depth() {
    if (g_dsp.depth_choice) return jx_dsp_3d_running ? 16 : static_cast<int16_t>(g_dsp.game_depth);
    const JX_VIDEO_MODE *m = jx_dsp_mode(g_dsp.current);
    if (!m) m = jx_dsp_mode(g_dsp.desktop);
    return m ? m->bpp : static_cast<int16_t>(g_dsp.game_depth);
}

// Releases the menu and nothing else. The main window must be destroyed beforehand, as its handle
// is forgotten here.
void jx_dsp_reset_state() {
    jx_plat_menu_destroy(g_dsp.menu);
    g_dsp = JX_DSP_STATE{};
    g_dsp.saved_fullscreen = -1;
    // Zeroing has set these to 0, which would name the first mode in the list.
    g_dsp.current = g_dsp.desktop = g_dsp.windowed_target = g_dsp.fullscreen_target = -1;
    g_dsp.low_preset = g_dsp.high_preset = -1;
    g_dsp.game_depth = 8;
    g_dsp.bytes_per_pixel = 1;
    // Gives presentation a routine that does nothing and reports success until a mode installs its
    // own.
    g_dsp.present = jx_dsp_present_soft;
    jx_dsp_active = jx_dsp_minimized = jx_dsp_fullscreen = 0;
}

JX_HWND jx_dsp_main_window() { return g_dsp.main_window; }

// ---------------------------------------------------------------- init

int jx_dsp_init(JX_DSP_APP *app) {
    if (!app || !app->class_name) return 0;
    // Comes before the reset, which would lose the handle of a window left from an earlier init.
    jx_dsp_window_destroy();
    jx_dsp_reset_state();
    // 1-3: the single running copy.
    const JX_PLAT_INSTANCE *inst = jx_plat_instance();
    // A negative result means that the lock could not be made, 1 that this copy holds it, and any
    // other value that another copy has it.
    int lock = inst->acquire(app->class_name);
    if (lock < 0) {
        // Not another copy: the lock itself cannot be made. Say why.
        char text[700];
        snprintf(text, sizeof text, "The single-copy lock cannot be made: %s.", inst->failure());
        jx_dsp_message(text, app->title, MB_OK);
        return 0;
    }
    if (lock != 1) {
        if (found_running_copy(app)) return 0;
        // The lock is taken but no copy answers yet. Init fails here as well, with a different
        // marker in main_window for the caller.
        app->main_window = JX_DSP_COPY_STARTING;
        return 0;
    }
    g_dsp.lock_held = 1;
    // 4: the descriptor and the buffers.
    g_dsp.app = app;
    g_dsp.presets = app->presets;
    jx_dsp_debug = app->debug;
    find_presets();
    jx_message_set_handler(jx_dsp_message_box);
    g_dsp.in_init = 1;
    int ok = jx_dsp_buffers_init();
    if (ok) {
        // 5: modes from the display, settings, Fullscreen=1.
        jx_dsp_list_modes();
        jx_dsp_settings_read();
        jx_dsp_default_fullscreen();
        // 6: the window; 7: the mode list again, twice, then the display's.
        ok = jx_dsp_create_window();
    }
    // The second probe runs just when the first fails. If both fail, the list is emptied and built
    // from the display again.
    if (ok && !jx_dsp_directdraw_probe() && !jx_dsp_directdraw_probe()) {
        g_dsp.mode_count = 0;
        ok = jx_dsp_list_modes();
    }
    // 8: the rectangle lists (nothing fills them in this program).
    if (ok) ok = jx_list_create(&g_dsp.rects) && jx_list_create(&g_dsp.rects2);
    g_dsp.in_init = 0;
    if (!ok) {
        // One exit for each failure after the lock was taken, so the steps above need no cleanup
        // of their own.
        jx_dsp_close();
        return 0;
    }
    // 9-12: menu, full-screen target, 3D back end, priority.
    g_dsp.menu_callback = app->menu_callback;
    jx_dsp_menu_load(app);
    note_fullscreen_target();
    jx_dsp_3d_install_provider();
    // Requests from other copies are directed at the main window, so serving starts once it
    // exists.
    inst->serve(g_dsp.main_window);
    win()->priority_set(HIGH_PRIORITY_CLASS);
    return 1;
}

// Asks the running copy to close when the command line has the word -stop, then waits for it to
// go.
void jx_dsp_check_stop_option(JX_DSP_APP *app) {
    if (!app || !app->command_line) return;
    const char *p = app->command_line;
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        // The length test makes it an exact word: "-stopped" has 8 characters and does not match.
        // Case counts, too.
        if (p - start == 5 && strncmp(start, "-stop", 5) == 0) {
            jx_plat_instance()->request(app->class_name, JX_INSTANCE_CLOSE);
            // Checks once a second and leaves as soon as no copy answers: one that is gone by the
            // third second ends the wait at i = 2. A copy that stays costs 11 seconds, as the last
            // pause has no check.
            for (int i = 0; i < 11; ++i) {
                jx_plat_time()->sleep(1000);
                if (i < 10 && !jx_plat_instance()->request(app->class_name, JX_INSTANCE_ALIVE)) break;
            }
        }
    }
}

// Uses g_dsp.window_rect as it stands, so jx_dsp_init reads the settings and the full-screen
// default first.
int jx_dsp_create_window() {
    JX_DSP_APP *app = g_dsp.app;
    JX_HWND w = win()->create(app->title ? app->title : "", kCreationStyle, &g_dsp.window_rect, app->window_proc);
    if (!w) return 0;
    g_dsp.main_window = w;
    win()->set_topmost(w, jx_dsp_fullscreen ? 1 : 0);
    read_rects();
    g_dsp.client_rect.bottom -= g_dsp.extra_height;
    // An owner that is already set keeps its place.
    if (!g_dsp.owner_window) g_dsp.owner_window = w;
    app->main_window = w;
    jx_plat_events()->set_pump(pump_events);
    return 1;
}

void jx_dsp_window_destroy() {
    if (g_dsp.main_window) {
        // The menu is taken off first because it has its own lifetime: jx_dsp_reset_state destroys
        // it separately.
        win()->set_menu(g_dsp.main_window, nullptr);
        win()->destroy(g_dsp.main_window);
    }
    // Compared before the handle is cleared in the next line, or the owner would keep pointing to
    // a destroyed window.
    if (g_dsp.owner_window == g_dsp.main_window) g_dsp.owner_window = nullptr;
    g_dsp.main_window = nullptr;
}

// The engine goes inactive at once, while the close itself waits in the queue. Returns 0 when
// there is no window to close.
int jx_dsp_request_quit() {
    jx_dsp_set_active(0);
    if (!g_dsp.main_window) return 0;
    return jx_plat_events()->post(g_dsp.main_window, WM_CLOSE, 0, 0);
}

// ---------------------------------------------------------------- placement

void jx_dsp_window_set(int32_t x, int32_t y, int32_t w, int32_t h, JX_PLAT_RECT *out) {
    JX_DSP_APP *app = g_dsp.app;
    JX_BITMAP &vs = jx_dsp_virtual_screen;
    if (!app) return;
    if (g_dsp.video) {
        if (g_dsp.video->flags & JX_VIDEO_FIXED_SIZE) {
            w = app->virtual_width;
            h = app->virtual_height;
        }
        if (g_dsp.video->keep_aspect && app->virtual_width > 0 && app->virtual_height > 0) {
            // The side that changes less is derived from the other. With a 640x480 virtual size
            // and screen, asking for 800x500 changes 160 and 20, so the height becomes 480 * 800 /
            // 640 = 600.
            int32_t dw = abs(vs.w - w), dh = abs(vs.h - h);
            if (dw < dh)
                w = app->virtual_width * h / app->virtual_height;
            else
                h = app->virtual_height * w / app->virtual_width;
        }
    }
    JX_PLAT_RECT rect{};
    uint32_t style = g_dsp.main_window ? win()->get_style(g_dsp.main_window) : kCreationStyle;
    const JX_VIDEO_MODE *mode = current_mode();
    if (jx_dsp_fullscreen && mode) {
        int32_t mw = static_cast<int32_t>(mode->width), mh = static_cast<int32_t>(mode->height);
        rect = JX_PLAT_RECT{0, 0, mw, mh};
        // The wanted size is cut to the mode before the difference is taken, so the virtual screen
        // is not asked to outgrow it.
        int32_t dw = (w < mw ? w : mw) - vs.w, dh = (h < mh ? h : mh) - vs.h;
        vs.x = static_cast<int16_t>((mw - vs.w) >> 1);
        vs.y = static_cast<int16_t>((mh - vs.h) >> 1);
        resize_virtual(static_cast<int16_t>(dw), static_cast<int16_t>(dh), nullptr);
        // No frame in full screen: the three frame bits go, a thin border stays.
        if (style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX))
            style = (style & ~(WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX)) | WS_BORDER;
        // WS_CAPTION is made of two bits and one of them is WS_BORDER, which may just have been
        // set. Comparing with the full value tells a real caption from a thin border.
        if ((jx_dsp_3d_running || (video_flags() & JX_VIDEO_3D)) && (style & WS_CAPTION) == WS_CAPTION) {
            style &= ~(WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MAXIMIZE);
            if (!out) jx_dsp_menu_aside();
        }
    } else {
        // w and h are the size of the picture area, without the frame, and are raised to the
        // program's minimum.
        int32_t w2 = w > app->min_width ? w : app->min_width;
        int32_t h2 = h > app->min_height ? h : app->min_height;
        resize_virtual(static_cast<int16_t>(w2 - vs.w), static_cast<int16_t>(h2 - vs.h), nullptr);
        if (!jx_dsp_minimized) style |= WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX;
        JX_PLAT_RECT plain{0, 0, w2, h2};
        win()->adjust_rect(&plain, kOverlappedWindow, 1);
        // Height taken by frame, caption and menu: an outer height of 530 around a 480-line
        // picture gives 50.
        g_dsp.extra_height = height_of(plain) - vs.h;
        rect = JX_PLAT_RECT{0, 0, w2, h2};
        if (g_dsp.main_window)
            win()->adjust_rect(&rect, style, win()->get_menu(g_dsp.main_window) != nullptr);
        else
            win()->adjust_rect(&rect, kCreationStyle, 1);
        // The adjusted frame starts left of and above 0. {-4, -42, 644, 484} becomes {0, 0, 648,
        // 526}, so x and y added below are the outer corner of the window.
        if (rect.left < 0) {
            rect.right -= rect.left;
            rect.left = 0;
        }
        if (rect.top < 0) {
            rect.bottom -= rect.top;
            rect.top = 0;
        }
        rect.left += x;
        rect.right += x;
        rect.top += y;
        rect.bottom += y;
        JX_PLAT_RECT work{};
        win()->work_area(&work);
        // Shifts the window back into the work area by moving both edges, which keeps its size.
        if (rect.left < work.left) {
            rect.right += work.left - rect.left;
            rect.left = work.left;
        }
        if (rect.top < work.top) {
            rect.bottom += work.top - rect.top;
            rect.top = work.top;
        }
        if (rect.left > work.right) {
            rect.right -= rect.left;
            rect.left = 0;
        }
        if (rect.top > work.bottom) {
            rect.bottom -= rect.top;
            rect.top = 0;
        }
        // A window larger than the work area is cut on the right and at the bottom; its corner
        // stays.
        if (width_of(rect) > width_of(work)) rect.right = rect.left + width_of(work);
        if (height_of(rect) > height_of(work)) rect.bottom = rect.top + height_of(work);
    }
    // With out given, the window keeps its style and place and the caller gets the rectangle. The
    // virtual screen has already been resized by this point.
    if (out) {
        *out = rect;
        return;
    }
    if (!g_dsp.main_window) return;
    win()->set_style(g_dsp.main_window, style);
    win()->set_rect(g_dsp.main_window, &rect);
    if (jx_dsp_fullscreen && jx_dsp_ready && g_dsp.present) g_dsp.present();
    jx_dsp_window_update();
}

void jx_dsp_window_update() {
    // The guard stops a loop: this method may call jx_dsp_window_set, which ends by calling this
    // one again.
    if (g_dsp.update_guard || jx_dsp_minimized || !g_dsp.surfaces_ready || !g_dsp.main_window) return;
    JX_DSP_APP *app = g_dsp.app;
    JX_BITMAP &vs = jx_dsp_virtual_screen;
    const JX_VIDEO_MODE *mode = current_mode();
    if (jx_dsp_fullscreen) {
        if (mode) {
            JX_PLAT_RECT r{0, 0, static_cast<int32_t>(mode->width), static_cast<int32_t>(mode->height)};
            win()->set_rect(g_dsp.main_window, &r);
        }
        jx_dsp_refresh();
        return;
    }
    read_rects();
    int32_t cw = width_of(g_dsp.client_rect), ch = height_of(g_dsp.client_rect);
    if (cw >= app->min_width && ch >= app->min_height) {
        // The client area's proportions are compared with those of the virtual size; on a
        // difference the window is set again with a corrected size.
        if (g_dsp.video && g_dsp.video->keep_aspect && ch > 0 && app->virtual_height > 0 &&
            static_cast<double>(app->virtual_width) / app->virtual_height != static_cast<double>(cw) / ch) {
            g_dsp.update_guard = 1;
            jx_dsp_window_set(g_dsp.window_rect.left, g_dsp.window_rect.top, cw, ch, nullptr);
            // The window has just changed, so its size is read again before the virtual screen is
            // fitted to it.
            read_rects();
            g_dsp.update_guard = 0;
            cw = width_of(g_dsp.client_rect);
            ch = height_of(g_dsp.client_rect);
        }
        resize_virtual(static_cast<int16_t>(cw - vs.w), static_cast<int16_t>(ch - vs.h), nullptr);
    } else {
        jx_dsp_window_set(g_dsp.window_rect.left, g_dsp.window_rect.top, cw > app->min_width ? cw : app->min_width,
                          ch > app->min_height ? ch : app->min_height, nullptr);
    }
    if (g_dsp.present) g_dsp.present();
}

// ---------------------------------------------------------------- procedure

intptr_t jx_dsp_window_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Messages can arrive before init has stored the descriptor or after a reset. The handlers
    // below read it, so the default procedure takes these.
    if (!g_dsp.app) return jx_plat_window_default_proc(window, message, wparam, lparam);
    switch (message) {
        case WM_DESTROY: {
            // Queues the quit that ends the message loop. The handle is forgotten after the
            // default procedure has seen the message.
            jx_plat_events()->post_quit(0);
            JX_LRESULT result = jx_plat_window_default_proc(window, message, wparam, lparam);
            // The platform window goes with its procedure.
            if (window == g_dsp.main_window) jx_dsp_window_destroy();
            return result;
        }
        case WM_MOVE:
            // While the engine is active it places the window itself, so only moves made during a
            // drag or in the background are followed.
            if (!jx_dsp_active) jx_dsp_window_update();
            break;
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED && wparam != SIZE_MAXIMIZED && !jx_dsp_active) jx_dsp_window_update();
            break;
        case WM_ACTIVATE: return on_activate(window, message, wparam, lparam);
        case WM_PAINT:
            if (!jx_dsp_active) break;
            // Windowed, the splash owns the screen: the main window shows the last frame.
            if (jx_dsp_ready && !jx_dsp_fullscreen && jx_dsp_splash_window() && g_dsp.present) g_dsp.present();
            return 1;
        case WM_DISPLAYCHANGE:
            if (jx_dsp_ready) {
                if (video_flags() & JX_VIDEO_FULLSCREEN_ONLY) {
                    // A full-screen-only video does not adapt to a foreign mode; it is minimised
                    // instead.
                    jx_dsp_post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
                } else {
                    // The new width is in the low word and the height in the high word: 0x01E00280
                    // is 640 by 480. The depth comes in wparam.
                    uint32_t w = static_cast<uint32_t>(lparam) & 0xFFFF,
                             h = (static_cast<uint32_t>(lparam) >> 16) & 0xFFFF;
                    const JX_VIDEO_MODE *m = current_mode();
                    int16_t depth = static_cast<int16_t>(wparam);
                    // A change that matches the current mode needs no switch, which keeps a report
                    // of the engine's own mode from starting another one.
                    if (m && (m->width != w || m->height != h || m->bpp != depth)) {
                        int16_t n = jx_dsp_video_mode_find(w, h, depth);
                        if (n >= 0) jx_dsp_video_mode_switch(n);
                    }
                }
            }
            break;
        case WM_NCPAINT:
        case WM_NCACTIVATE:
            // Skipping the default procedure keeps it from drawing the frame and caption over the
            // picture or the splash.
            if (jx_dsp_active && jx_dsp_ready && (jx_dsp_fullscreen || jx_dsp_splash_window())) return 0;
            break;
        case WM_KEYDOWN:
            // The range check also protects resize_key, which uses the key as an index into four
            // steps.
            if (wparam >= '1' && wparam <= '4' && jx_dsp_fullscreen) resize_key(static_cast<uint32_t>(wparam));
            if (wparam == VK_F4) {
                jx_dsp_post(WM_SYSKEYUP, VK_RETURN, 0);
                jx_dsp_click();
            }
            if (wparam == VK_F9) jx_dsp_snapshot();
            break;
        case WM_SYSKEYUP:
            if (wparam == VK_TAB && jx_dsp_fullscreen && !jx_dsp_minimized) {
                // Just queued, so the state is saved and the toggle made before on_syscommand sees
                // it. The save there then finds a value and leaves it alone.
                jx_dsp_post(WM_SYSCOMMAND, SC_MINIMIZE, 0);
                save_fullscreen_state();
                jx_dsp_minimized = 1;
                jx_dsp_fullscreen_toggle();
            } else if (wparam == VK_RETURN &&
                       (jx_dsp_minimized ||
                        (g_dsp.video && !(g_dsp.video->flags & (JX_VIDEO_WINDOWED_ONLY | JX_VIDEO_FULLSCREEN_ONLY))))) {
                // A minimised window may toggle whatever the video's flags say. Otherwise a video
                // must be set and must allow both window and full screen.
                jx_dsp_fullscreen_toggle();
            }
            break;
        case WM_COMMAND: return on_command(window, message, wparam, lparam);
        case WM_SYSCOMMAND: return on_syscommand(window, message, wparam, lparam);
        case WM_LBUTTONDOWN:
            // Clicks are also posted by the engine itself, and one that arrives late must not wake
            // a minimised window.
            if (jx_dsp_minimized) break;
            jx_dsp_set_active(1);
            jx_dsp_minimized = 0;
            if ((video_flags() & JX_VIDEO_FULLSCREEN_ONLY) && !jx_dsp_fullscreen) jx_dsp_fullscreen_toggle();
            if (jx_dsp_fullscreen && jx_dsp_3d_running) jx_dsp_strip_frame();
            if (jx_dsp_ready) jx_dsp_refresh();
            jx_dsp_set_active(1);
            break;
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE: return on_menu_loop(window, message, wparam, lparam);
        case WM_DEVICECHANGE: return on_device_change(window, message, wparam, lparam);
        default:
            if (message == JX_WM_INSTANCE_RAISE) {
                // A second copy asked for us: restore when minimised, else raise.
                if (jx_dsp_minimized)
                    jx_dsp_post(WM_SYSCOMMAND, SC_RESTORE, 0);
                else if (g_dsp.main_window)
                    win()->raise(g_dsp.main_window);
                return 0;
            }
            break;
    }
    // Reached by the cases that end in break, so the system's own handling follows the engine's.
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}
