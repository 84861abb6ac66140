// Platform: the message queue, the fake: never blocks, counts its calls and
// takes scripted messages. A wait with nothing queued lets its time pass on
// the installed clock, so that with the fake clock a test's timers fire
// while the code under test waits.
#include "platform/plat_events.h"

#include "platform/plat_queue.h"
#include "platform/plat_time.h"

namespace {

JX_QUEUE g_queue;
JX_PLAT_EVENTS_FAKE_LOG g_log;

int fake_post(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    g_log.posts++;
    JX_MSG m = {window, message, wparam, lparam, jx_plat_time()->ticks()};
    return jx_queue_post(&g_queue, &m);
}

int fake_peek(JX_MSG *message) {
    g_log.peeks++;
    jx_queue_run_pump(&g_queue);
    if (message == nullptr || !jx_queue_take(&g_queue, message)) return 0;
    g_log.taken++;
    return 1;
}

int fake_wait(uint32_t ms) {
    g_log.waits++;
    g_log.wait_ms += ms;
    jx_queue_run_pump(&g_queue);
    if (jx_queue_available(&g_queue)) return 1;
    jx_plat_time()->sleep(ms);
    return jx_queue_available(&g_queue);
}

JX_LRESULT fake_send(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    g_log.sends++;
    return jx_queue_send(&g_queue, window, message, wparam, lparam);
}

JX_LRESULT fake_dispatch(const JX_MSG *message) {
    g_log.dispatches++;
    return jx_queue_dispatch(&g_queue, message);
}

const JX_PLAT_EVENTS k_fake = {
    .post = fake_post,
    .post_quit = jx_queue_entry_post_quit<&g_queue>,
    .peek = fake_peek,
    .wait = fake_wait,
    .dispatch = fake_dispatch,
    .send = fake_send,
    .window_register = jx_queue_entry_register<&g_queue>,
    .window_unregister = jx_queue_entry_unregister<&g_queue>,
    .window_destroy = jx_queue_entry_destroy<&g_queue, fake_send>,
    .default_proc = jx_queue_entry_default_proc<&g_queue, fake_send>,
    .set_pump = jx_queue_entry_set_pump<&g_queue>,
};

}  // namespace

const JX_PLAT_EVENTS *jx_plat_events_fake() { return &k_fake; }

void jx_plat_events_fake_reset() {
    jx_queue_reset(&g_queue);
    g_log = JX_PLAT_EVENTS_FAKE_LOG{};
}

size_t jx_plat_events_fake_script(const JX_MSG *messages, size_t count) {
    size_t fitted = 0;
    while (fitted < count && jx_queue_post(&g_queue, &messages[fitted])) fitted++;
    return fitted;
}

const JX_PLAT_EVENTS_FAKE_LOG *jx_plat_events_fake_log() { return &g_log; }

size_t jx_plat_events_fake_pending() { return jx_queue_pending(&g_queue); }
