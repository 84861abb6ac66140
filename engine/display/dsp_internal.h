// The display module's own state, shared by its files (dsp_window.cpp,
// dsp_modes.cpp, dsp_menu.cpp, dsp_message.cpp, dsp_screen.cpp). Not for
// other modules: they use jx_display.h and jx_language.h.
#pragma once
#include <cstdint>

#include "engine/core/jx_list.h"
#include "engine/display/jx_display.h"
#include "engine/display/jx_language.h"
#include "platform/plat_menu.h"
#include "platform/plat_window.h"

struct JX_DSP_STATE {
    // Main window.
    JX_DSP_APP *app;
    JX_DSP_PRESET *presets;
    int lock_held;  // the single-copy lock
    JX_HWND main_window;
    JX_HWND owner_window;      // owner of message boxes
    JX_MENU *menu;             // the loaded menu (owned here)
    int menu_aside;            // taken off the window (full screen)
    int32_t saved_fullscreen;  // -1: none
    JX_PLAT_RECT window_rect, client_rect, client_screen_rect;
    int32_t extra_height;
    int update_guard;
    int menu_redraw;
    int menu_loop_reposted;  // the small-mode menu loop was posted again once
    JX_LIST *rects, *rects2;
    // Modes.
    JX_VIDEO_MODE *modes;
    int32_t mode_capacity;
    int16_t mode_count;
    int16_t current, desktop, windowed_target, fullscreen_target;
    int32_t res_width, res_height;
    int16_t res_depth;
    JX_PLAT_RECT full_position;
    uint32_t depth_choice;
    uint32_t game_depth, bytes_per_pixel;
    uint32_t opened, surfaces_ready, accelerated, ever_applied;
    uint32_t applied_at_close;  // a mode was applied when close began
    const char *renderer, *vendor;
    int16_t low_preset, high_preset;
    JX_DSP_VIDEO_SETUP *video;
    int32_t skip_message_box;
    int screensaver_set;
    int in_init;       // probe failures post no WM_CLOSE
    int (*present)();  // the present routine of the applied mode
    // Menus.
    int32_t language_items, preset_items;
    int (*menu_callback)();
};

extern JX_DSP_STATE g_dsp;

// Helpers shared inside the module.
void jx_dsp_set_active(uint32_t active);
void jx_dsp_post(uint32_t message, uintptr_t wparam, intptr_t lparam);
void jx_dsp_click();
void jx_dsp_strip_frame();
void jx_dsp_menu_aside();
void jx_dsp_menu_back();
int16_t jx_dsp_lookup_depth();
int jx_dsp_buffers_init();
void jx_dsp_buffers_deinit();
void jx_dsp_3d_start();
int jx_dsp_present_3d();
int jx_dsp_present_soft();
void jx_dsp_reset_state();
void jx_dsp_3d_install_provider();
