// The game's sprite text.
#include "game/sprite_text.h"

#include <cmath>
#include <cstring>

#include "game/scene_links.h"
#include "game/world/level_textures.h"
#include "game/world/world.h"
#include "game/world/world_gl.h"
#include "game/world/world_render.h"

// Turns strings into sprites: each character is looked up in this table and handed as a
// SPRITE_GLYPH to the current sink. The default sink dresses the shared scratch object as that
// sprite and draws it under its own projection. The centred and right-aligned forms only work out
// positions and sizes, then take the same path. Init_Sprite_Font has to run before any text is
// drawn, since until then the table holds only zeros.
int16_t sprite_font_table[256];

namespace {

// The camera and clip window of a glyph, in the renderer's world units.
constexpr double GLYPH_CAMERA_Z = 100.0;
constexpr double GLYPH_CLIP_ACROSS = 1500.0;
constexpr double GLYPH_CLIP_DOWN = 100.0;

// Copies what the glyph shows from its sprite into the scratch object; a
// sprite the level does not define (or no level) draws nothing.
bool scratch_from_sprite(const SPRITE_GLYPH *g) {
    // The null and range tests come first because the last one indexes `sprites`.
    if (objects == nullptr || sprites == nullptr || g->sprite < 0 || g->sprite >= SPRITE_MAX ||
        !sprites[g->sprite].defined) {
        return false;
    }
    const SPRITE_DEF &s = sprites[g->sprite];
    WORLD_OBJECT &o = objects[OBJECT_SCRATCH];
    o.type = g->sprite;
    o.sprite_bitmap = s.sprite_bitmap;
    o.height = s.height;
    o.width = s.width;
    o.translucency = s.translucency;
    std::memcpy(o.game_value, s.game_value, sizeof o.game_value);
    return true;
}

void draw_glyph(const SPRITE_GLYPH *g) {
    if (!scratch_from_sprite(g) || focal_x == 0 || focal_y == 0) {
        return;
    }
    WORLD_OBJECT &o = objects[OBJECT_SCRATCH];
    // Text space has its origin at the top left, the object's at the screen's centre with y
    // upwards. On a screen of 160 by 120 units, a glyph 8 wide and 10 high at (0, 0) gets x = 0 +
    // 4 - 80 = -76 and y = 60 - 0 - 10 = 50.
    o.x = g->x + g->width * 0.5 - 100.0 * screen_centre_x / focal_x;
    o.y = 100.0 * screen_centre_y / focal_y - g->y - g->height;
    o.z = 0;
    o.flip_x = static_cast<uint8_t>(g->flip_x);
    o.flip_y = static_cast<uint8_t>(g->flip_y);
    o.translucency = static_cast<uint8_t>(g->translucency);
    o.height = static_cast<int16_t>(std::trunc(g->height));
    o.width = static_cast<int16_t>(std::trunc(g->width));
    // Light has to stay within 0..15, or it runs into the colour: colour 0 with light 16 gives the
    // same code as colour 1 with light 0.
    const int32_t code = (g->colour * 16 + g->light) * 256 + colour_code_base;
    const WORLD_GL *gl = World_GL();
    gl->matrix_mode(WGL_PROJECTION);
    gl->push_matrix();
    gl->load_identity();
    Draw_Object_Sprite(OBJECT_SCRATCH, 0, 0, GLYPH_CAMERA_Z, -GLYPH_CLIP_ACROSS, GLYPH_CLIP_ACROSS, GLYPH_CLIP_DOWN,
                       -GLYPH_CLIP_DOWN, code);
    // The pop acts on the stack of the current matrix mode, so the projection is selected again in
    // case the draw left another one.
    gl->matrix_mode(WGL_PROJECTION);
    gl->pop_matrix();
}

const SPRITE_TEXT_SINK k_draw_sink = {.glyph = draw_glyph};
const SPRITE_TEXT_SINK *g_sink = &k_draw_sink;

struct SPECIAL_GLYPH {
    unsigned char character;
    int16_t sprite;
};
// Characters in neither this list nor the letters and digits, such as '<', keep SPRITE_FONT_BLANK.
constexpr SPECIAL_GLYPH k_specials[] = {
    {'-', 237},
    {255, 238},
    {'!', 239},
    {'#', 240},
    {'$', 241},
    {'%', 242},
    {'&', 243},
    {'\'', 244},
    {'(', 245},
    {')', 246},
    {'@', 247},
    {'*', 248},
    {'\\', 249},
    {':', 250},
    {',', 251},
    {'=', 252},
    {'.', 253},
    {'+', 254},
    {'?', 255},
    {'"', 256},
    {';', 257},
    {'/', 258},
    // Latin-1: C cedilla, O tilde, A tilde, E acute, I acute, U acute, A acute.
    {199, 259},
    {213, 260},
    {195, 261},
    {201, 262},
    {205, 263},
    {218, 264},
    {193, 265},
};

}  // namespace

