// The game program's shell: start-up, the main window's procedure, the
// ordered shutdown and the repaint callback.
#include "game/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_message.h"
#include "engine/core/jx_string.h"
#include "engine/display/jx_dsp_splash.h"
#include "engine/gl/gen_wrap.h"
#include "game/about_box.h"
#include "game/game_audio.h"
#include "game/game_hooks.h"
#include "game/game_layout.h"
#include "game/game_resources.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/demos.h"
#include "game/game_texts.h"
#include "game/game_wiring.h"
#include "game/language_screen.h"
#include "game/scene.h"
#include "game/text_screen.h"
#include "game/world/level_pictures.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/world/game_errors.h"
#include "game/world/level_textures.h"
#include "game/world/world_render.h"
#include "platform/plat_events.h"
#include "platform/plat_gl.h"
#include "platform/plat_window.h"

int32_t repaint_pending = 0;
JX_PLAYER player_actions;

namespace {

constexpr size_t NAME_SIZE = 50;
constexpr uint32_t FIRST_HEAP_SIZE = 32u * 1024u * 1024u;
constexpr uint32_t TIMER_PERIOD_MS = 10;

// The game's configuration records: each module keeps a pointer to its own.
JX_SYS_CONFIG system_setup;
JX_MODULE_CONFIG error_setup, list_setup, string_setup, player_setup, font_setup;
JX_MEM_CONFIG memory_setup = {0, FIRST_HEAP_SIZE};
char pack_name[NAME_SIZE];
char settings_name[NAME_SIZE];
char app_title[NAME_SIZE];
char app_class[NAME_SIZE];
char start_splash[NAME_SIZE];
char languages_file[NAME_SIZE];
char help_file[NAME_SIZE];
char command_line_copy[256];
JX_IO_CONFIG io_setup = {0, pack_name, settings_name};
JX_INP_CONFIG input_setup = {{0}, 0};
JX_LANGUAGES *languages = nullptr;
JX_VIDEO_MODE current_video_mode;
JX_BITMAP screen_bitmap;
std::atomic<uint32_t> fullscreen_flag_unused{0};
uint32_t fullscreen_flag = 0, low_res_flag = 0, high_res_flag = 0;
uint32_t timer_handle = 0;
JX_DSP_PRESET window_presets[] = {{320, 200, 1}, {640, 480, 2}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};
JX_DSP_APP app_descriptor;
JX_DSP_VIDEO_SETUP video_setup;
JX_SND_CONFIG sound_setup = {
    .debug = 0,
    .music_playing = &music_playing,
    .music_on = &music_on,
    .effects_on = &effects_on,
    .music_volume = &music_volume,
    .effects_volume = &effects_volume,
    .music_quality = &music_quality,
    .sound_menu_pos = 2,
    .quality_menu_pos = 3,
};

// How far start-up came, so that a fatal step releases exactly what the
// steps before it took; the ordered shutdown runs once.
enum STARTED { NOTHING, CHECKED, CORE, FONTS, DISPLAY, INPUT, SOUND, OPENED, TIMER, READY };
STARTED started = NOTHING;
int shutdown_done = 0;

STARTUP_CALLS g_calls;

// ---- The real calls that are not engine functions as they stand ----

int Real_Settings_Language(int32_t *language) {
    return jx_io_ini_get_int("Application", "Language", language, jx_io_get_settings_path());
}
void Real_Read_Languages() { read_languages(languages_file); }
void Real_Game_Init(int32_t max_x, int32_t max_y) {
    // The level pictures need the OpenGL context that display open made.
    Level_Pictures_Install(Level_Pictures_OpenGL());
    Game_Init(0, max_x, max_y);
}
void Real_Text_Screen_Close() { Text_Screen_Close(&text_screen); }
int Real_Music_Stop(int32_t id) { return Game_Music()->stop(id); }
int Real_Music_Free(int32_t id) { return Game_Music()->free(id); }
void Real_Dsp_Close() { jx_dsp_close(); }
void Real_Show_Main_Window() {
    JX_HWND window = jx_dsp_main_window();
    if (window == nullptr) return;
    jx_plat_window()->show(window, SW_SHOW);
    // The splash window's release leaves no OpenGL context current; the
    // main window's (made at display open) is made current again so that
    // the frames reach the screen.
    jx_plat_gl()->context_create(window, nullptr);
}
// The game draws through the OpenGL back end.
int Real_Dsp_Init(JX_DSP_APP *app) {
    jx_dsp_3d_set_provider(gen_wrap_interface_get);
    return jx_dsp_init(app);
}
int Real_Mem_Deinit() { return jx_mem_deinit(); }
int Real_Font_Init(JX_MODULE_CONFIG *config) { return jx_font_init(config); }

const STARTUP_CALLS k_real_calls = {
    .load_resource_string = Load_Resource_String,
    .message = jx_dsp_message,
    .sys_check = jx_sys_check_directx,
    .error_init = jx_error_init,
    .list_init = jx_list_init,
    .mem_init = jx_mem_init,
    .string_init = jx_string_init,
    .io_init = jx_io_init,
    .ini_get_string = jx_io_ini_get_string,
    .ensure_settings = jx_io_ensure_settings,
    .font_init = Real_Font_Init,
    .lng_load = jx_lng_load,
    .settings_language = Real_Settings_Language,
    .read_languages = Real_Read_Languages,
    .splashon = jx_dsp_splashon,
    .dsp_init = Real_Dsp_Init,
    .inp_init = jx_inp_init,
    .play_init = jx_play_init,
    .snd_init = jx_snd_init,
    .effect_load = jx_snd_effect_load,
    .play_register = jx_play_register,
    .dsp_open = jx_dsp_open,
    .timer_init = jx_dsp_timer_init,
    .game_init = Real_Game_Init,
    .demo_init = Demo_Init,
    .game_state_reset = Game_State_Reset,
    .splashoff = jx_dsp_splashoff,
    .show_main_window = Real_Show_Main_Window,
    .stop_timer = jx_dsp_stop_timer,
    .text_screen_close = Real_Text_Screen_Close,
    .music_stop = Real_Music_Stop,
    .game_data_free = Game_Data_Free,
    .music_free = Real_Music_Free,
    .effect_free = jx_snd_effect_free,
    .snd_deinit = jx_snd_deinit,
    .font_deinit = jx_font_deinit,
    .dsp_close = Real_Dsp_Close,
    .window_destroy = jx_dsp_window_destroy,
    .lng_free = jx_lng_free,
    .play_deinit = jx_play_deinit,
    .inp_deinit = jx_inp_deinit,
    .io_deinit = jx_io_deinit,
    .string_deinit = jx_string_deinit,
    .mem_deinit = Real_Mem_Deinit,
    .list_deinit = jx_list_deinit,
    .error_deinit = jx_error_deinit,
    .restore_access_keys = jx_sys_restore_access_keys,
};

int Read_Application_Key(const char *key, char *out) {
    out[0] = '\0';
    return g_calls.ini_get_string("Application", key, out, static_cast<int>(NAME_SIZE), TEXTS_FILE);
}

void Describe_The_Game(const char *command_line) {
    JX_DSP_APP &a = app_descriptor;
    a = JX_DSP_APP{};
    a.class_name = app_class;
    a.title = app_title;
    describe_game_layout(&a);
    a.resource_name = a.icon_name = "KELMORA";
    a.presets = window_presets;
    a.menu_callback = Load_Language_Texts;
    a.active_flag = &app_active;
    a.ready_flag = &display_ready;
    a.fullscreen_flag = &fullscreen_flag;
    a.low_res_flag = &low_res_flag;
    a.high_res_flag = &high_res_flag;
    std::snprintf(command_line_copy, sizeof command_line_copy, "%s", command_line != nullptr ? command_line : "");
    a.command_line = command_line_copy;
    a.show_command = 1;
    a.window_proc = Game_WndProc;
    JX_DSP_VIDEO_SETUP &v = video_setup;
    v = JX_DSP_VIDEO_SETUP{};
    v.mode_copy = &current_video_mode;
    v.screen_copy = &screen_bitmap;
    v.repaint_callback = Repaint_Request;
    v.keep_aspect = 1;
    v.flags = JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY;
    v.game_depth = 16;
}

// The modules from the sound manager down to the accessibility keys, in
// the reverse order of start-up: shutdown steps 7 to 10, each only when its
// module was started.
void Stop_Modules(int display_open) {
    if (started >= SOUND) {
        for (JX_SOUND *&effect : sound_effects) {
            if (effect != nullptr) g_calls.effect_free(effect);
            effect = nullptr;
        }
        g_calls.snd_deinit();
    }
    if (started >= FONTS) g_calls.font_deinit();
    if (started >= DISPLAY) {
        g_calls.dsp_close();
        // After a fatal step no WM_CLOSE runs the default processing that
        // destroys the window; the ordered shutdown leaves it to WM_CLOSE.
        if (!display_open) g_calls.window_destroy();
    }
    if (started >= FONTS) {
        g_calls.lng_free(languages);
        languages = nullptr;
        app_descriptor.languages = nullptr;
    }
    if (started >= INPUT) {
        g_calls.play_deinit();
        g_calls.inp_deinit();
    }
    if (started >= CORE) {
        g_calls.io_deinit();
        g_calls.string_deinit();
        g_calls.mem_deinit();
        g_calls.list_deinit();
        g_calls.error_deinit();
    }
    if (started >= CHECKED) g_calls.restore_access_keys();
    started = NOTHING;
}

// A fatal start-up step: everything taken so far is given back.
int Fail_Startup() {
    if (started >= TIMER) g_calls.stop_timer(&timer_handle);
    if (started >= OPENED) g_calls.game_data_free();
    Stop_Modules(0);
    return 0;
}

}  // namespace

