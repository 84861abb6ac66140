// The display probe: a small program that opens the display with the game's
// descriptor and video set-up on the real platform, for the tests that need
// an X server. Its 3D table changes the display mode through the platform as
// the OpenGL back end does, and draws nothing.
//
//   display_probe CLASS [-stop]
//
// Settings, "Warning.txt" and the lock go where U3_APP_DATA_PATH and
// XDG_RUNTIME_DIR point. After display open it writes "ready" into the file
// named by PROBE_READY, then runs the message loop. A file named "message"
// in the current folder makes it show an engine message (once); a file named
// "fatal" makes it end at once with exit(1), as a fatal error does. WM_CLOSE
// shuts the display down in order (exit code 0). Exit code 3: another copy.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/core/jx_string.h"
#include "engine/display/jx_display.h"
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "game/game_layout.h"

namespace {

JX_MEM_CONFIG g_mem{0, 0};
JX_MODULE_CONFIG g_module{0};
JX_IO_CONFIG g_io{0, nullptr, "Kelmora.ini"};
JX_DSP_PRESET g_presets[] = {{320, 200, 1}, {640, 480, 2}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};
std::atomic<uint32_t> g_active{0}, g_ready{0};
uint32_t g_fullscreen, g_low, g_high;
JX_VIDEO_MODE g_mode_copy;
JX_BITMAP g_screen_copy;
int g_closed;

uint32_t probe_init(void *, const JX_RECT *, const char **renderer, const char **vendor) {
    *renderer = "probe";
    *vendor = "probe";
    return 8;
}
int probe_mode_set(JX_VIDEO_MODE *mode, uint32_t fullscreen) {
    JX_PLAT_MODE m{mode->width, mode->height, mode->bpp, mode->refresh, 0};
    if (fullscreen) return jx_plat_window()->mode_set(jx_dsp_main_window(), &m);
    return jx_plat_window()->mode_leave(jx_dsp_main_window());
}
void probe_nothing() {}
int probe_resize(const JX_RECT *) { return 1; }

// The slots left NULL keep their defaults when installed.
const JX_DSP_3D_INTERFACE k_probe_3d = {
    .init = probe_init,
    .deinit = probe_nothing,
    .video_mode_set = probe_mode_set,
    .resize = probe_resize,
    .flush = probe_nothing,
    .bit_put = nullptr,
    .bit_save = nullptr,
    .bit_free = nullptr,
    .screen_clear = nullptr,
    .display_update = probe_nothing,
    .draw_pixel = nullptr,
    .draw_line = nullptr,
    .draw_rectangle = nullptr,
    .draw_circle = nullptr,
    .get_pixel = nullptr,
};
const JX_DSP_3D_INTERFACE *provider() { return &k_probe_3d; }

intptr_t probe_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CLOSE && !g_closed) {
        g_closed = 1;
        jx_dsp_close();
    }
    return jx_dsp_window_proc(window, message, wparam, lparam);
}

int exists(const char *name) { return std::ifstream(name).good(); }

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    std::string command_line;
    for (int i = 2; i < argc; ++i) command_line += std::string(" ") + argv[i];
    jx_mem_init(&g_mem);
    jx_error_init(&g_module);
    jx_list_init(&g_module);
    jx_string_init(&g_module);
    jx_io_init(&g_io);
    jx_io_init_user_folder("Kelmora.ini", "Kelmora");
    jx_dsp_3d_set_provider(provider);
    static JX_DSP_APP app{};
    app.class_name = argv[1];
    app.title = "Kelmora probe";
    app.presets = g_presets;
    describe_game_layout(&app);
    app.active_flag = &g_active;
    app.ready_flag = &g_ready;
    app.fullscreen_flag = &g_fullscreen;
    app.low_res_flag = &g_low;
    app.high_res_flag = &g_high;
    app.command_line = command_line.c_str();
    app.window_proc = probe_proc;
    if (!jx_dsp_init(&app)) {
        printf("another copy\n");
        return 3;
    }
    static JX_DSP_VIDEO_SETUP video{0, &g_mode_copy, &g_screen_copy, nullptr, 1, JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY,
                                    16};
    if (!jx_dsp_open(&video)) return 4;
    jx_plat_window()->show(jx_dsp_main_window(), SW_SHOW);
    if (const char *ready = getenv("PROBE_READY")) std::ofstream(ready) << "ready\n";
    int messaged = 0;
    for (int pass = 0; pass < 6000; ++pass) {
        JX_MSG msg{};
        while (jx_plat_events()->peek(&msg)) {
            if (msg.message == WM_QUIT) {
                jx_dsp_window_destroy();
                return 0;
            }
            jx_plat_events()->dispatch(&msg);
        }
        if (!messaged && exists("message")) {
            messaged = 1;
            jx_dsp_message("probe message", nullptr, MB_OK);
            std::ofstream("message.done") << "done\n";
        }
        if (exists("fatal")) exit(1);  // no display close: the exit hook must restore the desktop
        jx_plat_time()->sleep(10);
    }
    return 5;
}
