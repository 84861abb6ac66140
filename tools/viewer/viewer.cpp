// jxview: the first program to look at. It opens the display exactly as the
// game does (the game's descriptor and video set-up: the OpenGL back end, full
// screen only, game depth 16, an 800 x 600 virtual screen), loads the picture
// named on its command line with jx_bit_load and draws it every frame through
// jx_bit_copy, scaled to the whole virtual screen, until Esc, the window's
// close or the time limit. F9 takes a snapshot, as in the game.
//
//   jxview picture.png [--seconds N] [--snapshot-frame N]
//
// --seconds N          end after N seconds (0: no limit, the default)
// --snapshot-frame N   take a snapshot (F9) at frame N
// --count-frames       say on standard error at the end how many frames were
//                      drawn (a still picture is drawn again only when a
//                      message arrives or a snapshot is to come)
// --help               print this usage and end (code 0)
// It runs in the folder that holds it (the game's folder); the picture's name
// is relative to the folder it was started from.
// Exit code 0 after an ordered end, 1 when the picture or the display fails,
// 2 for a usage error (an unknown option, a number that is not one).
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "engine/display/jx_display.h"
#include "engine/display/jx_language.h"
#include "engine/gl/gen_wrap.h"
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"

namespace {

struct VIEWER {
    JX_MEM_CONFIG mem{0, 0};
    JX_MODULE_CONFIG module{0};
    JX_IO_CONFIG io{0, nullptr, "Kelmora.ini"};
    JX_DSP_PRESET presets[5] = {{320, 200, 1}, {640, 480, 2}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};
    std::atomic<uint32_t> active{0}, ready{0};
    uint32_t fullscreen = 0, low = 0, high = 0;
    JX_DSP_APP app{};
    JX_VIDEO_MODE mode{};
    JX_BITMAP screen{};
    JX_DSP_VIDEO_SETUP video{};
    JX_BITMAP picture{};
    int running = 1;
    int closed = 0;
};
VIEWER g_view;

int no_texts() { return 1; }

intptr_t viewer_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_KEYDOWN && wparam == VK_ESCAPE) jx_dsp_request_quit();
    if (message == WM_CLOSE && !g_view.closed) {
        // The game's order: the picture, then the display (desktop mode back).
        jx_bit_free(&g_view.picture);
        jx_dsp_close();
        g_view.closed = 1;
    }
    return jx_dsp_window_proc(window, message, wparam, lparam);
}

void describe_as_the_game() {
    JX_DSP_APP &a = g_view.app;
    a.class_name = "KelmoraViewer";
    a.title = "Kelmora picture viewer";
    a.menu_name = a.resource_name = a.icon_name = "KELMORA";
    a.presets = g_view.presets;
    a.x = a.y = -1;
    a.virtual_width = 800;
    a.virtual_height = 600;
    a.min_width = 640;
    a.min_height = 480;
    a.display_menu_pos = 1;
    a.size_menu_pos = 7;
    a.mode_item_pos = 2;
    a.menu_callback = no_texts;
    a.active_flag = &g_view.active;
    a.ready_flag = &g_view.ready;
    a.fullscreen_flag = &g_view.fullscreen;
    a.low_res_flag = &g_view.low;
    a.high_res_flag = &g_view.high;
    a.command_line = "";
    a.show_command = 1;
    a.window_proc = viewer_proc;
    JX_DSP_VIDEO_SETUP &v = g_view.video;
    v.mode_copy = &g_view.mode;
    v.screen_copy = &g_view.screen;
    v.keep_aspect = 1;
    v.flags = JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY;
    v.game_depth = 16;
}

void start_core() {
    jx_mem_init(&g_view.mem);
    jx_error_init(&g_view.module);
    jx_list_init(&g_view.module);
    jx_string_init(&g_view.module);
    jx_io_init(&g_view.io);
    jx_io_init_user_folder("Kelmora.ini", "Kelmora");
}

void stop_core() {
    jx_lng_free(g_view.app.languages);
    gen_wrap_deinit();
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    jx_mem_deinit();
}

