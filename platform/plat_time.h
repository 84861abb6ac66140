// Platform: the millisecond clock, sleeping, and periodic timers.
//
// The real clock is monotonic (it never steps with the wall clock); the real
// timer runs its callback on a thread of its own at absolute deadlines, so
// the period does not drift with the callback's run time. The fake's clock
// stands still until the test moves it (or the code sleeps on it), and its
// timers fire on the caller's thread as the clock passes their deadlines.
#pragma once
#include <cstdint>

// The multimedia timer's callback form: timer id, message, the user word
// given at start, two reserved words (0).
using JX_TIMER_CALLBACK = void (*)(uint32_t timer_id, uint32_t message, uintptr_t user, uintptr_t reserved1,
                                   uintptr_t reserved2);

// How many timers may run at one time.
inline constexpr int JX_TIMER_COUNT = 4;

struct JX_PLAT_TIME {
    // Milliseconds since the first call in this process (GetTickCount);
    // monotonic, wraps after 49.7 days.
    uint32_t (*ticks)();
    // Sleeps `ms` milliseconds (0: gives up the rest of the time slice).
    void (*sleep)(uint32_t ms);
    // Calls `callback` every `period_ms` (at least 1) from now on; returns the
    // timer's id (never 0), or 0 for a NULL callback, period 0 or when
    // JX_TIMER_COUNT timers run.
    uint32_t (*timer_start)(uint32_t period_ms, JX_TIMER_CALLBACK callback, uintptr_t user);
    // Stops a timer and waits until its thread has ended, so that its callback
    // never runs after this returns. 1, or 0 for an unknown id or when called
    // from the timer's own callback.
    int (*timer_stop)(uint32_t timer_id);
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_TIME *jx_plat_time();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_TIME *jx_plat_time_use(const JX_PLAT_TIME *table);

// The fake, for one thread: install it with jx_plat_time_use(jx_plat_time_fake()).
const JX_PLAT_TIME *jx_plat_time_fake();
// Clock at 0, no timers, no sleeps recorded.
void jx_plat_time_fake_reset();
// Moves the clock forward by `ms`, firing each timer due by then at its
// deadline, in deadline order (equal deadlines: the earlier started first).
// A callback that moves the clock fires nothing from inside; the deadlines it
// passed fire late, at the next advance or sleep.
void jx_plat_time_fake_advance(uint32_t ms);
// The fake's sleep records the request and then advances the clock by it.
uint32_t jx_plat_time_fake_sleep_count();
uint64_t jx_plat_time_fake_slept_ms();
uint32_t jx_plat_time_fake_last_sleep();
// How many fake timers run; how many callbacks they made since the reset.
int jx_plat_time_fake_timer_count();
uint64_t jx_plat_time_fake_fired();
