// Timer_Tick on the real 10 ms timer thread while the main thread runs loop
// passes: about a hundred ticks a second reach the loop as logic steps, and
// none are counted while the window is inactive.
#include "game/main_loop.h"
#include "platform/plat_time.h"
#include "recording_stages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_steps;

TEST(TimerTickThread, RealTimerFeedsTheLoopAboutAHundredStepsASecond) {
    MAIN_LOOP_STAGES stages = k_recording_stages;
    stages.game_step = [] { g_steps.fetch_add(1); };
    stages.arrow_keys_decay = [] {};
    ASSERT_EQ(Main_Loop_Set_Stages(&stages), 1);
    start_recording_game();

    const JX_PLAT_TIME *t = jx_plat_time();
    auto start = std::chrono::steady_clock::now();
    uint32_t id = t->timer_start(MAIN_LOOP_TICK_MS, Timer_Tick, 0);
    ASSERT_NE(id, 0u);
    int32_t code = 0;
    int passes = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000)) {
        ASSERT_EQ(Main_Loop_Pass(&code), 1);
        passes++;
    }
    app_active = 0;  // from now on no tick is counted
    int steps_at_deactivation = g_steps.load();
    int pending_at_deactivation = pending_ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pending_ticks.load(), pending_at_deactivation);
    ASSERT_EQ(t->timer_stop(id), 1);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

    int ticks = steps_at_deactivation + pending_at_deactivation;
    EXPECT_LE(ticks, static_cast<int>(elapsed.count() / 10));
    EXPECT_GE(ticks, static_cast<int>(elapsed.count() / 10) - 20);
    // The loop does not spin: each idle pass waits for a message up to 1 ms
    // (a spinning loop makes millions of passes a second).
    EXPECT_LT(passes, 5000);
    app_active = 0;
    display_ready = 0;
    game_ready = 0;
    pending_ticks = 0;
}

}  // namespace
