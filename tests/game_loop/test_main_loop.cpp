// One pass of the main loop: what a frame calls and in which order, the frame
// times, how many logic steps run, what is skipped and when; over the fake
// queue and the fake clock, with recording stages.
#include "game/main_loop.h"
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "recording_stages.h"

#include <gtest/gtest.h>

namespace {

using TRACE = std::vector<std::string>;

// Each test starts with the fake clock and event queue reset and installed, the recording stages
// in place and the music flags off, so a tick asks for no refill. The exact times and counts below
// rest on the fake clock, which moves by sleeps, waits and the tests' own advances.
struct MainLoop : ::testing::Test {
    void SetUp() override {
        jx_plat_events_fake_reset();
        jx_plat_time_fake_reset();
        jx_plat_events_use(jx_plat_events_fake());
        jx_plat_time_use(jx_plat_time_fake());
        start_recording_game();
        ASSERT_EQ(Main_Loop_Set_Stages(&k_recording_stages), 1);
        Main_Loop_Set_Music_Update(nullptr);
        music_on = 0;
        music_playing = 0;
        current_music = 0;
        step_speed = 0;
        last_step_count = 0;
    }
    void TearDown() override {
        jx_plat_events_use(nullptr);
        jx_plat_time_use(nullptr);
        jx_plat_events_fake_reset();
    }
    // Runs one pass that must not quit.
    void pass() {
        // An arbitrary value that must survive, since a pass that goes on may not write an exit
        // code. A failed ASSERT here leaves only this helper, not the test that called it.
        int32_t code = -99;
        ASSERT_EQ(Main_Loop_Pass(&code), 1);
        EXPECT_EQ(code, -99);
    }
};

// The frame time is the pending ticks plus one, here 2 + 1 = 3, while the steps number the ticks
// themselves. The present comes before the steps, and each step is followed by its own decay.
// step_speed is a tenth of the frame time, so 3 gives 0.3.
TEST_F(MainLoop, AFrameCallsEveryStageInOrderThenOneStepPerTick) {
    pending_ticks = 2;
    pass();
    EXPECT_EQ(g_rec.trace, (TRACE{"input", "player", "keys_clear", "keys_map", "scene", "overlay 3", "present",
                                  "cooldown 3", "life 3", "step", "decay", "step", "decay", "keys_clear"}));
    EXPECT_EQ(pending_ticks.load(), 0);
    EXPECT_EQ(last_step_count, 2);
    EXPECT_EQ(step_speed, 0.3);
}

// Only the steps are capped, at 20; the frame time still covers the whole wait, 35 + 1 = 36.
TEST_F(MainLoop, ThirtyFivePendingGiveOneFrameWithDt36AndExactlyTwentySteps) {
    pending_ticks = 35;
    pass();
    EXPECT_EQ(g_rec.count("overlay 36"), 1);
    EXPECT_EQ(g_rec.count("cooldown 36"), 1);
    EXPECT_EQ(g_rec.count("life 36"), 1);
    EXPECT_EQ(g_rec.count("step"), 20);
    EXPECT_EQ(g_rec.count("decay"), 20);
    EXPECT_EQ(pending_ticks.load(), 0);  // the other 15 ticks are lost
    EXPECT_EQ(last_step_count, 20);
}

// Five ticks are used up in each case and every one gets its decay, but no step. last_step_count
// therefore counts ticks worked off, not calls of the step stage.
TEST_F(MainLoop, SuspendedLogicStillCountsDownAndDecays) {
    struct CASE {
        const char *name;
        void (*set)();
        const char *drawn;
        bool overlay;
    };
    const CASE cases[] = {
        {"paused", [] { g_rec.paused = 1; }, "scene", true},
        {"game over", [] { g_rec.game_over_timer = 150.0f; }, "scene", true},
        {"background show", [] { g_rec.fly_by_time = 0.5f; }, "background", true},
        {"text screen", [] { g_rec.text_screen_open = 1; }, "text_screen_draw", false},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record must come before set(), or the state of the previous case would still
        // hold and suspend the logic for the wrong reason.
        g_rec = RECORDING{};
        c.set();
        pending_ticks = 5;
        pass();
        EXPECT_EQ(g_rec.count(c.drawn), 1);
        EXPECT_EQ(g_rec.count("overlay 6"), c.overlay ? 1 : 0);
        EXPECT_EQ(g_rec.count("step"), 0);
        EXPECT_EQ(g_rec.count("decay"), 5);
        EXPECT_EQ(pending_ticks.load(), 0);
        EXPECT_EQ(last_step_count, 5);
    }
}

// The counter is read again after the overlay. The overlay gets 7 + 1 = 8, but once it has zeroed
// the counter, cooldown and life get 0 + 1 = 1 and no step follows. last_step_count starts at 9 to
// show that it is overwritten even then.
TEST_F(MainLoop, ACounterResetByTheOverlaySkipsTheSteps) {
    pending_ticks = 7;
    last_step_count = 9;
    g_rec.on_overlay = [] { pending_ticks = 0; };  // the menu starting a level
    pass();
    EXPECT_EQ(g_rec.trace, (TRACE{"input", "player", "keys_clear", "keys_map", "scene", "overlay 8", "present",
                                  "cooldown 1", "life 1", "keys_clear"}));
    EXPECT_EQ(last_step_count, 0);
}

TEST_F(MainLoop, AStepThatResetsTheCounterEndsTheStepsWithoutGoingNegative) {
    pending_ticks = 10;
    g_rec.on_step = [] {
        // The stage records its entry before calling this hook, so the count includes the running
        // step. The third step zeroes the counter, its decay still runs, and the seven remaining
        // steps are dropped.
        if (g_rec.count("step") == 3) pending_ticks = 0;  // Level_Start inside a step
    };
    pass();
    EXPECT_EQ(g_rec.count("step"), 3);
    EXPECT_EQ(g_rec.count("decay"), 3);
    EXPECT_EQ(pending_ticks.load(), 0);
    EXPECT_EQ(last_step_count, 3);
    pass();  // nothing pending: no frame with a frame time of 0
    EXPECT_EQ(g_rec.count("input"), 1);
}

// The number of steps is settled before they run, so a slow step cannot keep the loop in one pass
// for ever. Five steps use 5 ticks and add 5 * 3 = 15, which the next pass takes as frame time 16
// and 15 steps, below the cap of 20.
TEST_F(MainLoop, TicksArrivingDuringTheStepsWaitForTheNextPass) {
    pending_ticks = 5;
    g_rec.on_step = [] { pending_ticks += 3; };  // steps slower than the timer
    pass();
    EXPECT_EQ(g_rec.count("step"), 5);
    EXPECT_EQ(pending_ticks.load(), 15);
    EXPECT_EQ(last_step_count, 5);
    g_rec.trace.clear();
    g_rec.on_step = nullptr;
    pass();
    EXPECT_EQ(g_rec.count("overlay 16"), 1);
    EXPECT_EQ(g_rec.count("step"), 15);
}

TEST_F(MainLoop, InactiveWithoutModeOrShuttingDownSleeps250Ms) {
    struct CASE {
        const char *name;
        void (*set)();
    };
    const CASE cases[] = {
        {"inactive", [] { app_active = 0; }},
        {"no mode", [] { display_ready = 0; }},
        {"shutting down", [] { app_running = 0; }},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears one flag, so all three are set again first to test that flag alone.
        app_active = 1;
        display_ready = 1;
        app_running = 1;
        c.set();
        uint32_t before = jx_plat_time()->ticks();
        uint32_t sleeps = jx_plat_time_fake_sleep_count();
        // Ticks are waiting, so a frame would be due if the flag did not hold it back. They stay
        // in the counter for later.
        pending_ticks = 4;
        pass();
        EXPECT_EQ(jx_plat_time()->ticks() - before, 250u);
        EXPECT_EQ(jx_plat_time_fake_sleep_count(), sleeps + 1);
        EXPECT_EQ(jx_plat_time_fake_last_sleep(), 250u);
        EXPECT_TRUE(g_rec.trace.empty());
        EXPECT_EQ(pending_ticks.load(), 4);
    }
}

TEST_F(MainLoop, NoTickPendingOrNotReadyWaitsOneMillisecondForAMessage) {
    for (int ready : {1, 0}) {
        SCOPED_TRACE(ready ? "no tick" : "not ready");
        game_ready = ready;
        // The not-ready case has ticks waiting, which shows that game_ready alone is enough to
        // hold the frame back.
        pending_ticks = ready ? 0 : 3;
        uint32_t waits = jx_plat_events_fake_log()->waits;
        uint32_t before = jx_plat_time()->ticks();
        pass();
        EXPECT_EQ(jx_plat_events_fake_log()->waits, waits + 1);
        EXPECT_EQ(jx_plat_time_fake_last_sleep(), 1u);  // the fake wait lets its 1 ms pass
        EXPECT_EQ(jx_plat_time()->ticks() - before, 1u);
        EXPECT_TRUE(g_rec.trace.empty());
    }
}

TEST_F(MainLoop, DeactivatedPassesGatherNoTicksAndTheGameGoesOnFromTheNextTick) {
    ASSERT_NE(jx_plat_time()->timer_start(MAIN_LOOP_TICK_MS, Timer_Tick, 0), 0u);
    app_active = 0;
    // Four sleeps of 250 ms make the 1000 ms, in which the 10 ms timer fires 100 times without
    // counting a tick.
    for (int i = 0; i < 4; i++) pass();
    EXPECT_EQ(jx_plat_time()->ticks(), 1000u);
    EXPECT_EQ(jx_plat_time_fake_fired(), 100u);
    EXPECT_EQ(pending_ticks.load(), 0);
    app_active = 1;
    int passes = 0;
    // The limit of 100 passes turns a missing tick into a failed check instead of an endless loop.
    while (g_rec.count("step") == 0 && passes < 100) {
        pass();
        passes++;
    }
    EXPECT_EQ(passes, 11);  // ten 1 ms waits, then the frame of the first tick
    EXPECT_EQ(g_rec.count("overlay 2"), 1);
    EXPECT_EQ(g_rec.count("step"), 1);
}

// The language screen takes the place of the scene, and a second clearing of the keys that of the
// overlay. The logic is not suspended: the tick still gets its step.
TEST_F(MainLoop, LanguageScreenSuppressesTheOverlay) {
    g_rec.language_chosen = 0;
    pending_ticks = 1;
    pass();
    EXPECT_EQ(g_rec.trace, (TRACE{"input", "player", "keys_clear", "keys_map", "language_screen", "keys_clear",
                                  "present", "cooldown 2", "life 2", "step", "decay", "keys_clear"}));
}

TEST_F(MainLoop, TextScreenClosesOnlyOnAKeyAfterItsTimeOut) {
    g_rec.text_screen_open = 1;
    g_rec.text_screen_timeout = 500;
    struct CASE {
        uint32_t now;
        int key;
        bool closes;
    };
    // The order matters: the clock can only be moved forward, and the closing case comes last
    // because closing clears text_screen_open. A key at 499 is too early, 500 itself is late
    // enough.
    const CASE cases[] = {{499, 1, false}, {500, 0, false}, {500, 1, true}};
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.now);
        jx_plat_time_fake_advance(c.now - jx_plat_time()->ticks());
        g_rec.trace.clear();
        g_rec.any_key_pressed = c.key;
        pending_ticks = 1;
        pass();
        EXPECT_EQ(g_rec.count("text_screen_draw"), 1);
        EXPECT_EQ(g_rec.count("text_screen_close"), c.closes ? 1 : 0);
        // Behind the open screen no step runs; once closed, the overlay runs in this frame.
        EXPECT_EQ(g_rec.count("overlay 2"), c.closes ? 1 : 0);
        EXPECT_EQ(g_rec.count("step"), c.closes ? 1 : 0);
    }
    // The trace is cleared for each case, so this is the closing frame alone. The keys are cleared
    // right after the close, before the overlay runs.
    EXPECT_EQ(g_rec.trace,
              (TRACE{"input", "player", "keys_clear", "keys_map", "text_screen_draw", "text_screen_close", "keys_clear",
                     "overlay 2", "present", "cooldown 2", "life 2", "step", "decay", "keys_clear"}));
}

