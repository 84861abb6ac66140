// Player controls (module "Player"): ten abstract controls per registered
// player, merged once a frame from the input module's state bytes through a
// table of bindings, so that the game reads controls, never devices.
//
// Each control of each of five configurations is bound to one keyboard, one
// mouse and one joystick input code (engine/core/jx_input.h); its byte is the
// OR of the three bound bytes in the first enabled configuration that gives a
// non-zero value: a key or button gives 0x80, a movement or deflection its
// size, several together their OR (0x80 | 50 = 178). Bit 7 set means "full",
// 1 to 127 a strength. Main thread only.
#pragma once
#include <cstdint>
#include "engine/core/jx_input.h"
#include "engine/core/jx_module.h"

inline constexpr int JX_PLAY_CONTROLS = 10;
inline constexpr int JX_PLAY_CONFIGURATIONS = 5;
inline constexpr int JX_PLAY_SOURCES = 3;  // keyboard, mouse, joystick

// Control numbers.
inline constexpr int JX_PLAY_UP = 0;
inline constexpr int JX_PLAY_DOWN = 1;
inline constexpr int JX_PLAY_LEFT = 2;
inline constexpr int JX_PLAY_RIGHT = 3;
inline constexpr int JX_PLAY_SPARE1 = 4;
inline constexpr int JX_PLAY_SPARE2 = 5;
inline constexpr int JX_PLAY_FIRE = 6;
inline constexpr int JX_PLAY_ENTER = 7;
inline constexpr int JX_PLAY_ENTER2 = 8;
inline constexpr int JX_PLAY_ESCAPE = 9;

// The player record the game owns (its player_actions) and registers: the
// ten control bytes of this frame, then a copy of the player's joystick
// record (the state bytes of codes 500-539), then room the system does not use.
struct JX_PLAYER {
    uint8_t controls[JX_PLAY_CONTROLS];
    uint8_t joystick[JX_INP_JOY_BYTES];
    uint8_t room[486];
};
static_assert(sizeof(JX_PLAYER) == 536, "the game keeps a 536-byte player record");

// One registered player's bindings (made by jx_play_register, kept in the
// module's list of players).
struct JX_PLAYER_BINDINGS {
    uint32_t number;                          // registration order, from 0
    uint8_t enabled[JX_PLAY_CONFIGURATIONS];  // registration enables configuration 0
    // The bound state bytes: [control][configuration][keyboard, mouse, joystick].
    const uint8_t *bound[JX_PLAY_CONTROLS][JX_PLAY_CONFIGURATIONS][JX_PLAY_SOURCES];
    const uint8_t *joystick;  // the player's joystick record (index = number)
    JX_PLAYER *player;
};

// Keeps the config, registers "Player", creates the list of players; 1, or 0
// for a NULL config.
int jx_play_init(JX_MODULE_CONFIG *config);
// Clears the record and binds it with the defaults in all five
// configurations, configuration 0 enabled:
//   up, down, left, right   arrows 200/208/203/205, mouse 400-403, joystick 500-503
//   spare 4, 5              I 23 / O 24, mouse 404 / 405, joystick 504 / 505
//   fire                    Space 57, mouse primary button, joystick 508
//   enter                   Enter 28, mouse secondary button, joystick 509
//   enter (second), escape  Enter 28, Esc 1 for all three sources
// The primary button is 408 (409 when the system swaps the buttons). Players
// other than 0 get no mouse, and players 16 and up no joystick: those
// bindings read the never-set byte of keyboard code 0. 1, or 0 for NULL
// (Player 0) or when no bindings record can be had.
int jx_play_register(JX_PLAYER *player);
// Binds control `control` of `configuration` for a registered player to the
// three codes and enables the configuration. 1; 0 for a player never
// registered (Player 1), a configuration of 5 and up (Player 4) or a control
// of 10 and up (Player 2). A code without state binds the never-set byte
// (Player 2, still 1 for the others).
int jx_play_setup(JX_PLAYER *player, uint32_t configuration, uint32_t control, uint16_t keyboard, uint16_t mouse,
                  uint16_t joystick);
// Enables or disables one configuration of a registered player; 1, or 0 as
// jx_play_setup.
int jx_play_enable(JX_PLAYER *player, uint32_t configuration, int enabled);
// The bindings of a registered player, or NULL.
const JX_PLAYER_BINDINGS *jx_play_bindings(const JX_PLAYER *player);
// Writes every registered player's controls and joystick copy for this frame,
// in registration order; right after jx_inp_update.
void jx_play_update();
// Releases every bindings record and the list (the player records are the
// game's); 1.
int jx_play_deinit();
