// Platform: the input devices (keyboard, mouse, joysticks), sampled once a
// frame by the engine's input module.
//
// Keyboard: 256 key bytes indexed by PC scan code of the set-1 numbering (Esc
// 1, Enter 0x1C, Space 0x39, F1 0x3B; the extended keys are 0x80 plus their
// code: up 0xC8, down 0xD0, left 0xCB, right 0xCD), 0x80 while the key is
// down. The real back end keeps its own key and mouse state, updated from
// SDL's events as SDL pushes them (an event watch; repeats ignored), so that
// events a test pushes take the same path as the system's. One table maps
// SDL scancodes to scan codes (jx_plat_input_key_count / _key).
//
// Mouse: the relative movement summed since the last read, and buttons 1 to 4
// in the order left, right, middle, first extra. Taking the mouse captures it
// in relative mode (which hides the cursor); giving it up releases it and
// shows the arrow.
//
// Joysticks: up to JX_PLAT_JOYSTICK_SLOTS SDL joysticks, opened by device
// index at the engine's enumeration; axes X, Y, Z and Rz (SDL axes 0 to 3) and
// 32 buttons. Each axis reads as DirectInput reports a device set to a range
// and a dead zone (jx_plat_input_axis_scale). SDL's hint that keeps joystick
// events flowing while no window has the focus is on. A removed or lost
// joystick reads as an empty record until it is attached again.
//
// Main thread only, like the engine's input module; the real back end's event
// watch may be called on any thread that pushes an SDL event.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int JX_PLAT_KEY_COUNT = 256;
inline constexpr int JX_PLAT_MOUSE_BUTTONS = 4;  // left, right, middle, first extra
inline constexpr int JX_PLAT_JOYSTICK_AXES = 4;  // X, Y, Z, Rz
inline constexpr int JX_PLAT_JOYSTICK_BUTTONS = 32;
inline constexpr int JX_PLAT_JOYSTICK_SLOTS = 16;  // joysticks open at one time
inline constexpr uint8_t JX_PLAT_DOWN = 0x80;      // a key or button that is down

struct JX_PLAT_MOUSE {
    int32_t dx, dy;                          // movement since the last read or the take
    uint8_t buttons[JX_PLAT_MOUSE_BUTTONS];  // JX_PLAT_DOWN while down
};

struct JX_PLAT_JOYSTICK {
    int32_t axes[JX_PLAT_JOYSTICK_AXES];        // -range..range after the dead zone; 0 where the device has none
    uint8_t buttons[JX_PLAT_JOYSTICK_BUTTONS];  // JX_PLAT_DOWN while down
};

struct JX_PLAT_INPUT {
    // --- devices
    // Starts the devices (SDL's joystick part and the event watch); 1, or 0.
    int (*open)();
    // Gives up the keyboard and mouse and closes every joystick; safe when not
    // open and twice.
    void (*close)();
    // Brings in what happened since the last poll: pending system events reach
    // the key and mouse state, the joysticks are updated. Once a frame.
    void (*poll)();

    // --- keyboard
    // Takes (1) or gives up (0) the keyboard; 1, or 0 when it cannot be taken.
    int (*keyboard_take)(int take);
    // Copies the 256 key bytes; 1, or 0 while the keyboard is not taken
    // (`keys` untouched).
    int (*keyboard_read)(uint8_t *keys);

    // --- mouse
    // take 1: captures the mouse (relative mode, cursor hidden) and starts the
    // movement from 0; take 0: releases it and shows the arrow. 1, or 0.
    int (*mouse_take)(int take);
    // The movement since the last read and the buttons; 1, or 0 while the
    // mouse is not taken (`mouse` untouched).
    int (*mouse_read)(JX_PLAT_MOUSE *mouse);
    // 1 when the system swaps the primary and secondary buttons; asks without
    // changing anything (never on Linux).
    int (*mouse_swapped)();

