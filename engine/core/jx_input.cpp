// Input devices: the sampling of the platform's devices into the state tables
// of the input codes, and the following of the window's activation.
#include "engine/core/jx_input.h"

#include <cstring>

#include "engine/core/jx_error.h"
#include "platform/plat_input.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_window.h"

namespace {

// Turns the raw readings of the platform's keyboard, mouse and joysticks into tables with one byte
// per input code, and answers the held, released and first-pressed questions from those tables
// alone. The functions share one file-local state record, which jx_inp_init resets and
// jx_inp_update refreshes by moving the current tables to the previous ones and sampling again, so
// a release shows as a difference between the two. Window messages lead to jx_inp_activate, which
// takes or gives up the keyboard and mouse and sets the flag that stops joystick reads and
// automatic retaking.
constexpr int32_t joy_range = 128;
constexpr uint32_t joy_dead_zone = 5000;  // 50% of the half range reads 0
// Limits a movement so that its size fits a state byte: -300 becomes -128 and is stored as 128
// under its direction.
constexpr int32_t mouse_clamp = 128;
constexpr int32_t mouse_threshold = 8;  // smaller movements are hand tremor

// Byte offsets inside the mouse record (code - 400) and a joystick record
// (code - 500).
constexpr int mouse_up = 0, mouse_down = 1, mouse_left = 2, mouse_right = 3, mouse_buttons = 8;
// The first 8 bytes of a record belong to the axis directions, so button b lies at 8 + b; a
// 40-byte record leaves room for 32 buttons.
constexpr int joy_buttons = 8;
// Per axis X, Y, Z, Rz: the offsets of its negative and positive direction.
constexpr int joy_axis_bytes[JX_PLAT_JOYSTICK_AXES][2] = {{2, 3}, {0, 1}, {4, 5}, {6, 7}};

// These codes are positions in input_messages: 4 picks the CreateDevice text, 14 the acquisition
// text. A message inserted in the middle of that table means renumbering them.
constexpr int32_t input_no_devices = 0;
constexpr int32_t input_joystick_create = 4;
constexpr int32_t input_joystick_acquire = 14;

const char *const input_messages[] = {
    "Couldn't create DirectInput!",
    "Couldn't initialize keyboard!",
    "Couldn't initialize joystick",
    "Couldn't initialize mouse",
    "Joystick IDInput::CreateDevice FAILED\n!",
    "Joystick IDInputDevice SetDataFormat FAILED!",
    "Joystick IDInputDevice SetCooperativeLevel FAILED!",
    "Joystick IDInputDevice SetProperty Range FAILED for X!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Y!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Z!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for X!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Y!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Z!",
    "Joystick couldn't convert to Device2!",
    "Joystick acquisition failed",
    "Don't have a current joystick device",
    "Mouse SetDataFormat",
    "Mouse SetCooperativeLevel",
    "Keyboard SetDataFormat",
    "Keyboard SetCooperativeLevel",
    nullptr,
};

const char too_many_joysticks[] = "More than 16 joysticks connected to this computer!?!? You must be kidding!";
const char too_many_caption[] = "jx_inp_init_joy ()";

struct INPUT_STATE {
    JX_ERROR_MODULE errors;
    // Held by pointer and read at each mouse sample, so the caller's record must stay alive while
    // the module runs. Null counts as keep_both_axes 0.
    JX_INP_CONFIG *config;
    int ready;     // init succeeded, the platform's devices are open
    // Not the opposite of taken: after init both are 0, which lets an update take the devices,
    // while after giving up this is 1 and blocks that.
    int released;  // given up: nothing is read until taken again
    int taken;     // keyboard and mouse held
    int joystick_count;
    uint8_t keys[JX_INP_KEY_BYTES], keys_previous[JX_INP_KEY_BYTES];
    uint8_t mouse[JX_INP_MOUSE_BYTES], mouse_previous[JX_INP_MOUSE_BYTES];
    uint8_t joysticks[JX_INP_MAX_JOYSTICKS][JX_INP_JOY_BYTES];
    uint8_t joysticks_previous[JX_INP_MAX_JOYSTICKS][JX_INP_JOY_BYTES];
};

// Zeroed as static storage, so ready is 0 and the tables are empty even before jx_inp_init.
INPUT_STATE state;

const JX_PLAT_INPUT *devices() { return jx_plat_input(); }

int raise(int32_t code) { return jx_error_raise_for(&state.errors, code); }

int is_key(uint16_t code) { return code < JX_INP_KEY_BYTES; }

// The bounds also guard the subtraction the callers do to get an index: 439 gives 39, the last
// byte of the record.
int is_mouse(uint16_t code) { return code >= JX_INP_MOUSE_FIRST && code < JX_INP_MOUSE_FIRST + JX_INP_MOUSE_BYTES; }

int is_joystick(uint16_t code) { return code >= JX_INP_JOY_FIRST && code < JX_INP_JOY_FIRST + JX_INP_JOY_BYTES; }

void enumerate_joysticks() {
    int attached = devices()->joystick_count();
    for (int device = 0; device < attached; ++device) {
        // Tested before the device is opened, so the count cannot pass the number of rows in the
        // joystick tables.
        if (state.joystick_count == JX_INP_MAX_JOYSTICKS) {
            // Only a 17th joystick is one too many.
            jx_plat_msgbox()->show(too_many_joysticks, too_many_caption, MB_OK);
            return;
        }
        if (devices()->joystick_open(device, joy_range, joy_dead_zone) < 0) {
            raise(input_joystick_create);
            continue;
        }
        ++state.joystick_count;
    }
}

// Relies on jx_inp_update having zeroed the record: only the deflected direction is written. X at
// -50 puts 50 in byte 2 and leaves byte 3 at 0; a centred axis leaves both at 0.
void read_joystick(int j) {
    uint8_t *record = state.joysticks[j];
    JX_PLAT_JOYSTICK stick;
    if (!devices()->joystick_read(j, &stick)) {
        // The record stays empty for this frame even when the joystick is reacquired; the next
        // read comes with the next update.
        if (!devices()->joystick_reacquire(j)) raise(input_joystick_acquire);
        return;
    }
    for (int a = 0; a < JX_PLAT_JOYSTICK_AXES; ++a) {
        int32_t v = stick.axes[a];
        // Without this limit the cast to a byte would wrap: 300 would be stored as 44.
        if (v > joy_range) v = joy_range;
        if (v < -joy_range) v = -joy_range;
        if (v < 0) record[joy_axis_bytes[a][0]] = static_cast<uint8_t>(-v);
        if (v > 0) record[joy_axis_bytes[a][1]] = static_cast<uint8_t>(v);
    }
    for (int b = 0; b < JX_PLAT_JOYSTICK_BUTTONS; ++b) record[joy_buttons + b] = stick.buttons[b] ? JX_PLAT_DOWN : 0;
}

int32_t clamp_movement(int32_t v) { return v < -mouse_clamp ? -mouse_clamp : (v > mouse_clamp ? mouse_clamp : v); }

// Of a left+up or a right+down movement only the larger direction stays (the
// other two diagonals keep both, as the game always had them).
void filter_diagonal(int32_t x, int32_t y) {
    uint8_t *m = state.mouse;
    // Both movements are negative here, so the greater value is the smaller movement. With x -20
    // and y -50, x >= y holds, left is cleared and up keeps 50; a tie keeps up.
    if (m[mouse_left] && m[mouse_up]) {
        if (x >= y)
            m[mouse_left] = 0;
        else
            m[mouse_up] = 0;
    }
    // Both movements are positive here, so the comparison turns round: x 60 and y 30 clear down,
    // and a tie keeps down.
    if (m[mouse_right] && m[mouse_down]) {
        if (x <= y)
            m[mouse_right] = 0;
        else
            m[mouse_down] = 0;
    }
}

void apply_mouse(const JX_PLAT_MOUSE &mouse) {
    uint8_t *m = state.mouse;
    int32_t x = clamp_movement(mouse.dx), y = clamp_movement(mouse.dy);
    // Movements within the threshold write nothing and rely on the bytes being zeroed beforehand:
    // -8 leaves left at 0, -9 stores 9.
    if (x < -mouse_threshold) m[mouse_left] = static_cast<uint8_t>(-x);
    if (x > mouse_threshold) m[mouse_right] = static_cast<uint8_t>(x);
    if (y < -mouse_threshold) m[mouse_up] = static_cast<uint8_t>(-y);
    if (y > mouse_threshold) m[mouse_down] = static_cast<uint8_t>(y);
    for (int b = 0; b < JX_PLAT_MOUSE_BUTTONS; ++b) m[mouse_buttons + b] = mouse.buttons[b] ? JX_PLAT_DOWN : 0;
    // Runs after the threshold, so a direction too small to be stored does not count as half of a
    // diagonal.
    if (!state.config || !state.config->keep_both_axes) filter_diagonal(x, y);
}

// A device that is not held is taken again, unless the devices were given up
// on purpose.
void read_mouse() {
    JX_PLAT_MOUSE mouse{};
    int ok = devices()->mouse_read(&mouse);
    if (!ok && !state.released && devices()->mouse_take(1)) ok = devices()->mouse_read(&mouse);
    // When the second read fails too, the bytes stay as jx_inp_update zeroed them, with no
    // movement or button left from the last frame.
    if (ok) apply_mouse(mouse);
}

void read_keyboard() {
    int ok = devices()->keyboard_read(state.keys);
    if (!ok && !state.released && devices()->keyboard_take(1)) ok = devices()->keyboard_read(state.keys);
    // A keyboard that cannot be read has no key down: the last frame's keys
    // would otherwise stay held for as long as it fails.
    if (!ok) std::memset(state.keys, 0, sizeof state.keys);
}

// The previous tables are left alone, so a code that was down in the previous frame answers as
// released until the next update copies the cleared tables over.
void clear_current() {
    std::memset(state.keys, 0, sizeof state.keys);
    std::memset(state.mouse, 0, sizeof state.mouse);
    // Every joystick, not only the first: nothing may read as held once the
    // devices are given up.
    std::memset(state.joysticks, 0, sizeof state.joysticks);
}

}  // namespace

