// Platform, inside: the message queue and window registry that both back
// ends of plat_events are made of (each back end owns one). Not for use
// outside platform/.
#pragma once
#include "platform/plat_events.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct JX_QUEUE_WINDOW {
    JX_HWND window;  // NULL: the place is free
    JX_WNDPROC procedure;
    int destroying;
};

struct JX_QUEUE {
    std::mutex lock;
    std::condition_variable posted;
    JX_MSG ring[JX_MSG_QUEUE_SIZE];
    size_t head, count;
    int quit_requested;
    int32_t quit_code;
    JX_QUEUE_WINDOW windows[JX_WINDOW_COUNT];
    std::atomic<JX_EVENT_PUMP> pump;
};

// A back end's send entry (the fake's counts its calls).
using JX_QUEUE_SEND = JX_LRESULT (*)(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);

// Each returns what the entry of the same name in JX_PLAT_EVENTS returns.
int jx_queue_post(JX_QUEUE *q, const JX_MSG *message);
void jx_queue_post_quit(JX_QUEUE *q, int32_t code);
int jx_queue_take(JX_QUEUE *q, JX_MSG *message);
// 1 when a message (or the quit request) can be taken.
int jx_queue_available(JX_QUEUE *q);
// Waits on the condition variable at most `ms` for a message.
int jx_queue_wait(JX_QUEUE *q, uint32_t ms);
void jx_queue_run_pump(JX_QUEUE *q);
JX_EVENT_PUMP jx_queue_set_pump(JX_QUEUE *q, JX_EVENT_PUMP pump);
JX_WNDPROC jx_queue_procedure(JX_QUEUE *q, JX_HWND window);
int jx_queue_register(JX_QUEUE *q, JX_HWND window, JX_WNDPROC procedure);
int jx_queue_unregister(JX_QUEUE *q, JX_HWND window);
// Marks the window as being destroyed: 1, or 0 when unknown or already marked.
int jx_queue_begin_destroy(JX_QUEUE *q, JX_HWND window);
// How many registered windows other than `window` are not being destroyed.
size_t jx_queue_other_windows(JX_QUEUE *q, JX_HWND window);
// send, dispatch, window_destroy and default_proc over one queue; destroy
// and default_proc send their messages through the back end's `send`.
JX_LRESULT jx_queue_send(JX_QUEUE *q, JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);
JX_LRESULT jx_queue_dispatch(JX_QUEUE *q, const JX_MSG *message);
int jx_queue_destroy(JX_QUEUE *q, JX_QUEUE_SEND send, JX_HWND window);
JX_LRESULT jx_queue_default_proc(JX_QUEUE *q, JX_QUEUE_SEND send, JX_HWND window, uint32_t message, JX_WPARAM wparam,
                                 JX_LPARAM lparam);
// Empties the queue, the quit request, the registry and the pump.
void jx_queue_reset(JX_QUEUE *q);
// How many messages wait (a quit request counts as one).
size_t jx_queue_pending(JX_QUEUE *q);

// The entries that both back ends pass to their own queue `Q` unchanged (and,
// for destroy and default_proc, to their own send entry `SEND`), so that each
// back end's table names them instead of writing them again.
template <JX_QUEUE *Q>
void jx_queue_entry_post_quit(int32_t code) {
    jx_queue_post_quit(Q, code);
}

template <JX_QUEUE *Q>
int jx_queue_entry_register(JX_HWND window, JX_WNDPROC procedure) {
    return jx_queue_register(Q, window, procedure);
}

template <JX_QUEUE *Q>
int jx_queue_entry_unregister(JX_HWND window) {
    return jx_queue_unregister(Q, window);
}

template <JX_QUEUE *Q, JX_QUEUE_SEND SEND>
int jx_queue_entry_destroy(JX_HWND window) {
    return jx_queue_destroy(Q, SEND, window);
}

template <JX_QUEUE *Q, JX_QUEUE_SEND SEND>
JX_LRESULT jx_queue_entry_default_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    return jx_queue_default_proc(Q, SEND, window, message, wparam, lparam);
}

template <JX_QUEUE *Q>
JX_EVENT_PUMP jx_queue_entry_set_pump(JX_EVENT_PUMP pump) {
    return jx_queue_set_pump(Q, pump);
}
