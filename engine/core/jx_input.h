// Input devices (module "Input"): the keyboard, the mouse and up to 16
// joysticks, sampled once a frame through the platform's input part
// (platform/plat_input.h), with one state byte per input code for the current
// and the previous frame.
//
// Input codes and their state bytes:
//   0-255     keyboard by set-1 scan code (1 Esc, 28 Enter, 57 Space, 59 F1,
//             200 up, 208 down, 203 left, 205 right): 0x80 while down
//   400-403   mouse movement up, down, left, right this frame: 0 or 9 to 128
//   408-411   mouse buttons left, right, middle, first extra: 0x80 while down
//   500-503   joystick up, down, left, right (Y-, Y+, X-, X+): deflection 0-128
//   504-507   Z-, Z+, Rz-, Rz+: deflection 0-128
//   508-539   joystick buttons 1 to 32: 0x80 while down
// Every other code (256-399, 404-407, 412-499, 540 and up) has no state: it
// is never held or released.
//
// The module follows the main window's activation: it gives the devices up
// (the current tables cleared, nothing reads as held, joysticks not read)
// when the window loses the foreground, a menu or a move loop starts or the
// window is minimised, and takes them back on activation, restore or a click
// (jx_inp_window_message). The display module gives them up around its
// message boxes (jx_inp_activate). Main thread only.
#pragma once
#include <cstdint>
#include "engine/core/jx_module.h"
#include "platform/plat_events.h"

// The game's input_setup; word 0 is the debug flag of every module record.
struct JX_INP_CONFIG {
    JX_MODULE_CONFIG module;  // module.debug: every report shown at once
    uint32_t keep_both_axes;  // 0: only the larger direction of a left+up or right+down movement stays
};

inline constexpr uint16_t JX_INP_MOUSE_UP = 400;
inline constexpr uint16_t JX_INP_MOUSE_DOWN = 401;
inline constexpr uint16_t JX_INP_MOUSE_LEFT = 402;
inline constexpr uint16_t JX_INP_MOUSE_RIGHT = 403;
inline constexpr uint16_t JX_INP_MOUSE_BUTTON1 = 408;  // left
inline constexpr uint16_t JX_INP_MOUSE_BUTTON2 = 409;  // right
inline constexpr uint16_t JX_INP_MOUSE_BUTTON3 = 410;  // middle
inline constexpr uint16_t JX_INP_MOUSE_BUTTON4 = 411;  // first extra
inline constexpr uint16_t JX_INP_JOY_UP = 500;
inline constexpr uint16_t JX_INP_JOY_DOWN = 501;
inline constexpr uint16_t JX_INP_JOY_LEFT = 502;
inline constexpr uint16_t JX_INP_JOY_RIGHT = 503;
inline constexpr uint16_t JX_INP_JOY_Z_NEG = 504;
inline constexpr uint16_t JX_INP_JOY_Z_POS = 505;
inline constexpr uint16_t JX_INP_JOY_RZ_NEG = 506;
inline constexpr uint16_t JX_INP_JOY_RZ_POS = 507;
inline constexpr uint16_t JX_INP_JOY_BUTTON1 = 508;  // to 539 for button 32

inline constexpr uint16_t JX_INP_MOUSE_FIRST = 400;
inline constexpr uint16_t JX_INP_JOY_FIRST = 500;
inline constexpr int JX_INP_KEY_BYTES = 256;
inline constexpr int JX_INP_MOUSE_BYTES = 40;  // codes 400-439
inline constexpr int JX_INP_JOY_BYTES = 40;    // codes 500-539
inline constexpr int JX_INP_MAX_JOYSTICKS = 16;

// The private message that takes the devices back (WM_USER + 69), posted on
// WM_SETFOCUS and WM_LBUTTONDOWN so that it arrives after the system is done
// with the focus change or the click.
inline constexpr uint32_t JX_WM_INPUT_TAKE = WM_USER + 69;

// Keeps the config, registers "Input", opens the platform's devices and
// enumerates the joysticks: each is opened with the range -128..128 and a 50%
// dead zone; a 17th shows "More than 16 joysticks connected to this
// computer!?!? You must be kidding!" (caption "jx_inp_init_joy ()") directly,
// whatever the flags, and it and any later are ignored. 1, or 0 (Input 0)
// when the devices cannot start. The devices are taken at the first
// activation (or the first update while not given up).
int jx_inp_init(JX_INP_CONFIG *config);
// Gives up and closes every device; 1. Safe before init and twice.
int jx_inp_deinit();
// Samples every device once: previous = current, then the joysticks (a lost
// one reads empty and is taken again), the mouse (clamped to +-128, 8 counts
// of threshold, the diagonal filter) and the keyboard. Once a frame.
void jx_inp_update();
// The current state byte (signed: 0x80 reads as -128, so test it for
// non-zero, never with "> 0"); for joystick codes the first joystick, in
// enumeration order, whose byte is not 0; 0 for codes without state.
int8_t jx_inp_held(uint16_t code);
// 1 when the code's byte was not 0 in the previous frame and is 0 now (for
// joystick codes: on any joystick), else 0.
int jx_inp_released(uint16_t code);
// The first code that is down: the mouse codes 400-439, then the first
// joystick's 500-539, then the keys 1-255, where left Shift (42) counts only
// when no higher key is down; 0 when nothing is down.
uint16_t jx_inp_get_first_pressed();
// 1 when the system swaps the mouse buttons (the primary button is then 409);
// asks without changing any setting. Always 0 on Linux.
int jx_inp_mouse_swapped();
// Takes the devices (active non-zero: mouse captured, cursor hidden) or gives
// them up (mouse released, arrow shown); either way the current keyboard,
// mouse and joystick records are cleared. 1 when it gave them up, 0
// when it took them.
int jx_inp_activate(uint32_t active);
// The input part of the game's window procedure; always 1:
//   WM_ACTIVATE            takes (wParam's low word not WA_INACTIVE) or gives up
//   WM_SETFOCUS            posts JX_WM_INPUT_TAKE to the window
//   WM_KILLFOCUS           gives up
//   WM_SETCURSOR           no cursor while the devices are held, else the arrow
//   WM_SYSCOMMAND          SC_MINIMIZE gives up, SC_RESTORE takes
//   WM_LBUTTONDOWN         posts JX_WM_INPUT_TAKE
//   WM_ENTERMENULOOP       gives up
//   WM_ENTERSIZEMOVE       gives up
//   JX_WM_INPUT_TAKE       takes
int jx_inp_window_message(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The current state tables, for the player-control module's bindings; they
// stay at one place for the whole run. Byte 0 of the keyboard table is never
// set. jx_inp_joystick_state is NULL for joystick 16 and up.
const uint8_t *jx_inp_keyboard_state();
const uint8_t *jx_inp_mouse_state();
const uint8_t *jx_inp_joystick_state(uint32_t joystick);
// How many joysticks init found (0 to 16).
int jx_inp_joystick_count();
