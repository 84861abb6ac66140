// What the display tools share: the engine core started as the game starts
// it, and the display opened with the game's own descriptor and video set-up
// (the OpenGL back end, full screen only, game depth 16, an 800 x 600
// virtual screen, the "KELMORA" menu places), so that a tool shows things
// exactly as the game will.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_module.h"
#include "engine/display/jx_display.h"

struct TOOL_DISPLAY {
    JX_MEM_CONFIG mem{0, 0};
    JX_MODULE_CONFIG module{0};
    JX_IO_CONFIG io{0, nullptr, "Kelmora.ini"};
    JX_DSP_PRESET presets[5] = {{320, 200, 1}, {640, 480, 2}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};
    std::atomic<uint32_t> active{0}, ready{0};
    uint32_t fullscreen = 0, low = 0, high = 0;
    JX_DSP_APP app{};
    JX_VIDEO_MODE mode{};
    JX_BITMAP screen{};
    JX_DSP_VIDEO_SETUP video{};
};

// Memory, errors, lists, strings, files and the per-user folder.
void tool_core_start(TOOL_DISPLAY *d);
// The languages list, the back end's buffers, then the core in reverse.
void tool_core_stop(TOOL_DISPLAY *d);
// Fills the descriptor and the video set-up as the game does, with the
// tool's own window class, title and window procedure.
void tool_describe_as_the_game(TOOL_DISPLAY *d, const char *class_name, const char *title, JX_WNDPROC window_proc);
// Display init and open on the OpenGL back end, then shows the main window
// (the display module leaves that to the program, as the game's entry shows
// its window after display open). 1 when the context is ready; 0 after
// closing what was opened.
int tool_display_open(TOOL_DISPLAY *d);
// Dispatches every message waiting in the queue; 0 once WM_QUIT came (the
// program's loop then ends), else 1. `dispatched`, when given, is set to true
// when at least one message was dispatched.
int tool_display_pump(bool *dispatched = nullptr);
// The logic steps due at `now` since *step_clock, 10 ms each and at most 20
// (as the main loop clamps its ticks); the clock moves on by the steps taken.
uint32_t tool_steps_due(uint32_t *step_clock, uint32_t now);
// A file name in the engine's form ("\\" between folders).
std::string tool_engine_name(const char *name);
