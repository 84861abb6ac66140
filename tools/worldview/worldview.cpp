// worldview: the first look at a level. It opens the display exactly as the
// game does (the OpenGL back end, full screen only, game depth 16, an 800 x
// 600 virtual screen), loads a level of the content through Load_Level with
// its real textures, and shows it every frame with the level's background
// from the game's camera over the start tile, running the world's logic at
// 100 steps per second. Run it from the game folder.
//
//   worldview LEVEL [--camera X,Y,Z] [--editor] [--seconds N] [--snapshot FILE]
//
// LEVEL               a level number (level\levelN.map) or a map file name
// --camera X,Y,Z      look from there instead of the start position
// --editor            start in the editor view (E switches it)
// --seconds N         end after N seconds (0: no limit, the default)
// --snapshot FILE     once the view has settled, write the frame to FILE as
//                     F9 does (a TGA); the world then stands still, so the
//                     screen keeps showing what the file holds
// Keys: arrows move the camera across and along the rows, Page Up and Page
// Down move it up and down, Home goes back to the start, E switches between
// the game's view and the editor view (every cell, with the numbers of the
// cell four rows ahead in the editor font "data\font.dat"), F9 takes a
// snapshot (Snap%04d.tga in the per-user folder), Esc ends.
// Exit code 0 after an ordered end, 1 when the level or the display fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/display_state/dsp_state.h"
#include "engine/display/jx_display.h"
#include "game/world/game_errors.h"
#include "game/world/level_textures.h"
#include "game/world/world_anim.h"
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "tools/game_display/game_display.h"
#include "tools/worldview/view_scene.h"

namespace {

constexpr double STEP_SPEED = 0.3;
constexpr double CAMERA_MOVE = 2.0;  // units per key press or repeat
constexpr long SNAPSHOT_FRAME = 20;  // frames drawn before --snapshot is taken

struct VIEWER {
    TOOL_DISPLAY display;
    VIEW_CAMERA start{}, camera{};
    int level_loaded = 0;
    int running = 1;
    int closed = 0;
    int still = 0;     // the world stands still (after --snapshot)
    uint8_t mode = 0;  // 0 the game's view, 1 the editor view
};
VIEWER g_view;

// The world's part of the logic step: the animated bitmaps, the moving cells
// and the path objects, each with t = 3 x the step speed, in the game's order.
void world_step() {
    const double t = 3.0 * STEP_SPEED;
    Animate_Bitmaps(t);
    Animate_Moving_Cells(t);
    Animate_Objects(t);
}

void free_level() {
    if (g_view.level_loaded) {
        Free_Editor_Font();
        View_Level_Free();
        g_view.level_loaded = 0;
    }
}

void move_camera(uintptr_t key) {
    VIEW_CAMERA &c = g_view.camera;
    switch (key) {
        case VK_LEFT: c.x -= CAMERA_MOVE; break;
        case VK_RIGHT: c.x += CAMERA_MOVE; break;
        case VK_UP: c.z -= CAMERA_MOVE; break;
        case VK_DOWN: c.z += CAMERA_MOVE; break;
        case VK_PRIOR: c.y += CAMERA_MOVE; break;
        case VK_NEXT: c.y -= CAMERA_MOVE; break;
        case VK_HOME: c = g_view.start; break;
        case 'E': g_view.mode ^= 1; break;
        default: break;
    }
}

intptr_t viewer_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_KEYDOWN && wparam == VK_ESCAPE) jx_dsp_request_quit();
    if (message == WM_KEYDOWN) move_camera(wparam);
    if (message == WM_CLOSE && !g_view.closed) {
        // The game's order: the level and its textures, then the display.
        free_level();
        jx_dsp_close();
        g_view.closed = 1;
    }
    return jx_dsp_window_proc(window, message, wparam, lparam);
}

struct OPTIONS {
    const char *level = nullptr;
    long seconds = 0;
    const char *snapshot = nullptr;
    int camera_given = 0;
    int editor = 0;
    VIEW_CAMERA camera{};
};

int parse(int argc, char **argv, OPTIONS *o) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            o->seconds = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--snapshot") && i + 1 < argc) {
            o->snapshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--editor")) {
            o->editor = 1;
        } else if (!std::strcmp(argv[i], "--camera") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%lf,%lf,%lf", &o->camera.x, &o->camera.y, &o->camera.z) != 3) return 0;
            o->camera_given = 1;
        } else if (argv[i][0] == '-') {
            return 0;
        } else {
            o->level = argv[i];
        }
    }
    return o->level != nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    OPTIONS options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(stderr, "usage: worldview LEVEL [--camera X,Y,Z] [--editor] [--seconds N] [--snapshot FILE]\n");
        return argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) ? 0 : 1;
    }
    const int level = std::atoi(options.level);
    const std::string map = tool_engine_name(options.level);
    tool_core_start(&g_view.display);
    // A level the loader refuses ends the program through here.
    Show_Error_Set_Close_Request([] { jx_dsp_request_quit(); });
    tool_describe_as_the_game(&g_view.display, "KelmoraWorldView", "Kelmora world viewer", viewer_proc);
    if (!tool_display_open(&g_view.display)) {
        std::fprintf(stderr, "worldview: the display could not be opened\n");
        tool_core_stop(&g_view.display);
        return 1;
    }
    if (View_Level_Load(level, level > 0 && map.find('.') == std::string::npos ? nullptr : map.c_str()) != 0) {
        std::fprintf(stderr, "worldview: the level %s could not be loaded\n", options.level);
        jx_dsp_close();
        jx_dsp_window_destroy();
        tool_core_stop(&g_view.display);
        return 1;
    }
    g_view.level_loaded = 1;
    Load_Editor_Font("data\\font.dat");
    g_view.mode = uint8_t(options.editor);
    View_Start_Camera(&g_view.start);
    g_view.camera = options.camera_given ? options.camera : g_view.start;
    if (options.camera_given) g_view.start = options.camera;
    std::printf("worldview: camera %.2f,%.2f,%.2f\n", g_view.camera.x, g_view.camera.y, g_view.camera.z);
    std::fflush(stdout);

    const uint32_t start = jx_plat_time()->ticks();
    uint32_t step_clock = start;
    for (long frame = 0; g_view.running; ++frame) {
        g_view.running = tool_display_pump();
        if (!g_view.running || g_view.closed) break;
        const uint32_t now = jx_plat_time()->ticks();
        if (options.seconds > 0 && now - start >= uint32_t(options.seconds) * 1000u) {
            jx_dsp_request_quit();
            continue;
        }
        uint32_t steps = tool_steps_due(&step_clock, now);
        for (uint32_t i = 0; i < steps && !g_view.still; ++i) world_step();
        View_Draw(&g_view.camera, g_view.mode);
        if (options.snapshot && frame == SNAPSHOT_FRAME) {
            jx_bit_save(&jx_dsp_virtual_screen, tool_engine_name(options.snapshot).c_str(), nullptr, 0);
            g_view.still = 1;
        }
        jx_dsp_display_update();
        jx_plat_time()->sleep(2);  // no vertical sync: let the steps come
    }
    if (!g_view.closed) {
        free_level();
        jx_dsp_close();
    }
    jx_dsp_window_destroy();
    tool_core_stop(&g_view.display);
    return 0;
}