int jx_inp_init(JX_INP_CONFIG *config) {
    // Has to come before the reset, which wipes ready and with it the note that the platform's
    // devices are open.
    if (state.ready) jx_inp_deinit();
    state = INPUT_STATE{};
    state.config = config;
    // Registered before the devices are opened, because raise reports through this record.
    jx_error_register(&state.errors, config ? &config->module : nullptr, "Input", input_messages);
    if (!devices()->open()) return raise(input_no_devices);
    state.ready = 1;
    enumerate_joysticks();
    return 1;
}

int jx_inp_deinit() {
    if (state.ready) {
        devices()->mouse_take(0);
        devices()->keyboard_take(0);
        devices()->close();
    }
    state.ready = 0;
    state.taken = 0;
    state.joystick_count = 0;
    clear_current();
    return 1;
}

void jx_inp_update() {
    if (!state.ready) return;
    // The copies must precede the clearing and reading below, or a release could not be told from
    // a code that was never down.
    std::memcpy(state.mouse_previous, state.mouse, sizeof state.mouse);
    std::memcpy(state.joysticks_previous, state.joysticks, sizeof state.joysticks);
    std::memcpy(state.keys_previous, state.keys, sizeof state.keys);
    std::memset(state.mouse, 0, sizeof state.mouse);
    devices()->poll();
    for (int j = 0; j < state.joystick_count; ++j) {
        std::memset(state.joysticks[j], 0, sizeof state.joysticks[j]);
        // Joysticks belong to the window in the foreground, like the keyboard.
        if (!state.released) read_joystick(j);
    }
    // Called even while the devices are given up; the released flag only keeps these two from
    // taking them again.
    read_mouse();
    read_keyboard();
}

