// The key array and the mapping of one frame's input into it.
#include "game/keys.h"

#include <initializer_list>

#include "game/game_hooks.h"
#include "game/game_state.h"
#include "game/main_loop.h"

// Translates a frame's input into one byte per key for the game's logic. Keys_Map only ever sets
// entries, so Keys_Clear has to run between passes or a single press would repeat. Arrow strengths
// are different: outside menus they outlive the pass and fade through Arrow_Keys_Decay. All input
// goes through g_input, whose entries can be called at any time, even before anything is
// installed.
uint8_t mapa_teclado[256];

static int no_code(int) { return 0; }
static int nothing_down() { return 0; }
static const uint8_t *idle_controls() {
    // Static, because the caller keeps using the pointer after the return.
    static const uint8_t idle[CONTROL_COUNT] = {};
    return idle;
}

static const KEYS_INPUT k_no_input = {
    .held = no_code,
    .released = no_code,
    .first_pressed = nothing_down,
    .controls = idle_controls,
    .mouse_swapped = nothing_down,
};

static KEYS_INPUT g_input = k_no_input;

void Keys_Set_Input(const KEYS_INPUT *input) {
    // An all-NULL table lets a NULL argument take the same path as NULL entries: each falls back
    // to its idle function, so callers need no checks.
    const KEYS_INPUT none = {};
    const KEYS_INPUT *in = input != nullptr ? input : &none;
    g_input.held = in->held != nullptr ? in->held : k_no_input.held;
    g_input.released = in->released != nullptr ? in->released : k_no_input.released;
    g_input.first_pressed = in->first_pressed != nullptr ? in->first_pressed : k_no_input.first_pressed;
    g_input.controls = in->controls != nullptr ? in->controls : k_no_input.controls;
    g_input.mouse_swapped = in->mouse_swapped != nullptr ? in->mouse_swapped : k_no_input.mouse_swapped;
}

static const int k_strengths[] = {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT};
static const int k_one_shot[] = {KEY_SPACE, KEY_MINUS, KEY_EQUALS, KEY_PAD_PLUS, KEY_PAD_MINUS, KEY_PAD9, KEY_PAD3};
static const int k_one_shot_after[] = {KEY_ESC, KEY_H,  KEY_P,  KEY_ENTER, KEY_TAB, KEY_S,
                                       KEY_A,   KEY_F5, KEY_F6, KEY_F7,    KEY_F8};

void Keys_Clear() {
    for (int k : k_one_shot) {
        mapa_teclado[k] = 0;
    }
    // In a menu a direction lasts just for the pass that mapped it; in play, clearing it here
    // would cut the movement short.
    if (menu_open) {
        for (int k : k_strengths) {
            mapa_teclado[k] = 0;
        }
    }
    for (int k : k_one_shot_after) {
        mapa_teclado[k] = 0;
    }
}

static int control_key_held() { return g_input.held(KEY_LCTRL) && g_input.held(KEY_LSHIFT); }

// A key, button or full deflection gives the strength that lasts the
// previous pass's steps and a little more; a partial one gives itself.
static uint8_t strength_of(uint8_t control) {
    if (control & 0x80) {
        const int32_t n = last_step_count;
        // With 3 steps in the previous pass this gives 24, and three decays of 4 still leave 12,
        // so movement does not break off before the next mapping. With no steps it is 32.
        return static_cast<uint8_t>(n == 0 ? 32 : 4 * n + 12);
    }
    return control;
}

static void map_axis(const uint8_t *controls, int first, int first_entry, int second, int second_entry) {
    // The first direction wins when both are down, so left beats right and up beats down. With
    // neither down, the old strengths are left to decay.
    if (controls[first] != 0) {
        mapa_teclado[first_entry] = strength_of(controls[first]);
    } else if (controls[second] != 0) {
        mapa_teclado[second_entry] = strength_of(controls[second]);
    }
}

void Keys_Map() {
    const int any_down = g_input.first_pressed() != 0;
    if (attract_mode && any_down) {
        mapa_teclado[KEY_A] = 1;
    }
    if (g_input.released(KEY_L) && control_key_held()) {
        mapa_teclado[KEY_F5] = 1;
    }
    // Acting on release switches the flag once per press; while it is set, Player_Die does
    // nothing.
    if (g_input.released(KEY_I) && control_key_held()) {
        invulnerable = !invulnerable;
    }
    if (g_input.held(KEY_ESC)) {
        mapa_teclado[KEY_ESC] = 1;
    }
    if (g_input.released(KEY_P)) {
        mapa_teclado[KEY_P] = 1;
    }
    if (g_input.released(KEY_F1)) {
        Game_Hooks()->show_text_screen();
    }
    // In a menu, releasing Space, Esc, F1 or the primary mouse button confirms just as Enter does.
    // In play only a held Enter counts here.
    if (menu_open ? Any_Key_Pressed() : g_input.held(KEY_ENTER)) {
        mapa_teclado[KEY_ENTER] = 1;
    }
    if (g_input.held(KEY_TAB)) {
        mapa_teclado[KEY_TAB] = 1;
    }
    if ((attract_mode || end_countdown > 0) && any_down) {
        mapa_teclado[KEY_A] = 1;
    }
    const uint8_t *controls = g_input.controls();
    map_axis(controls, CONTROL_LEFT, KEY_LEFT, CONTROL_RIGHT, KEY_RIGHT);
    map_axis(controls, CONTROL_UP, KEY_UP, CONTROL_DOWN, KEY_DOWN);
    // Fire and enter from the controls are left out in menus, where the line above already decides
    // the Enter entry.
    if (!menu_open) {
        if (controls[CONTROL_FIRE] != 0) {
            mapa_teclado[KEY_SPACE] = 1;
        }
        if (controls[CONTROL_ENTER] != 0) {
            mapa_teclado[KEY_ENTER] = 1;
        }
    }
}

void Arrow_Keys_Decay() {
    for (int k : {KEY_RIGHT, KEY_LEFT, KEY_UP, KEY_DOWN}) {
        const int8_t v = static_cast<int8_t>(mapa_teclado[k]);
        // A strength of 10 goes to 6, 2 and then 0, so small remainders cannot linger.
        mapa_teclado[k] = v >= 4 ? static_cast<uint8_t>(v - 4) : 0;
    }
}

int Any_Key_Pressed() {
    // The primary button has the other code when the user has swapped the mouse buttons.
    const int mouse = g_input.mouse_swapped() ? INPUT_MOUSE_RIGHT : INPUT_MOUSE_LEFT;
    for (int code : {KEY_ENTER, KEY_SPACE, KEY_ESC, KEY_F1, mouse}) {
        if (g_input.released(code)) {
            return 1;
        }
    }
    return 0;
}
