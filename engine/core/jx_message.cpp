// The engine message routine, first form: a handler when one is installed,
// else the platform's message box on the main thread and standard error on any
// other thread.
#include "engine/core/jx_message.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/plat_msgbox.h"
#include "platform/plat_system.h"

namespace {

constexpr const char *default_caption = "Error";
// Room for a full error report (512) plus the caption of its record.
constexpr size_t stderr_record_size = 640;

struct MESSAGE_STATE {
    // Written by the display module on the main thread, read by any thread.
    std::atomic<JX_MESSAGE_HANDLER> handler;
    std::atomic<bool> main_thread_bound;
    std::atomic<std::thread::id> main_thread;
};

MESSAGE_STATE state;

// Set while this thread is inside the handler or the box. A report raised from
// in there (the handler's own log file failing under a debug flag, the heap
// failing while a box is made) must not start another box, or a persistent
// failure would recurse without end.
thread_local bool showing;

int write_record_to_stderr(const char *text, const char *caption) {
    char record[stderr_record_size];
    if (caption[0] == '\0')
        std::snprintf(record, sizeof record, "%s\n", text);
    else
        std::snprintf(record, sizeof record, "%s: %s\n", caption, text);
    jx_plat_system()->write_stderr(record);
    return 1;
}

}  // namespace

int jx_dsp_message(const char *text, const char *caption, uint32_t type) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = default_caption;
    JX_MESSAGE_HANDLER handler = state.handler.load();
    if (showing || (handler == nullptr && !jx_message_on_main_thread())) return write_record_to_stderr(text, caption);
    showing = true;
    const int answer = handler != nullptr ? handler(text, caption, type) : jx_plat_msgbox()->show(text, caption, type);
    showing = false;
    return answer;
}

JX_MESSAGE_HANDLER jx_message_set_handler(JX_MESSAGE_HANDLER handler) { return state.handler.exchange(handler); }

void jx_message_bind_main_thread() {
    state.main_thread.store(std::this_thread::get_id());
    state.main_thread_bound.store(true);
}

int jx_message_on_main_thread() {
    if (!state.main_thread_bound.load()) return 1;
    return state.main_thread.load() == std::this_thread::get_id() ? 1 : 0;
}
