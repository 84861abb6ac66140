// Stages of the main loop that record what the loop asked, in order, and
// answer the screen-state queries with what the test set.
#pragma once
#include "game/main_loop.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct RECORDING {
    std::vector<std::string> trace;  // every stage call ("overlay 36", "step", ...)
    int language_chosen = 1;
    int text_screen_open = 0;
    uint32_t text_screen_timeout = 0;
    int any_key_pressed = 0;
    float fly_by_time = 0;
    int paused = 0;
    float game_over_timer = 0;
    std::function<void()> on_overlay;  // runs inside Overlay_Update
    std::function<void()> on_step;     // runs inside Game_Step
    std::function<void()> on_present;  // runs inside the present

    int count(const std::string &entry) const {
        int n = 0;
        for (const std::string &t : trace) n += t == entry;
        return n;
    }
};

inline RECORDING g_rec;

// Nothing recorded yet, and a game that is ready, running and shown in an
// active window with no tick pending: where every loop test starts.
inline void start_recording_game() {
    g_rec = RECORDING{};
    pending_ticks = 0;
    app_active = 1;
    display_ready = 1;
    game_ready = 1;
    app_running = 1;
}

inline std::string with_dt(const char *name, float dt) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %g", name, static_cast<double>(dt));
    return text;
}

inline const MAIN_LOOP_STAGES k_recording_stages = {
    [] { g_rec.trace.push_back("input"); },
    [] { g_rec.trace.push_back("player"); },
    [] { g_rec.trace.push_back("keys_clear"); },
    [] { g_rec.trace.push_back("keys_map"); },
    [] { return g_rec.language_chosen; },
    [] { g_rec.trace.push_back("language_screen"); },
    [] { return g_rec.text_screen_open; },
    [] { g_rec.trace.push_back("text_screen_draw"); },
    [] { return g_rec.text_screen_timeout; },
    [] { return g_rec.any_key_pressed; },
    [] {
        g_rec.trace.push_back("text_screen_close");
        g_rec.text_screen_open = 0;
    },
    [] { return g_rec.fly_by_time; },
    [] { g_rec.trace.push_back("background"); },
    [] { g_rec.trace.push_back("scene"); },
    [](float dt) {
        g_rec.trace.push_back(with_dt("overlay", dt));
        if (g_rec.on_overlay) g_rec.on_overlay();
    },
    [] {
        g_rec.trace.push_back("present");
        if (g_rec.on_present) g_rec.on_present();
    },
    [](float dt) { g_rec.trace.push_back(with_dt("cooldown", dt)); },
    [](float dt) { g_rec.trace.push_back(with_dt("life", dt)); },
    [] { return g_rec.paused; },
    [] { return g_rec.game_over_timer; },
    [] {
        g_rec.trace.push_back("step");
        if (g_rec.on_step) g_rec.on_step();
    },
    [] { g_rec.trace.push_back("decay"); },
};