    // --- joysticks
    // How many joysticks are attached now (device indexes 0 to count - 1).
    int (*joystick_count)();
    // Opens device `device` into the next free slot with its axes reading
    // -range..range and a dead zone of `dead_zone` ten-thousandths of the
    // range; the slot (0, 1, ...), or -1 when it cannot be opened or every
    // slot is taken.
    int (*joystick_open)(int device, int32_t range, uint32_t dead_zone);
    // Joystick `slot` as of the last poll; 1, or 0 when it is lost, removed or
    // no such slot is open (`state` cleared).
    int (*joystick_read)(int slot, JX_PLAT_JOYSTICK *state);
    // After a loss: takes the joystick again (the same device attached
    // again); 1 when it reads again, 0 when it is still gone.
    int (*joystick_reacquire)(int slot);
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_INPUT *jx_plat_input();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_INPUT *jx_plat_input_use(const JX_PLAT_INPUT *table);

// An SDL axis value (-32768..32767) as DirectInput reports an axis set to the
// range -range..range with the dead zone `dead_zone` (ten-thousandths of the
// half range, 5000 = 50%): 0 inside the zone, the rest of the travel stretched
// over 0..range, rounded to nearest, the sign kept. Full deflection (-32767,
// -32768 or 32767) gives -range or range.
int32_t jx_plat_input_axis_scale(int32_t value, int32_t range, uint32_t dead_zone);

// The scan-code map: SDL scancode (SDL_Scancode's value), set-1 scan code and
// the key's name as the scan-code tables of Windows call it ("UP", "RETURN",
// "NUMPAD8"). Several scancodes may give one scan code; no scan code is 0.
struct JX_PLAT_KEY {
    int32_t sdl_scancode;
    uint8_t scan_code;
    const char *name;
};
size_t jx_plat_input_key_count();
// Entry `index` of the map, or NULL past the end.
const JX_PLAT_KEY *jx_plat_input_key(size_t index);
// The scan code of an SDL scancode; 0 for a key outside the map.
uint8_t jx_plat_input_scan_code(int32_t sdl_scancode);
// The name of a scan code (its first entry in the map); NULL when none.
const char *jx_plat_input_key_name(uint8_t scan_code);

inline constexpr int JX_PLAT_INPUT_FAKE_DEVICES = 20;  // joysticks the fake can have attached

// The fake: devices whose state the test writes directly; reads return it as
// it stands (the movement is used up by a read). Install it with
// jx_plat_input_use(jx_plat_input_fake_table()).
struct JX_PLAT_INPUT_FAKE {
    // --- scripted by the test
    int open_fails;  // the next open fails
    uint8_t keys[JX_PLAT_KEY_COUNT];
    JX_PLAT_MOUSE mouse;
    int swapped;  // mouse_swapped's answer
    int keyboard_take_fails, mouse_take_fails;
    int joystick_count;  // attached devices (at most JX_PLAT_INPUT_FAKE_DEVICES)
    // By device index: opening fails, the state (already scaled), reads fail.
    int joystick_open_fails[JX_PLAT_INPUT_FAKE_DEVICES];
    JX_PLAT_JOYSTICK joysticks[JX_PLAT_INPUT_FAKE_DEVICES];
    int joystick_lost[JX_PLAT_INPUT_FAKE_DEVICES];
    int joystick_reacquire_fails;
    // --- recorded
    int opened;  // open and not closed
    int opens, closes, polls;
    int keyboard_taken, mouse_taken;          // current take state
    int keyboard_takes, mouse_takes;          // take calls, both directions
    int slot_device[JX_PLAT_JOYSTICK_SLOTS];  // device of each open slot
    int slots;                                // joysticks opened
    int32_t range;                            // of the last open
    uint32_t dead_zone;
    int reacquires;
};
const JX_PLAT_INPUT *jx_plat_input_fake_table();
JX_PLAT_INPUT_FAKE *jx_plat_input_fake();
// Nothing down, no movement, no joysticks, nothing taken or recorded.
void jx_plat_input_fake_reset();
