// Platform: clock, sleep and periodic timers, the real back end (the
// monotonic clock and one thread per timer).
#include "platform/plat_time.h"

#include "platform/plat_table.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using CLOCK = std::chrono::steady_clock;

// A timer more than this many periods late (a suspended machine, a stopped
// debugger) starts again from now instead of firing the missed periods at once.
constexpr int k_resync_periods = 10;

enum TIMER_STATE { TIMER_FREE, TIMER_RUNNING, TIMER_STOPPING };

struct TIMER {
    TIMER_STATE state;
    uint32_t id;
    uint32_t period_ms;
    JX_TIMER_CALLBACK callback;
    uintptr_t user;
    bool stop;  // under `lock`
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
};

struct TIMERS {
    std::mutex lock;  // guards state, id and the choice of a place
    uint32_t last_id;
    TIMER timers[JX_TIMER_COUNT];
    ~TIMERS();
};

TIMERS g_timers;

int real_timer_stop(uint32_t timer_id);

uint32_t real_ticks() {
    static const CLOCK::time_point start = CLOCK::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start);
    return static_cast<uint32_t>(static_cast<uint64_t>(elapsed.count()));
}

void real_sleep(uint32_t ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The timer's thread: one call per deadline, deadlines at start + n periods.
void timer_run(TIMER *t) {
    const auto period = std::chrono::milliseconds(t->period_ms);
    auto deadline = CLOCK::now() + period;
    std::unique_lock<std::mutex> guard(t->lock);
    for (;;) {
        if (t->wake.wait_until(guard, deadline, [t] { return t->stop; })) return;
        guard.unlock();
        t->callback(t->id, 0, t->user, 0, 0);
        guard.lock();
        deadline += period;
        auto now = CLOCK::now();
        if (now - deadline > k_resync_periods * period) deadline = now + period;
    }
}

uint32_t real_timer_start(uint32_t period_ms, JX_TIMER_CALLBACK callback, uintptr_t user) {
    if (period_ms == 0 || callback == nullptr) return 0;
    std::lock_guard<std::mutex> guard(g_timers.lock);
    for (TIMER &t : g_timers.timers) {
        if (t.state != TIMER_FREE) continue;
        if (++g_timers.last_id == 0) g_timers.last_id = 1;
        t.id = g_timers.last_id;
        t.period_ms = period_ms;
        t.callback = callback;
        t.user = user;
        t.stop = false;
        t.state = TIMER_RUNNING;
        t.thread = std::thread(timer_run, &t);
        return t.id;
    }
    return 0;
}

int real_timer_stop(uint32_t timer_id) {
    TIMER *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_timers.lock);
        for (TIMER &t : g_timers.timers) {
            if (t.state == TIMER_RUNNING && t.id == timer_id && timer_id != 0) found = &t;
        }
        // A thread cannot wait for itself to end.
        if (found == nullptr || found->thread.get_id() == std::this_thread::get_id()) return 0;
        found->state = TIMER_STOPPING;
    }
    {
        std::lock_guard<std::mutex> guard(found->lock);
        found->stop = true;
    }
    found->wake.notify_all();
    found->thread.join();
    std::lock_guard<std::mutex> guard(g_timers.lock);
    found->state = TIMER_FREE;
    return 1;
}

// A program that exits with a timer still running stops it first: no
// callback runs while the statics it may use are being destroyed, and no
// joinable thread is left to end the program by std::terminate. A timer whose
// own callback called exit() can only be left behind.
TIMERS::~TIMERS() {
    for (TIMER &t : timers) {
        if (t.state == TIMER_RUNNING) real_timer_stop(t.id);
        if (t.thread.joinable()) t.thread.detach();
    }
}

const JX_PLAT_TIME k_real = {
    .ticks = real_ticks,
    .sleep = real_sleep,
    .timer_start = real_timer_start,
    .timer_stop = real_timer_stop,
};

std::atomic<const JX_PLAT_TIME *> g_time{&k_real};

}  // namespace

const JX_PLAT_TIME *jx_plat_time() { return g_time.load(std::memory_order_acquire); }

const JX_PLAT_TIME *jx_plat_time_use(const JX_PLAT_TIME *table) { return jx_plat_table_use(&g_time, &k_real, table); }
