// scenetool: looks at a level being played. It opens the display exactly as
// the game does, sets the game up (Game_Init), starts level LEVEL and runs
// its frames as the main loop does: the logic steps (100 a second), the
// scene (background, world, objects), the overlay with the score display
// and, with --menu, a page of the menu open over the running scene. Run it
// from the game folder.
//
//   scenetool LEVEL [--menu NAME] [--fx N [--at-enemy]] [--seconds N] [--snapshot FILE]
//
// LEVEL             a level number (level\levelN.map)
// --menu NAME       main, quit, scores, endgame, options or sound: that page
//                   open (the scene keeps running under it)
// --fx N            starts particle effect N in the middle of the view every
//                   second (with --snapshot: three frames before the snapshot);
//                   the game's own particle system draws it
// --at-enemy        starts it instead where the rules start the burn and the
//                   stomp (5 and 6): at the projected point of the level's
//                   first enemy, (x × 1000, y × 1000 + 1000); the level starts
//                   without its entry glide, the hero invulnerable beside that
//                   enemy, and a snapshot runs no logic steps (the scene
//                   holds still while the effect plays)
// --seconds N       end after N seconds (0: no limit, the default)
// --snapshot FILE   run ten logic steps per frame (so that the picture is the
//                   same on every run), write frame 30 to FILE (a TGA) and
//                   then hold the scene still; --seconds then counts from
//                   the snapshot, however slow the frames were
// Keys as the game has them: arrows fly and walk, Space fires, P pauses, Esc
// opens the menu (arrows, Enter and Esc work it), Ctrl+Shift+I makes the hero
// invulnerable; F10 ends, F9 writes Snap%04d.tga into the per-user folder.
// The texts are read from "data\messages_en.txt" and "data\credits_en.txt".
// At the end it prints the level, score, lives and the menu's state.
// Exit code 0 after an ordered end, 1 when the level or the display fails.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/core/jx_io.h"
#include "engine/display_state/dsp_state.h"
#include "engine/display/jx_display.h"
#include "engine/gl/gen_wrap.h"
#include "game/front_end.h"
#include "game/game_hooks.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/scene.h"
#include "game/game_texts.h"
#include "game/game_wiring.h"
#include "game/scene_links.h"
#include "game/world/game_errors.h"
#include "game/world/game_text.h"
#include "game/world/level_pictures.h"
#include "game/world/world.h"
#include "game/world/world_objects.h"
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "tools/game_display/game_display.h"
#include "tools/worldview/view_scene.h"

