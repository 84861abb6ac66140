// Player controls: bindings of input codes to control bytes, merged once a frame.
#include "engine/core/jx_player.h"

#include <cstring>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"

namespace {

constexpr int32_t player_null = 0;
constexpr int32_t player_unknown = 1;
constexpr int32_t player_no_control = 2;
constexpr int32_t player_configuration = 4;

const char *const player_messages[] = {
    "Passed a NULL player",
    "Tried to remove a player never registered",
    "Trying to assign control that doesn't exist",
    " ",
    "Trying to assign a configuration out of limit in jx_play_setup",
    nullptr,
};

constexpr uint16_t key_escape = 1, key_enter = 28, key_space = 57, key_i = 23, key_o = 24;
constexpr uint16_t key_up = 200, key_down = 208, key_left = 203, key_right = 205;

// The default codes of each control: keyboard, mouse (the buttons of fire
// and enter are decided at registration), joystick.
constexpr uint16_t default_codes[JX_PLAY_CONTROLS][JX_PLAY_SOURCES] = {
    {key_up, JX_INP_MOUSE_UP, JX_INP_JOY_UP},
    {key_down, JX_INP_MOUSE_DOWN, JX_INP_JOY_DOWN},
    {key_left, JX_INP_MOUSE_LEFT, JX_INP_JOY_LEFT},
    {key_right, JX_INP_MOUSE_RIGHT, JX_INP_JOY_RIGHT},
    {key_i, 404, JX_INP_JOY_Z_NEG},
    {key_o, 405, JX_INP_JOY_Z_POS},
    {key_space, JX_INP_MOUSE_BUTTON1, JX_INP_JOY_BUTTON1},
    {key_enter, JX_INP_MOUSE_BUTTON2, JX_INP_JOY_BUTTON1 + 1},
    {key_enter, key_enter, key_enter},
    {key_escape, key_escape, key_escape},
};

// What a player numbered past the joystick table copies: no joystick.
const uint8_t no_joystick[JX_INP_JOY_BYTES] = {};

struct PLAYER_STATE {
    JX_ERROR_MODULE errors;
    JX_LIST *players;
    uint32_t count;
};

PLAYER_STATE state;

int raise(int32_t code) { return jx_error_raise_for(&state.errors, code); }

const uint8_t *never_set() { return jx_inp_keyboard_state(); }

// The state byte an input code reads for this player: keyboard and mouse
// bytes are everyone's, joystick bytes the player's own joystick's. NULL for
// a code without state.
const uint8_t *state_byte(const JX_PLAYER_BINDINGS *b, uint16_t code) {
    if (code < JX_INP_KEY_BYTES) return jx_inp_keyboard_state() + code;
    if (code >= JX_INP_MOUSE_FIRST && code < JX_INP_MOUSE_FIRST + JX_INP_MOUSE_BYTES)
        return jx_inp_mouse_state() + (code - JX_INP_MOUSE_FIRST);
    if (code >= JX_INP_JOY_FIRST && code < JX_INP_JOY_FIRST + JX_INP_JOY_BYTES)
        return b->joystick == no_joystick ? never_set() : b->joystick + (code - JX_INP_JOY_FIRST);
    return nullptr;
}

// Binds one source of one control; 1, or 0 (Player 2) for a code without
// state, which then reads the never-set byte.
int bind(JX_PLAYER_BINDINGS *b, uint32_t control, uint32_t configuration, int source, uint16_t code) {
    const uint8_t *byte = state_byte(b, code);
    // Only player 0 has the mouse.
    if (source == 1 && b->number != 0) byte = never_set();
    b->bound[control][configuration][source] = byte ? byte : never_set();
    return byte ? 1 : raise(player_no_control);
}

JX_PLAYER_BINDINGS *bindings_of(const JX_PLAYER *player) {
    if (!player || !state.players) return nullptr;
    for (JX_LIST_NODE *n = state.players->head; n; n = n->next) {
        auto *b = static_cast<JX_PLAYER_BINDINGS *>(n->data);
        if (b->player == player) return b;
    }
    return nullptr;
}

// The checks jx_play_setup and jx_play_enable share; the bindings, or NULL
// after the report.
JX_PLAYER_BINDINGS *checked(JX_PLAYER *player, uint32_t configuration) {
    if (!player) return raise(player_null), nullptr;
    JX_PLAYER_BINDINGS *b = bindings_of(player);
    if (!b) return raise(player_unknown), nullptr;
    if (configuration >= JX_PLAY_CONFIGURATIONS) return raise(player_configuration), nullptr;
    return b;
}

}  // namespace

