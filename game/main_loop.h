// The game's main loop and its 10 ms timer callback.
//
// The main thread runs passes of the loop from the end of start-up until the
// quit message. A pass takes at most one message (and dispatches it), sleeps
// 250 ms while the window is inactive, without a mode or shutting down, and
// otherwise, when the game is ready and a tick is pending, runs one frame:
// input, the key array, the current screen, the overlay, the present, the
// per-frame timers, then one fixed logic step per pending tick, at most 20.
// The logic therefore runs 100 steps per second whatever the frame rate, and
// a stall drops time instead of running the game fast. With no tick pending a
// pass waits up to 1 ms for a message instead of spinning a core.
//
// `Timer_Tick` runs every 10 ms on the timer thread: it counts the ticks and
// keeps the music stream filled.
//
// The stages a frame runs belong to other modules of the game and the engine;
// the loop calls them through one record that start-up fills
// (Main_Loop_Set_Stages). Until then every stage does nothing and the
// queries answer "language chosen, no screen open, nothing paused".
#pragma once
#include <atomic>
#include <cstdint>

// Shared with the timer thread (its increments, the loop's clamp and
// count-down, the resets of level start, demo start and the menu).
extern std::atomic<int32_t> pending_ticks;
// Written by the display module (the window is active; a video mode is
// applied) and read by the timer thread.
extern std::atomic<uint32_t> app_active;
extern std::atomic<uint32_t> display_ready;
// The sound switches and the game's current music id: written by the sound
// manager and the game on the main thread, read by the timer thread.
extern std::atomic<int32_t> music_on;
extern std::atomic<int32_t> music_playing;
extern std::atomic<int32_t> current_music;
// Main thread only.
extern int32_t game_ready;       // set once at the end of start-up
extern int32_t app_running;      // 1 until shutdown begins
extern double step_speed;        // the speed factor of one logic step
extern int32_t last_step_count;  // logic steps of the previous pass (0 to 20)

inline constexpr int32_t MAIN_LOOP_MAX_STEPS = 20;
inline constexpr double MAIN_LOOP_STEP_SPEED = 0.3;
inline constexpr uint32_t MAIN_LOOP_INACTIVE_SLEEP_MS = 250;
inline constexpr uint32_t MAIN_LOOP_IDLE_WAIT_MS = 1;
inline constexpr uint32_t MAIN_LOOP_TICK_MS = 10;

// What one frame calls, in the order a frame calls them. dt is the frame time
// in 10 ms units: pending ticks + 1 as the counter stands at that call.
struct MAIN_LOOP_STAGES {
    void (*input_update)();   // jx_inp_update
    void (*player_update)();  // jx_play_update
    void (*keys_clear)();     // Keys_Clear: the key array's one-shot entries
    void (*keys_map)();       // this frame's input into the key array
    int (*language_chosen)();
    void (*language_screen)();               // Language_Screen: one pass
    int (*text_screen_open)();               // bit 0 of the text screen's flags
    void (*text_screen_draw)();              // Text_Screen_Draw_If_Open onto the screen bitmap
    uint32_t (*text_screen_timeout)();       // the tick count from which it may close
    int (*any_key_pressed)();                // Any_Key_Pressed
    void (*text_screen_close)();             // Text_Screen_Close
    float (*fly_by_time)();                  // remaining background-show time; 0: none
    void (*draw_background)();               // Draw_Background
    void (*draw_scene)();                    // Draw_Scene
    void (*overlay_update)(float dt);        // Overlay_Update
    void (*display_update)();                // jx_dsp_display_update: present the frame
    void (*cooldown_update)(float dt);       // Cooldown_Update
    void (*life_and_menu_update)(float dt);  // Life_And_Menu_Update
    int (*paused)();
    float (*game_over_timer)();
    void (*game_step)();         // Game_Step: one logic step
    void (*arrow_keys_decay)();  // Arrow_Keys_Decay
};

// Installs the stages (copied); 1, or 0 (the ones in use kept) for NULL or a
// record with a NULL entry.
int Main_Loop_Set_Stages(const MAIN_LOOP_STAGES *stages);
// The stages in use.
const MAIN_LOOP_STAGES *Main_Loop_Stages();
// The music refill that Timer_Tick calls (jx_snd_music_update); NULL: none.
void Main_Loop_Set_Music_Update(int (*music_update)(int32_t music_id));

// The 10 ms timer callback (the multimedia timer's form; the arguments are
// ignored): adds a tick while active and a mode is applied; refills the music
// while music is on and playing.
void Timer_Tick(uint32_t timer_id, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);

// One pass of the loop over the platform's queue and clock. Returns 1 to go
// on, or 0 when it took WM_QUIT, with the quit code in *quit_code.
int Main_Loop_Pass(int32_t *quit_code);
// Runs passes until WM_QUIT and returns its code.
int32_t Main_Loop_Run();
