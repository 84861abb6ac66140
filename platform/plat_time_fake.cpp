// Platform: clock, sleep and timers, the fake: the clock moves only when the
// test advances it or the code sleeps on it, and timers fire on that thread.
#include "platform/plat_time.h"

namespace {

struct FAKE_TIMER {
    uint32_t id;  // 0: the place is free
    uint32_t period_ms;
    uint64_t due;
    JX_TIMER_CALLBACK callback;
    uintptr_t user;
};

struct FAKE_TIME {
    uint64_t now;  // 64 bits inside, so that deadlines never wrap
    uint32_t sleep_count;
    uint64_t slept_ms;
    uint32_t last_sleep;
    uint32_t last_id;
    int firing;
    uint64_t fired;
    FAKE_TIMER timers[JX_TIMER_COUNT];
};

FAKE_TIME g_fake;

FAKE_TIMER *earliest_due(uint64_t limit) {
    FAKE_TIMER *best = nullptr;
    for (FAKE_TIMER &t : g_fake.timers) {
        if (t.id != 0 && t.due <= limit && (best == nullptr || t.due < best->due)) best = &t;
    }
    return best;
}

void advance(uint32_t ms) {
    uint64_t target = g_fake.now + ms;
    if (g_fake.firing) {
        g_fake.now = target;
        return;
    }
    g_fake.firing = 1;
    while (FAKE_TIMER *t = earliest_due(target)) {
        // A callback that moved the clock made the later deadlines late: they
        // fire now, the clock never goes back.
        if (t->due > g_fake.now) g_fake.now = t->due;
        t->due += t->period_ms;
        g_fake.fired++;
        t->callback(t->id, 0, t->user, 0, 0);
    }
    if (target > g_fake.now) g_fake.now = target;
    g_fake.firing = 0;
}

uint32_t fake_ticks() { return static_cast<uint32_t>(g_fake.now); }

void fake_sleep(uint32_t ms) {
    g_fake.sleep_count++;
    g_fake.slept_ms += ms;
    g_fake.last_sleep = ms;
    advance(ms);
}

uint32_t fake_timer_start(uint32_t period_ms, JX_TIMER_CALLBACK callback, uintptr_t user) {
    if (period_ms == 0 || callback == nullptr) return 0;
    for (FAKE_TIMER &t : g_fake.timers) {
        if (t.id != 0) continue;
        if (++g_fake.last_id == 0) g_fake.last_id = 1;
        t = FAKE_TIMER{g_fake.last_id, period_ms, g_fake.now + period_ms, callback, user};
        return t.id;
    }
    return 0;
}

int fake_timer_stop(uint32_t timer_id) {
    if (timer_id == 0) return 0;
    for (FAKE_TIMER &t : g_fake.timers) {
        if (t.id == timer_id) {
            t = FAKE_TIMER{};
            return 1;
        }
    }
    return 0;
}

const JX_PLAT_TIME k_fake = {
    .ticks = fake_ticks,
    .sleep = fake_sleep,
    .timer_start = fake_timer_start,
    .timer_stop = fake_timer_stop,
};

}  // namespace

const JX_PLAT_TIME *jx_plat_time_fake() { return &k_fake; }

void jx_plat_time_fake_reset() { g_fake = FAKE_TIME{}; }

void jx_plat_time_fake_advance(uint32_t ms) { advance(ms); }

uint32_t jx_plat_time_fake_sleep_count() { return g_fake.sleep_count; }

uint64_t jx_plat_time_fake_slept_ms() { return g_fake.slept_ms; }

uint32_t jx_plat_time_fake_last_sleep() { return g_fake.last_sleep; }

int jx_plat_time_fake_timer_count() {
    int count = 0;
    for (const FAKE_TIMER &t : g_fake.timers) count += t.id != 0;
    return count;
}

uint64_t jx_plat_time_fake_fired() { return g_fake.fired; }
