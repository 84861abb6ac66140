// Playing the game without a window: the headless driver's library.
//
// It loads the content's levels from the current folder (the game folder),
// runs frames the way the main loop does with one 10 ms tick per frame (the
// key array from the held controls, the lost life, one Game_Step, the
// arrow-key decay) and digests the game state so that runs can be compared
// step by step. Input comes from a script (the held controls of each step)
// or from the autopilot, a simple player that flies to the nearest enemy it
// can reach and burns it, taking keys when doors bar the way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Held controls of one step: the movement bits of game_state.h (MOVE_UP is
// also the fly key, MOVE_FIRE the fire key).
using HEADLESS_SCRIPT = std::vector<uint8_t>;
// The longest script read: 2,000,000 steps (more than five hours of play).
inline constexpr size_t HEADLESS_SCRIPT_MAX = 2000000;

enum HEADLESS_END {
    HEADLESS_RUNNING = 0,
    HEADLESS_LEVEL_DONE,   // the level was left and the next one started
    HEADLESS_GAME_ENDED,   // the ending ran out (or was cut short): game over with lives left
    HEADLESS_GAME_OVER,    // the last life was lost
    HEADLESS_STEP_LIMIT,
    HEADLESS_FAILED,       // the level could not be loaded, or a message was shown
};

struct HEADLESS_RESULT {
    HEADLESS_END end;
    int32_t steps;
    int32_t score;
    int32_t lives;
    int32_t level;   // level_number at the end
    uint64_t digest;
};

// Installs the driver's hooks, input and message recorder (messages go to
// standard error and count as failures).
void Headless_Install();
void Headless_Uninstall();
// Number of levels in the current folder (level\levelN.map from 1 on).
int Headless_Level_Count();
// A new game (score 0, 3 lives) on level `level`; 1 when it loaded.
int Headless_New_Game(int level);
// The next frame's input also presses Ctrl+Shift+I (the invulnerability
// toggle of the key array).
void Headless_Press_Invulnerable();
// One frame with one logic step, with these controls held.
void Headless_Frame(uint8_t held);
// The controls the autopilot holds in the present state.
uint8_t Headless_Autopilot();
// Every `every` autopilot steps, the hero and its goal on standard error
// (0: never).
void Headless_Autopilot_Trace(int every);
// 64-bit FNV-1a of the game state: score, lives, the sequences, every object
// and every cell's heights.
uint64_t Headless_Digest();
// Messages shown since Headless_Install.
const std::vector<std::string> &Headless_Messages();

// Plays from the present state: the script's steps (then none held), or the
// autopilot when script is NULL; stops at the first of `stop_at` or a later
// end, or after max_steps. With `digests` it records the digest after every
// step; with `record` the controls held at every step.
HEADLESS_RESULT Headless_Play(const HEADLESS_SCRIPT *script, int32_t max_steps, HEADLESS_END stop_at,
                              std::vector<uint64_t> *digests, HEADLESS_SCRIPT *record);

// Scripts as text: one "COUNT CONTROLS" line per run of equal steps, the
// controls as letters u d l r f (or "-" for none); "#" lines are comments.
// Bits other than those five are not written.
std::string Headless_Script_Format(const HEADLESS_SCRIPT &script);
// Appends the steps to *script; 1 when every line parsed and the script
// stays within HEADLESS_SCRIPT_MAX steps.
int Headless_Script_Parse(const std::string &text, HEADLESS_SCRIPT *script);