std::vector<uint32_t> g_window_messages;
// Notes the message and leaves its handling to default_proc, so the window adds no answer of its
// own.
JX_LRESULT Recording_Window(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    g_window_messages.push_back(message);
    return jx_plat_events()->default_proc(window, message, wparam, lparam);
}

TEST_F(MainLoop, OneMessageIsDispatchedPerPassAndWmQuitEndsTheLoopWithItsCode) {
    g_window_messages.clear();
    // The handle is just the number 1, used to match messages to the registered procedure; no real
    // window stands behind it.
    JX_HWND window = reinterpret_cast<JX_HWND>(uintptr_t{1});
    ASSERT_EQ(jx_plat_events()->window_register(window, Recording_Window), 1);
    jx_plat_events()->post(window, WM_PAINT, 0, 0);
    jx_plat_events()->post(window, WM_COMMAND, 50001, 0);
    pending_ticks = 1;
    pass();  // the paint, then the frame
    EXPECT_EQ(g_window_messages, (std::vector<uint32_t>{WM_PAINT}));
    EXPECT_EQ(g_rec.count("step"), 1);
    pass();
    EXPECT_EQ(g_window_messages, (std::vector<uint32_t>{WM_PAINT, WM_COMMAND}));

    jx_plat_events()->post_quit(7);
    g_rec.trace.clear();
    // With ticks pending a frame would be due, so the empty trace shows that the quit is handled
    // first.
    pending_ticks = 3;
    int32_t code = 0;
    EXPECT_EQ(Main_Loop_Pass(&code), 0);
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(g_rec.trace.empty());  // the quit pass runs no frame
}

