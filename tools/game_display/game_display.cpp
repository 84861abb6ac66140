// The display tools' shared start: the core and the display as the game has them.
#include "tools/game_display/game_display.h"

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_string.h"
#include "engine/display/jx_language.h"
#include "engine/gl/gen_wrap.h"
#include "game/game_layout.h"
#include "platform/plat_events.h"
#include "platform/plat_window.h"

static int no_texts() { return 1; }

// The memory manager starts first and, in tool_core_stop, ends last, so the other modules live
// wholly within its lifetime.
void tool_core_start(TOOL_DISPLAY *d) {
    jx_mem_init(&d->mem);
    jx_error_init(&d->module);
    jx_list_init(&d->module);
    jx_string_init(&d->module);
    jx_io_init(&d->io);
    jx_io_init_user_folder("Kelmora.ini", "Kelmora");
}

void tool_core_stop(TOOL_DISPLAY *d) {
    jx_lng_free(d->app.languages);
    gen_wrap_deinit();
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    jx_mem_deinit();
}

// The descriptor and set-up keep addresses of members of *d, so *d must stay in place for as long
// as the display uses them.
void tool_describe_as_the_game(TOOL_DISPLAY *d, const char *class_name, const char *title, JX_WNDPROC window_proc) {
    JX_DSP_APP &a = d->app;
    a.class_name = class_name;
    a.title = title;
    describe_game_layout(&a);
    a.resource_name = a.icon_name = "KELMORA";
    a.presets = d->presets;
    a.menu_callback = no_texts;
    a.active_flag = &d->active;
    a.ready_flag = &d->ready;
    a.fullscreen_flag = &d->fullscreen;
    a.low_res_flag = &d->low;
    a.high_res_flag = &d->high;
    a.command_line = "";
    a.show_command = 1;
    a.window_proc = window_proc;
    JX_DSP_VIDEO_SETUP &v = d->video;
    v.mode_copy = &d->mode;
    v.screen_copy = &d->screen;
    v.keep_aspect = 1;
    v.flags = JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY;
    v.game_depth = 16;
}

int tool_display_open(TOOL_DISPLAY *d) {
    jx_dsp_3d_set_provider(gen_wrap_interface_get);
    // The chain stops at the first failure, and the same two teardown calls follow whichever step
    // failed.
    if (!jx_dsp_init(&d->app) || !jx_dsp_open(&d->video) || !gen_wrap_context_ready()) {
        jx_dsp_close();
        jx_dsp_window_destroy();
        return 0;
    }
    jx_plat_window()->show(jx_dsp_main_window(), SW_SHOW);
    return 1;
}

int tool_display_pump(bool *dispatched) {
    const JX_PLAT_EVENTS *events = jx_plat_events();
    JX_MSG msg;
    while (events->peek(&msg)) {
        // WM_QUIT is not dispatched, and messages behind it stay in the queue. The flag is only
        // ever raised here, so the caller clears it before each call.
        if (msg.message == WM_QUIT) return 0;
        events->dispatch(&msg);
        if (dispatched) *dispatched = true;
    }
    return 1;
}

uint32_t tool_steps_due(uint32_t *step_clock, uint32_t now) {
    constexpr uint32_t step_ms = 10, max_steps = 20;
    // The clock also moves past steps that the clamp drops, so a long stall is not caught up
    // later: 357 ms gives 35 steps, advances the clock by 350, returns 20 and leaves 7 ms for the
    // next call. Unsigned subtraction keeps this right when the millisecond counter wraps.
    uint32_t steps = (now - *step_clock) / step_ms;
    *step_clock += steps * step_ms;
    return steps > max_steps ? max_steps : steps;
}

// Backslashes already present are kept, so converting a name twice is harmless; name must not be
// null.
std::string tool_engine_name(const char *name) {
    std::string s = name;
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}
