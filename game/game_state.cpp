// The game's state: one instance of each value, with its start value.
#include "game/game_state.h"

#include <cstring>

#include "engine/core/jx_rand.h"
#include "engine/core/jx_string.h"

// Defines the values that the rules, the front end and the demos share as plain globals, without
// locking. The functions guard access to the demo tables, choose where random numbers come from
// and restore the start values. Game_State_Defaults repeats the initial values given here, so a
// new variable or a changed start value has to be entered in both places.
int32_t score;
int32_t lives;
int32_t enemies_left;
int32_t level_number = 1;
int32_t level_count = 1;
int32_t next_extra_life = EXTRA_LIFE_NONE;
int32_t previous_score;
int32_t extra_life_scores[EXTRA_LIFE_SCORES] = {
    10000, 30000, 50000, 75000, 100000, 200000, 300000, 400000, 500000, 1000000, 5000000,
};
double extra_life_timer;
uint8_t keys_held[KEY_KINDS];

uint8_t dying;
uint8_t invulnerable;
uint8_t life_lost;
int32_t death_phase;
uint8_t level_entering;
uint8_t level_leaving;
uint8_t exit_started;
int32_t fire_timer;
int32_t fire_puff_countdown;
float end_countdown = END_COUNTDOWN_OFF;
float level_title_timer;
float level_complete_timer;

int32_t player_object;
int32_t player_shadow;
int32_t fire_object;

float start_point[3];
double camera_distance = 80.0;
double camera_target_x;
double camera_target_z;
double camera_height;
double camera_position[3];
int32_t view_tilt = 85;
// view_tilt_offset is the renderer's (world_render.cpp): one variable both read.
double sky_scroll_a;
double sky_scroll_b;
float credits_scroll = CREDITS_NOT_STARTED;

uint8_t attract_mode;
uint8_t menu_open;
uint8_t paused;
uint8_t name_entry;
uint8_t textured_sky;
float input_cooldown;
float game_over_timer;
float fly_by_time;
int32_t credit_line_count;
uint8_t menu_page;
int32_t menu_selection;
float menu_idle_timer;
int32_t new_rank = -1;
int8_t name_position;
uint8_t cursor_blink;
uint8_t play_demo_music;
int16_t level_sky_speed_a[LEVEL_RECORDS_MAX];
int16_t level_sky_speed_b[LEVEL_RECORDS_MAX];

uint8_t Player_Movement_Table[DEMO_STEPS_MAX];
int32_t Rand_Table[DEMO_RANDS_MAX];
int32_t demo_step;
int32_t demo_length;
int32_t rand_index;
int32_t demo_rand_count;
uint8_t demo_over;
static GAME_RAND_RECORDER rand_recorder;

// Outside the table the byte has no movement bit set, so a demo that runs too long reads as no
// input.
uint8_t Demo_Move_Get(int32_t step) { return step >= 0 && step < DEMO_STEPS_MAX ? Player_Movement_Table[step] : 0; }

void Demo_Move_Set(int32_t step, uint8_t value) {
    if (step >= 0 && step < DEMO_STEPS_MAX) {
        Player_Movement_Table[step] = value;
    }
}

// Replay depends on the order of calls: a draw added to or removed from the rules shifts every
// later value of a recorded demo.
int32_t Game_Rand() {
    if (attract_mode) {
        const int32_t i = rand_index;
        // The index is checked against both the recorded count and the table size, as the count
        // alone may exceed the table. With a count of 3, three calls return entries 0 to 2, and
        // the fourth goes to the generator with rand_index left at 3.
        if (i >= 0 && i < demo_rand_count && i < DEMO_RANDS_MAX) {
            rand_index++;
            return Rand_Table[i];
        }
        return jx_rand_range(32767);
    }
    const int32_t value = jx_rand_range(32767);
    // Only draws outside attract mode reach the recorder, so replaying a demo does not record it
    // again.
    if (rand_recorder != nullptr) {
        rand_recorder(value);
    }
    return value;
}

// The caller can pass the returned recorder back in to restore it.
GAME_RAND_RECORDER Game_Rand_Set_Recorder(GAME_RAND_RECORDER recorder) {
    GAME_RAND_RECORDER previous = rand_recorder;
    rand_recorder = recorder;
    return previous;
}

int Game_Paused() { return paused; }

float Game_Over_Time() { return game_over_timer; }

// Resets the demo tables and the renderer's view_tilt_offset as well, but leaves the installed
// random number recorder in place.
void Game_State_Defaults() {
    score = lives = enemies_left = 0;
    level_number = level_count = 1;
    next_extra_life = EXTRA_LIFE_NONE;
    previous_score = 0;
    // extra_life_scores is writable, so its start values come from this constant copy, which must
    // match the initializer above.
    static const int32_t k_scores[EXTRA_LIFE_SCORES] = {
        10000, 30000, 50000, 75000, 100000, 200000, 300000, 400000, 500000, 1000000, 5000000,
    };
    std::memcpy(extra_life_scores, k_scores, sizeof extra_life_scores);
    extra_life_timer = 0;
    std::memset(keys_held, 0, sizeof keys_held);
    dying = invulnerable = life_lost = 0;
    death_phase = 0;
    level_entering = level_leaving = exit_started = 0;
    fire_timer = fire_puff_countdown = 0;
    // The off states of this countdown, credits_scroll and new_rank are not 0, so clearing
    // everything to zero would not restore them.
    end_countdown = END_COUNTDOWN_OFF;
    level_title_timer = level_complete_timer = 0;
    player_object = player_shadow = fire_object = 0;
    // All-zero bytes are 0.0 for these floating-point arrays, and sizeof covers the whole array
    // because its type is visible here.
    std::memset(start_point, 0, sizeof start_point);
    camera_distance = 80.0;
    camera_target_x = camera_target_z = camera_height = 0;
    std::memset(camera_position, 0, sizeof camera_position);
    view_tilt = 85;
    view_tilt_offset = 0;
    sky_scroll_a = sky_scroll_b = 0;
    credits_scroll = CREDITS_NOT_STARTED;
    attract_mode = menu_open = paused = name_entry = textured_sky = 0;
    input_cooldown = game_over_timer = fly_by_time = 0;
    credit_line_count = 0;
    menu_page = 0;
    menu_selection = 0;
    menu_idle_timer = 0;
    new_rank = -1;
    name_position = 0;
    cursor_blink = play_demo_music = 0;
    std::memset(level_sky_speed_a, 0, sizeof level_sky_speed_a);
    std::memset(level_sky_speed_b, 0, sizeof level_sky_speed_b);
    std::memset(Player_Movement_Table, 0, sizeof Player_Movement_Table);
    std::memset(Rand_Table, 0, sizeof Rand_Table);
    // With the count at 0, Game_Rand uses the engine's generator even in attract mode, until a
    // demo's values are entered.
    demo_step = demo_length = rand_index = demo_rand_count = 0;
    demo_over = 0;
}