const STARTUP_CALLS *Startup_Real_Calls() { return &k_real_calls; }

void Startup_Set_Calls(const STARTUP_CALLS *calls) { g_calls = calls != nullptr ? *calls : k_real_calls; }

int Startup_Run(const char *command_line) {
    if (g_calls.load_resource_string == nullptr) g_calls = k_real_calls;
    shutdown_done = 0;
    game_ready = 0;
    app_running = 1;
    language_chosen = 0;
    // 1. The data pack's name.
    if (g_calls.load_resource_string(STRING_PACK_NAME, pack_name, sizeof pack_name) == 0) {
        g_calls.message("Couldn't load the resource strings", nullptr, 0);
        return 0;
    }
    // 2. The descriptor's part from the entry.
    Describe_The_Game(command_line);
    // 3. The system check: it has told the user why when it refuses.
    if (!g_calls.sys_check(&system_setup)) return 0;
    started = CHECKED;
    // 4. The engine core; a missing pack was already announced.
    g_calls.error_init(&error_setup);
    g_calls.list_init(&list_setup);
    g_calls.mem_init(&memory_setup);
    g_calls.string_init(&string_setup);
    g_calls.io_init(&io_setup);
    started = CORE;
    // 5, 6. The names of texts.txt; the per-user folder and settings file.
    Read_Application_Key("StartSplash", start_splash);
    Read_Application_Key("INIFile", settings_name);
    Read_Application_Key("Title", app_title);
    g_calls.ensure_settings(settings_name, app_title);
    // 7, 8. Fonts; the languages list.
    g_calls.font_init(&font_setup);
    started = FONTS;
    Read_Application_Key("LNGFile", languages_file);
    languages = g_calls.lng_load(languages_file);
    app_descriptor.languages = languages;
    // 9. A first start (no Language in the settings) shows the language screen.
    int32_t language = 0;
    if (g_calls.settings_language(&language)) {
        language_chosen = 1;
    } else {
        g_calls.read_languages();
    }
    Game_Wiring_Install(&player_actions, languages, &screen_bitmap);
    // 10. The splash of the current language.
    char splash_section[2 * NAME_SIZE + 2];
    const char *abbreviation = languages != nullptr ? jx_lng_abbreviation(languages) : "";
    std::snprintf(splash_section, sizeof splash_section, "%s_%s", start_splash, abbreviation ? abbreviation : "");
    g_calls.splashon(TEXTS_FILE, splash_section, &app_descriptor);
    // 11. The window class and the help file.
    Read_Application_Key("Class", app_class);
    Read_Application_Key("HLPFile", help_file);
    // 12. Display init: fatal, also when another copy runs.
    started = DISPLAY;
    if (!g_calls.dsp_init(&app_descriptor)) return Fail_Startup();
    // 13 to 15. Input, player controls, sound with its effects.
    g_calls.inp_init(&input_setup);
    g_calls.play_init(&player_setup);
    started = INPUT;
    g_calls.snd_init(&sound_setup);
    started = SOUND;
    for (int n = 1; n < GAME_EFFECT_SLOTS; ++n) {
        sound_effects[n] = game_effect_files[n] != nullptr ? g_calls.effect_load(game_effect_files[n]) : nullptr;
    }
    g_calls.play_register(&player_actions);
    // 16. Display open: fatal.
    if (!g_calls.dsp_open(&video_setup)) return Fail_Startup();
    started = OPENED;
    // 17. The 10 ms timer: fatal (it has said why).
    timer_handle = g_calls.timer_init(Timer_Tick, TIMER_PERIOD_MS);
    if (timer_handle == 0) return Fail_Startup();
    started = TIMER;
    // 18. A repaint asked for before the game was ready.
    if (repaint_pending) Repaint_Request();
    // 19, 20. The screen's limits; the C library's generator.
    const int32_t max_x = screen_bitmap.w > 0 ? screen_bitmap.w - 1 : 799;
    const int32_t max_y = screen_bitmap.h > 0 ? screen_bitmap.h - 1 : 599;
    std::srand(static_cast<unsigned>(jx_plat_time()->ticks()));
    Show_Error_Set_Close_Request([] { jx_dsp_request_quit(); });
    // 21, 22. The game and its demos; attract mode.
    g_calls.game_init(max_x, max_y);
    g_calls.demo_init();
    Game_Wiring_Install_Stages();
    game_ready = 1;
    started = READY;
    g_calls.game_state_reset();
    // 23. The splash closes and the main window shows.
    g_calls.splashoff();
    g_calls.show_main_window();
    return 1;
}

