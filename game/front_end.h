// What the game writes over the scene in its sprite text: the score
// display, the overlay's messages (level title, level complete, pause,
// attract captions, the ending, game over with the high-score name entry,
// extra life) and the menu with its pages (main, quit box, high scores,
// end-game box, options, sound).
//
// Overlay_Update runs once per frame after the scene, with the frame time dt
// (pending ticks + 1, in 10 ms units); with the flags of game_state.h it
// carries the front end's state machine. Texts are game messages by index
// (Game_Message); keys are entries of the key array (keys.h) equal to 1 for
// one-shot events, or non-zero for the arrows.
#pragma once
#include <cstdint>

inline constexpr int MENU_PAGE_MAIN = 0, MENU_PAGE_QUIT = 1, MENU_PAGE_HISCORES = 2, MENU_PAGE_END_GAME = 3,
                     MENU_PAGE_OPTIONS = 4, MENU_PAGE_SOUND = 6;
inline constexpr int MENU_ITEMS = 6;
inline constexpr float MENU_IDLE_TIME = 1000.0f;
inline constexpr float COOLDOWN_SHORT = 25.0f, COOLDOWN_MEDIUM = 50.0f, COOLDOWN_LONG = 75.0f;
inline constexpr float GAME_OVER_TIME = 150.0f;
inline constexpr int NAME_CONFIRM_POSITION = 3;
// The letters of a high-score name, in the order up and down step through.
inline constexpr char NAME_ALPHABET[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ.,;!@#$%&*()+-=";
inline constexpr int NAME_ALPHABET_SIZE = 42;
// Effects of the menus.
inline constexpr int EFFECT_MENU_BACK = 3, EFFECT_MENU_ENTER = 4, EFFECT_MENU_MOVE = 5, EFFECT_NAME_LETTER = 7,
                     EFFECT_NAME_MOVE = 8;

extern uint8_t menu_page;
extern int32_t menu_selection;
extern float menu_idle_timer;
extern int8_t name_position;
extern int32_t new_rank;  // -1: no row is being entered
extern uint8_t cursor_blink;
extern float cursor_blink_timer;
extern uint8_t play_demo_music;

// The menu and name entry back to their start (menu closed, page 0, item 0,
// no row being entered).
void Front_End_Defaults();

void Overlay_Update(float dt);
void Draw_HUD();
void Menu(float dt);

// Game over's step c: the table loaded and the score put into the first
// shown row it beats (name "AAA", the entry started), or the game ended.
void Game_Over_Finish(bool entry_just_finished);
// The end of a game: the menu on page 0 and the attract mode's next entry.
void Game_End_To_Attract();
// One frame of the name editing (only while the cooldown is 0); true when
// the entry has just been confirmed.
bool Name_Entry_Update();

// A volume bar: a copy of `bar` in which one character becomes "*" (the
// first "-" for volumes below 11, else the one volume / 10 - 1 places after
// it) when that character lies inside the text. False (the text copied
// unchanged) when the bar has no "-".
bool Volume_Bar_Text(const char *bar, int32_t volume, char *out, int size);
