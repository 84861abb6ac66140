// The overlay of every frame: the score display, the messages over the
// scene, game over with the high-score name entry, and the menu.
#include <cstdio>
#include <cstring>

#include "game/front_end.h"
#include "game/game_objects.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/scene_links.h"
#include "game/sprite_text.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"

// The front end's menu and name-entry state lives with the other front-end
// flags in game_state.cpp; only the blink timer is the overlay's own.
float cursor_blink_timer;

namespace {

// MESSAGE_ENDING is the first of ENDING_LINES consecutive messages, so the ending takes numbers 46
// to 53.
constexpr int MESSAGE_ATTRACT_TOP = 19, MESSAGE_ATTRACT_BOTTOM = 20, MESSAGE_GAME_OVER = 21, MESSAGE_LEVEL = 22,
              MESSAGE_PAUSE = 18, MESSAGE_EXTRA_LIFE = 38, MESSAGE_LEVEL_COMPLETE = 45, MESSAGE_ENDING = 46,
              ENDING_LINES = 8;
// Indexes into sprites[]. The error texts in Draw_HUD spell out 294, 296 and 298 by hand, so a
// number changed here has to be changed there too.
constexpr int16_t SPRITE_ENEMIES = 294, SPRITE_LIFE_ICON = 295, SPRITE_LIVES = 296, SPRITE_FIRE_READY = 297,
                  SPRITE_SCORE = 298;
constexpr float CURSOR_BLINK_TIME = 10.0f;

// Needs a loaded table: Draw_HUD and attract_captions test sprites for null before they call this.
bool sprite_defined(int16_t sprite) { return sprites[sprite].defined != 0; }

// A number at a layout sprite's values [2] to [6]: x, y, glyph height, width, advance.
void draw_number(int32_t value, const SPRITE_DEF &layout) {
    // The longest value, -2147483648, takes 11 characters and a terminator, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    const int16_t *v = layout.game_value;
    Draw_Sprite_Text(text, v[2], v[3], 0, 15, 0, v[4], v[5], 0, 0, v[6]);
}

// A sprite's own picture at (x, y), with its own height and width.
void draw_icon(int16_t sprite, double x, double y) {
    Draw_Sprite_Glyph(sprite, x, y, 0, 15, 0, sprites[sprite].height, sprites[sprite].width, 0, 0);
}

// The exact test against 0 works because show_time clamps the timer to 0 when it runs out.
bool background_show() { return fly_by_time != 0; }

void draw_overlay_line(int message, double y, int32_t default_width, double height) {
    Draw_Centred_Text(Game_Message(message), default_width, OVERLAY_LIMIT, OVERLAY_CENTRE, y, height, 0, 15, 0);
}

void level_messages() {
    if (level_title_timer != 0 && !background_show()) {
        char title[128];
        std::snprintf(title, sizeof title, "%s %d", Game_Message(MESSAGE_LEVEL), level_number);
        Draw_Centred_Text(title, 10, OVERLAY_LIMIT, OVERLAY_CENTRE, 25, 10, 0, 15, 0);
    }
    // The end_countdown test keeps this line and ending_lines, which needs a countdown above 0,
    // from being drawn together.
    if (level_leaving && level_complete_timer != 0 && end_countdown <= 0 && !background_show()) {
        draw_overlay_line(MESSAGE_LEVEL_COMPLETE, 65, 10, 10);
    }
}

void pause_message() {
    draw_overlay_line(MESSAGE_PAUSE, 45, 14, 14);
    if (mapa_teclado[KEY_P] == 1 && input_cooldown == 0) {
        paused = 0;
        // P may still be held on the next frame; the cooldown keeps that same press from counting
        // again wherever input_cooldown is tested.
        input_cooldown = COOLDOWN_LONG;
    }
}

void show_time(float dt) {
    if (fly_by_time <= 0) return;
    fly_by_time -= dt;
    // With 3 left and a dt of 5 the timer reaches -2, is set to 0 and demo_over is raised.
    // Overlay_Update sees the flag later in the same frame, so the captions are skipped and
    // Demo_Init is called.
    if (fly_by_time <= 0) {
        fly_by_time = 0;
        demo_over = 1;
    }
}

void attract_captions() {
    if (!background_show()) Draw_Right_Text(Game_Message(MESSAGE_ATTRACT_TOP), 95, 0);
    Draw_Right_Text(Game_Message(MESSAGE_ATTRACT_BOTTOM), 108, 7);
    // A missing logo is simply skipped, whereas Draw_HUD reports its missing sprites through
    // Show_Error.
    if (sprites != nullptr && sprite_defined(SPRITE_ATTRACT_LOGO)) {
        const SPRITE_DEF &logo = sprites[SPRITE_ATTRACT_LOGO];
        draw_icon(SPRITE_ATTRACT_LOGO, logo.game_value[0], logo.game_value[1]);
    }
}

void ending_lines() {
    // Lines are 13 apart: y runs from 7 for message 46 to 98 for message 53.
    for (int i = 0; i < ENDING_LINES; i++) draw_overlay_line(MESSAGE_ENDING + i, 7 + 13 * i, 10, 10);
}

// Null when there is no table or no valid rank, -1 included. Otherwise the pointer leads into the
// loaded table, so Name_Entry_Update edits the row in place.
char *entry_name() {
    char *const *names = Front_End()->hi_score_name();
    if (names == nullptr || new_rank < 0 || new_rank >= HISCORE_ROWS) return nullptr;
    return names[new_rank];
}

void name_cursor(float dt) {
    if (cursor_blink) {
        // Rank 2 and position 1 put the two dashes at x 47, y 71 and 51.
        const double x = 38 + 9 * name_position;
        Draw_Sprite_Text("-", x, 33 + 19 * new_rank, 0, 15, 0, 15, 11, 0, 0, 9);
        Draw_Sprite_Text("-", x, 13 + 19 * new_rank, 0, 15, 0, 15, 11, 0, 0, 9);
    }
    cursor_blink_timer -= dt;
    // The 0 left by Front_End_Defaults flips the cursor on the first call. The upper test restarts
    // a timer that is out of range instead of waiting for it to run down.
    if (cursor_blink_timer <= 0 || cursor_blink_timer > CURSOR_BLINK_TIME) {
        cursor_blink ^= 1;
        cursor_blink_timer = CURSOR_BLINK_TIME;
    }
}

// Two stages share game_over_timer. It first counts down under the message; at 0 Game_Over_Finish
// either ends the game or starts name entry with the timer at 1. It stays at 1 during entry, which
// hides the message (above 1) but keeps Overlay_Update calling here (above 0).
void game_over(float dt) {
    if (game_over_timer > 1) draw_overlay_line(MESSAGE_GAME_OVER, 45, 14, 14);
    bool finished = false;
    if (!name_entry) {
        game_over_timer -= dt;
    } else {
        finished = Name_Entry_Update();
        // Drawn after the key handling so a new letter shows at once, and before Game_Over_Finish,
        // which frees the table.
        Front_End()->Hiscores_Draw();
        if (!finished) name_cursor(dt);
    }
    if (finished || game_over_timer <= 0) Game_Over_Finish(finished);
}

void extra_life(float dt) {
    draw_overlay_line(MESSAGE_EXTRA_LIFE, 75, 14, 14);
    float left = static_cast<float>(extra_life_timer) - dt;
    extra_life_timer = left < 0 ? 0 : left;
}

int alphabet_index(char c) {
    const char *at = std::strchr(NAME_ALPHABET, c);
    // strchr also finds the terminator, so '\0' is ruled out; it and characters outside the
    // alphabet count as index 0.
    return at != nullptr && c != '\0' ? static_cast<int>(at - NAME_ALPHABET) : 0;
}

}  // namespace

