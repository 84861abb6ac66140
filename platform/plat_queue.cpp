// Platform, inside: the message queue and window registry of plat_events.
#include "platform/plat_queue.h"

#include "platform/plat_time.h"

#include <chrono>

// Keeps posted messages in a ring, a pending quit request and the registered windows, all under
// one mutex, while the pump is an atomic of its own. A message goes from post to take, then
// through dispatch to the procedure registered for its window. Closing runs the same way: WM_CLOSE
// destroys the window, which sends WM_DESTROY, and the default handling of that for the last
// window requests the quit that take later hands out as WM_QUIT.
int jx_queue_post(JX_QUEUE *q, const JX_MSG *message) {
    {
        std::lock_guard<std::mutex> guard(q->lock);
        if (q->count == JX_MSG_QUEUE_SIZE) return 0;
        // The free slot follows the newest message and wraps: with head on the last slot and two
        // messages waiting, it is slot 1.
        q->ring[(q->head + q->count) % JX_MSG_QUEUE_SIZE] = *message;
        q->count++;
    }
    // Notifying after the lock is released lets the woken thread take it without blocking on this
    // one.
    q->posted.notify_all();
    return 1;
}

void jx_queue_post_quit(JX_QUEUE *q, int32_t code) {
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->quit_requested = 1;
        q->quit_code = code;
    }
    q->posted.notify_all();
}

int jx_queue_take(JX_QUEUE *q, JX_MSG *message) {
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->count > 0) {
        *message = q->ring[q->head];
        q->head = (q->head + 1) % JX_MSG_QUEUE_SIZE;
        q->count--;
        return 1;
    }
    // Quit is looked at only when the ring is empty, so messages already posted are delivered
    // before WM_QUIT. Clearing the flag makes one request yield one WM_QUIT.
    if (q->quit_requested) {
        q->quit_requested = 0;
        *message = JX_MSG{nullptr, WM_QUIT, static_cast<JX_WPARAM>(static_cast<intptr_t>(q->quit_code)), 0,
                          jx_plat_time()->ticks()};
        return 1;
    }
    return 0;
}

int jx_queue_available(JX_QUEUE *q) {
    std::lock_guard<std::mutex> guard(q->lock);
    return q->count > 0 || q->quit_requested;
}

int jx_queue_wait(JX_QUEUE *q, uint32_t ms) {
    std::unique_lock<std::mutex> guard(q->lock);
    // The predicate ends the wait at once if something is already queued and ignores spurious
    // wakeups; after a timeout its value is the result.
    return q->posted.wait_for(guard, std::chrono::milliseconds(ms), [q] { return q->count > 0 || q->quit_requested; });
}

void jx_queue_run_pump(JX_QUEUE *q) {
    JX_EVENT_PUMP pump = q->pump.load(std::memory_order_acquire);
    // The pump runs without the queue lock, so it can post messages itself.
    if (pump != nullptr) pump();
}

JX_EVENT_PUMP jx_queue_set_pump(JX_QUEUE *q, JX_EVENT_PUMP pump) {
    return q->pump.exchange(pump, std::memory_order_acq_rel);
}

namespace {

// The caller must hold the queue's lock. NULL marks a free place, so searching for it would find
// an empty slot instead of a window.
JX_QUEUE_WINDOW *find_window(JX_QUEUE *q, JX_HWND window) {
    if (window == nullptr) return nullptr;
    for (JX_QUEUE_WINDOW &w : q->windows) {
        if (w.window == window) return &w;
    }
    return nullptr;
}

}  // namespace

JX_WNDPROC jx_queue_procedure(JX_QUEUE *q, JX_HWND window) {
    std::lock_guard<std::mutex> guard(q->lock);
    JX_QUEUE_WINDOW *w = find_window(q, window);
    return w != nullptr ? w->procedure : nullptr;
}

