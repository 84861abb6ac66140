// Text screens: a background picture with lines of text in a font, described
// by an INI file; the game's help screen is one.
//
// Help file (INI): [Help] Background (picture), Font (font file), Text_X,
// Text_Y (where the first line starts), Timeout (milliseconds, 0..600000);
// [Text] NumberOfLines (0..1000) and that many "Text" keys, read in their
// order in the file.
//
// A screen stays open at least Timeout milliseconds (the main loop closes it
// on a key once its expiry has passed) and cannot open again for Timeout / 2
// milliseconds after it closed. Expiries are compared by the signed
// difference of the millisecond tick, so the tick's wrap after 49.7 days
// neither locks the screen open nor shut.
#pragma once
#include <cstdint>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_font.h"

inline constexpr int32_t TEXT_SCREEN_MAX_LINES = 1000;
inline constexpr uint32_t TEXT_SCREEN_MAX_TIMEOUT = 600000;
inline constexpr uint32_t TEXT_SCREEN_OPEN = 1;   // state bit 0: open
inline constexpr uint32_t TEXT_SCREEN_DRAWN = 3;  // open and drawn at least once
inline constexpr int TEXT_SCREEN_HELP = 110;      // the kind the help requests pass

struct TEXT_SCREEN {
    uint32_t state;  // 0 closed, TEXT_SCREEN_OPEN, TEXT_SCREEN_DRAWN
    JX_BITMAP background;
    JX_FONT font;
    int16_t text_x, text_y;
    uint32_t expiry;   // open: earliest close; closed: earliest reopening
    uint32_t timeout;  // milliseconds
    int32_t line_count;
    char **lines;
    JX_RECT rect;  // the screen's area, kept across loads
};

// The help screen.
extern TEXT_SCREEN text_screen;

// The target the help screen and the language screen draw on (the game's
// screen bitmap); its size is the help screen's area.
void Texts_Set_Screen(JX_BITMAP *screen);
JX_BITMAP *Texts_Screen();

// Opens the help screen over the whole target with help_file_name; 1 when it
// is open afterwards.
int Show_Text_Screen(int kind);
// 1 when open afterwards; 0 while the screen may not open yet.
int Text_Screen_Open(TEXT_SCREEN *screen, const char *file);
void Text_Screen_Load(TEXT_SCREEN *screen, const char *file);
void Text_Screen_Close(TEXT_SCREEN *screen);
void Text_Screen_Unload(TEXT_SCREEN *screen);
void Text_Screen_Draw(TEXT_SCREEN *screen, JX_BITMAP *target);
void Text_Screen_Draw_If_Open(TEXT_SCREEN *screen, JX_BITMAP *target);
// 1 when the tick count `now` has reached the expiry.
int Text_Screen_Expired(const TEXT_SCREEN *screen, uint32_t now);
