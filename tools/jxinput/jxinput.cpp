// jxinput: opens a window and samples the input devices once a frame as the
// game does (jx_inp_update), printing the held input codes on standard
// output whenever they change: keys as their scan code and name, movements,
// deflections and buttons as code=value.
//
//   jxinput [--seconds N]
//
// The window's messages pass through the input module's window procedure, so
// activation, focus, minimising and a click give the devices up and take
// them back as in the game. Closing the window (or N seconds) ends it with 0;
// exit code 1 when the window or the devices cannot be had.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/jx_error.h"
#include "engine/core/jx_input.h"
#include "platform/plat_events.h"
#include "platform/plat_input.h"
#include "platform/plat_time.h"
#include "platform/plat_window.h"

namespace {

JX_LRESULT input_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    jx_inp_window_message(window, message, wparam, lparam);
    return jx_plat_window_default_proc(window, message, wparam, lparam);
}

void pump() { jx_plat_window()->pump(); }

void append_range(std::string &line, uint16_t first, uint16_t count) {
    for (uint16_t code = first; code < first + count; ++code) {
        uint8_t byte = static_cast<uint8_t>(jx_inp_held(code));
        if (!byte) continue;
        char item[48];
        if (code < JX_INP_KEY_BYTES) {
            const char *name = jx_plat_input_key_name(static_cast<uint8_t>(code));
            std::snprintf(item, sizeof item, " %u(%s)", code, name ? name : "?");
        } else {
            std::snprintf(item, sizeof item, " %u=%u", code, byte);
        }
        line += item;
    }
}

// The held codes of this frame, as one line.
std::string held_line() {
    std::string line = "held:";
    append_range(line, 0, JX_INP_KEY_BYTES);
    append_range(line, JX_INP_MOUSE_FIRST, JX_INP_MOUSE_BYTES);
    append_range(line, JX_INP_JOY_FIRST, JX_INP_JOY_BYTES);
    if (line == "held:") line += " none";
    return line;
}

}  // namespace

int main(int argc, char **argv) {
    long seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: jxinput [--seconds N]\n");
            return !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") ? 0 : 1;
        }
    }
    JX_MODULE_CONFIG errors{0};
    JX_INP_CONFIG input{{0}, 0};
    jx_error_init(&errors);
    const JX_PLAT_WINDOW *w = jx_plat_window();
    JX_PLAT_RECT frame{0, 0, 640, 480};
    JX_HWND window = w->create("jxinput", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, &frame, input_proc);
    if (!window) {
        std::fprintf(stderr, "jxinput: the window could not be opened\n");
        return 1;
    }
    jx_plat_events()->set_pump(pump);
    if (!jx_inp_init(&input)) {
        std::fprintf(stderr, "jxinput: the input devices could not be started\n");
        w->destroy(window);
        return 1;
    }
    w->show(window, SW_SHOW);
    w->raise(window);
    std::printf("jxinput: %d joystick(s); ready\n", jx_inp_joystick_count());
    std::fflush(stdout);

    const JX_PLAT_EVENTS *events = jx_plat_events();
    uint32_t start = jx_plat_time()->ticks();
    std::string last;
    for (long n = 0;; ++n) {
        JX_MSG msg;
        bool quit = false;
        while (!quit && events->peek(&msg)) {
            if (msg.message == WM_QUIT)
                quit = true;
            else
                events->dispatch(&msg);
        }
        if (quit) break;
        if (seconds > 0 && jx_plat_time()->ticks() - start >= static_cast<uint32_t>(seconds) * 1000u) break;
        jx_inp_update();
        std::string line = held_line();
        if (line != last) {
            std::printf("frame %ld %s\n", n, line.c_str());
            std::fflush(stdout);
            last = line;
        }
        jx_plat_time()->sleep(10);
    }
    jx_inp_deinit();
    if (w->exists(window)) w->destroy(window);
    return 0;
}
