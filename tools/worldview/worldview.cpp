// worldview: the first look at a level. It opens the display exactly as the
// game does (the OpenGL back end, full screen only, game depth 16, an 800 x
// 600 virtual screen), loads a level of the content through Load_Level with
// its real textures, and shows it every frame with the level's background
// from the game's camera over the start tile, running the world's logic at
// 100 steps per second. Run it from the game folder.
//
//   worldview LEVEL [--camera X,Y,Z] [--seconds N] [--snapshot FILE]
//
// LEVEL               a level number (level\levelN.map) or a map file name
// --camera X,Y,Z      look from there instead of the start position
// --seconds N         end after N seconds (0: no limit, the default)
// --snapshot FILE     once the view has settled, write the frame to FILE as
//                     F9 does (a TGA); the world then stands still, so the
//                     screen keeps showing what the file holds
// Keys: arrows move the camera across and along the rows, Page Up and Page
// Down move it up and down, Home goes back to the start, F9 takes a
// snapshot (Snap%04d.tga in the per-user folder), Esc ends.
// Exit code 0 after an ordered end, 1 when the level or the display fails.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "engine/display/dsp_state.h"
#include "engine/display/jx_display.h"
#include "engine/display/jx_language.h"
#include "engine/gl/gen_wrap.h"
#include "game/world/game_errors.h"
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"
#include "tools/worldview/view_scene.h"

namespace {

constexpr uint32_t STEP_MS = 10;             // 100 logic steps a second
constexpr uint32_t MAX_STEPS_PER_FRAME = 20;  // as the main loop clamps its ticks
constexpr double STEP_SPEED = 0.3;
constexpr double CAMERA_MOVE = 2.0;           // units per key press or repeat
constexpr long SNAPSHOT_FRAME = 20;           // frames drawn before --snapshot is taken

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
    VIEW_CAMERA start{}, camera{};
    int level_loaded = 0;
    int running = 1;
    int closed = 0;
    int still = 0;   // the world stands still (after --snapshot)
};
VIEWER g_view;

// The logic step. The world's animators (animated bitmaps, moving cells,
// path objects, each with t = 3 x the step speed) are called from here once
// they are connected; until then the world stands still.
using VIEW_STEP_HOOK = void (*)(double t);
VIEW_STEP_HOOK g_step_hook = nullptr;

void world_step() {
    if (g_step_hook != nullptr) g_step_hook(3.0 * STEP_SPEED);
}

int no_texts() { return 1; }

void free_level() {
    if (g_view.level_loaded) {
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

void describe_as_the_game() {
    JX_DSP_APP &a = g_view.app;
    a.class_name = "KelmoraWorldView";
    a.title = "Kelmora world viewer";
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

// The engine's form of a file name ("\" between folders).
std::string engine_name(const char *name) {
    std::string s = name;
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

struct OPTIONS {
    const char *level = nullptr;
    long seconds = 0;
    const char *snapshot = nullptr;
    int camera_given = 0;
    VIEW_CAMERA camera{};
};

int parse(int argc, char **argv, OPTIONS *o) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            o->seconds = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--snapshot") && i + 1 < argc) {
            o->snapshot = argv[++i];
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
        std::fprintf(stderr, "usage: worldview LEVEL [--camera X,Y,Z] [--seconds N] [--snapshot FILE]\n");
        return argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) ? 0 : 1;
    }
    const int level = std::atoi(options.level);
    const std::string map = engine_name(options.level);
    start_core();
    // A level the loader refuses ends the program through here.
    Show_Error_Set_Close_Request([] { jx_dsp_request_quit(); });
    describe_as_the_game();
    jx_dsp_3d_set_provider(gen_wrap_interface_get);
    if (!jx_dsp_init(&g_view.app) || !jx_dsp_open(&g_view.video) || !gen_wrap_context_ready()) {
        std::fprintf(stderr, "worldview: the display could not be opened\n");
        jx_dsp_close();
        jx_dsp_window_destroy();
        stop_core();
        return 1;
    }
    jx_plat_window()->show(jx_dsp_main_window(), SW_SHOW);
    if (View_Level_Load(level, level > 0 && map.find('.') == std::string::npos ? nullptr : map.c_str()) != 0) {
        std::fprintf(stderr, "worldview: the level %s could not be loaded\n", options.level);
        jx_dsp_close();
        jx_dsp_window_destroy();
        stop_core();
        return 1;
    }
    g_view.level_loaded = 1;
    View_Start_Camera(&g_view.start);
    g_view.camera = options.camera_given ? options.camera : g_view.start;
    if (options.camera_given) g_view.start = options.camera;
    std::printf("worldview: camera %.2f,%.2f,%.2f\n", g_view.camera.x, g_view.camera.y, g_view.camera.z);
    std::fflush(stdout);

    const JX_PLAT_EVENTS *events = jx_plat_events();
    const uint32_t start = jx_plat_time()->ticks();
    uint32_t step_clock = start;
    for (long frame = 0; g_view.running; ++frame) {
        JX_MSG msg;
        while (events->peek(&msg)) {
            if (msg.message == WM_QUIT) {
                g_view.running = 0;
                break;
            }
            events->dispatch(&msg);
        }
        if (!g_view.running || g_view.closed) break;
        const uint32_t now = jx_plat_time()->ticks();
        if (options.seconds > 0 && now - start >= uint32_t(options.seconds) * 1000u) {
            jx_dsp_request_quit();
            continue;
        }
        uint32_t steps = (now - step_clock) / STEP_MS;
        step_clock += steps * STEP_MS;
        if (steps > MAX_STEPS_PER_FRAME) steps = MAX_STEPS_PER_FRAME;
        for (uint32_t i = 0; i < steps && !g_view.still; ++i) world_step();
        View_Draw(&g_view.camera);
        if (options.snapshot && frame == SNAPSHOT_FRAME) {
            jx_bit_save(&jx_dsp_virtual_screen, engine_name(options.snapshot).c_str(), nullptr, 0);
            g_view.still = 1;
        }
        jx_dsp_display_update();
        jx_plat_time()->sleep(2);   // no vertical sync: let the steps come
    }
    if (!g_view.closed) {
        free_level();
        jx_dsp_close();
    }
    jx_dsp_window_destroy();
    stop_core();
    return 0;
}
