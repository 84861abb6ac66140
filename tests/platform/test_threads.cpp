// The real timer thread and the real queue with several threads: deadlines
// that do not drift, stop that joins, posts from other threads that arrive
// whole and in each thread's order, and a wait that a post ends.
#include "platform/plat_events.h"
#include "platform/plat_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using CLOCK = std::chrono::steady_clock;

// Runs the real timer and the real queue with several threads at once. Timer callbacks run on a
// thread of their own and report through these atomics, which the test thread sets before starting
// a timer and polls or reads afterwards. The queue tests have other threads post while the test
// thread takes the messages. The real back ends are shared by the tests, so each one stops the
// timers it started and takes the messages it caused.
std::atomic<int> g_count;
std::atomic<uint32_t> g_seen_id;
std::atomic<uintptr_t> g_seen_user;
std::atomic<bool> g_other_thread;
// Not atomic, so it must be written before the timer starts; callbacks just read it.
std::thread::id g_test_thread;

void counting_tick(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
    g_seen_id.store(id);
    g_seen_user.store(user);
    if (std::this_thread::get_id() != g_test_thread) g_other_thread.store(true);
    // Counted last, so a thread that sees the new count also sees the id and user value stored
    // before it.
    g_count.fetch_add(1);
}

// A slow callback: with absolute deadlines its run time does not stretch the
// period.
void slow_tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    g_count.fetch_add(1);
}

int elapsed_ms(CLOCK::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - since).count());
}

