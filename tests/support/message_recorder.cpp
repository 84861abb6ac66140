/*
 * Collects messages through one handler shared by all recorders: the constructor puts its object
 * in a global pointer and swaps the handler in, the handler appends to that object under a lock,
 * and the destructor undoes both.
 */
#include "message_recorder.h"

#include <cstdlib>
#include <cstdio>
#include <mutex>

namespace {

std::mutex recorder_lock;
JX_MESSAGE_RECORDER *active_recorder;

int record_message(const char *text, const char *caption, uint32_t type) {
    std::lock_guard<std::mutex> hold(recorder_lock);
    // A call that arrives once the recorder is gone is dropped and answered with IDOK.
    if (active_recorder == nullptr) return IDOK;
    active_recorder->messages.push_back({text ? text : "", caption ? caption : "", type});
    return active_recorder->answer;
}

}  // namespace

JX_MESSAGE_RECORDER::JX_MESSAGE_RECORDER(int answer_) : answer(answer_), previous(nullptr) {
    std::lock_guard<std::mutex> hold(recorder_lock);
    if (active_recorder != nullptr) {
        std::fprintf(stderr, "JX_MESSAGE_RECORDER: a recorder is already active\n");
        std::abort();
    }
    active_recorder = this;
    previous = jx_message_set_handler(record_message);
}

JX_MESSAGE_RECORDER::~JX_MESSAGE_RECORDER() {
    std::lock_guard<std::mutex> hold(recorder_lock);
    jx_message_set_handler(previous);
    active_recorder = nullptr;
}
