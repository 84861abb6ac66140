// The 10 ms timer on the platform's real timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/display/jx_dsp_splash.h"
#include "platform/plat_time.h"

namespace {

std::atomic<uint32_t> g_ticks{0};
void tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) { g_ticks.fetch_add(1, std::memory_order_relaxed); }

TEST(SplashTimer, HundredCallsASecondAndNoneAfterStop) {
    jx_plat_time_use(nullptr);
    g_ticks = 0;
    uint32_t handle = jx_dsp_timer_init(tick, 10);
    ASSERT_NE(handle, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    jx_dsp_stop_timer(&handle);
    EXPECT_EQ(handle, 0u);
    uint32_t at_stop = g_ticks.load();
    EXPECT_GE(at_stop, 80u);
    EXPECT_LE(at_stop, 110u);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(g_ticks.load(), at_stop) << "a call came after stop returned";
}

}  // namespace