TEST(TimerThread, TenMillisecondTimerKeepsToItsDeadlines) {
    for (JX_TIMER_CALLBACK callback : {counting_tick, slow_tick}) {
        g_count = 0;
        g_other_thread = false;
        g_test_thread = std::this_thread::get_id();
        const JX_PLAT_TIME *t = jx_plat_time();
        // Taken before the timer starts, while the end is read after it has stopped. The measured
        // time therefore covers the timer's whole life, and the upper bound on calls holds however
        // slow the machine is.
        auto start = CLOCK::now();
        uint32_t id = t->timer_start(10, callback, 77);
        ASSERT_NE(id, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_EQ(t->timer_stop(id), 1);
        int elapsed = elapsed_ms(start);
        int count = g_count.load();
        // One call per whole period elapsed, never more; a loaded machine may
        // make a few late. A timer that slept a period after each call would
        // lose 4 ms a call with the slow callback: about 70 calls, not 100.
        EXPECT_LE(count, elapsed / 10);
        // For 1000 ms this asks for at least 85 calls, well above the 70 or so of a timer that
        // drifts.
        EXPECT_GE(count, elapsed / 10 - 15) << "elapsed " << elapsed << " ms";
        // slow_tick stores neither the id nor the user value, so there is nothing to check for it.
        if (callback == counting_tick) {
            EXPECT_TRUE(g_other_thread.load());
            EXPECT_EQ(g_seen_id.load(), id);
            EXPECT_EQ(g_seen_user.load(), 77u);
        }
    }
}

TEST(TimerThread, StopJoinsSoNoCallbackRunsAfterIt) {
    g_count = 0;
    const JX_PLAT_TIME *t = jx_plat_time();
    // A 4 ms callback on a 1 ms period is nearly always in progress, so the stop below has to wait
    // for one to finish.
    uint32_t id = t->timer_start(1, slow_tick, 0);
    ASSERT_NE(id, 0u);
    while (g_count.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(t->timer_stop(id), 1);
    int after_stop = g_count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A call still running at the stop is counted before timer_stop returns; a later increase
    // would mean that the stop had not joined the thread.
    EXPECT_EQ(g_count.load(), after_stop);
    EXPECT_EQ(t->timer_stop(id), 0);
}

// -1 means no answer yet, since timer_stop gives 0 or 1.
std::atomic<int> g_self_stop_result{-1};
std::atomic<uint32_t> g_self_id;
void self_stopping_tick(uint32_t id, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    g_self_id.store(id);
    int expected = -1;
    // Later ticks try to stop the timer as well, but the exchange succeeds only while the value is
    // -1, so the first answer stays.
    g_self_stop_result.compare_exchange_strong(expected, jx_plat_time()->timer_stop(id));
}

TEST(TimerThread, StopFromItsOwnCallbackIsRefused) {
    const JX_PLAT_TIME *t = jx_plat_time();
    uint32_t id = t->timer_start(5, self_stopping_tick, 0);
    ASSERT_NE(id, 0u);
    while (g_self_stop_result.load() == -1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The stop joins the timer's thread, and a thread cannot join itself, so the call has to be
    // refused. The timer keeps running until the test thread stops it.
    EXPECT_EQ(g_self_stop_result.load(), 0);
    EXPECT_EQ(t->timer_stop(id), 1);
}

TEST(TimerThread, FourTimersRunAtOnceAndAFifthIsRefused) {
    const JX_PLAT_TIME *t = jx_plat_time();
    g_count = 0;
    uint32_t ids[JX_TIMER_COUNT];
    for (uint32_t &id : ids) {
        id = t->timer_start(2, counting_tick, 0);
        ASSERT_NE(id, 0u);
    }
    EXPECT_EQ(t->timer_start(2, counting_tick, 0), 0u);
    while (g_count.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (uint32_t id : ids) EXPECT_EQ(t->timer_stop(id), 1);
    uint32_t again = t->timer_start(2, counting_tick, 0);  // the places are free again
    EXPECT_NE(again, 0u);
    EXPECT_EQ(t->timer_stop(again), 1);
}

JX_HWND handle(uintptr_t n) { return reinterpret_cast<JX_HWND>(n); }

TEST(QueueThreads, PostsFromFourThreadsArriveWholeAndInOrder) {
    const JX_PLAT_EVENTS *e = jx_plat_events();
    constexpr int k_threads = 4, k_each = 20000;
    std::vector<std::thread> posters;
    for (int p = 0; p < k_threads; p++) {
        // p is captured by value, so each thread keeps its own number while the loop moves on.
        posters.emplace_back([e, p] {
            for (int i = 0; i < k_each; i++) {
                while (!e->post(handle(p + 1), WM_USER, static_cast<JX_WPARAM>(i), p)) std::this_thread::yield();
            }
        });
    }
    // The next index expected from each thread. Messages of different threads may mix freely, so
    // the order is checked per thread.
    std::vector<int> next(k_threads, 0);
    int received = 0;
    bool in_order = true;
    auto start = CLOCK::now();
    // The time limit turns a lost message into a wrong count instead of an endless loop.
    while (received < k_threads * k_each && elapsed_ms(start) < 60000) {
        JX_MSG m;
        if (!e->peek(&m)) {
            e->wait(1);
            continue;
        }
        int p = static_cast<int>(m.lparam);
        // Checked before p is used as an index into next.
        ASSERT_GE(p, 0);
        ASSERT_LT(p, k_threads);
        if (m.wparam != static_cast<JX_WPARAM>(next[p]) || m.window != handle(p + 1)) in_order = false;
        next[p]++;
        received++;
    }
    for (std::thread &t : posters) t.join();
    EXPECT_EQ(received, k_threads * k_each);
    EXPECT_TRUE(in_order);
    JX_MSG m;
    EXPECT_EQ(e->peek(&m), 0);
}

TEST(QueueThreads, APostFromAnotherThreadEndsAWait) {
    const JX_PLAT_EVENTS *e = jx_plat_events();
    auto start = CLOCK::now();
    // With nothing posted, the wait must last its full 20 ms and answer 0.
    EXPECT_EQ(e->wait(20), 0);
    EXPECT_GE(elapsed_ms(start), 20);

    std::thread poster([e] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e->post_quit(5);
    });
    start = CLOCK::now();
    // Woken by the quit request after about 20 ms. A wait that missed it would run the full minute
    // and fail the next check.
    EXPECT_EQ(e->wait(60000), 1);
    EXPECT_LT(elapsed_ms(start), 60000);
    poster.join();
    JX_MSG m;
    ASSERT_EQ(e->peek(&m), 1);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wparam, 5u);
}

}  // namespace
