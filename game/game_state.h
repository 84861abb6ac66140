// The game's state: score and lives, the level's progress, the hero's
// sequences, the camera the rules steer, the front end's flags and the demo
// input. One instance of each, module-level, main thread only; the rules
// (game_rules.h), the key array (keys.h), the menus, the overlay, the scene
// and the demos read and write them directly.
#pragma once
#include <cstdint>

inline constexpr int32_t EXTRA_LIFE_NONE = 99999999;  // next_extra_life: no threshold left
inline constexpr int EXTRA_LIFE_SCORES = 11;          // the table; the first 10 are used
inline constexpr int EXTRA_LIFE_USED = 10;
inline constexpr int KEY_KINDS = 5;           // keys 20..24, doors 140..144
inline constexpr int DEMO_STEPS_MAX = 20000;  // Player_Movement_Table
inline constexpr int DEMO_RANDS_MAX = 10000;  // Rand_Table
inline constexpr int LEVEL_RECORDS_MAX = 50;  // levels list entries, 0 = defaults
inline constexpr float END_COUNTDOWN_OFF = -1.0f;
inline constexpr float CREDITS_NOT_STARTED = 99999.0f;

// Bits of a movement byte (demo input and the byte recorded each step).
inline constexpr uint8_t MOVE_UP = 1, MOVE_DOWN = 2, MOVE_LEFT = 4, MOVE_RIGHT = 8, MOVE_FLY = 16, MOVE_FIRE = 32;

// ---- Score, lives, the level's progress ----
extern int32_t score;
extern int32_t lives;
extern int32_t enemies_left;  // -1: the level has none that can be defeated
extern int32_t level_number;  // 1-based
extern int32_t level_count;   // level records + 1
extern int32_t next_extra_life;
extern int32_t previous_score;
extern int32_t extra_life_scores[EXTRA_LIFE_SCORES];
extern double extra_life_timer;       // 80 when a life is won; the overlay's message
extern uint8_t keys_held[KEY_KINDS];  // key k eaten in this level (the doors read it)

// ---- The hero's sequences ----
extern uint8_t dying;
extern uint8_t invulnerable;    // Ctrl+Shift+I; Player_Die does nothing while set
extern uint8_t life_lost;       // a life is to be taken at the next frame
extern int32_t death_phase;     // 1 or 2
extern uint8_t level_entering;  // the entry glide
extern uint8_t level_leaving;   // the leave sequence
extern uint8_t exit_started;    // start the leave sequence at the next step
extern int32_t fire_timer;      // > 0 burning, 0 ready, < 0 cooldown
extern int32_t fire_puff_countdown;
extern float end_countdown;  // END_COUNTDOWN_OFF, or steps left of the ending
extern float level_title_timer;
extern float level_complete_timer;

// ---- Objects of the pools (game_objects.h) ----
extern int32_t player_object;
extern int32_t player_shadow;
extern int32_t fire_object;

// ---- Movement plane and camera ----
extern float start_point[3];    // x0, y0, z0: the centre of the start tile
extern double camera_distance;  // 25..80
extern double camera_target_x;
extern double camera_target_z;
extern double camera_height;
extern double camera_position[3];  // set by the scene each frame; the projections use it
extern int32_t view_tilt;          // 85 from each level start
extern int32_t view_tilt_offset;
extern double sky_scroll_a;
extern double sky_scroll_b;
extern float credits_scroll;

// ---- Front end ----
extern uint8_t attract_mode;
extern uint8_t menu_open;
extern uint8_t paused;
extern uint8_t name_entry;
extern uint8_t textured_sky;
extern float input_cooldown;
extern float game_over_timer;
extern float fly_by_time;
extern int32_t credit_line_count;
// The menu's page and item, the idle time of an attract-mode menu, the name
// entry's row, letter and cursor, and the music request of the next demo.
extern uint8_t menu_page;
extern int32_t menu_selection;
extern float menu_idle_timer;
extern int32_t new_rank;      // -1: no row is being entered
extern int8_t name_position;  // 0..2 a letter, 3 the confirm position
extern uint8_t cursor_blink;
extern uint8_t play_demo_music;
// The levels list's sky scroll speeds ("#" and "$"), hundredths per step.
extern int16_t level_sky_speed_a[LEVEL_RECORDS_MAX];
extern int16_t level_sky_speed_b[LEVEL_RECORDS_MAX];

// ---- Demo input ----
extern uint8_t Player_Movement_Table[DEMO_STEPS_MAX];
extern int32_t Rand_Table[DEMO_RANDS_MAX];
extern int32_t demo_step;
extern int32_t demo_length;
extern int32_t rand_index;
extern int32_t demo_rand_count;  // values recorded in Rand_Table (the file's R)
extern uint8_t demo_over;

// The movement byte of a demo step; 0 (no input) outside the table.
uint8_t Demo_Move_Get(int32_t step);
// Writes a step's movement byte; nothing outside the table.
void Demo_Move_Set(int32_t step, uint8_t value);
// The game's random number: in attract mode the demo's recorded values, and
// past them the engine's generator (the table is not read); otherwise the
// engine's generator, 0 to 32766.
int32_t Game_Rand();
// Receives every value Game_Rand draws outside attract mode (the demo
// recorder); NULL: none. Returns the previous one.
using GAME_RAND_RECORDER = void (*)(int32_t value);
GAME_RAND_RECORDER Game_Rand_Set_Recorder(GAME_RAND_RECORDER recorder);
// The main loop's queries (MAIN_LOOP_STAGES::paused, ::game_over_timer).
int Game_Paused();
float Game_Over_Time();
// Every value above back to its state at program start.
void Game_State_Defaults();
