// Display module (jx_dsp): the main window, the video modes and the [Display]
// settings, the engine message box with its warning log, snapshots, and the
// 3D interface. One instance per process; everything runs on the main thread
// (the timer thread only reads the game's active and ready flags).
//
// The game's road: jx_dsp_init (single running copy, window, mode list,
// settings, menu, 3D back end installed), jx_dsp_open with the video set-up
// (first mode applied, menu loaded, which calls the game's language loader),
// then every window message passes through jx_dsp_window_proc last, and at
// the end jx_dsp_close (settings written, desktop mode back, lock released).
//
// Video set-up flags: 1 use the 3D back end, 2 fixed window size, 4 windowed
// only, 8 full screen only. The game uses 1 + 8 with game depth 16, so it
// opens full screen at [Display] Resolution; Alt+Tab or losing the focus
// leaves full screen and minimises; restoring or clicking returns.
//
// The 3D back end changes the display mode itself (its video_mode_set calls
// the platform's mode_set / mode_leave with jx_dsp_main_window()); the module
// leaves full screen through the platform at close.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/display_state/dsp_state.h"
#include "platform/plat_window.h"

struct JX_LANGUAGES;  // engine/display/jx_language.h

// One window-size preset; a list ends at the first entry of width 0.
struct JX_DSP_PRESET {
    int16_t width;
    int16_t height;
    int16_t flags;  // 1: the low-resolution full-screen preset, 2: the high-resolution one
};

inline constexpr int16_t JX_DSP_PRESET_LOW = 1;
inline constexpr int16_t JX_DSP_PRESET_HIGH = 2;

// main_window after jx_dsp_init returned 0 because another copy runs: that
// copy's window (reached through the single-copy socket), or a copy that is
// still starting (no window yet).
inline const JX_HWND JX_DSP_COPY_STARTING = reinterpret_cast<JX_HWND>(uintptr_t{1});
inline const JX_HWND JX_DSP_RUNNING_COPY = reinterpret_cast<JX_HWND>(uintptr_t{2});

// The application descriptor: the game owns it and passes it to jx_dsp_init;
// the module keeps the pointer and writes main_window back.
struct JX_DSP_APP {
    uint32_t debug;                         // heap blocks get "JX_DSP ..." names; no Fullscreen=1 at init
    const char *class_name;                 // window class; names the single-copy lock
    const char *title;                      // window title; caption of the fatal messages
    const char *menu_name;                  // menu resource name (templates per language)
    const char *resource_name;              // not read
    const char *icon_name;                  // not read (no icons on this platform)
    const char *cursor_name;                // not read (standard arrow)
    JX_DSP_PRESET *presets;                 // window-size presets, ended by width 0
    int16_t x, y;                           // initial position; negative centres
    int16_t virtual_width, virtual_height;  // virtual screen at start; the aspect kept
    int16_t min_width;                      // smallest client and mode width
    int16_t margin_x;                       // horizontal margin around the picture in full screen
    int16_t min_height;
    int16_t margin_y;
    uint32_t language_menu_pos;          // popup of the main menu holding the Language popup
    uint32_t language_item_pos;          // the Language popup's position inside it
    JX_LANGUAGES *languages;             // filled by the game before init
    int (*menu_callback)();              // called after every menu load once open began
    uint32_t display_menu_pos;           // the Display popup in the main menu
    uint32_t size_menu_pos;              // the window-size popup inside the Display popup
    uint32_t mode_menu_pos;              // popup of video modes; 0: none
    uint32_t mode_item_pos;              // first mode item in it
    uint32_t default_fullscreen;         // [Display] Fullscreen when missing
    std::atomic<uint32_t> *active_flag;  // the game's app_active (read by the timer thread)
    std::atomic<uint32_t> *ready_flag;   // the game's display_ready (read by the timer thread)
    uint32_t *fullscreen_flag;
    uint32_t *low_res_flag;
    uint32_t *high_res_flag;
    void *instance;            // not read
    const char *command_line;  // only "-stop" is looked for
    int show_command;          // show mode of the main window
    JX_WNDPROC window_proc;    // the game's window procedure (calls jx_dsp_window_proc last)
    JX_HWND main_window;       // written by init (see JX_DSP_RUNNING_COPY)
};

