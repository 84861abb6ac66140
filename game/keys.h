// The key array: the input of one frame as the game's logic and menus see it.
//
// `mapa_teclado` is indexed by keyboard scan codes (the engine's input codes
// 1..255). Once per frame Keys_Map fills it from the input state and the
// player's controls: one-shot entries are 1 in the pass in which their event
// happened and are cleared by Keys_Clear at the end of the pass (P and F1 act
// on release; Esc, Enter and Tab while held; fire and enter from the
// controls); the four arrow entries hold a movement strength that
// Arrow_Keys_Decay lowers by 4 after every logic step.
//
// The input comes through KEYS_INPUT, which start-up fills with the input
// module's entries and tests with tables of their own; until then there is
// no input.
#pragma once
#include <cstdint>

// Entries of the key array (scan codes).
inline constexpr int KEY_ESC = 1, KEY_MINUS = 12, KEY_EQUALS = 13, KEY_TAB = 15, KEY_I = 23, KEY_P = 25, KEY_ENTER = 28,
                     KEY_LCTRL = 29, KEY_A = 30, KEY_S = 31, KEY_H = 35, KEY_L = 38, KEY_LSHIFT = 42, KEY_SPACE = 57,
                     KEY_F1 = 59, KEY_F5 = 63, KEY_F6 = 64, KEY_F7 = 65, KEY_F8 = 66, KEY_UP = 72, KEY_PAD9 = 73,
                     KEY_PAD_MINUS = 74, KEY_LEFT = 75, KEY_RIGHT = 77, KEY_PAD_PLUS = 78, KEY_DOWN = 80, KEY_PAD3 = 81;
// The primary mouse button's input code, and the other one's.
inline constexpr int INPUT_MOUSE_LEFT = 408, INPUT_MOUSE_RIGHT = 409;
// The player's controls used here (bytes of the player record).
inline constexpr int CONTROL_UP = 0, CONTROL_DOWN = 1, CONTROL_LEFT = 2, CONTROL_RIGHT = 3, CONTROL_FIRE = 6,
                     CONTROL_ENTER = 7, CONTROL_COUNT = 10;

struct KEYS_INPUT {
    int (*held)(int code);         // jx_inp_held (code) != 0
    int (*released)(int code);     // jx_inp_released (code): down last frame, up now
    int (*first_pressed)();        // jx_inp_get_first_pressed: 0 when nothing is down
    const uint8_t *(*controls)();  // the player's CONTROL_COUNT control bytes this frame
    int (*mouse_swapped)();        // jx_inp_mouse_swapped
};

extern uint8_t mapa_teclado[256];

// Installs the input (copied); NULL entries, or NULL, mean no input.
void Keys_Set_Input(const KEYS_INPUT *input);
// Clears the one-shot entries; inside a menu also the four strengths.
void Keys_Clear();
// This frame's input into the key array (the main loop's step after
// Keys_Clear). Uses the previous pass's logic step count for the strengths.
void Keys_Map();
// After each logic step: each strength of 4 or more (as a signed byte) drops
// by 4, any other value becomes 0.
void Arrow_Keys_Decay();
// 1 when Enter, Space, Esc or F1, or the primary mouse button, was released
// this frame.
int Any_Key_Pressed();
