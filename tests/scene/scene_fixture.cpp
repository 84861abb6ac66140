// The scene tests' fixture.
#include "scene/scene_fixture.h"

#include <cstring>

#include "game/front_end.h"
#include "game/game_hooks.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/scene.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"

// Runs the scene code on data built in memory and records what it does. SetUp fills sprites,
// messages and scores and installs link, sink and hook tables whose functions write into
// g_scene_record. A test sets game state, calls frame() for one overlay update, and reads the
// result through lines(), line() and called() or from the record itself. Drawing arrives as single
// glyphs, which lines() joins back into text. The record and both arrays live as long as the
// program, so SetUp clears them and TearDown takes the pointers out again.
SCENE_RECORD g_scene_record;

namespace {

SPRITE_DEF g_sprites[SPRITE_MAX];
WORLD_OBJECT g_objects[OBJECT_MAX];

void record_glyph(const SPRITE_GLYPH *g) { g_scene_record.glyphs.push_back(*g); }
const SPRITE_TEXT_SINK k_recorder = {.glyph = record_glyph};

SCENE_RECORD &r() { return g_scene_record; }
void call(const char *name) { r().calls.emplace_back(name); }

// Values past the eighth are ignored, and those not given keep the zero from SetUp's memset. The
// sprite number is used as an index unchecked, so it must be below SPRITE_MAX.
void define(int sprite, int16_t height, int16_t width, std::vector<int16_t> values = {}) {
    SPRITE_DEF &s = g_sprites[sprite];
    s.defined = 1;
    s.sprite_bitmap = static_cast<int16_t>(sprite);
    s.height = height;
    s.width = width;
    for (size_t i = 0; i < values.size() && i < 8; i++) s.game_value[i] = values[i];
}

// The pointers lead into the strings' own buffers, which can move when a string or its vector
// changes. Call this after any such change, or the links hand out stale pointers.
void rebuild_pointers() {
    r().message_pointers.clear();
    for (std::string &m : r().messages) r().message_pointers.push_back(m.data());
    r().credit_pointers.clear();
    for (std::string &c : r().credits) r().credit_pointers.push_back(c.data());
}

const FRONT_END_LINKS k_links = {
    .game_messages = [] { return static_cast<char *const *>(r().message_pointers.data()); },
    .game_message_count = [] { return r().message_count; },
    .game_credits = [] { return static_cast<char *const *>(r().credit_pointers.data()); },
    .game_credit_count = [] { return static_cast<int32_t>(r().credit_pointers.size()); },
    .Read_Preferences = [] { call("Read_Preferences"); },
    .Write_Preferences = [] { call("Write_Preferences"); },
    .Free_Game_Messages = [] { call("Free_Game_Messages"); },
    .Free_Credits = [] { call("Free_Credits"); },
    .Hiscores_Load = [] { call("Hiscores_Load"); },
    .Hiscores_Save = [] { call("Hiscores_Save"); },
    .Hiscores_Free = [] { call("Hiscores_Free"); },
    .Hiscores_Draw = [] { call("Hiscores_Draw"); },
    .hi_scores = [] { return r().hi_scores; },
    .hi_score_name = [] { return static_cast<char *const *>(r().name_pointers); },
    .Demo_Init = [] { call("Demo_Init"); },
    .Show_Text_Screen =
        [](int kind) {
            // The kind becomes part of the recorded name, so a test looks for "Show_Text_Screen
            // 110".
            call(("Show_Text_Screen " + std::to_string(kind)).c_str());
            return 1;
        },
    .fly_by_background = [] { return uint8_t(0); },
    .background_show_end = [] { call("background_show_end"); },
    .level_param = [](int32_t, char key) { return key == '!'   ? r().background
                                                  : key == '{' ? 5
                                                               : 2; },
    .Levels_Init = [] { call("Levels_Init"); },
    .Play_Music = [](const char *name) { r().music.emplace_back(name); },
    .Get_Music_Volume = [] { return r().music_volume; },
    .Get_Sound_Volume = [] { return r().sound_volume; },
    .music_toggle =
        [] {
            call("music_toggle");
            // A fixed result whatever the volume was, so a test can tell a toggle from a step of
            // ten.
            r().music_volume = 75;
            return 1;
        },
    .effects_toggle =
        [] {
            call("effects_toggle");
            r().sound_volume = 75;
            return 1;
        },
    .music_set_volume = [](int32_t v) { r().music_volume = v < 0     ? 0
                                                           : v > 100 ? 100
                                                                     : v; },
    .effects_set_volume = [](int32_t v) { r().sound_volume = v < 0     ? 0
                                                             : v > 100 ? 100
                                                                       : v; },
    .Present_Frame = [] { call("Present_Frame"); },
};

// The character of a glyph (upper case for letters).
char glyph_char(int16_t sprite) {
    // Searches the font table backwards, from sprite to character. Lower case is skipped, so a
    // sprite shared by both cases reads as the capital.
    for (int c = 1; c < 256; c++) {
        if (c >= 'a' && c <= 'z') continue;
        if (sprite_font_table[c] == sprite && sprite != SPRITE_FONT_BLANK) return static_cast<char>(c);
    }
    return sprite == SPRITE_MENU_SELECTION ? '>' : '?';
}

}  // namespace

