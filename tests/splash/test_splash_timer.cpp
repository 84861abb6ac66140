// The 10 ms timer on the platform's real timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/display/jx_dsp_splash.h"
#include "platform/plat_time.h"

namespace {

using CLOCK = std::chrono::steady_clock;
std::atomic<uint32_t> g_ticks{0};
std::atomic<int64_t> g_first_ns{0};  // when the first call came
void tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    if (g_ticks.fetch_add(1, std::memory_order_relaxed) == 0)
        g_first_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(CLOCK::now().time_since_epoch()).count();
}

TEST(SplashTimer, HundredCallsASecondAndNoneAfterStop) {
    jx_plat_time_use(nullptr);
    g_ticks = 0;
    uint32_t handle = jx_dsp_timer_init(tick, 10);
    ASSERT_NE(handle, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    jx_dsp_stop_timer(&handle);
    EXPECT_EQ(handle, 0u);
    const int64_t stop_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(CLOCK::now().time_since_epoch()).count();
    uint32_t at_stop = g_ticks.load();
    // About a hundred calls a second, counted from the first call: a thread
    // that a busy machine starts late has lost no deadline of its own.
    ASSERT_GT(at_stop, 0u);
    const double due = double(stop_ns - g_first_ns.load()) / 10e6 + 1.0;
    EXPECT_GE(at_stop, 0.8 * due) << due << " calls were due";
    EXPECT_LE(at_stop, 1.1 * due + 2.0) << due << " calls were due";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(g_ticks.load(), at_stop) << "a call came after stop returned";
}

}  // namespace
