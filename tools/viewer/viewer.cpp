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
// Exit code 0 after an ordered end, 1 when the picture or the display fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_bit_file.h"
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

}  // namespace

int main(int argc, char **argv) {
    const char *name = nullptr;
    long seconds = 0, snapshot_frame = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--snapshot-frame") && i + 1 < argc)
            snapshot_frame = std::strtol(argv[++i], nullptr, 10);
        else
            name = argv[i];
    }
    if (!name) {
        std::fprintf(stderr, "usage: jxview picture [--seconds N] [--snapshot-frame N]\n");
        return 1;
    }
    tool_core_start(&g_view.display);
    if (!jx_bit_load(&g_view.picture, name, JX_BIT_LOAD_PALETTE)) {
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
    for (long frame = 0; g_view.running; ++frame) {
        g_view.running = tool_display_pump();
        if (!g_view.running || g_view.closed) break;
        if (seconds > 0 && jx_plat_time()->ticks() - start >= uint32_t(seconds) * 1000u) {
            jx_dsp_request_quit();
            continue;
        }
        jx_bit_copy(&g_view.display.screen, &g_view.picture, nullptr, nullptr, JX_BIT_COPY_SCALE);
        if (frame == snapshot_frame) jx_dsp_snapshot();
        jx_dsp_display_update();
        jx_plat_time()->sleep(10);   // no vertical sync: pace the frames
    }
    if (!g_view.closed) {
        jx_bit_free(&g_view.picture);
        jx_dsp_close();
    }
    jx_dsp_window_destroy();
    tool_core_stop(&g_view.display);
    return 0;
}
