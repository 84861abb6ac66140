// The game's error report and its way out.
//
// Show_Error shows "Error: " and the formatted message (at most 500 bytes)
// through the engine message routine under the caption "Error", asks the main
// window to close and returns. Loaders that cannot go on then call
// Game_End_Program, which ends the process at once with the fatal exit code
// (the platform's exit hook restores the desktop mode).
#pragma once

inline constexpr int SHOW_ERROR_MAX = 500;
inline constexpr int GAME_FATAL_EXIT_CODE = 1;

using GAME_CLOSE_REQUEST = void (*)();
using GAME_EXIT = void (*)(int code);

void Show_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Ends the program with GAME_FATAL_EXIT_CODE; never returns.
[[noreturn]] void Game_End_Program();
// Installs the close request that Show_Error makes (the display module's quit
// request once the window exists); NULL: none. Returns the previous one.
GAME_CLOSE_REQUEST Show_Error_Set_Close_Request(GAME_CLOSE_REQUEST request);
// Installs the routine that ends the process (std::exit by default; tests
// install one that reports state before exiting). It must not return.
GAME_EXIT Game_Set_Exit(GAME_EXIT exit_routine);
