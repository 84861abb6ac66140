// The game program's shell: start-up in its fixed order, the main window's
// procedure with the game's menu commands, the ordered shutdown, the repaint
// callback and the About box.
//
// Every engine and game call that start-up and shutdown make goes through
// one record, STARTUP_CALLS, which holds the real functions unless a test
// installs its own (the order-trace test records each call's name). Parts
// of the game that are still being built elsewhere (the language screen, the
// game's data, demos) are entries of the same record, filled for now by the
// interim game of game/interim_game.h.
//
// A fatal start-up step (the resource string, the system check, display
// init, display open, the timer) releases what the earlier steps took (the
// display mode and the single-copy lock among them) and makes the program
// end with exit code 1; the ordered shutdown ends with 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/jx_io.h"
#include "engine/core/jx_input.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_module.h"
#include "engine/core/jx_player.h"
#include "engine/core/jx_system.h"
#include "engine/display/jx_display.h"
#include "engine/display/jx_language.h"
#include "engine/sound/jx_sound.h"
#include "platform/plat_time.h"

// The game's menu commands.
inline constexpr uint32_t GAME_CMD_BACK_TO_GAME = 40004;
inline constexpr uint32_t GAME_CMD_EXIT = 40005;
inline constexpr uint32_t GAME_CMD_HELP = 41001;
inline constexpr uint32_t GAME_CMD_ABOUT = 41002;

// Exit codes of the program.
inline constexpr int GAME_EXIT_OK = 0;
inline constexpr int GAME_EXIT_FATAL = 1;

struct STARTUP_CALLS {
    int (*load_resource_string)(int id, char *out, size_t size);
    int (*message)(const char *text, const char *caption, uint32_t type);
    int (*sys_check)(JX_SYS_CONFIG *config);
    int (*error_init)(JX_MODULE_CONFIG *config);
    int (*list_init)(JX_MODULE_CONFIG *config);
    int (*mem_init)(JX_MEM_CONFIG *config);
    int (*string_init)(JX_MODULE_CONFIG *config);
    int (*io_init)(JX_IO_CONFIG *config);
    int (*ini_get_string)(const char *section, const char *key, char *out, int size, const char *file);
    int (*ensure_settings)(const char *settings_name, const char *title);
    int (*font_init)(JX_MODULE_CONFIG *config);
    JX_LANGUAGES *(*lng_load)(const char *file);
    int (*settings_language)(int32_t *language);  // [Application] Language of the settings file
    void (*read_languages)();                     // prepares the language screen
    int (*splashon)(const char *file, const char *section, JX_DSP_APP *app);
    int (*dsp_init)(JX_DSP_APP *app);
    int (*inp_init)(JX_INP_CONFIG *config);
    int (*play_init)(JX_MODULE_CONFIG *config);
    int (*snd_init)(JX_SND_CONFIG *config);
    JX_SOUND *(*effect_load)(const char *name);
    int (*play_register)(JX_PLAYER *player);
    int (*dsp_open)(JX_DSP_VIDEO_SETUP *video);
    uint32_t (*timer_init)(JX_TIMER_CALLBACK callback, uint32_t period_ms);
    void (*game_init)(int32_t max_x, int32_t max_y);
    void (*demo_init)();
    void (*game_state_reset)();
    int (*splashoff)();
    void (*show_main_window)();
    // Shutdown.
    void (*stop_timer)(uint32_t *handle);
    void (*text_screen_close)();
    int (*music_stop)(int32_t music_id);
    void (*game_data_free)();
    int (*music_free)(int32_t music_id);
    int (*effect_free)(JX_SOUND *effect);
    int (*snd_deinit)();
    void (*font_deinit)();
    void (*dsp_close)();
    void (*window_destroy)();  // only after a fatal step: the default WM_CLOSE does it otherwise
    int (*lng_free)(JX_LANGUAGES *list);
    int (*play_deinit)();
    int (*inp_deinit)();
    int (*io_deinit)();
    int (*string_deinit)();
    int (*mem_deinit)();
    int (*list_deinit)();
    int (*error_deinit)();
    int (*restore_access_keys)();
};

// The real calls.
const STARTUP_CALLS *Startup_Real_Calls();
// Installs the calls (copied); NULL: the real ones.
void Startup_Set_Calls(const STARTUP_CALLS *calls);

// Runs start-up steps 1 to 23 with the program's command line. 1: the game
// is ready and the main loop may run; 0: a fatal step failed and what was
// taken has been released (the program ends with GAME_EXIT_FATAL).
int Startup_Run(const char *command_line);
// The main window's procedure.
intptr_t Game_WndProc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// The ordered shutdown (WM_CLOSE); does nothing the second time.
void Game_Shutdown();
// The display module's repaint callback.
void Repaint_Request();

// What start-up read and holds (valid after Startup_Run).
const char *Startup_Settings_Name();
const char *Startup_Title();
const char *Startup_Help_File();
JX_LANGUAGES *Startup_Languages();
// language_chosen (language_screen.h): [Application] Language was found, or the screen chose one.
extern int32_t repaint_pending;
extern JX_PLAYER player_actions;
