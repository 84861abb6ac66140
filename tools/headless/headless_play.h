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
    HEADLESS_LEVEL_DONE,  // the level was left and the next one started
    HEADLESS_GAME_ENDED,  // the ending ran out (or was cut short): game over with lives left
    HEADLESS_GAME_OVER,   // the last life was lost
    HEADLESS_STEP_LIMIT,
    HEADLESS_FAILED,  // the level could not be loaded, or a message was shown
    HEADLESS_HIT,     // the hero was hit (it starts to die)
};

struct HEADLESS_RESULT {
    HEADLESS_END end;
    int32_t steps;
    int32_t score;
    int32_t lives;
    int32_t level;  // level_number at the end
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

// After a script's last step the autopilot plays on (1) or nothing is held
// (0, the default).
void Headless_Autopilot_After_Script(int on);

// Plays from the present state: the script's steps (then none held, or the
// autopilot's, see Headless_Autopilot_After_Script), or the autopilot when
// script is NULL; stops at the first of `stop_at` or a later
// end, or after max_steps (stop_at HEADLESS_HIT also stops when the level is
// done). With `digests` it records the digest after every
// step; with `record` the controls held at every step.
HEADLESS_RESULT Headless_Play(const HEADLESS_SCRIPT *script, int32_t max_steps, HEADLESS_END stop_at,
                              std::vector<uint64_t> *digests, HEADLESS_SCRIPT *record);

// ---- Demos ----

// A demo as the game's demo file holds it (game/demos.h).
struct HEADLESS_DEMO {
    int32_t level;
    std::vector<uint8_t> moves;  // one movement byte per logic step after the entry glide
    std::vector<int32_t> rands;  // the values Game_Rand drew, in order
    int32_t hit;                 // 1 when the hero was hit while it was recorded
};
// Steps recorded after the leave sequence begins (the level-complete flight
// shows, and the demo still ends well before the next level would start).
inline constexpr int32_t HEADLESS_DEMO_LEAVE_TAIL = 100;

// Plays from a new game like Headless_Play while recording a demo: from the
// end of the entry glide, every step's movement byte and every random value
// drawn. Recording stops at the first life lost (a demo's hero has no life
// to spare in attract mode), HEADLESS_DEMO_LEAVE_TAIL steps after the leave
// sequence begins, at 20000 recorded steps or after max_steps. With
// `digests`, the digest after every frame.
HEADLESS_RESULT Headless_Record_Demo(const HEADLESS_SCRIPT *script, int32_t max_steps, HEADLESS_DEMO *demo,
                                     std::vector<uint64_t> *digests);
// Attract mode from the list `list_file` (a demos.txt): the state of a new
// game (score 0, 3 lives, the generators restarted), then Demo_Init. 1 when
// no message was shown.
int Headless_Start_Attract(const char *list_file);
// One attract-mode frame the way the main loop and the overlay run it, with
// no input: a background show counts its time down (no logic step), a demo
// runs Headless_Frame(0); an ended demo or show starts the next entry of the
// list given to Headless_Start_Attract.
void Headless_Attract_Frame();
// Scripts as text: one "COUNT CONTROLS" line per run of equal steps, the
// controls as letters u d l r f (or "-" for none); "#" lines are comments.
// Bits other than those five are not written.
std::string Headless_Script_Format(const HEADLESS_SCRIPT &script);
// Appends the steps to *script; 1 when every line parsed and the script
// stays within HEADLESS_SCRIPT_MAX steps.
int Headless_Script_Parse(const std::string &text, HEADLESS_SCRIPT *script);