namespace {

constexpr long SNAPSHOT_FRAME = 30;
constexpr uint32_t SNAPSHOT_STEPS = 10;  // a frame: 30 frames see the entry glide through
constexpr uint32_t FX_EVERY_MS = 1000;

struct MENU_NAME {
    const char *name;
    int page;
};
constexpr MENU_NAME k_menus[] = {
    {"main", MENU_PAGE_MAIN},        {"quit", MENU_PAGE_QUIT},       {"scores", MENU_PAGE_HISCORES},
    {"endgame", MENU_PAGE_END_GAME}, {"options", MENU_PAGE_OPTIONS}, {"sound", MENU_PAGE_SOUND},
};

// The game's texts as the tool reads them: every "#" line of a file is one
// entry, the rest of the line.
struct TEXTS {
    std::vector<std::string> lines;
    std::vector<char *> pointers;
    void read(const char *file_name) {
        JX_FILE *file = jx_io_fopen(file_name, "rb");
        if (file == nullptr) return;
        char line[1000];
        while (!Read_Line(file, line, sizeof line))
            if (line[0] == '#') lines.emplace_back(line + 1);
        jx_io_fclose(file);
        for (std::string &s : lines) pointers.push_back(s.data());
    }
};

// The keyboard from the window's key messages, as the input module would
// give it: held now, and held in the previous frame.
struct KEYBOARD {
    uint8_t down[256] = {}, before[256] = {};
} g_keys;

struct SCAN_KEY {
    int scan;
    uint32_t vk;
};
constexpr SCAN_KEY k_scan_keys[] = {
    {KEY_ESC, VK_ESCAPE}, {KEY_ENTER, VK_RETURN},  {KEY_SPACE, VK_SPACE},  {KEY_P, 'P'}, {KEY_F1, VK_F1},
    {KEY_TAB, VK_TAB},    {KEY_LCTRL, VK_CONTROL}, {KEY_LSHIFT, VK_SHIFT}, {KEY_I, 'I'}, {KEY_L, 'L'},
};

uint32_t vk_of(int scan) {
    for (const SCAN_KEY &k : k_scan_keys)
        if (k.scan == scan) return k.vk;
    return 0;
}

const KEYS_INPUT k_keyboard = {
    .held = [](int code) { return vk_of(code) != 0 && g_keys.down[vk_of(code)] ? 1 : 0; },
    .released =
        [](int code) { return vk_of(code) != 0 && g_keys.before[vk_of(code)] && !g_keys.down[vk_of(code)] ? 1 : 0; },
    .first_pressed =
        [] {
            for (int vk = 1; vk < 256; vk++)
                if (g_keys.down[vk]) return vk;
            return 0;
        },
    .controls =
        [] {
            static uint8_t bytes[CONTROL_COUNT];
            const uint8_t full = 0x80;
            bytes[CONTROL_UP] = g_keys.down[VK_UP] ? full : 0;
            bytes[CONTROL_DOWN] = g_keys.down[VK_DOWN] ? full : 0;
            bytes[CONTROL_LEFT] = g_keys.down[VK_LEFT] ? full : 0;
            bytes[CONTROL_RIGHT] = g_keys.down[VK_RIGHT] ? full : 0;
            bytes[CONTROL_FIRE] = g_keys.down[VK_SPACE] ? full : 0;
            return static_cast<const uint8_t *>(bytes);
        },
    .mouse_swapped = [] { return 0; },
};

struct SCENE_TOOL {
    TOOL_DISPLAY display;
    TEXTS messages, credits;
    int running = 1;
    int closed = 0;
    int game_set_up = 0;
    int fx = -1;
} g_tool;

intptr_t tool_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_KEYDOWN && wparam == VK_F10) jx_dsp_request_quit();
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && wparam < 256) g_keys.down[wparam] = message == WM_KEYDOWN;
    if (message == WM_CLOSE && !g_tool.closed) {
        // The game's order: its data, then the display.
        if (g_tool.game_set_up) Game_Data_Free();
        g_tool.game_set_up = 0;
        jx_dsp_close();
        g_tool.closed = 1;
    }
    return jx_dsp_window_proc(window, message, wparam, lparam);
}

int32_t level_param(int32_t level, char key) {
    const VIEW_LEVEL_PARAMS p = View_Level_Params("data\\levels.txt", level);
    return key == '!' ? p.background : key == '{' ? p.rows_before_darkening : key == '}' ? p.darkening_per_row : 0;
}

void install_links() {
    FRONT_END_LINKS links = {};
    links.game_messages = [] { return static_cast<char *const *>(g_tool.messages.pointers.data()); };
    links.game_message_count = [] { return static_cast<int32_t>(g_tool.messages.pointers.size()); };
    links.game_credits = [] { return static_cast<char *const *>(g_tool.credits.pointers.data()); };
    links.game_credit_count = [] { return static_cast<int32_t>(g_tool.credits.pointers.size()); };
    links.level_param = level_param;
    links.Present_Frame = [] { jx_dsp_display_update(); };
    Front_End_Links_Install(&links);
    GAME_HOOKS hooks = {};
    hooks.level_start = Level_Start_Screen;
    hooks.particle_fx_start = Scene_Particle_Start;
    hooks.project_point = Project_With_Camera;
    Game_Hooks_Install(&hooks);
    Game_Wiring_Install_Particles();
    Keys_Set_Input(&k_keyboard);
}

