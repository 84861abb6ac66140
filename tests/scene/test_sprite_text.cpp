// The sprite text: the font table, centred lines, messages by index, the
// score display's layout, and the drawing sink's billboard.
#include <cmath>
#include <cstring>

#include "game/front_end.h"
#include "game/game_state.h"
#include "game/world/world.h"
#include "game/world/world_render.h"
#include "scene/scene_fixture.h"
#include "world_view/gl_recorder.h"

namespace {

using SpriteText = SceneTest;

TEST_F(SpriteText, TheFontTableCoversLettersDigitsPunctuationAndLatin1) {
    const struct {
        unsigned char c;
        int16_t sprite;
    } k_cases[] = {
        {'A', 200}, {'a', 200}, {'Z', 225}, {'z', 225}, {'0', 226}, {'9', 235}, {' ', 236},
        {'~', 236}, {0, 236},   {'-', 237}, {255, 238}, {'!', 239}, {'/', 258}, {'"', 256},
        {'?', 255}, {199, 259}, {213, 260}, {193, 265}, {200, 236},
    };
    for (const auto &k : k_cases) EXPECT_EQ(sprite_font_table[k.c], k.sprite) << "character " << int(k.c);
    // A Latin-1 letter in a (signed) char string still finds its glyph.
    Draw_Sprite_Text("\xC7", 0, 0, 0, 15, 0, 10, 8, 0, 0, 6);
    ASSERT_EQ(g_scene_record.glyphs.size(), 1u);
    EXPECT_EQ(g_scene_record.glyphs[0].sprite, 259);
}

TEST_F(SpriteText, ASpaceDrawsNothingAndTheAdvanceMovesEveryCharacter) {
    Draw_Sprite_Text("A B", 10, 20, 7, 15, 2, 14, 11, 1, 0, 9);
    ASSERT_EQ(g_scene_record.glyphs.size(), 2u);
    const SPRITE_GLYPH &b = g_scene_record.glyphs[1];
    EXPECT_EQ(b.sprite, 201);
    EXPECT_DOUBLE_EQ(b.x, 28);
    EXPECT_DOUBLE_EQ(b.y, 20);
    EXPECT_EQ(b.colour, 7);
    EXPECT_EQ(b.translucency, 2);
    EXPECT_DOUBLE_EQ(b.height, 14);
    EXPECT_DOUBLE_EQ(b.width, 11);
    EXPECT_EQ(b.flip_x, 1);
}

TEST_F(SpriteText, CentredLinesNarrowLongTexts) {
    const struct {
        int32_t length, g0, limit, centre;
        CENTRED_LINE expected;
    } k_cases[] = {
        {20, 10, 125, 80, {8, 6, 20}},   // 8 x 20 > 125: trunc(125 / 20) + 2
        {5, 10, 125, 80, {10, 8, 60}},   // fits
        {3, 14, 115, 79, {14, 12, 61}},  // the menu's
        {0, 14, 115, 79, {14, 12, 79}},  // empty
    };
    for (const auto &k : k_cases) {
        const CENTRED_LINE l = Centred_Line(k.length, k.g0, k.limit, k.centre);
        EXPECT_EQ(l.glyph_width, k.expected.glyph_width) << k.length;
        EXPECT_EQ(l.advance, k.expected.advance) << k.length;
        EXPECT_EQ(l.x, k.expected.x) << k.length;
    }
    Draw_Centred_Text("ABCDEFGHIJKLMNOPQRST", 10, OVERLAY_LIMIT, OVERLAY_CENTRE, 25, 10, 0, 15, 0);
    ASSERT_EQ(g_scene_record.glyphs.size(), 20u);
    EXPECT_DOUBLE_EQ(g_scene_record.glyphs[0].x, 20);
    EXPECT_DOUBLE_EQ(g_scene_record.glyphs[19].x, 20 + 19 * 6);
    EXPECT_DOUBLE_EQ(g_scene_record.glyphs[19].width, 8);
}

TEST_F(SpriteText, MessagesAtOrBeyondTheCountAreEmpty) {
    g_scene_record.message_count = 10;
    EXPECT_STREQ(Game_Message(9), "M9");
    EXPECT_STREQ(Game_Message(10), "");
    EXPECT_STREQ(Game_Message(53), "");
    EXPECT_STREQ(Game_Message(-1), "");
    Front_End_Links_Install(nullptr);  // no texts loaded at all
    EXPECT_STREQ(Game_Message(0), "");
}

TEST_F(SpriteText, TheScoreDisplayTakesItsLayoutFromSprites294To298) {
    score = 1250;
    enemies_left = 7;
    lives = 2;
    fire_timer = 0;
    Draw_HUD();
    const DRAWN_LINE *s = line("1250");
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->x, 4);
    EXPECT_DOUBLE_EQ(s->y, 3);
    EXPECT_DOUBLE_EQ(s->height, 9);
    EXPECT_DOUBLE_EQ(s->width, 7);
    ASSERT_NE(line("7"), nullptr);
    EXPECT_DOUBLE_EQ(line("7")->x, 130);
    ASSERT_NE(line("2"), nullptr);
    EXPECT_DOUBLE_EQ(line("2")->x, 72);
    // The icons: enemies at 294's place, the life icon 295 at 296's, fire ready at 297's.
    std::vector<std::pair<int16_t, std::pair<double, double>>> icons;
    for (const SPRITE_GLYPH &g : g_scene_record.glyphs)
        if (g.sprite >= 294) icons.push_back({g.sprite, {g.x, g.y}});
    const std::vector<std::pair<int16_t, std::pair<double, double>>> expected = {
        {294, {118, 2}}, {295, {60, 2}}, {297, {4, 106}}};
    EXPECT_EQ(icons, expected);
    EXPECT_TRUE(boxes_.messages.empty());
    // No lives left: no life icon nor number; fire cooling down: no fire icon.
    clear();
    lives = 0;
    fire_timer = -20;
    Draw_HUD();
    for (const SPRITE_GLYPH &g : g_scene_record.glyphs) EXPECT_TRUE(g.sprite != 295 && g.sprite != 297);
}