void Game_Shutdown() {
    if (shutdown_done || started < TIMER) return;
    shutdown_done = 1;
    app_running = 0;
    g_calls.stop_timer(&timer_handle);
    pending_ticks = 0;
    g_calls.text_screen_close();
    const int32_t music = current_music.load();
    if (music != 0) g_calls.music_stop(music);
    g_calls.game_data_free();
    if (music != 0) g_calls.music_free(music);
    current_music = 0;
    game_ready = 0;
    Stop_Modules(1);
}

intptr_t Game_WndProc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_CLOSE) Game_Shutdown();
    if (message == WM_COMMAND) {
        switch (wparam) {
            case GAME_CMD_BACK_TO_GAME: jx_plat_events()->post(window, WM_LBUTTONDOWN, 0, 0); break;
            case GAME_CMD_EXIT: jx_plat_events()->post(window, WM_CLOSE, 0, 0); break;
            case GAME_CMD_HELP: Game_Hooks()->show_text_screen(); break;
            case GAME_CMD_ABOUT: About_Box_Show(languages != nullptr ? jx_lng_abbreviation(languages) : ""); break;
            default: break;
        }
    }
    jx_inp_window_message(window, message, wparam, lparam);
    jx_snd_window_message(window, message, wparam, lparam);
    return jx_dsp_window_proc(window, message, wparam, lparam);
}

void Repaint_Request() {
    if (!game_ready) {
        repaint_pending = 1;
        return;
    }
    Set_3d_Viewport(screen_bitmap.h - 1, screen_bitmap.w - 1);
    const MAIN_LOOP_STAGES *stages = Main_Loop_Stages();
    if (stages->fly_by_time() != 0.0f) {
        stages->draw_background();
    } else {
        stages->draw_scene();
    }
    repaint_pending = 0;
}

const char *Startup_Settings_Name() { return settings_name; }
const char *Startup_Title() { return app_title; }
const char *Startup_Help_File() { return help_file; }
JX_LANGUAGES *Startup_Languages() { return languages; }
