// The game's error report and its way out.
#include "game/world/game_errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/core/jx_message.h"

// Reports an error to the user and ends the process, through two replaceable hooks kept in one
// static record. Both hooks start as NULL: Show_Error then requests no close, and Game_End_Program
// falls back to this routine.
static void exit_process(int code) { std::exit(code); }

static struct {
    GAME_CLOSE_REQUEST close_request;
    GAME_EXIT exit_routine;
} errors;

void Show_Error(const char *format, ...) {
    char text[SHOW_ERROR_MAX + 1];
    int prefix = std::snprintf(text, sizeof text, "Error: ");
    va_list args;
    va_start(args, format);
    // The prefix takes 7 of the 501 bytes, so the message itself is cut after 493 characters,
    // leaving room for the NUL.
    std::vsnprintf(text + prefix, sizeof text - static_cast<size_t>(prefix), format, args);
    va_end(args);
    jx_dsp_message(text, "Error", MB_OK);
    if (errors.close_request != nullptr) {
        errors.close_request();
    }
}

void Game_End_Program() {
    // Flushed here because an installed routine may end the process without flushing stdio.
    std::fflush(stdout);
    GAME_EXIT routine = errors.exit_routine != nullptr ? errors.exit_routine : exit_process;
    routine(GAME_FATAL_EXIT_CODE);
    std::exit(GAME_FATAL_EXIT_CODE);  // an installed routine must not return
}

GAME_CLOSE_REQUEST Show_Error_Set_Close_Request(GAME_CLOSE_REQUEST request) {
    GAME_CLOSE_REQUEST previous = errors.close_request;
    errors.close_request = request;
    return previous;
}

GAME_EXIT Game_Set_Exit(GAME_EXIT exit_routine) {
    GAME_EXIT previous = errors.exit_routine;
    errors.exit_routine = exit_routine;
    return previous;
}