int jx_play_init(JX_MODULE_CONFIG *config) {
    if (!config) return 0;
    if (state.players) jx_play_deinit();
    jx_error_register(&state.errors, config, "Player", player_messages);
    state.count = 0;
    return jx_list_create(&state.players);
}

int jx_play_register(JX_PLAYER *player) {
    if (!player) return raise(player_null);
    std::memset(player, 0, sizeof *player);
    auto *b = static_cast<JX_PLAYER_BINDINGS *>(jx_mem_calloc(1, sizeof(JX_PLAYER_BINDINGS)));
    if (!b) return 0;
    b->number = state.count;
    b->player = player;
    const uint8_t *own = jx_inp_joystick_state(b->number);
    b->joystick = own ? own : no_joystick;
    // Asked once, here: the primary button is the one the user presses as "left".
    int swapped = jx_inp_mouse_swapped();
    for (uint32_t c = 0; c < JX_PLAY_CONFIGURATIONS; ++c)
        for (uint32_t k = 0; k < JX_PLAY_CONTROLS; ++k)
            for (int s = 0; s < JX_PLAY_SOURCES; ++s) {
                uint16_t code = default_codes[k][s];
                if (swapped && s == 1 && (k == JX_PLAY_FIRE || k == JX_PLAY_ENTER))
                    code = code == JX_INP_MOUSE_BUTTON1 ? JX_INP_MOUSE_BUTTON2 : JX_INP_MOUSE_BUTTON1;
                bind(b, k, c, s, code);
            }
    b->enabled[0] = 1;
    if (!state.players || !jx_list_add(state.players, b)) {
        jx_mem_free(b);
        return 0;
    }
    ++state.count;
    return 1;
}

int jx_play_setup(JX_PLAYER *player, uint32_t configuration, uint32_t control, uint16_t keyboard, uint16_t mouse,
                  uint16_t joystick) {
    JX_PLAYER_BINDINGS *b = checked(player, configuration);
    if (!b) return 0;
    if (control >= JX_PLAY_CONTROLS) return raise(player_no_control);
    bind(b, control, configuration, 0, keyboard);
    bind(b, control, configuration, 1, mouse);
    bind(b, control, configuration, 2, joystick);
    b->enabled[configuration] = 1;
    return 1;
}

int jx_play_enable(JX_PLAYER *player, uint32_t configuration, int enabled) {
    JX_PLAYER_BINDINGS *b = checked(player, configuration);
    if (!b) return 0;
    b->enabled[configuration] = enabled ? 1 : 0;
    return 1;
}

const JX_PLAYER_BINDINGS *jx_play_bindings(const JX_PLAYER *player) { return bindings_of(player); }

void jx_play_update() {
    if (!state.players) return;
    for (JX_LIST_NODE *n = state.players->head; n; n = n->next) {
        auto *b = static_cast<JX_PLAYER_BINDINGS *>(n->data);
        std::memcpy(b->player->joystick, b->joystick, JX_INP_JOY_BYTES);
        for (int k = 0; k < JX_PLAY_CONTROLS; ++k) {
            uint8_t byte = 0;
            for (int c = 0; c < JX_PLAY_CONFIGURATIONS && !byte; ++c) {
                if (!b->enabled[c]) continue;
                const uint8_t *const *src = b->bound[k][c];
                byte = static_cast<uint8_t>(*src[0] | *src[1] | *src[2]);
            }
            b->player->controls[k] = byte;
        }
    }
}

int jx_play_deinit() {
    if (state.players) {
        for (JX_LIST_NODE *n = state.players->head; n; n = n->next) jx_mem_free(n->data);
        jx_list_destroy(state.players);
    }
    state.players = nullptr;
    state.count = 0;
    return 1;
}