// One entry of the mode list (the game keeps a copy).
struct JX_VIDEO_MODE {
    uint32_t width, height;
    int16_t bpp;       // 8, 15, 16, 24, 32 (Windows numbering)
    uint32_t refresh;  // Hz; 0 unknown
    uint32_t flags;    // 1 Mode X, 2 interlaced (never chosen), 4 greyed, 8 3D accelerated (game's copy)
    uint32_t card_id, texture_mb, max_texture_depth;  // game's copy only; nothing reads them
};

inline constexpr uint32_t JX_MODE_MODEX = 1;
inline constexpr uint32_t JX_MODE_INTERLACED = 2;
inline constexpr uint32_t JX_MODE_GREYED = 4;
inline constexpr uint32_t JX_MODE_ACCELERATED = 8;

// The video set-up the game hands to jx_dsp_open; the module keeps the pointer.
struct JX_DSP_VIDEO_SETUP {
    uint32_t debug;              // every message is also appended to "Warning.txt"
    JX_VIDEO_MODE *mode_copy;    // receives the current mode after every applied mode
    JX_BITMAP *screen_copy;      // receives the virtual screen's record likewise
    void (*repaint_callback)();  // after every virtual-screen resize once open began
    uint32_t keep_aspect;
    uint32_t flags;      // JX_VIDEO_*
    int32_t game_depth;  // 8, 16, 24 or 32
};

inline constexpr uint32_t JX_VIDEO_3D = 1;
inline constexpr uint32_t JX_VIDEO_FIXED_SIZE = 2;
inline constexpr uint32_t JX_VIDEO_WINDOWED_ONLY = 4;
inline constexpr uint32_t JX_VIDEO_FULLSCREEN_ONLY = 8;

// Menu commands of the engine (the Display popup and the generated items).
inline constexpr uint32_t JX_CMD_LOW_RES = 50001;
inline constexpr uint32_t JX_CMD_HIGH_RES = 50002;
inline constexpr uint32_t JX_CMD_FULLSCREEN = 50003;
inline constexpr uint32_t JX_CMD_256_COLORS = 50004;
inline constexpr uint32_t JX_CMD_DEFAULT_SIZE = 50005;
inline constexpr uint32_t JX_CMD_CURRENT_SIZE = 50006;
inline constexpr uint32_t JX_CMD_PRESET = 50100;    // + preset index
inline constexpr uint32_t JX_CMD_MODE = 50201;      // + mode index
inline constexpr uint32_t JX_CMD_LANGUAGE = 50300;  // + language position
inline constexpr uint32_t JX_CMD_PLACEHOLDER = 59999;

// A removed-medium notice (WM_DEVICECHANGE, lParam points at it).
inline constexpr uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr uint32_t DBT_DEVTYP_VOLUME = 2;
inline constexpr uint16_t DBTF_MEDIA = 1;
struct JX_DEV_BROADCAST_VOLUME {
    uint32_t size;
    uint32_t device_type;  // DBT_DEVTYP_VOLUME
    uint32_t reserved;
    uint32_t unit_mask;  // bit 0 drive A, ...
    uint16_t flags;      // DBTF_MEDIA
};

// Module state that the game and the other modules read.
extern uint32_t jx_dsp_active;      // the application is active (mirrored into active_flag)
extern uint32_t jx_dsp_minimized;   // minimised or deactivated: drawing is skipped
extern uint32_t jx_dsp_fullscreen;  // the window state

// ---- Main window (display init, window procedure, placement) ----

// Display init: single running copy, window, mode list, settings, menu, 3D
// back end. 1; 0 on failure or when another copy runs (main_window then holds
// JX_DSP_RUNNING_COPY or JX_DSP_COPY_STARTING). Installs the message handler.
int jx_dsp_init(JX_DSP_APP *app);
// The engine's window procedure; the game's procedure returns its result.
intptr_t jx_dsp_window_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Clears the active state and posts WM_CLOSE to the main window; the post's result.
int jx_dsp_request_quit();
// Places and sizes the main window for the window state (client size w x h at
// x, y); with `out` only computes the window rectangle into it.
void jx_dsp_window_set(int32_t x, int32_t y, int32_t w, int32_t h, JX_PLAT_RECT *out);
// Follows a move or resize of the window.
void jx_dsp_window_update();
// Registers the window and creates it; 1, or 0.
int jx_dsp_create_window();
// Acts on "-stop" in the command line: asks the running copy to close and
// waits at most 11 seconds for it to go.
void jx_dsp_check_stop_option(JX_DSP_APP *app);
// The main window (NULL before init), and the owner of message boxes.
JX_HWND jx_dsp_main_window();
// Destroys the main window (the last step of the game's shutdown); safe twice.
void jx_dsp_window_destroy();