// Esc opens the menu of a game and pauses it (the game's menu update does
// this once it is connected).
void open_menu_on_escape() {
    if (mapa_teclado[KEY_ESC] != 1 || input_cooldown != 0) return;
    mapa_teclado[KEY_ESC] = 0;
    if (menu_open || name_entry || game_over_timer != 0 || end_countdown > 0) return;
    menu_open = 1;
    menu_idle_timer = MENU_IDLE_TIME;
    input_cooldown = COOLDOWN_LONG;
    paused = !attract_mode;
}

struct OPTIONS {
    int level = 0;
    int menu = -1;
    long seconds = 0;
    const char *snapshot = nullptr;
    int fx = -1;
    bool at_enemy = false;
};

int parse(int argc, char **argv, OPTIONS *o) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            o->seconds = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--snapshot") && i + 1 < argc) {
            o->snapshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--fx") && i + 1 < argc) {
            o->fx = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--at-enemy")) {
            o->at_enemy = true;
        } else if (!std::strcmp(argv[i], "--menu") && i + 1 < argc) {
            const char *name = argv[++i];
            for (const MENU_NAME &m : k_menus)
                if (!std::strcmp(m.name, name)) o->menu = m.page;
            if (o->menu < 0 && std::strcmp(name, "none") != 0) return 0;
        } else if (argv[i][0] == '-') {
            return 0;
        } else {
            o->level = std::atoi(argv[i]);
        }
    }
    return o->level > 0;
}

void open_menu(int page) {
    if (page < 0) return;
    menu_open = 1;
    menu_page = static_cast<uint8_t>(page);
    menu_selection = page == MENU_PAGE_QUIT || page == MENU_PAGE_END_GAME ? 5 : 0;
    if (page == MENU_PAGE_HISCORES) Front_End()->Hiscores_Load();
}

// The level's first walking beetle (types 60 and 61), else its first live
// enemy (types 60 to 99), or 0.
int first_enemy() {
    int any = 0;
    for (int i = 1; i <= object_count; ++i) {
        if (objects[i].type == 60 || objects[i].type == 61) return i;
        if (any == 0 && objects[i].type >= 60 && objects[i].type <= 99) any = i;
    }
    return any;
}

// The level without its entry glide, the hero invulnerable beside its first
// enemy, so that an enemy is in view, and the view tilted as every logic
// step tilts it (the snapshot then runs none: the scene holds still).
void stand_beside_an_enemy() {
    level_entering = 0;
    camera_distance = 80;
    invulnerable = 1;
    view_tilt_offset = -22 * view_tilt / 50;
    if (const int e = first_enemy()) Place_Object(player_object, objects[e].x - 30, objects[e].y, objects[e].z);
}

// Starts the effect in the middle of the view, or as the rules start the burn
// and the stomp: at the enemy's point projected from the last frame's camera.
void start_fx(const OPTIONS &o) {
    float x = 0, y = 0;
    if (o.at_enemy) {
        const int e = first_enemy();
        if (e == 0) return;
        double sx = 0, sy = 0;
        Game_Hooks()->project_point(objects[e].x, objects[e].y, objects[e].z, &sx, &sy);
        x = static_cast<float>(sx * 1000);
        y = static_cast<float>(sy * 1000 + 1000);
        std::printf("scenetool: fx %d at (%.0f, %.0f) for the enemy at (%.1f, %.1f, %.1f)\n", o.fx, x, y, objects[e].x,
                    objects[e].y, objects[e].z);
    }
    Particles()->particle_fx_start(o.fx, x, y, 0);
}

