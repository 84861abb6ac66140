// The language screen that the game shows at its first start, before any
// language is chosen: the included languages of the languages file as rows of
// names, the highlighted one between two flags; Up and Down move (and wrap),
// Enter, Space or W choose.
//
// Languages file: [Languages] Included_0N (0 or missing: not included) and
// Language_0N for N = 1..6, the section of each language with Name (at most
// 19 characters), Abbreviation and Number. Pictures: "gfx\lngflags\flag_" +
// abbreviation + ".png" (drawn 56 x 33), the background "gfx\helpback.png";
// fonts "font\langfont32.fnt" (the title), "font\langfont64.fnt" (names) and
// "font\langfont_highlighted.fnt" (the highlighted name).
#pragma once
#include <cstdint>

#include "engine/bitmap/jx_bitmap.h"

inline constexpr int LANGUAGE_SLOTS = 6;
inline constexpr int LANGUAGE_NAME_MAX = 19;

struct LANGUAGE_SLOT {
    char *name;  // heap copy; NULL: the slot is not included
    int32_t number;
    JX_BITMAP flag;
};

extern LANGUAGE_SLOT language_slots[LANGUAGE_SLOTS];
extern int32_t language_count;      // included slots
extern int32_t language_chosen;     // a language is chosen: the screen is not shown
extern int32_t language_selection;  // the highlighted row
extern int32_t language_highlighted_number;

// Reads the languages file (the slots and their flags) and the background.
// With no included language the screen is skipped: language_chosen is set
// and the list's own selection stays.
void read_languages(const char *languages_file);
// One frame of the screen onto Texts_Screen() (text_screen.h).
void Language_Screen();
// Frees what read_languages and the screen's first frame loaded.
void Language_Screen_Free();

// The input the screen reads: jx_inp_released's form; NULL: jx_inp_released.
void Language_Screen_Set_Input(int (*released)(uint16_t code));