// ---- Video modes and the [Display] settings ----

// Applies the first mode; 1, or 0 (fatal for the game).
int jx_dsp_open(JX_DSP_VIDEO_SETUP *video);
// Writes the settings, restores the desktop mode, stops the 3D back end,
// frees the display buffers and releases the single-copy lock.
void jx_dsp_close();
// Index of a listed mode: exact first, then the same size at a greater depth;
// interlaced modes never; -1 when none.
int16_t jx_dsp_video_mode_find(uint32_t width, uint32_t height, int16_t depth);
// Switches to mode n: 1 when handled (switched or fell back), 0 when n is
// below the minimum (two messages) or no listed mode.
int jx_dsp_video_mode_switch(int16_t n);
// Applies the current mode; 1, or 0.
int jx_dsp_video_mode_apply();
// The first half of display close (settings, desktop mode, 3D stop).
void jx_dsp_video_mode_restore();
// Window <-> full screen; 1 when now windowed.
int jx_dsp_fullscreen_toggle();
// Full screen at the low- / high-resolution preset; 1.
int jx_dsp_fullscreen_low();
int jx_dsp_fullscreen_high();
// Lists the modes of the display (filtered by depth and minimum size); 1 when
// the desktop mode was found.
int jx_dsp_list_modes();
// Lists every mode and chooses the current and desktop modes; 1, or 0.
int jx_dsp_directdraw_probe();
// Appends one mode to the list (growing by 100); 1 to go on, 0 to stop.
int jx_dsp_mode_enum_callback(const JX_PLAT_MODE *mode);
void jx_dsp_settings_read();
void jx_dsp_save_settings();
// Writes [Display] Fullscreen=1 unless the descriptor's debug flag is set.
void jx_dsp_default_fullscreen();
// Shows `text` with the title as caption and posts WM_CLOSE (not during init,
// where init's own recovery decides). 0.
int jx_dsp_fatal(const char *text);
void jx_dsp_mode_menu_update(int16_t n);
// Fills the game's mode copy's card fields from the renderer string.
void jx_dsp_3d_card_identify();

// Read-only views for the other modules and the tests.
int16_t jx_dsp_mode_count();
const JX_VIDEO_MODE *jx_dsp_mode(int16_t index);  // NULL out of range
int16_t jx_dsp_mode_current();
int16_t jx_dsp_mode_desktop();
int16_t jx_dsp_mode_windowed_target();
int16_t jx_dsp_mode_fullscreen_target();
JX_PLAT_RECT jx_dsp_full_position();  // left, top, right, bottom
uint32_t jx_dsp_depth_choice();
uint32_t jx_dsp_3d_accelerated();

// ---- Messages and snapshots ----

// The full engine message routine, installed as jx_dsp_message's handler by
// display init: the box, the "Warning.txt" log, and the state around a box.
int jx_dsp_message_box(const char *text, const char *caption, uint32_t type);
// F9: saves the screen as the next free "Snap%04d.tga" / ".pcx"; the save's
// result, or 0 when refused.
int jx_dsp_snapshot();

// ---- The 3D interface ----

// Installs a back end's table into the slots; NULL puts every default back,
// a NULL entry keeps that slot's default. The table is copied.
void jx_dsp_3d_interface_set(const JX_DSP_3D_INTERFACE *table);
// The back end that display init installs (the OpenGL back end's
// gen_wrap_interface_get, registered by the program before init). NULL: none.
using JX_DSP_3D_PROVIDER = const JX_DSP_3D_INTERFACE *(*)();
void jx_dsp_3d_set_provider(JX_DSP_3D_PROVIDER provider);

// ---- Virtual screen (the software path's surfaces are jx_dsp_screen.h's) ----

// Resizes the virtual screen by dw, dh within the mode and the margins;
// `picture` (or NULL) follows. Nothing while the 3D back end runs accelerated.
void jx_dsp_virtual_resize(JX_BITMAP *vs, int16_t dw, int16_t dh, JX_PLAT_RECT *picture);
// Redraws the picture; 1, or 0. Nothing (1) on the 3D path or minimised.
int jx_dsp_refresh();
// Presents the frame; the present routine's result.
int jx_dsp_display_update();
