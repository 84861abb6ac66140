// Platform: the message queue, the real back end (blocking waits on a
// condition variable; system events come in through the display's pump).
#include "platform/plat_events.h"

#include "platform/plat_queue.h"
#include "platform/plat_table.h"
#include "platform/plat_time.h"

namespace {

// Binds the shared queue routines to one process-wide queue and offers them as the real events
// table. Posts are stamped with the platform clock, and peek and wait run the pump first so that
// pending system events are already queued when they look. The table in use is an atomic pointer
// that starts at this back end.
JX_QUEUE g_queue;

int real_post(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    JX_MSG m = {window, message, wparam, lparam, jx_plat_time()->ticks()};
    return jx_queue_post(&g_queue, &m);
}

// The pump runs even for a null message, which then yields 0 and takes nothing.
int real_peek(JX_MSG *message) {
    jx_queue_run_pump(&g_queue);
    return message != nullptr && jx_queue_take(&g_queue, message);
}

int real_wait(uint32_t ms) {
    jx_queue_run_pump(&g_queue);
    return jx_queue_wait(&g_queue, ms);
}

// Also handed to the destroy and default_proc templates below as their way of sending.
JX_LRESULT real_send(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    return jx_queue_send(&g_queue, window, message, wparam, lparam);
}

JX_LRESULT real_dispatch(const JX_MSG *message) { return jx_queue_dispatch(&g_queue, message); }

const JX_PLAT_EVENTS k_real = {
    .post = real_post,
    .post_quit = jx_queue_entry_post_quit<&g_queue>,
    .peek = real_peek,
    .wait = real_wait,
    .dispatch = real_dispatch,
    .send = real_send,
    .window_register = jx_queue_entry_register<&g_queue>,
    .window_unregister = jx_queue_entry_unregister<&g_queue>,
    .window_destroy = jx_queue_entry_destroy<&g_queue, real_send>,
    .default_proc = jx_queue_entry_default_proc<&g_queue, real_send>,
    .set_pump = jx_queue_entry_set_pump<&g_queue>,
};

// Initialised at compile time, so the table is there even for other files' static initialisers.
std::atomic<const JX_PLAT_EVENTS *> g_events{&k_real};

}  // namespace

const JX_PLAT_EVENTS *jx_plat_events() { return g_events.load(std::memory_order_acquire); }

const JX_PLAT_EVENTS *jx_plat_events_use(const JX_PLAT_EVENTS *table) {
    return jx_plat_table_use(&g_events, &k_real, table);
}