int8_t jx_inp_held(uint16_t code) {
    uint8_t byte = 0;
    if (is_key(code)) byte = state.keys[code];
    if (is_mouse(code)) byte = state.mouse[code - JX_INP_MOUSE_FIRST];
    if (is_joystick(code))
        for (int j = 0; j < state.joystick_count && !byte; ++j) byte = state.joysticks[j][code - JX_INP_JOY_FIRST];
    return static_cast<int8_t>(byte);
}

// Joystick rows are compared one by one, so letting go on one joystick counts even while another
// still holds the same code.
int jx_inp_released(uint16_t code) {
    if (is_key(code)) return state.keys_previous[code] && !state.keys[code];
    if (is_mouse(code)) {
        int i = code - JX_INP_MOUSE_FIRST;
        return state.mouse_previous[i] && !state.mouse[i];
    }
    if (is_joystick(code)) {
        int i = code - JX_INP_JOY_FIRST;
        for (int j = 0; j < state.joystick_count; ++j)
            if (state.joysticks_previous[j][i] && !state.joysticks[j][i]) return 1;
    }
    return 0;
}

uint16_t jx_inp_get_first_pressed() {
    for (int i = 0; i < JX_INP_MOUSE_BYTES; ++i)
        if (state.mouse[i]) return static_cast<uint16_t>(JX_INP_MOUSE_FIRST + i);
    for (int i = 0; i < JX_INP_JOY_BYTES; ++i)
        if (state.joysticks[0][i]) return static_cast<uint16_t>(JX_INP_JOY_FIRST + i);
    // Left Shift is part of many chords: a higher key held with it wins.
    constexpr int left_shift = 42;
    int shift = 0;
    // Starts at 1 because 0 is the answer for nothing pressed.
    for (int k = 1; k < JX_INP_KEY_BYTES; ++k) {
        if (!state.keys[k]) continue;
        if (k != left_shift) return static_cast<uint16_t>(k);
        // Only remembered, so the search goes on: with 42 and 57 down the result is 57, with 42
        // alone it is 42.
        shift = 1;
    }
    return shift ? left_shift : 0;
}

