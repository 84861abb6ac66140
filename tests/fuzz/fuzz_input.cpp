// libFuzzer entry for the input path: each input is a script of SDL events
// (the outside data the real back end takes from the system: scancodes,
// mouse motion and buttons, focus changes) pushed through SDL_PushEvent to
// the platform's event watch, with frames, activations, window messages and
// state queries between them, all through the engine's input module.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/jx_error.h"
#include "engine/core/jx_input.h"
#include "platform/plat_events.h"
#include "platform/plat_input.h"
#include "platform/plat_window_fake.h"

namespace {

struct CURSOR {
    const uint8_t *data;
    size_t size, at;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{byte()} << (8 * i);
        return static_cast<int32_t>(v);
    }
};

const uint32_t kMessages[] = {WM_ACTIVATE,      WM_SETFOCUS,      WM_KILLFOCUS, WM_SYSCOMMAND,    WM_LBUTTONDOWN,
                              WM_ENTERMENULOOP, WM_ENTERSIZEMOVE, WM_SETCURSOR, JX_WM_INPUT_TAKE, WM_PAINT};

void push(SDL_Event &e) { SDL_PushEvent(&e); }

void query(CURSOR &c) {
    uint16_t code = static_cast<uint16_t>(c.byte() | c.byte() << 8);
    volatile int sink = jx_inp_held(code) + jx_inp_released(code) + jx_inp_get_first_pressed();
    (void)sink;
}

void step(CURSOR &c) {
    SDL_Event e{};
    switch (c.byte() % 9) {
        case 0:
        case 1:
            e.type = c.byte() & 1 ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.repeat = c.byte() & 1;
            {
                int32_t raw = c.word();  // any value, as a pushed event may hold
                std::memcpy(&e.key.keysym.scancode, &raw, sizeof raw);
            }
            push(e);
            break;
        case 2:
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = c.word();
            e.motion.yrel = c.word();
            push(e);
            break;
        case 3:
            e.type = c.byte() & 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = c.byte();
            push(e);
            break;
        case 4:
            e.type = SDL_WINDOWEVENT;
            e.window.event = c.byte();
            push(e);
            break;
        case 5: jx_inp_update(); break;
        case 6: jx_inp_activate(c.byte() & 1); break;
        case 7: {
            uint32_t message = kMessages[c.byte() % (sizeof kMessages / sizeof kMessages[0])];
            jx_inp_window_message(nullptr, message, static_cast<uint32_t>(c.word()), 0);
            break;
        }
        default: {
            int32_t v = c.word(), range = c.word();
            volatile int32_t sink = jx_plat_input_axis_scale(v, range, static_cast<uint32_t>(c.word()));
            (void)sink;
            query(c);
            break;
        }
    }
}

// The posted take messages go to no window: the fake queue just holds them;
// the cursor is the fake window layer's.
void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    static JX_MODULE_CONFIG errors{0};
    static JX_INP_CONFIG input{{0}, 0};
    jx_error_init(&errors);
    jx_plat_events_use(jx_plat_events_fake());
    jx_plat_window_use(jx_plat_window_fake_table());
    jx_inp_init(&input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    start_once();
    jx_plat_events_fake_reset();
    jx_inp_activate(1);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&lost);  // no key left down from the input before
    CURSOR c{data, size, 0};
    for (int steps = 0; c.more() && steps < 4096; ++steps) step(c);
    jx_inp_update();
    for (uint16_t code = 0; code < 600; ++code) {
        volatile int sink = jx_inp_held(code) + jx_inp_released(code);
        (void)sink;
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return 0;
}
