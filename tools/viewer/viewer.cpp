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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/core/jx_io.h"
#include "engine/display/jx_display.h"
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "tools/game_display/game_display.h"

namespace {

struct VIEWER {
    TOOL_DISPLAY display;
    JX_BITMAP picture{};
    int running = 1;
    int closed = 0;
};
VIEWER g_view;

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
    tool_core_start(&g_view.display);
    if (!jx_bit_load(&g_view.picture, picture, JX_BIT_LOAD_PALETTE)) {
        std::fprintf(stderr, "jxview: cannot read the picture %s\n", name);
        tool_core_stop(&g_view.display);
        return 1;
    }
    tool_describe_as_the_game(&g_view.display, "KelmoraViewer", "Kelmora picture viewer", viewer_proc);
    if (!tool_display_open(&g_view.display)) {
        std::fprintf(stderr, "jxview: the display could not be opened\n");
        jx_bit_free(&g_view.picture);
        tool_core_stop(&g_view.display);
        return 1;
    }
    uint32_t start = jx_plat_time()->ticks();
    // A still picture is drawn again only when something happened (a message
    // came: the window was shown, uncovered or changed mode, a key) or while
    // a snapshot is still to come; otherwise the viewer waits in the queue.
    bool changed = true;
    long frame = 0;
    while (g_view.running) {
        g_view.running = tool_display_pump(&changed);
        if (!g_view.running || g_view.closed) break;
        if (seconds > 0 && jx_plat_time()->ticks() - start >= uint32_t(seconds) * 1000u) {
            jx_dsp_request_quit();
            continue;
        }
        if (!changed && frame > snapshot_frame) {
            jx_plat_events()->wait(50);
            continue;
        }
        jx_bit_copy(&g_view.display.screen, &g_view.picture, nullptr, nullptr, JX_BIT_COPY_SCALE);
        if (frame == snapshot_frame) jx_dsp_snapshot();
        jx_dsp_display_update();
        ++frame;
        changed = false;
        jx_plat_time()->sleep(10);  // no vertical sync: pace the frames
    }
    if (count_frames) std::fprintf(stderr, "jxview: %ld frames drawn\n", frame);
    if (!g_view.closed) {
        jx_bit_free(&g_view.picture);
        jx_dsp_close();
    }
    jx_dsp_window_destroy();
    tool_core_stop(&g_view.display);
    return 0;
}
