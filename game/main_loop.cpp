// The game's main loop and its 10 ms timer callback.
#include "game/main_loop.h"

#include "platform/plat_events.h"
#include "platform/plat_table.h"
#include "platform/plat_time.h"

std::atomic<int32_t> pending_ticks{0};
std::atomic<uint32_t> app_active{0};
std::atomic<uint32_t> display_ready{0};
std::atomic<int32_t> music_on{0};
std::atomic<int32_t> music_playing{0};
std::atomic<int32_t> current_music{0};
int32_t game_ready = 0;
int32_t app_running = 1;
double step_speed = 0.0;
int32_t last_step_count = 0;

namespace {

void Stage_None() {}
void Stage_None_Dt(float) {}
int Answer_Yes() { return 1; }
int Answer_No() { return 0; }
float Answer_Zero() { return 0.0f; }
uint32_t Answer_No_Timeout() { return 0; }
int Music_None(int32_t) { return 0; }

const MAIN_LOOP_STAGES k_no_stages = {
    .input_update = Stage_None,
    .player_update = Stage_None,
    .keys_clear = Stage_None,
    .keys_map = Stage_None,
    .language_chosen = Answer_Yes,
    .language_screen = Stage_None,
    .text_screen_open = Answer_No,
    .text_screen_draw = Stage_None,
    .text_screen_timeout = Answer_No_Timeout,
    .any_key_pressed = Answer_No,
    .text_screen_close = Stage_None,
    .fly_by_time = Answer_Zero,
    .draw_background = Stage_None,
    .draw_scene = Stage_None,
    .overlay_update = Stage_None_Dt,
    .display_update = Stage_None,
    .cooldown_update = Stage_None_Dt,
    .life_and_menu_update = Stage_None_Dt,
    .paused = Answer_No,
    .game_over_timer = Answer_Zero,
    .game_step = Stage_None,
    .arrow_keys_decay = Stage_None,
};

struct MAIN_LOOP_STATE {
    MAIN_LOOP_STAGES stages;
};

MAIN_LOOP_STATE g_loop = {k_no_stages};
// Read on the timer thread, set on the main thread.
std::atomic<int (*)(int32_t)> g_music_update{Music_None};

// Frame time in 10 ms units as the counter stands now.
float Frame_Time() { return static_cast<float>(static_cast<int64_t>(pending_ticks.load()) + 1); }

// Cuts the counter into 0..20 in one atomic step (the timer may add a tick
// meanwhile) and returns the value it left.
int32_t Clamp_Pending_Ticks() {
    int32_t seen = pending_ticks.load();
    for (;;) {
        int32_t clamped = seen > MAIN_LOOP_MAX_STEPS ? MAIN_LOOP_MAX_STEPS : seen < 0 ? 0 : seen;
        if (clamped == seen || pending_ticks.compare_exchange_weak(seen, clamped)) return clamped;
    }
}

// Takes one tick unless the counter is already 0 (a step that reset it).
void Take_One_Tick() {
    int32_t seen = pending_ticks.load();
    while (seen > 0 && !pending_ticks.compare_exchange_weak(seen, seen - 1)) {}
}

void Draw_Current_Screen(const MAIN_LOOP_STAGES &s) {
    if (!s.language_chosen()) {
        s.language_screen();
        s.keys_clear();
    } else if (s.text_screen_open()) {
        s.text_screen_draw();
        // By the signed difference: the tick's wrap neither locks the screen
        // open nor lets it close at once.
        const int32_t past = static_cast<int32_t>(jx_plat_time()->ticks() - s.text_screen_timeout());
        if (past >= 0 && s.any_key_pressed()) {
            s.text_screen_close();
            s.keys_clear();
        }
    } else if (s.fly_by_time() != 0.0f) {
        s.draw_background();
    } else {
        s.draw_scene();
    }
}

bool Logic_Suspended(const MAIN_LOOP_STAGES &s) {
    return s.paused() || s.game_over_timer() != 0.0f || s.fly_by_time() != 0.0f || s.text_screen_open();
}

// At most `allowed` steps: ticks that arrive meanwhile wait for the next
// pass, so a slow step can neither hang the loop nor run more than 20 steps;
// a step that resets the counter (a level start) ends them early.
int32_t Run_Logic_Steps(const MAIN_LOOP_STAGES &s, int32_t allowed) {
    int32_t steps = 0;
    while (steps < allowed && pending_ticks.load() > 0) {
        step_speed = MAIN_LOOP_STEP_SPEED;
        if (!Logic_Suspended(s)) s.game_step();
        s.arrow_keys_decay();
        Take_One_Tick();
        steps++;
    }
    return steps;
}

void Run_Frame(const MAIN_LOOP_STAGES &s) {
    s.input_update();
    s.player_update();
    s.keys_clear();
    s.keys_map();
    Draw_Current_Screen(s);
    if (s.language_chosen() && !s.text_screen_open()) s.overlay_update(Frame_Time());
    s.display_update();
    s.cooldown_update(Frame_Time());
    s.life_and_menu_update(Frame_Time());
    int32_t allowed = Clamp_Pending_Ticks();
    int32_t steps = allowed > 0 ? Run_Logic_Steps(s, allowed) : 0;
    s.keys_clear();
    last_step_count = steps;
}

}  // namespace

int Main_Loop_Set_Stages(const MAIN_LOOP_STAGES *stages) {
    if (!jx_plat_table_complete(stages)) return 0;
    g_loop.stages = *stages;
    return 1;
}

const MAIN_LOOP_STAGES *Main_Loop_Stages() { return &g_loop.stages; }

void Main_Loop_Set_Music_Update(int (*music_update)(int32_t music_id)) {
    g_music_update.store(music_update != nullptr ? music_update : Music_None, std::memory_order_release);
}

void Timer_Tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    if (app_active.load(std::memory_order_relaxed) && display_ready.load(std::memory_order_relaxed)) {
        pending_ticks.fetch_add(1, std::memory_order_relaxed);
    }
    if (music_on.load(std::memory_order_relaxed) && music_playing.load(std::memory_order_relaxed)) {
        g_music_update.load(std::memory_order_acquire)(current_music.load(std::memory_order_relaxed));
    }
}

int Main_Loop_Pass(int32_t *quit_code) {
    const JX_PLAT_EVENTS *events = jx_plat_events();
    JX_MSG message;
    if (events->peek(&message)) {
        if (message.message == WM_QUIT) {
            if (quit_code != nullptr) *quit_code = static_cast<int32_t>(static_cast<intptr_t>(message.wparam));
            return 0;
        }
        events->dispatch(&message);
    }
    if (!app_active.load(std::memory_order_relaxed) || !display_ready.load(std::memory_order_relaxed) || !app_running) {
        jx_plat_time()->sleep(MAIN_LOOP_INACTIVE_SLEEP_MS);
        return 1;
    }
    if (!game_ready || pending_ticks.load() == 0) {
        events->wait(MAIN_LOOP_IDLE_WAIT_MS);
        return 1;
    }
    Run_Frame(g_loop.stages);
    return 1;
}

int32_t Main_Loop_Run() {
    int32_t quit_code = 0;
    while (Main_Loop_Pass(&quit_code)) {}
    return quit_code;
}