// Registering a known window again replaces only its procedure and keeps its destroying mark. A
// new window needs a free place, and 0 is returned when there is none.
int jx_queue_register(JX_QUEUE *q, JX_HWND window, JX_WNDPROC procedure) {
    if (window == nullptr || procedure == nullptr) return 0;
    std::lock_guard<std::mutex> guard(q->lock);
    JX_QUEUE_WINDOW *w = find_window(q, window);
    if (w == nullptr) {
        for (JX_QUEUE_WINDOW &place : q->windows) {
            if (place.window == nullptr) {
                w = &place;
                break;
            }
        }
        if (w == nullptr) return 0;
        w->window = window;
        w->destroying = 0;
    }
    w->procedure = procedure;
    return 1;
}

// Messages still queued for the window stay in the ring; sending them later finds no procedure and
// gives 0.
int jx_queue_unregister(JX_QUEUE *q, JX_HWND window) {
    std::lock_guard<std::mutex> guard(q->lock);
    JX_QUEUE_WINDOW *w = find_window(q, window);
    if (w == nullptr) return 0;
    *w = JX_QUEUE_WINDOW{};
    return 1;
}

int jx_queue_begin_destroy(JX_QUEUE *q, JX_HWND window) {
    std::lock_guard<std::mutex> guard(q->lock);
    JX_QUEUE_WINDOW *w = find_window(q, window);
    // The mark makes a second destroy, for example from inside the WM_DESTROY handler, return 0
    // instead of recursing.
    if (w == nullptr || w->destroying) return 0;
    w->destroying = 1;
    return 1;
}

size_t jx_queue_other_windows(JX_QUEUE *q, JX_HWND window) {
    std::lock_guard<std::mutex> guard(q->lock);
    size_t others = 0;
    for (const JX_QUEUE_WINDOW &w : q->windows) {
        if (w.window != nullptr && w.window != window && !w.destroying) others++;
    }
    return others;
}

void jx_queue_reset(JX_QUEUE *q) {
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->head = q->count = 0;
        q->quit_requested = 0;
        q->quit_code = 0;
        for (JX_QUEUE_WINDOW &w : q->windows) w = JX_QUEUE_WINDOW{};
    }
    q->pump.store(nullptr, std::memory_order_release);
}

size_t jx_queue_pending(JX_QUEUE *q) {
    std::lock_guard<std::mutex> guard(q->lock);
    return q->count + (q->quit_requested ? 1 : 0);
}

JX_LRESULT jx_queue_send(JX_QUEUE *q, JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    // The procedure runs without the lock: it may post, register or destroy.
    JX_WNDPROC procedure = jx_queue_procedure(q, window);
    return procedure != nullptr ? procedure(window, message, wparam, lparam) : 0;
}

JX_LRESULT jx_queue_dispatch(JX_QUEUE *q, const JX_MSG *message) {
    if (message == nullptr || message->window == nullptr || message->message == WM_QUIT) return 0;
    return jx_queue_send(q, message->window, message->message, message->wparam, message->lparam);
}

// The window stays registered while WM_DESTROY is sent, since jx_queue_send finds the procedure
// through the registry. Its place is freed only afterwards.
int jx_queue_destroy(JX_QUEUE *q, JX_QUEUE_SEND send, JX_HWND window) {
    if (!jx_queue_begin_destroy(q, window)) return 0;
    send(window, WM_DESTROY, 0, 0);
    jx_queue_unregister(q, window);
    return 1;
}

JX_LRESULT jx_queue_default_proc(JX_QUEUE *q, JX_QUEUE_SEND send, JX_HWND window, uint32_t message, JX_WPARAM wparam,
                                 JX_LPARAM) {
    switch (message) {
        case WM_CLOSE: jx_queue_destroy(q, send, window); break;
        case WM_DESTROY:
            // The program ends with its last window; the splash window, destroyed
            // while the main window lives, ends nothing.
            if (jx_queue_other_windows(q, window) == 0) jx_queue_post_quit(q, 0);
            break;
        case WM_SYSCOMMAND:
            // Windows reserves the low four bits of a system command for itself, so they are
            // masked off before comparing.
            if ((wparam & 0xFFF0) == SC_CLOSE) send(window, WM_CLOSE, 0, 0);
            break;
        default: break;
    }
    return 0;
}
