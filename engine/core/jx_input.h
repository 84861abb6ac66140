// Input devices: the interface that the display module calls.
//
// PLACEHOLDER for the input module: until the input devices are built, these
// two entries do nothing. The input module replaces this header and its .cpp
// with the real ones, keeping the two declarations.
#pragma once
#include <cstdint>
#include "platform/plat_events.h"

// Takes the devices (active non-zero) or gives them up; 1 when it gave them
// up, 0 when it took them.
int jx_inp_activate(uint32_t active);
// The input part of the game's window procedure; always 1.
int jx_inp_window_message(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);