const SPRITE_TEXT_SINK *Sprite_Text_Sink() { return g_sink; }

const SPRITE_TEXT_SINK *Sprite_Text_Sink_Install(const SPRITE_TEXT_SINK *sink) {
    const SPRITE_TEXT_SINK *previous = g_sink;
    // g_sink is never null, so Draw_Sprite_Glyph calls it unchecked; the returned sink lets a
    // caller restore the former one.
    g_sink = sink != nullptr ? sink : &k_draw_sink;
    return previous;
}

const SPRITE_TEXT_SINK *Sprite_Text_Sink_Draw() { return &k_draw_sink; }

// Blanks go in first, then the glyphs over them. Both cases share a picture: 'C' and 'c' give 202.
void Init_Sprite_Font() {
    for (int16_t &s : sprite_font_table) s = SPRITE_FONT_BLANK;
    for (int i = 0; i < 26; i++) {
        sprite_font_table['A' + i] = static_cast<int16_t>(SPRITE_FONT_FIRST + i);
        sprite_font_table['a' + i] = static_cast<int16_t>(SPRITE_FONT_FIRST + i);
    }
    for (int i = 0; i < 10; i++) sprite_font_table['0' + i] = static_cast<int16_t>(SPRITE_FONT_DIGITS + i);
    for (const SPECIAL_GLYPH &s : k_specials) sprite_font_table[s.character] = s.sprite;
}

void Draw_Sprite_Glyph(int16_t sprite, double x, double y, int32_t colour, int32_t light, int32_t translucency,
                       double height, double width, int32_t flip_x, int32_t flip_y) {
    // The glyph lives only for this call, so a sink that records must copy it.
    const SPRITE_GLYPH g = {sprite, x, y, colour, light, translucency, height, width, flip_x, flip_y};
    g_sink->glyph(&g);
}

void Draw_Sprite_Char(char character, double x, double y, int32_t colour, int32_t light, int32_t translucency,
                      double height, double width, int32_t flip_x, int32_t flip_y) {
    if (character == ' ') return;
    // The cast matters where char is signed: character 201 would otherwise index at -55.
    Draw_Sprite_Glyph(sprite_font_table[static_cast<unsigned char>(character)], x, y, colour, light, translucency,
                      height, width, flip_x, flip_y);
}

void Draw_Sprite_Text(const char *text, double x, double y, int32_t colour, int32_t light, int32_t translucency,
                      double height, double width, int32_t flip_x, int32_t flip_y, double advance) {
    // Spaces advance x as well, though they draw nothing.
    for (const char *c = text; *c != '\0'; c++, x += advance) {
        Draw_Sprite_Char(*c, x, y, colour, light, translucency, height, width, flip_x, flip_y);
    }
}

// Neighbouring glyphs overlap by 2 units. With length 30, width 10, limit 125 and centre 80, 8 *
// 30 = 240 is too wide, so g = 125 / 30 + 2 = 6, the advance is 4 and x = 80 - 60 = 20. The length
// test also keeps an empty text from dividing by zero.
CENTRED_LINE Centred_Line(int32_t length, int32_t default_width, int32_t limit, int32_t centre) {
    int32_t g = default_width;
    if (length > 0 && (default_width - 2) * length > limit) g = limit / length + 2;
    return {g, g - 2, centre - (g - 2) * length / 2};
}

void Draw_Centred_Text(const char *text, int32_t default_width, int32_t limit, int32_t centre, double y, double height,
                       int32_t colour, int32_t light, int32_t translucency) {
    const CENTRED_LINE line = Centred_Line(static_cast<int32_t>(std::strlen(text)), default_width, limit, centre);
    Draw_Sprite_Text(text, line.x, y, colour, light, translucency, height, line.glyph_width, 0, 0, line.advance);
}

void Draw_Right_Text(const char *text, double y, int32_t colour) {
    // Five characters start at 155 - 30 = 125.
    const double x = 155 - 6.0 * static_cast<double>(std::strlen(text));
    Draw_Sprite_Text(text, x, y, colour, 15, 0, 10, 8, 0, 0, 6);
}

const char *Game_Message(int32_t index) {
    const FRONT_END_LINKS *f = Front_End();
    char *const *messages = f->game_messages();
    // The result is never null, so it can go straight to strlen or the drawing loop.
    if (messages == nullptr || index < 0 || index >= f->game_message_count() || messages[index] == nullptr) {
        return "";
    }
    return messages[index];
}