TEST_F(SpriteText, AMissingLayoutSpriteIsReported) {
    for (int s : {294, 296, 298}) sprites[s].defined = 0;
    Draw_HUD();
    ASSERT_EQ(boxes_.messages.size(), 3u);
    EXPECT_EQ(boxes_.messages[0].text, "Error: you must define sprite number 298 (score word)");
    EXPECT_EQ(boxes_.messages[1].text, "Error: you must define sprite number 294 (number of enemies)");
    EXPECT_EQ(boxes_.messages[2].text, "Error: you must define sprite number 296 (lives word)");
}

// The drawing sink puts a glyph on the scratch object 999 and draws it as a
// billboard under an identity projection: text space (160 x 120 with the
// game's 320 x 200 viewport) maps onto the screen.
TEST_F(SpriteText, TheDrawingSinkShowsAGlyphWhereTheTextSpaceSays) {
    static SPRITE_BITMAP bitmaps[300];
    std::memset(bitmaps, 0, sizeof bitmaps);
    for (int i = 0; i < 300; i++) bitmaps[i].texture = 1000u + static_cast<uint32_t>(i);
    sprite_bitmap_index = bitmaps;
    sprite_bitmap_count = 300;
    Set_3d_Viewport(199, 319);
    Sprite_Text_Sink_Install(nullptr);
    {
        GL_RECORDER gl;
        Draw_Sprite_Glyph(201, 20, 25, 0, 15, 0, 10, 8, 0, 0);
        ASSERT_EQ(gl.primitives.size(), 1u);
        const RECORDED_PRIMITIVE &p = gl.primitives[0];
        EXPECT_EQ(p.texture, 1201u);
        ASSERT_EQ(p.vertices.size(), 4u);
        // Top-left corner at twice the text units across, 200/120 down.
        EXPECT_NEAR(p.vertices[0].screen_x(), 40, 1.0);
        EXPECT_NEAR(p.vertices[0].screen_y(), 25 * 200.0 / 120, 2.0);
        EXPECT_NEAR(p.vertices[2].screen_x() - p.vertices[0].screen_x(), 16, 1.5);
        EXPECT_EQ(gl.count("push_matrix"), gl.count("pop_matrix"));
        EXPECT_GE(gl.count("load_identity"), 1);
        // A sprite the level does not define draws nothing.
        gl.clear();
        Draw_Sprite_Glyph(150, 20, 25, 0, 15, 0, 10, 8, 0, 0);
        EXPECT_TRUE(gl.primitives.empty());
    }
    sprite_bitmap_index = nullptr;
    sprite_bitmap_count = 0;
}

}  // namespace
