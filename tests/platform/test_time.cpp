// The clock, sleep and timers: the fake clock and timers exactly, the real
// clock's monotony and the timer's argument passing and limits.
#include "platform/plat_time.h"
#include "support/plat_table_use.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the platform time table in two ways: the fake clock and timers by exact readings, the
// real clock by bounds. The fake timers call record_firing or sleeping_callback, which append the
// fake clock's reading to g_firings, and the tests compare that list. The fake clock and the list
// both outlive a test, so FakeTime resets them before the next one. The last test offers a table
// with one entry missing.
struct FIRING {
    uint32_t id;
    uintptr_t user;
    uint32_t at;
};
std::vector<FIRING> g_firings;

void record_firing(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    g_firings.push_back({id, user, jx_plat_time_fake()->ticks()});
}

struct FakeTime : ::testing::Test {
    void SetUp() override {
        jx_plat_time_fake_reset();
        g_firings.clear();
    }
    const JX_PLAT_TIME *t = jx_plat_time_fake();
};

TEST_F(FakeTime, ClockStandsStillUntilMoved) {
    EXPECT_EQ(t->ticks(), 0u);
    EXPECT_EQ(t->ticks(), 0u);
    jx_plat_time_fake_advance(25);
    EXPECT_EQ(t->ticks(), 25u);
    t->sleep(250);
    t->sleep(0);
    EXPECT_EQ(t->ticks(), 275u);
    EXPECT_EQ(jx_plat_time_fake_sleep_count(), 2u);
    EXPECT_EQ(jx_plat_time_fake_slept_ms(), 250u);
    EXPECT_EQ(jx_plat_time_fake_last_sleep(), 0u);
}

TEST_F(FakeTime, TimersFireAtTheirDeadlinesInOrder) {
    uint32_t fast = t->timer_start(10, record_firing, 1);
    uint32_t slow = t->timer_start(25, record_firing, 2);
    ASSERT_NE(fast, 0u);
    ASSERT_NE(slow, 0u);
    ASSERT_NE(fast, slow);
    jx_plat_time_fake_advance(5);
    EXPECT_TRUE(g_firings.empty());
    jx_plat_time_fake_advance(45);  // to 50
    std::vector<uint32_t> at;
    std::vector<uintptr_t> users;
    for (const FIRING &f : g_firings) {
        at.push_back(f.at);
        users.push_back(f.user);
    }
    // One advance passes several deadlines, and the callback must read the deadline's own time,
    // not 50. So the fake has to step its clock from deadline to deadline.
    EXPECT_EQ(at, (std::vector<uint32_t>{10, 20, 25, 30, 40, 50, 50}));
    // At 50 both timers are due, and the one started first is expected first.
    EXPECT_EQ(users, (std::vector<uintptr_t>{1, 1, 2, 1, 1, 1, 2}));
    EXPECT_EQ(g_firings[0].id, fast);
    EXPECT_EQ(t->ticks(), 50u);
    // Five firings at 10 to 50 from the fast timer, two at 25 and 50 from the slow one.
    EXPECT_EQ(jx_plat_time_fake_fired(), 7u);

    EXPECT_EQ(t->timer_stop(fast), 1);
    EXPECT_EQ(t->timer_stop(fast), 0);
    EXPECT_EQ(jx_plat_time_fake_timer_count(), 1);
    g_firings.clear();
    t->sleep(30);  // sleeping moves the clock as well
    // The slow timer is next due at 75 and the sleep ends at 80, so it fires once.
    ASSERT_EQ(g_firings.size(), 1u);
    EXPECT_EQ(g_firings[0].at, 75u);
}

TEST_F(FakeTime, StartRefusesBadArgumentsAndAFifthTimer) {
    EXPECT_EQ(t->timer_start(0, record_firing, 0), 0u);
    EXPECT_EQ(t->timer_start(10, nullptr, 0), 0u);
    for (int i = 0; i < JX_TIMER_COUNT; i++) EXPECT_NE(t->timer_start(10, record_firing, 0), 0u);
    EXPECT_EQ(t->timer_start(10, record_firing, 0), 0u);
    EXPECT_EQ(t->timer_stop(0), 0);
    EXPECT_EQ(t->timer_stop(12345), 0);
}

void sleeping_callback(uint32_t id, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    g_firings.push_back({id, 0, jx_plat_time_fake()->ticks()});
    jx_plat_time_fake()->sleep(100);  // moves the clock, fires nothing from inside
}

TEST_F(FakeTime, ACallbackThatSleepsMovesTheClockWithoutNesting) {
    ASSERT_NE(t->timer_start(10, sleeping_callback, 0), 0u);
    jx_plat_time_fake_advance(10);
    ASSERT_EQ(g_firings.size(), 1u);
    EXPECT_EQ(t->ticks(), 110u);
    jx_plat_time_fake_advance(0);  // the deadlines 20 to 110 fire late, the clock never goes back
    // One firing from before, plus the ten deadlines 20, 30 and so on to 110.
    ASSERT_EQ(g_firings.size(), 11u);
    // A callback notes the time and then sleeps 100, so the late firings read 110, 210 and so on
    // up to 1010.
    for (size_t i = 1; i < g_firings.size(); i++) EXPECT_EQ(g_firings[i].at, 110u + 100u * (i - 1));
}

TEST(RealTime, ClockIsMonotonicAndSleepWaitsAtLeastItsTime) {
    const JX_PLAT_TIME *t = jx_plat_time();
    uint32_t before = t->ticks();
    t->sleep(20);
    uint32_t after = t->ticks();
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    EXPECT_GE(after - before, 20u);
    uint32_t last = after;
    for (int i = 0; i < 1000; i++) {
        uint32_t now = t->ticks();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(RealTime, StartRefusesBadArgumentsAndStopUnknownIds) {
    const JX_PLAT_TIME *t = jx_plat_time();
    EXPECT_EQ(t->timer_start(0, record_firing, 0), 0u);
    EXPECT_EQ(t->timer_start(10, nullptr, 0), 0u);
    EXPECT_EQ(t->timer_stop(0), 0);
    EXPECT_EQ(t->timer_stop(987654), 0);
}

TEST(PlatTime, UseRefusesAnIncompleteTable) {
    // A copy, so that the shared fake table keeps its timer_stop.
    JX_PLAT_TIME partial = *jx_plat_time_fake();
    partial.timer_stop = nullptr;
    jx_expect_plat_use_contract(jx_plat_time, jx_plat_time_use, partial, jx_plat_time_fake());
}

}  // namespace
