// The game's window layout, which the game's start-up, the display tools and
// the display tests all give the display module: the window centred at first,
// an 800 x 600 virtual screen, at least 640 x 480, and the places in the
// "KELMORA" menu of the Display popup, its window-size popup and its first
// mode item.
#pragma once
#include "engine/display/jx_display.h"

inline void describe_game_layout(JX_DSP_APP *app) {
    app->menu_name = "KELMORA";
    app->x = app->y = -1;
    app->virtual_width = 800;
    app->virtual_height = 600;
    app->min_width = 640;
    app->min_height = 480;
    app->display_menu_pos = 1;
    app->size_menu_pos = 7;
    app->mode_item_pos = 2;
}