void SceneTest::SetUp() {
    // Also brings back the record's defaults: both volumes 75, 54 messages and background 1.
    g_scene_record = SCENE_RECORD{};
    std::memset(g_sprites, 0, sizeof g_sprites);
    std::memset(g_objects, 0, sizeof g_objects);
    for (int s = 199; s <= 265; s++) define(s, 10, 8);
    define(159, 20, 70, {45, 22});
    define(294, 10, 10, {118, 2, 130, 3, 9, 7, 6});
    define(295, 10, 10);
    define(296, 10, 10, {60, 2, 72, 3, 9, 7, 6});
    define(297, 10, 10, {4, 106});
    define(298, 1, 1, {0, 0, 4, 3, 9, 7, 6});
    sprites = g_sprites;
    objects = g_objects;
    object_count = 0;
    for (int i = 0; i < 54; i++) r().messages.push_back("M" + std::to_string(i));
    rebuild_pointers();
    for (int i = 0; i < HISCORE_ROWS; i++) {
        // Scores fall by 1000 a row and end at 1000 in the last; the names run AAA, BBB, CCC.
        r().hi_scores[i] = 1000 * (HISCORE_ROWS - i);
        std::snprintf(r().names[i], sizeof r().names[i], "%c%c%c", 'A' + i, 'A' + i, 'A' + i);
        r().name_pointers[i] = r().names[i];
    }
    Front_End_Links_Install(&k_links);
    Sprite_Text_Sink_Install(&k_recorder);
    GAME_HOOKS hooks = {};
    hooks.play_sound = [](int e) { r().effects.push_back(e); };
    Game_Hooks_Install(&hooks);
    Show_Error_Set_Close_Request(nullptr);
    Game_State_Defaults();
    Front_End_Defaults();
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    Init_Sprite_Font();
}

void SceneTest::TearDown() {
    // Null again, so that nothing after the test reads the fixture's arrays through these
    // pointers.
    sprites = nullptr;
    objects = nullptr;
    Front_End_Links_Install(nullptr);
    Sprite_Text_Sink_Install(nullptr);
    Game_Hooks_Install(nullptr);
    Scene_Set_Clock(nullptr);
}

// A glyph continues the line when y and colour match and it lies to the right by at most three of
// its widths. Translucency is not compared; the line keeps that of its first glyph.
std::vector<DRAWN_LINE> SceneTest::lines() const {
    std::vector<DRAWN_LINE> out;
    double last_x = 0, advance = 0;
    for (const SPRITE_GLYPH &g : r().glyphs) {
        const double gap = g.x - last_x;
        const bool same =
            !out.empty() && out.back().y == g.y && out.back().colour == g.colour && gap > 0 && gap <= 3 * g.width;
        if (!same) {
            out.push_back({"", g.x, g.y, g.height, g.width, g.colour, g.translucency});
            advance = 0;
        } else if (advance == 0) {
            // The first gap is taken as the character advance, so a text must have two glyphs
            // before its first space to be read back correctly.
            advance = gap;
        } else {
            // Spaces draw no glyph and are worked out from the gap: with an advance of 8, a gap of
            // 16 gives 2 - 1 = 1 space.
            for (int spaces = static_cast<int>(gap / advance + 0.5) - 1; spaces > 0; spaces--) out.back().text += ' ';
        }
        out.back().text += glyph_char(g.sprite);
        last_x = g.x;
    }
    return out;
}

// The result points into a static vector that the next call refills, so use it before calling
// line() again. With equal texts the first one drawn is returned.
const DRAWN_LINE *SceneTest::line(const std::string &text) const {
    static std::vector<DRAWN_LINE> found;
    found = lines();
    for (const DRAWN_LINE &l : found)
        if (l.text == text) return &l;
    return nullptr;
}

bool SceneTest::called(const std::string &name) const {
    for (const std::string &c : r().calls)
        if (c == name) return true;
    return false;
}

// Empties the logs but leaves volumes, scores, messages and the recorded error boxes as they are.
void SceneTest::clear() {
    r().glyphs.clear();
    r().calls.clear();
    r().effects.clear();
    r().music.clear();
}

// The index is not checked; SetUp makes messages 0 to 53.
void SceneTest::set_message(int i, const std::string &text) {
    r().messages[static_cast<size_t>(i)] = text;
    rebuild_pointers();
}

void SceneTest::set_credits(const std::vector<std::string> &lines) {
    r().credits = lines;
    rebuild_pointers();
}

void SceneTest::frame(std::vector<int> keys, float dt) {
    // Keys last for one frame: those of the previous call are released here. The cooldown is not
    // touched, so a test that presses keys in a row has to clear it.
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    for (int k : keys) mapa_teclado[k] = 1;
    Overlay_Update(dt);
}