int jx_inp_mouse_swapped() { return state.ready ? devices()->mouse_swapped() : 0; }

int jx_inp_activate(uint32_t active) {
    if (state.ready) {
        if (active) {
            devices()->mouse_take(1);
            devices()->keyboard_take(1);
        } else {
            devices()->mouse_take(0);
            devices()->keyboard_take(0);
        }
    }
    // Taken also needs open devices, so WM_SETCURSOR does not hide the cursor when they never
    // started; released follows the request in either case.
    state.taken = active && state.ready;
    state.released = active ? 0 : 1;
    clear_current();
    return active ? 0 : 1;
}

int jx_inp_window_message(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t) {
    switch (message) {
        // The high word tells whether the window is minimised, so only the low word is compared.
        case WM_ACTIVATE: jx_inp_activate((wparam & 0xFFFF) != WA_INACTIVE); break;
        case WM_SETFOCUS:
        case WM_LBUTTONDOWN: jx_plat_events()->post(window, JX_WM_INPUT_TAKE, 0, 0); break;
        case WM_KILLFOCUS:
        case WM_ENTERMENULOOP:
        case WM_ENTERSIZEMOVE: jx_inp_activate(0); break;
        case WM_SETCURSOR: jx_plat_window()->show_cursor(state.taken ? 0 : 1); break;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of this wParam itself, so they are masked off: 0xF022
            // still matches SC_MINIMIZE, 0xF020.
            if ((wparam & 0xFFF0) == SC_MINIMIZE) jx_inp_activate(0);
            if ((wparam & 0xFFF0) == SC_RESTORE) jx_inp_activate(1);
            break;
        case JX_WM_INPUT_TAKE: jx_inp_activate(1); break;
        default: break;
    }
    return 1;
}

const uint8_t *jx_inp_keyboard_state() { return state.keys; }

const uint8_t *jx_inp_mouse_state() { return state.mouse; }

const uint8_t *jx_inp_joystick_state(uint32_t joystick) {
    return joystick < JX_INP_MAX_JOYSTICKS ? state.joysticks[joystick] : nullptr;
}

int jx_inp_joystick_count() { return state.joystick_count; }
