// Fixture of the display module's tests: the engine core started in a
// temporary folder (the settings file, "Warning.txt" and snapshots go there),
// the headless fakes of the window, single-copy, event, clock and message-box
// tables installed, the game's descriptor and video set-up, and a fake 3D
// back end that records its calls and changes the display mode through the
// platform as the OpenGL back end does.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/display/jx_display.h"
#include "engine/display/jx_language.h"
#include "platform/plat_events.h"
#include "platform/plat_window_fake.h"
#include "support/temp_dir.h"

// What the fake 3D back end was asked.
struct FAKE_3D {
    uint32_t caps = 8;               // init's result: 8 accelerated
    int mode_set_result = 1;         // video_mode_set's result
    int mode_set_fails = 0;          // so many next calls fail
    std::vector<std::string> calls;  // "init", "deinit", "mode 800x600x32 fs1", "flush", "save Snap0000.tga", ...
    const char *renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const char *vendor = "Mesa/X.org";
};
FAKE_3D &fake_3d();
const JX_DSP_3D_INTERFACE *fake_3d_table();
int count_calls(const std::string &prefix);

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file (Kelmora.ini in the U3 folder) before init.
    void write_settings(const std::string &text);
    std::string read_settings();
    std::string read_u3(const std::string &name);
    // Scripts the fake's mode list (the first entry with desktop = 1 is the desktop).
    void set_modes(const std::vector<JX_PLAT_MODE> &modes, int desktop_index);
    // jx_dsp_init and jx_dsp_open with the game's records; 1 when both worked.
    int start(uint32_t video_flags = JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY);
    // Sends a message to the engine's window procedure at once.
    intptr_t send(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0);
    // Takes and dispatches every posted message (at most `limit`); how many.
    int run_queue(int limit = 100);
    // Messages waiting in the queue, taken out (not dispatched).
    std::vector<JX_MSG> drain();
    // How many of the waiting messages are `message` with `wparam` (all are taken out).
    int posted(uint32_t message, uintptr_t wparam) {
        int n = 0;
        for (const JX_MSG &m : drain()) n += m.message == message && m.wparam == wparam;
        return n;
    }
    const JX_VIDEO_MODE *current() { return jx_dsp_mode(jx_dsp_mode_current()); }

    JX_TEMP_DIR *dir = nullptr;
    JX_DSP_PRESET presets[5] = {{320, 200, 1}, {640, 480, 2}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};
    std::atomic<uint32_t> app_active{0}, display_ready{0};
    uint32_t fullscreen_flag = 0, low_flag = 0, high_flag = 0;
    JX_DSP_APP app{};
    JX_VIDEO_MODE mode_copy{};
    JX_BITMAP screen_copy{};
    JX_DSP_VIDEO_SETUP video{};
    int texts_loaded = 0;
    bool started_io = false;
};
