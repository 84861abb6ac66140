// The game's sprite text: letters that are sprites of the level's
// definitions (200..265), drawn over the scene as the scratch object 999.
//
// Text space: x to the right and y downwards, the screen spanning
// 200 x screen_centre_x / focal_x units across and 200 x screen_centre_y /
// focal_y down (160 by 120 with the game's viewport). Colour codes are
// (colour x 16 + light) x 256 + colour_code_base; colour 0 with light 15 is
// the plain picture; translucency n draws at alpha 1 - 0.25 n.
//
// Every glyph goes through one sink: the default one draws through the
// world renderer (world_gl.h); tests install a recorder.
#pragma once
#include <cstdint>

inline constexpr int16_t SPRITE_FONT_FIRST = 200;   // "A"
inline constexpr int16_t SPRITE_FONT_DIGITS = 226;  // "0"
inline constexpr int16_t SPRITE_FONT_BLANK = 236;   // space, and what has no glyph
inline constexpr int16_t SPRITE_MENU_SELECTION = 199;
inline constexpr int16_t SPRITE_ATTRACT_LOGO = 159;

struct SPRITE_GLYPH {
    int16_t sprite;
    double x, y;  // text space: the glyph's top-left corner
    int32_t colour, light, translucency;
    double height, width;
    int32_t flip_x, flip_y;
};

struct SPRITE_TEXT_SINK {
    void (*glyph)(const SPRITE_GLYPH *glyph);
};

// The sink in use (never NULL) and its installation (the pointer is kept;
// NULL puts the drawing one back). Returns the previous sink.
const SPRITE_TEXT_SINK *Sprite_Text_Sink();
const SPRITE_TEXT_SINK *Sprite_Text_Sink_Install(const SPRITE_TEXT_SINK *sink);
// The sink that draws through the world renderer.
const SPRITE_TEXT_SINK *Sprite_Text_Sink_Draw();

// 256 sprite numbers indexed by the character as an unsigned byte.
extern int16_t sprite_font_table[256];
void Init_Sprite_Font();

void Draw_Sprite_Glyph(int16_t sprite, double x, double y, int32_t colour, int32_t light, int32_t translucency,
                       double height, double width, int32_t flip_x, int32_t flip_y);
// The character's glyph; a space draws nothing.
void Draw_Sprite_Char(char character, double x, double y, int32_t colour, int32_t light, int32_t translucency,
                      double height, double width, int32_t flip_x, int32_t flip_y);
// Each character in turn, x growing by advance after each.
void Draw_Sprite_Text(const char *text, double x, double y, int32_t colour, int32_t light, int32_t translucency,
                      double height, double width, int32_t flip_x, int32_t flip_y, double advance);

// A centred line of `length` characters: the glyph width g (g0, or
// trunc(limit / length) + 2 when (g0 - 2) x length > limit), the advance
// g - 2 and the left edge centre - trunc((g - 2) x length / 2).
struct CENTRED_LINE {
    int32_t glyph_width, advance, x;
};
CENTRED_LINE Centred_Line(int32_t length, int32_t default_width, int32_t limit, int32_t centre);
inline constexpr int32_t OVERLAY_LIMIT = 125, OVERLAY_CENTRE = 80;
inline constexpr int32_t MENU_LIMIT = 115, MENU_CENTRE = 79;
// Draws the text as a centred line at y, glyphs `height` high.
void Draw_Centred_Text(const char *text, int32_t default_width, int32_t limit, int32_t centre, double y, double height,
                       int32_t colour, int32_t light, int32_t translucency);
// Draws the text right-aligned as the attract captions and the loading
// message are: glyphs 8 wide and 10 high, advance 6, ending at x 155.
void Draw_Right_Text(const char *text, double y, int32_t colour);

// Game message `index`; the empty text at or beyond the count loaded (or
// for a missing entry).
const char *Game_Message(int32_t index);
