// PLACEHOLDER input module (see jx_input.h): no devices yet.
#include "engine/core/jx_input.h"

int jx_inp_activate(uint32_t active) { return active ? 0 : 1; }

int jx_inp_window_message(JX_HWND, uint32_t, uintptr_t, intptr_t) { return 1; }