void Front_End_Defaults() {
    menu_open = 0;
    menu_page = MENU_PAGE_MAIN;
    menu_selection = 0;
    menu_idle_timer = MENU_IDLE_TIME;
    name_position = 0;
    new_rank = -1;
    cursor_blink = 0;
    cursor_blink_timer = 0;
    play_demo_music = 0;
}

void Draw_HUD() {
    if (sprites == nullptr) return;
    if (!sprite_defined(SPRITE_SCORE)) Show_Error("you must define sprite number 298 (score word)");
    draw_number(score, sprites[SPRITE_SCORE]);
    if (!sprite_defined(SPRITE_ENEMIES)) Show_Error("you must define sprite number 294 (number of enemies)");
    const SPRITE_DEF &enemies = sprites[SPRITE_ENEMIES];
    draw_icon(SPRITE_ENEMIES, enemies.game_value[0], enemies.game_value[1]);
    draw_number(enemies_left, enemies);
    if (!sprite_defined(SPRITE_LIVES)) Show_Error("you must define sprite number 296 (lives word)");
    const SPRITE_DEF &lives_layout = sprites[SPRITE_LIVES];
    if (lives > 0) {
        // The picture is sprite 295's, but its place comes from sprite 296, like the number's.
        draw_icon(SPRITE_LIFE_ICON, lives_layout.game_value[0], lives_layout.game_value[1]);
        draw_number(lives, lives_layout);
    }
    if (fire_timer == 0) {
        const SPRITE_DEF &fire = sprites[SPRITE_FIRE_READY];
        draw_icon(SPRITE_FIRE_READY, fire.game_value[0], fire.game_value[1]);
    }
}

