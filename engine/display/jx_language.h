// The languages list and the menus of the display module.
//
// The game names a languages file ([Application] LNGFile); jx_lng_load reads
// it into a JX_LANGUAGES list, selects the current language (the settings'
// [Application] Language when the list allows a choice), and the display
// module loads the main menu of that language from the program's menu
// templates, fills its dynamic parts (the Language popup, the window-size
// popup, the optional mode popup, the full-screen toggle's text) and calls the
// game back to load its own texts.
//
// Languages file (INI):
//   [Languages] NumLanguages (else NbLanguages) = count (1..99 kept; below 1:
//               no list), Default = 1-based selection (0: the first existing
//               entry), MultiLanguages, Included_%02d, Language_%02d
//   [<section>] Name, Abbreviation, Fullscreen, Window, Number (0), Characters (1)
// Menu templates by the selected entry's position: 0 English, 1 French,
// 2 Spanish, 3 German, 4 Italian, 5 Portuguese; 6 Japanese and later
// positions have none ("Menu not found in the resource").
#pragma once
#include <cstdint>

#include "platform/plat_menu.h"

struct JX_DSP_APP;

struct JX_LANGUAGE {
    char *Name;          // display name (the section name when the section has none)
    char *Abbreviation;  // short name for file and section names; NULL when not given
    char *Fullscreen;    // toggle text in a window ("%s\tF4"); NULL when not given
    char *Window;        // toggle text in full screen; NULL when not given
    int32_t Number;      // [Application] Language id
    int32_t Characters;  // character set (default 1); not read here
};

struct JX_LANGUAGES {
    int32_t count;           // positions 0..count-1
    int32_t selected;        // always an existing entry
    int32_t MultiLanguages;  // the player may choose
    JX_LANGUAGE **entries;   // NULL for a language not included or without section name
};

inline constexpr int32_t JX_LNG_MAX = 99;

// The list of a languages file, or NULL (no name, no file, no count, no
// existing entry, no memory).
JX_LANGUAGES *jx_lng_load(const char *file);
// Makes the first entry with that Number current; 1, or 0 (NULL or empty list,
// no such entry).
int jx_lng_select(JX_LANGUAGES *list, int32_t number);
// Writes [Application] Language when the list has MultiLanguages; 1 written, 0 not.
int jx_lng_save(const JX_LANGUAGES *list);
// Frees the list; clears the descriptor's languages field when it is this
// list. 1, or 0 for NULL.
int jx_lng_free(JX_LANGUAGES *list);
// The selected entry, or NULL.
const JX_LANGUAGE *jx_lng_selected(const JX_LANGUAGES *list);
// The selected entry's Abbreviation, "" when none.
const char *jx_lng_abbreviation(const JX_LANGUAGES *list);

// Loads the menu of the selected language and fills it; the game callback's
// result, or the message box's when no template exists.
int jx_dsp_menu_load(JX_DSP_APP *app);
// The template of `name` for a language id, or NULL (the resource lookup).
const JX_MENU_TEMPLATE_ITEM *jx_dsp_menu_language_proc(const char *name, uint32_t language_id);
void jx_dsp_language_menu_build();
void jx_dsp_mode_menus_build();
void jx_dsp_menu_update();
// The menu currently loaded (on the window or set aside), or NULL.
JX_MENU *jx_dsp_menu();
// Language identifier of a list position (0x0409, 0x040C, ...), 0 when none.
uint32_t jx_dsp_menu_language_id(int32_t position);