// One frame as the main loop runs it: the key array, the scene, the overlay,
// the present, then the logic steps.
void frame(uint32_t steps, float dt) {
    Keys_Clear();
    Keys_Map();
    Draw_Scene();
    Overlay_Update(dt);
    jx_dsp_display_update();
    input_cooldown = input_cooldown > dt ? input_cooldown - dt : 0;
    Life_Lost_Update();
    open_menu_on_escape();
    std::memcpy(g_keys.before, g_keys.down, sizeof g_keys.before);
    for (uint32_t i = 0; i < steps; ++i) {
        step_speed = MAIN_LOOP_STEP_SPEED;
        if (!paused && game_over_timer == 0) Scene_Game_Step();
        Arrow_Keys_Decay();
    }
    last_step_count = static_cast<int32_t>(steps);
}

}  // namespace

int main(int argc, char **argv) {
    OPTIONS options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: scenetool LEVEL [--menu main|quit|scores|endgame|options|sound] [--fx N [--at-enemy]] "
                     "[--seconds N] [--snapshot FILE]\n");
        return argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) ? 0 : 1;
    }
    tool_core_start(&g_tool.display);
    Show_Error_Set_Close_Request([] { jx_dsp_request_quit(); });
    tool_describe_as_the_game(&g_tool.display, "KelmoraScene", "Kelmora scene", tool_proc);
    if (!tool_display_open(&g_tool.display)) {
        std::fprintf(stderr, "scenetool: the display could not be opened\n");
        tool_core_stop(&g_tool.display);
        return 1;
    }
    g_tool.messages.read("data\\messages_en.txt");
    g_tool.credits.read("data\\credits_en.txt");
    // Game_Message reads the game texts' table.
    Load_Game_Messages("data\\messages_en.txt");
    install_links();
    Level_Pictures_Install(Level_Pictures_OpenGL());
    Game_State_Defaults();
    Front_End_Defaults();
    Game_Init(0, gen_wrap_viewport.w - 1, gen_wrap_viewport.h - 1);
    g_tool.game_set_up = 1;
    score = 0;
    lives = 3;
    level_number = options.level;
    Level_Start_Screen();
    if (!level_loaded) {
        std::fprintf(stderr, "scenetool: the level %d could not be loaded\n", options.level);
        Game_Data_Free();
        jx_dsp_close();
        jx_dsp_window_destroy();
        tool_core_stop(&g_tool.display);
        return 1;
    }
    open_menu(options.menu);
    if (options.at_enemy) stand_beside_an_enemy();

    uint32_t start = jx_plat_time()->ticks();
    uint32_t step_clock = start, fx_clock = start;
    int still = 0;
    for (long n = 0; g_tool.running; ++n) {
        g_tool.running = tool_display_pump();
        if (!g_tool.running || g_tool.closed) break;
        const uint32_t now = jx_plat_time()->ticks();
        const bool timed = options.snapshot == nullptr || still;
        if (timed && options.seconds > 0 && now - start >= uint32_t(options.seconds) * 1000u) {
            jx_dsp_request_quit();
            continue;
        }
        uint32_t steps = tool_steps_due(&step_clock, now);
        if (options.snapshot) steps = still ? 0 : options.at_enemy ? 0 : SNAPSHOT_STEPS;
        const bool fx_due = options.snapshot ? n == SNAPSHOT_FRAME - 3 : now - fx_clock >= FX_EVERY_MS;
        if (options.fx >= 0 && fx_due) {
            fx_clock = now;
            start_fx(options);
        }
        frame(steps, static_cast<float>(steps) + 1);
        if (options.snapshot && n == SNAPSHOT_FRAME) {
            jx_bit_save(&jx_dsp_virtual_screen, tool_engine_name(options.snapshot).c_str(), nullptr, 0);
            still = 1;
            start = now;
        }
        jx_plat_time()->sleep(2);
    }
    std::printf("scenetool: level %d, score %d, lives %d, menu %s on page %d, item %d\n", level_number, score, lives,
                menu_open ? "open" : "closed", menu_page, menu_selection);
    if (!g_tool.closed) {
        if (g_tool.game_set_up) Game_Data_Free();
        jx_dsp_close();
    }
    jx_dsp_window_destroy();
    Free_Game_Messages();
    tool_core_stop(&g_tool.display);
    return 0;
}
