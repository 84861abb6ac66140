// The input part of the game's window procedure in front of the display
// module's, on the fakes: the window's activation, minimising, restoring, a
// click and the engine's message boxes give the devices up and take them
// back in the order the game meets them.
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "engine/core/jx_input.h"
#include "engine/core/jx_message.h"
#include "platform/plat_input.h"
#include "platform/plat_msgbox.h"

namespace {

// The game's chain: input, then the display module's procedure, whose result counts.
intptr_t chain_proc(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    jx_inp_window_message(window, message, wparam, lparam);
    return jx_dsp_window_proc(window, message, wparam, lparam);
}

int held_in_box = -1;
int watching_box(const char *, const char *, uint32_t) {
    held_in_box = jx_plat_input_fake()->keyboard_taken || jx_plat_input_fake()->mouse_taken;
    return IDOK;
}
const JX_PLAT_MSGBOX kWatchingBox = {watching_box};

class InputInTheWindowChain : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        jx_plat_input_fake_reset();
        jx_plat_input_use(jx_plat_input_fake_table());
        app.window_proc = chain_proc;
        ASSERT_EQ(jx_inp_init(&input), 1);
    }
    void TearDown() override {
        jx_inp_deinit();
        jx_plat_input_use(nullptr);
        DisplayTest::TearDown();
    }
    intptr_t deliver(uint32_t message, uintptr_t wparam = 0) {
        return jx_plat_events()->send(jx_dsp_main_window(), message, wparam, 0);
    }
    int held() { return jx_plat_input_fake()->keyboard_taken && jx_plat_input_fake()->mouse_taken; }
    JX_INP_CONFIG input{{0}, 0};
};

}  // namespace

TEST_F(InputInTheWindowChain, FocusMinimiseRestoreAndClickFollowTheWindow) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(held(), 1) << "display open takes the devices";
    jx_plat_input_fake()->keys[57] = JX_PLAT_DOWN;
    jx_inp_update();
    ASSERT_NE(jx_inp_held(57), 0);

    // Focus lost: the activation and the kill, then the display's own minimise.
    deliver(WM_ACTIVATE, WA_INACTIVE);
    deliver(WM_KILLFOCUS);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(jx_inp_held(57), 0);
    run_queue();
    EXPECT_EQ(jx_dsp_minimized, 1u);
    jx_inp_update();
    EXPECT_EQ(jx_inp_held(57), 0) << "nothing is read while the window is away";

    // Restored by the user: the restore takes them, the activation and the focus follow.
    deliver(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(held(), 1);
    deliver(WM_ACTIVATE, WA_ACTIVE);
    deliver(WM_SETFOCUS);
    run_queue();
    EXPECT_EQ(held(), 1);
    EXPECT_EQ(jx_dsp_minimized, 0u);
    jx_inp_update();
    EXPECT_NE(jx_inp_held(57), 0);

    // A menu loop gives them up; the click that ends it takes them back once
    // the posted message arrives.
    deliver(WM_ENTERMENULOOP);
    EXPECT_EQ(held(), 0);
    deliver(WM_LBUTTONDOWN, 1);
    EXPECT_EQ(held(), 0);
    run_queue();
    EXPECT_EQ(held(), 1);
}

TEST_F(InputInTheWindowChain, AMessageBoxHasTheDevicesGivenUpForItsTime) {
    write_settings("[Display]\r\nFullscreen=0\r\n");
    ASSERT_EQ(start(JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY), 1);
    deliver(WM_ACTIVATE, WA_ACTIVE);
    ASSERT_EQ(held(), 1);
    jx_plat_msgbox_use(&kWatchingBox);
    EXPECT_EQ(jx_dsp_message("box", "Caption", MB_OK), IDOK);
    EXPECT_EQ(held_in_box, 0);
    EXPECT_EQ(held(), 1);
}