// Handles one key per call, with up first and right last, and each action starts a cooldown that
// limits how fast a held key repeats. Returns true when the name has been confirmed and saved.
bool Name_Entry_Update() {
    char *name = entry_name();
    if (input_cooldown != 0 || name == nullptr) return false;
    const bool on_letter = name_position != NAME_CONFIRM_POSITION;
    if (mapa_teclado[KEY_UP] != 0 && on_letter) {
        World_Play_Sound(EFFECT_NAME_LETTER);
        name[name_position] = NAME_ALPHABET[(alphabet_index(name[name_position]) + 1) % NAME_ALPHABET_SIZE];
        input_cooldown = COOLDOWN_SHORT;
    } else if (mapa_teclado[KEY_DOWN] != 0 && on_letter) {
        World_Play_Sound(EFFECT_NAME_LETTER);
        // Adding the size less 1 steps back without going negative: index 0 becomes the last
        // letter.
        const int previous = alphabet_index(name[name_position]) + NAME_ALPHABET_SIZE - 1;
        name[name_position] = NAME_ALPHABET[previous % NAME_ALPHABET_SIZE];
        input_cooldown = COOLDOWN_SHORT;
    } else if (mapa_teclado[KEY_SPACE] == 1 || mapa_teclado[KEY_ENTER] == 1) {
        World_Play_Sound(EFFECT_NAME_MOVE);
        input_cooldown = COOLDOWN_LONG;
        if (++name_position > NAME_CONFIRM_POSITION) {
            Front_End()->Hiscores_Save();
            return true;
        }
    } else if (mapa_teclado[KEY_LEFT] != 0 && name_position > 0) {
        World_Play_Sound(EFFECT_NAME_MOVE);
        input_cooldown = COOLDOWN_MEDIUM;
        name_position--;
    } else if (mapa_teclado[KEY_RIGHT] != 0 && name_position < NAME_CONFIRM_POSITION) {
        World_Play_Sound(EFFECT_NAME_MOVE);
        input_cooldown = COOLDOWN_MEDIUM;
        name_position++;
    }
    return false;
}

void Game_End_To_Attract() {
    menu_open = 1;
    menu_page = MENU_PAGE_MAIN;
    menu_selection = 0;
    play_demo_music = 1;
    Front_End()->Demo_Init();
}

// Runs in two steps when the score earns a row: the call with false loads the table, inserts the
// row and returns with the table still loaded for the entry; the call with true frees it. Without
// a row the first call does both.
void Game_Over_Finish(bool entry_just_finished) {
    const FRONT_END_LINKS *f = Front_End();
    if (!entry_just_finished) {
        game_over_timer = 0;
        f->Hiscores_Load();
        int32_t *scores = f->hi_scores();
        char *const *names = f->hi_score_name();
        for (int row = 0; scores != nullptr && names != nullptr && row < HISCORE_SHOWN; row++) {
            // An equal score keeps its place: 300 against 500, 300, 100 takes row 2.
            if (scores[row] >= score) continue;
            // Moves from the bottom up so no row is overwritten before it is copied; the last one
            // drops out. Four bytes are three letters and the terminator.
            for (int r = HISCORE_ROWS - 1; r > row; r--) {
                scores[r] = scores[r - 1];
                std::memcpy(names[r], names[r - 1], 4);
            }
            scores[row] = score;
            std::memcpy(names[row], "AAA", 4);
            new_rank = row;
            name_entry = 1;
            name_position = 0;
            game_over_timer = 1;
            f->Play_Music("snd\\hiscore.s3m");
            return;
        }
    }
    game_over_timer = 0;
    new_rank = -1;
    name_entry = 0;
    f->Hiscores_Free();
    Game_End_To_Attract();
}

void Overlay_Update(float dt) {
    if (!attract_mode && !name_entry) Draw_HUD();
    // Taken before game_over runs, which can open the menu; the menu test further down reads
    // menu_open afresh, so Menu already runs in that frame.
    const bool quiet = !menu_open && game_over_timer == 0;
    if (!paused && quiet) level_messages();
    if (paused && quiet) pause_message();
    show_time(dt);
    if (!menu_open && attract_mode && !demo_over) attract_captions();
    if (end_countdown > 0 && !paused && quiet && !background_show()) ending_lines();
    if (game_over_timer > 0) game_over(dt);
    if (extra_life_timer > 0) extra_life(dt);
    if (menu_open) Menu(dt);
    if (demo_over) Front_End()->Demo_Init();
}