// Idle passes wait 1 ms each until the 10 ms timer counts a tick, so frames fall at 10, 20, ...
// 1000 ms with one step each. The close is posted from the present at 1000 ms, and that frame's
// step still runs, giving 100 of both. Without a present at exactly 1000 the run would not end.
TEST_F(MainLoop, ClosingTheWindowEndsTheRunWithCodeZeroAfterAHundredStepsASecond) {
    JX_HWND window = reinterpret_cast<JX_HWND>(uintptr_t{1});
    ASSERT_EQ(jx_plat_events()->window_register(window, Recording_Window), 1);
    ASSERT_NE(jx_plat_time()->timer_start(MAIN_LOOP_TICK_MS, Timer_Tick, 0), 0u);
    g_rec.on_present = [window] {
        if (jx_plat_time()->ticks() == 1000) jx_plat_events()->post(window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(Main_Loop_Run(), 0);
    EXPECT_EQ(g_rec.count("step"), 100);
    EXPECT_EQ(g_rec.count("present"), 100);
}

TEST_F(MainLoop, TimerTickCountsOnlyWhileActiveWithAMode) {
    struct CASE {
        int active, ready, adds;
    };
    for (const CASE &c : {CASE{1, 1, 1}, CASE{0, 1, 0}, CASE{1, 0, 0}, CASE{0, 0, 0}}) {
        app_active = c.active;
        display_ready = c.ready;
        pending_ticks = 10;
        Timer_Tick(1, 0, 0, 0, 0);
        EXPECT_EQ(pending_ticks.load(), 10 + c.adds) << c.active << c.ready;
    }
}

// Timer_Tick calls the refill as a plain function without context, so its calls are noted in these
// globals.
int g_refills;
int32_t g_refilled_id;
int Recording_Refill(int32_t id) {
    g_refills++;
    g_refilled_id = id;
    return 1;
}

// Both music flags are needed for a refill, but app_active is not: music must not run dry while
// the window is inactive.
TEST_F(MainLoop, TimerTickRefillsTheMusicWhileOnAndPlayingEvenWhenInactive) {
    Main_Loop_Set_Music_Update(Recording_Refill);
    current_music = 4;
    app_active = 0;
    struct CASE {
        int on, playing, refills;
    };
    for (const CASE &c : {CASE{1, 1, 1}, CASE{1, 0, 0}, CASE{0, 1, 0}}) {
        g_refills = 0;
        music_on = c.on;
        music_playing = c.playing;
        Timer_Tick(1, 0, 0, 0, 0);
        EXPECT_EQ(g_refills, c.refills);
    }
    // The later cases call nothing, so the id is still the one from the first case.
    EXPECT_EQ(g_refilled_id, 4);
    Main_Loop_Set_Music_Update(nullptr);
    // With both flags set, only the check for an installed refill keeps the tick from calling a
    // null pointer.
    music_on = music_playing = 1;
    Timer_Tick(1, 0, 0, 0, 0);  // no refill installed: nothing to call
    music_on = music_playing = 0;
}

// One null entry is enough to refuse the whole table. The table installed by SetUp stays in use
// after both refusals, so a failed call never leaves the loop half equipped.
TEST_F(MainLoop, StagesWithANullEntryAreRefused) {
    MAIN_LOOP_STAGES partial = k_recording_stages;
    partial.arrow_keys_decay = nullptr;
    EXPECT_EQ(Main_Loop_Set_Stages(&partial), 0);
    EXPECT_EQ(Main_Loop_Set_Stages(nullptr), 0);
    EXPECT_EQ(Main_Loop_Stages()->arrow_keys_decay, k_recording_stages.arrow_keys_decay);
}

}  // namespace