constexpr const char *USAGE =
    "usage: jxview picture [--seconds N] [--snapshot-frame N]\n"
    "  shows the picture as the game opens its display; Esc ends, F9 takes a snapshot\n"
    "  --seconds N          end after N seconds (0: no limit, the default)\n"
    "  --snapshot-frame N   take a snapshot at frame N\n"
    "  --count-frames       say at the end how many frames were drawn\n";

// A whole non-negative decimal number; false for anything else.
bool whole_number(const char *text, long *out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno || v < 0) return false;
    *out = v;
    return true;
}

int usage_error(const char *what, const char *arg) {
    std::fprintf(stderr, "jxview: %s %s\n%s", what, arg, USAGE);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    const char *name = nullptr;
    long seconds = 0, snapshot_frame = -1;
    bool count_frames = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (!std::strcmp(a, "--count-frames")) {
            count_frames = true;
        } else if (!std::strcmp(a, "--seconds") || !std::strcmp(a, "--snapshot-frame")) {
            if (i + 1 >= argc) return usage_error("a number must follow", a);
            if (!whole_number(argv[++i], !std::strcmp(a, "--seconds") ? &seconds : &snapshot_frame))
                return usage_error("not a number of frames or seconds:", argv[i]);
        } else if (a[0] == '-' && a[1]) {
            return usage_error("unknown option", a);
        } else if (name) {
            return usage_error("one picture only, not also", a);
        } else {
            name = a;
        }
    }
    if (!name) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // The game's folder is the one that holds the viewer; the picture's name
    // is taken relative to the folder the user was in.
    char user_folder[JX_IO_PATH_MAX], picture[JX_IO_PATH_MAX];
    jx_io_enter_program_folder(user_folder, sizeof user_folder);
    if (!jx_io_user_name(user_folder, name, picture, sizeof picture)) return usage_error("name too long:", name);
    start_core();
    if (!jx_bit_load(&g_view.picture, picture, JX_BIT_LOAD_PALETTE)) {
        std::fprintf(stderr, "jxview: cannot read the picture %s\n", name);
        stop_core();
        return 1;
    }
    describe_as_the_game();
    jx_dsp_3d_set_provider(gen_wrap_interface_get);
    if (!jx_dsp_init(&g_view.app) || !jx_dsp_open(&g_view.video) || !gen_wrap_context_ready()) {
        std::fprintf(stderr, "jxview: the display could not be opened\n");
        jx_bit_free(&g_view.picture);
        jx_dsp_close();
        jx_dsp_window_destroy();
        stop_core();
        return 1;
    }
    // The display module leaves showing the window to the program, as the
    // game's entry shows its main window after display open.
    jx_plat_window()->show(jx_dsp_main_window(), SW_SHOW);
    const JX_PLAT_EVENTS *events = jx_plat_events();
    uint32_t start = jx_plat_time()->ticks();
    // A still picture is drawn again only when something happened (a message
    // came: the window was shown, uncovered or changed mode, a key) or while
    // a snapshot is still to come; otherwise the viewer waits in the queue.
    bool changed = true;
    long frame = 0;
    while (g_view.running) {
        JX_MSG msg;
        while (events->peek(&msg)) {
            if (msg.message == WM_QUIT) {
                g_view.running = 0;
                break;
            }
            events->dispatch(&msg);
            changed = true;
        }
        if (!g_view.running || g_view.closed) break;
        if (seconds > 0 && jx_plat_time()->ticks() - start >= uint32_t(seconds) * 1000u) {
            jx_dsp_request_quit();
            continue;
        }
        if (!changed && frame > snapshot_frame) {
            events->wait(50);
            continue;
        }
        jx_bit_copy(&g_view.screen, &g_view.picture, nullptr, nullptr, JX_BIT_COPY_SCALE);
        if (frame == snapshot_frame) jx_dsp_snapshot();
        jx_dsp_display_update();
        ++frame;
        changed = false;
        jx_plat_time()->sleep(10);   // no vertical sync: pace the frames
    }
    if (count_frames) std::fprintf(stderr, "jxview: %ld frames drawn\n", frame);
    if (!g_view.closed) {
        jx_bit_free(&g_view.picture);
        jx_dsp_close();
    }
    jx_dsp_window_destroy();
    stop_core();
    return 0;
}
