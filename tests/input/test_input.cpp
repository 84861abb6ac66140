// Input devices over scripted frames of the fake devices: held and released,
// the mouse's threshold, clamp and diagonal filter, the first pressed code,
// joysticks, losing and giving up devices, and the window messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "platform/plat_events.h"
#include "platform/plat_window.h"
#include "platform/plat_window_fake.h"

namespace {

// Each number is both the index into the fake's key array and the code asked of jx_inp_held.
constexpr uint16_t kSpace = 57, kLeftShift = 42, kA = 30, kEsc = 1, kCtrl = 29, kUp = 200;

// The four movement bytes 400-403 (up, down, left, right).
std::vector<int> movement() {
    std::vector<int> m;
    // jx_inp_held returns a signed byte, so a full movement of 128 would read as -128. The cast
    // brings it back to 128 for the comparison.
    for (uint16_t c = JX_INP_MOUSE_UP; c <= JX_INP_MOUSE_RIGHT; ++c) m.push_back(uint8_t(jx_inp_held(c)));
    return m;
}

}  // namespace

// Held is a level and released is an edge: held stays set as long as the key is down, while
// released is 1 only in the first frame after the key went up and 0 again in the next.
TEST_F(InputTest, AKeyHeldOverFramesIsHeldEachFrameAndReleasedOnce) {
    start();
    struct FRAME {
        bool down;
        bool held, released;
    };
    const FRAME frames[] = {{false, false, false}, {true, true, false},  {true, true, false},
                            {true, true, false},   {false, false, true}, {false, false, false}};
    int n = 0;
    for (const FRAME &f : frames) {
        SCOPED_TRACE("frame " + std::to_string(n++));
        key(kSpace, f.down);
        frame();
        EXPECT_EQ(jx_inp_held(kSpace) != 0, f.held);
        EXPECT_EQ(jx_inp_released(kSpace), f.released ? 1 : 0);
    }
    key(kSpace, true);
    frame();
    // The byte is signed: a key down reads -128, so callers test for non-zero.
    EXPECT_EQ(jx_inp_held(kSpace), -128);
}

TEST_F(InputTest, MouseMovementHasAThresholdAndAClamp) {
    start();
    struct CASE {
        const char *name;
        int32_t dx, dy;
        std::vector<int> bytes;  // 400 up, 401 down, 402 left, 403 right
    };
    // A movement of up to 8 either way is dropped, 9 passes unchanged, and larger ones stop at
    // 128. The sign selects the byte, so the values themselves are positive: dx -200 becomes 128
    // in the left byte. The module is not restarted between rows, so a byte left over from the
    // previous row would show.
    const CASE cases[] = {
        {"5 to the right is tremor", 5, 0, {0, 0, 0, 0}},
        {"8 is still below the threshold", -8, 8, {0, 0, 0, 0}},
        {"9 is the smallest movement", 9, 0, {0, 0, 0, 9}},
        {"200 to the left is clamped", -200, 0, {0, 0, 128, 0}},
        {"up", 0, -9, {9, 0, 0, 0}},
        {"300 down is clamped", 0, 300, {0, 128, 0, 0}},
        {"no movement", 0, 0, {0, 0, 0, 0}},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        dev.mouse.dx = c.dx;
        dev.mouse.dy = c.dy;
        frame();
        EXPECT_EQ(movement(), c.bytes);
    }
}

// The filter compares left with up and right with down, and clears the smaller one; on a tie the
// vertical one stays. For dx -20 and dy -50, left 20 is dropped and up 50 remains. The other two
// diagonals pass untouched.
TEST_F(InputTest, OnlyTheLargerDirectionOfLeftUpAndRightDownStays) {
    struct CASE {
        const char *name;
        uint32_t keep_both;
        int32_t dx, dy;
        std::vector<int> bytes;  // 400 up, 401 down, 402 left, 403 right
    };
    const CASE cases[] = {
        {"left+up, up larger", 0, -20, -50, {50, 0, 0, 0}},
        {"left+up, left larger", 0, -50, -20, {0, 0, 50, 0}},
        {"left+up tie clears left", 0, -20, -20, {20, 0, 0, 0}},
        {"right+down, down larger", 0, 30, 60, {0, 60, 0, 0}},
        {"right+down, right larger", 0, 60, 30, {0, 0, 0, 60}},
        {"right+down tie clears right", 0, 40, 40, {0, 40, 0, 0}},
        {"right+up keeps both", 0, 20, -50, {50, 0, 0, 20}},
        {"left+down keeps both", 0, -20, 50, {0, 50, 20, 0}},
        {"keep-both flag keeps left+up", 1, -20, -50, {50, 0, 20, 0}},
        {"keep-both flag keeps right+down", 1, 30, 60, {0, 60, 0, 30}},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag must be set before start, which hands the configuration to jx_inp_init. Each
        // row therefore runs its own init and deinit.
        config.keep_both_axes = c.keep_both;
        start();
        dev.mouse.dx = c.dx;
        dev.mouse.dy = c.dy;
        frame();
        EXPECT_EQ(movement(), c.bytes);
        // The fixture's TearDown calls jx_inp_deinit again after the last row, so a second deinit
        // in a row has to be harmless.
        jx_inp_deinit();
    }
}

TEST_F(InputTest, MouseButtonsAreCodes408To411InTheOrderLeftRightMiddleExtra) {
    start();
    for (int b = 0; b < JX_PLAT_MOUSE_BUTTONS; ++b) {
        SCOPED_TRACE("button " + std::to_string(b));
        // A fresh state lets go of the previous button, so exactly one is down. The inner loop
        // then checks all of the codes, which catches a swapped pair as well as a missing one.
        dev.mouse = JX_PLAT_MOUSE{};
        dev.mouse.buttons[b] = JX_PLAT_DOWN;
        frame();
        for (int other = 0; other < JX_PLAT_MOUSE_BUTTONS; ++other)
            EXPECT_EQ(jx_inp_held(uint16_t(JX_INP_MOUSE_BUTTON1 + other)) != 0, other == b);
    }
    EXPECT_EQ(jx_inp_mouse_swapped(), 0);
}

TEST_F(InputTest, FirstPressedLooksAtTheMouseThenTheFirstJoystickThenTheKeys) {
    struct CASE {
        const char *name;
        std::vector<uint8_t> keys;
        int mouse_button;     // -1: none
        int joystick_button;  // on device 0, -1: none
        int second_button;    // on device 1, -1: none
        uint16_t first;
    };
    // Among the keys the lowest code wins, so Ctrl (29) comes before A (30). Left Shift (42) is
    // the exception and gives way to another key even if that has a higher code; the row with up
    // (200) shows this, since A would win by its lower code anyway.
    const CASE cases[] = {
        {"nothing", {}, -1, -1, -1, 0},
        {"left Shift alone", {kLeftShift}, -1, -1, -1, kLeftShift},
        {"left Shift with A gives A", {kLeftShift, kA}, -1, -1, -1, kA},
        {"left Shift with up gives up", {kLeftShift, kUp}, -1, -1, -1, kUp},
        {"a lower key comes before Shift", {kEsc, kLeftShift}, -1, -1, -1, kEsc},
        {"Ctrl before A", {kCtrl, kA}, -1, -1, -1, kCtrl},
        {"the first joystick before the keys", {kEsc}, -1, 2, -1, uint16_t(JX_INP_JOY_BUTTON1 + 2)},
        {"the mouse before the joystick", {kEsc}, 1, 2, -1, JX_INP_MOUSE_BUTTON2},
        {"the second joystick is not looked at", {}, -1, -1, 0, 0},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // The reset lets go of whatever the previous row held down. It has to come before the
        // joystick count is set, and the module is initialised anew without a deinit in between.
        jx_plat_input_fake_reset();
        dev.joystick_count = 2;
        ASSERT_EQ(jx_inp_init(&config), 1);
        jx_inp_activate(1);
        for (uint8_t k : c.keys) key(k, true);
        if (c.mouse_button >= 0) dev.mouse.buttons[c.mouse_button] = JX_PLAT_DOWN;
        if (c.joystick_button >= 0) dev.joysticks[0].buttons[c.joystick_button] = JX_PLAT_DOWN;
        if (c.second_button >= 0) dev.joysticks[1].buttons[c.second_button] = JX_PLAT_DOWN;
        frame();
        EXPECT_EQ(jx_inp_get_first_pressed(), c.first);
    }
}

TEST_F(InputTest, JoystickAxesAndButtonsOfTwoJoysticks) {
    dev.joystick_count = 2;
    start();
    ASSERT_EQ(jx_inp_joystick_count(), 2);
    // Init itself hands the axis range and the dead zone to the device. The range of 128 is what
    // makes a full axis fit one byte.
    EXPECT_EQ(dev.range, 128);
    EXPECT_EQ(dev.dead_zone, 5000u);
    // Only the second joystick's button 1: code 508 is its byte.
    dev.joysticks[1].buttons[0] = JX_PLAT_DOWN;
    frame();
    EXPECT_EQ(jx_inp_held(JX_INP_JOY_BUTTON1), -128);
    // Within one joystick's state the first eight bytes are the axis directions and the buttons
    // follow, so button 1 is byte 8. jx_inp_held gives the code's byte over the joysticks, while
    // jx_inp_joystick_state shows which of them it came from.
    EXPECT_EQ(jx_inp_joystick_state(0)[8], 0);
    EXPECT_EQ(jx_inp_joystick_state(1)[8], JX_PLAT_DOWN);
    // Released on any joystick.
    dev.joysticks[1].buttons[0] = 0;
    frame();
    EXPECT_EQ(jx_inp_released(JX_INP_JOY_BUTTON1), 1);
    // Each axis to its two codes; the first joystick with a byte wins.
    dev.joysticks[0].axes[0] = -50;  // X
    dev.joysticks[0].axes[1] = 128;  // Y
    dev.joysticks[0].axes[2] = -30;  // Z
    dev.joysticks[0].axes[3] = 40;   // Rz
    dev.joysticks[1].axes[0] = -90;
    // The last button, index 31, is byte 8 + 31 = 39 of the state and so code 539.
    dev.joysticks[1].buttons[31] = JX_PLAT_DOWN;
    frame();
    struct CODE {
        uint16_t code;
        int value;
    };
    // Left is 50 and not 90, because the first joystick's byte is non-zero and the second one's is
    // not considered, even though it is larger. Code 539 is zero on the first joystick, so the
    // second one's value comes through.
    const CODE codes[] = {{JX_INP_JOY_UP, 0},     {JX_INP_JOY_DOWN, 128},  {JX_INP_JOY_LEFT, 50},
                          {JX_INP_JOY_RIGHT, 0},  {JX_INP_JOY_Z_NEG, 30},  {JX_INP_JOY_Z_POS, 0},
                          {JX_INP_JOY_RZ_NEG, 0}, {JX_INP_JOY_RZ_POS, 40}, {539, 128}};
    for (const CODE &c : codes) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(uint8_t(jx_inp_held(c.code)), c.value);
    }
    // Valid indexes are 0 to 15; beyond them the result is null, which a caller must check before
    // reading a byte.
    EXPECT_EQ(jx_inp_joystick_state(16), nullptr);
}

TEST_F(InputTest, CodesWithoutStateAreNeverHeld) {
    start();
    // With keys and mouse buttons all down, a code that strayed into a neighbouring range would
    // read non-zero.
    for (uint8_t &k : dev.keys) k = JX_PLAT_DOWN;
    for (uint8_t &b : dev.mouse.buttons) b = JX_PLAT_DOWN;
    dev.mouse.dx = 100;
    frame();
    // These codes lie in the gaps around the valid ranges: keys end at 255, mouse movement is 400
    // to 403, the mouse buttons are 408 to 411 and the joystick codes end at 539. The last value
    // is the largest a uint16_t holds.
    for (uint16_t code : {256, 399, 404, 407, 412, 439, 440, 499, 540, 65535}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(jx_inp_held(code), 0);
        EXPECT_EQ(jx_inp_released(code), 0);
    }
}

TEST_F(InputTest, OnlyASeventeenthJoystickIsOneTooMany) {
    struct CASE {
        int attached;
        int boxes;
    };
    for (const CASE c : {CASE{15, 0}, CASE{16, 0}, CASE{17, 1}, CASE{20, 1}}) {
        SCOPED_TRACE(std::to_string(c.attached) + " attached");
        // Both fakes are reset for each row, so the number of boxes counts from zero.
        jx_plat_input_fake_reset();
        jx_plat_msgbox_fake_reset();
        dev.joystick_count = c.attached;
        ASSERT_EQ(jx_inp_init(&config), 1);
        // Sixteen is the limit and is still accepted without a message. Further devices are
        // ignored, and the box appears once however many there are: 17 and 20 both give one.
        EXPECT_EQ(jx_inp_joystick_count(), c.attached < 16 ? c.attached : 16);
        // This must stop the test on a mismatch, because record 0 is read next.
        ASSERT_EQ(jx_plat_msgbox_fake_count(), c.boxes);
        if (c.boxes) {
            EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->text,
                         "More than 16 joysticks connected to this computer!?!? You must be kidding!");
            EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->caption, "jx_inp_init_joy ()");
        }
        jx_inp_deinit();
    }
}

TEST_F(InputTest, FailuresAtInitAreReported) {
    dev.open_fails = 1;
    EXPECT_EQ(jx_inp_init(&config), 0);
    EXPECT_STREQ(jx_error_module_name(g_error_module), "Input");
    EXPECT_EQ(g_error_code, 0);
    // A joystick that cannot be opened is skipped; the others count.
    jx_plat_input_fake_reset();
    dev.joystick_count = 3;
    dev.joystick_open_fails[1] = 1;
    EXPECT_EQ(jx_inp_init(&config), 1);
    // Init succeeds and still leaves an error code behind, so a recorded code alone does not mean
    // that init failed.
    EXPECT_EQ(g_error_code, 4);
    EXPECT_EQ(jx_inp_joystick_count(), 2);
    // Slots are filled without gaps: with device 1 skipped, device 2 moves into slot 1. A slot
    // number is therefore not a device number.
    EXPECT_EQ(dev.slot_device[1], 2);
}

TEST_F(InputTest, ALostJoystickReadsEmptyAndIsTakenAgain) {
    dev.joystick_count = 1;
    start();
    dev.joysticks[0].buttons[0] = JX_PLAT_DOWN;
    frame();
    ASSERT_NE(jx_inp_held(JX_INP_JOY_BUTTON1), 0);
    // The button stays down in the fake for the whole test, so each 0 read below comes from the
    // loss and not from the button.
    dev.joystick_lost[0] = 1;
    dev.joystick_reacquire_fails = 1;
    frame();
    EXPECT_EQ(jx_inp_held(JX_INP_JOY_BUTTON1), 0);
    // The state is emptied when the device is lost, and that change from down to up is reported as
    // an ordinary release.
    EXPECT_EQ(jx_inp_released(JX_INP_JOY_BUTTON1), 1);
    EXPECT_EQ(g_error_code, 14);
    // Plugged in again: the frame that takes it back still reads empty.
    dev.joystick_reacquire_fails = 0;
    frame();
    EXPECT_EQ(jx_inp_held(JX_INP_JOY_BUTTON1), 0);
    frame();
    EXPECT_NE(jx_inp_held(JX_INP_JOY_BUTTON1), 0);
}

TEST_F(InputTest, DevicesAreTakenAtTheFirstFrameAndAKeyboardThatCannotBeReadHasNoKeyDown) {
    // The fixture's start is not used here, because its activation would take the devices before
    // the first frame.
    ASSERT_EQ(jx_inp_init(&config), 1);
    EXPECT_EQ(dev.keyboard_taken, 0);
    key(kSpace, true);
    frame();
    EXPECT_EQ(dev.keyboard_taken, 1);
    EXPECT_EQ(dev.mouse_taken, 1);
    EXPECT_NE(jx_inp_held(kSpace), 0);
    // The keyboard is lost and cannot be taken again.
    dev.keyboard_taken = 0;
    // Nothing clears this before the second frame below, yet the key is back there: one failed
    // take costs one frame, and the next frame tries again.
    dev.keyboard_take_fails = 1;
    frame();
    EXPECT_EQ(jx_inp_held(kSpace), 0);
    frame();
    EXPECT_NE(jx_inp_held(kSpace), 0);
}

TEST_F(InputTest, GivingTheDevicesUpClearsEveryStateUntilTheyAreTakenAgain) {
    dev.joystick_count = 2;
    start();
    key(kSpace, true);
    dev.mouse.buttons[0] = JX_PLAT_DOWN;
    dev.joysticks[0].buttons[0] = JX_PLAT_DOWN;
    dev.joysticks[1].axes[0] = -128;
    dev.mouse.dx = -100;
    frame();
    ASSERT_NE(jx_inp_held(kSpace), 0);
    ASSERT_NE(jx_inp_held(JX_INP_MOUSE_LEFT), 0);
    // The result is 1 when giving up and 0 when taking again further down, so it is not a success
    // flag; in both cases it matches the state before the call.
    EXPECT_EQ(jx_inp_activate(0), 1);
    EXPECT_EQ(dev.keyboard_taken, 0);
    EXPECT_EQ(dev.mouse_taken, 0);
    const uint16_t watched[] = {kSpace, JX_INP_MOUSE_LEFT, JX_INP_MOUSE_BUTTON1, JX_INP_JOY_BUTTON1, JX_INP_JOY_LEFT};
    // The checks come before the frame in each round, so the first round shows that the states are
    // cleared by jx_inp_activate itself and not by the next update.
    for (int f = 0; f < 3; ++f) {
        for (uint16_t code : watched) {
            SCOPED_TRACE("frame " + std::to_string(f) + " code " + std::to_string(code));
            EXPECT_EQ(jx_inp_held(code), 0);
        }
        EXPECT_EQ(jx_inp_get_first_pressed(), 0);
        // New movement is put in every round, so that there is something to leak through if the
        // module still read the mouse or stored movement up.
        dev.mouse.dx = -100;
        frame();  // while given up nothing is read, nor taken again
    }
    EXPECT_EQ(dev.keyboard_taken, 0);
    EXPECT_EQ(jx_inp_activate(1), 0);
    EXPECT_EQ(dev.mouse_taken, 1);
    // One frame is enough to read the held buttons again, unlike after a lost joystick, where the
    // frame that takes it back still reads empty.
    frame();
    for (uint16_t code : {kSpace, JX_INP_MOUSE_BUTTON1, JX_INP_JOY_BUTTON1, JX_INP_JOY_LEFT})
        EXPECT_NE(jx_inp_held(code), 0);
    // The movement made while given up does not arrive after the take.
    EXPECT_EQ(jx_inp_held(JX_INP_MOUSE_LEFT), 0);
}

namespace {

// A made-up handle with no window behind it; it serves only to match messages to the registered
// procedure.
JX_HWND const kWindow = reinterpret_cast<JX_HWND>(uintptr_t{0x10});

// Messages go to the module unfiltered, so the result of a send in these tests is the result of
// jx_inp_window_message.
JX_LRESULT input_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    return jx_inp_window_message(window, message, wparam, lparam);
}

struct InputMessages : InputTest {
    void SetUp() override {
        InputTest::SetUp();
        jx_plat_events_fake_reset();
        jx_plat_events_use(jx_plat_events_fake());
        jx_plat_window_fake_reset();
        jx_plat_window_use(jx_plat_window_fake_table());
        // The fake events table must be in use by now, because jx_plat_events gives the current
        // table and the registration has to land in the fake that the tests send to.
        jx_plat_events()->window_register(kWindow, input_proc);
        start();
    }
    void TearDown() override {
        jx_plat_events_use(nullptr);
        jx_plat_window_use(nullptr);
        InputTest::TearDown();
    }
    // Delivers what the queue holds, as the main loop does; how many.
    int deliver() {
        int n = 0;
        JX_MSG m;
        // The queue is asked again after each dispatch, so a message posted by a handler is
        // delivered in the same call and counted too.
        while (jx_plat_events()->peek(&m)) {
            jx_plat_events()->dispatch(&m);
            ++n;
        }
        return n;
    }
    // Both devices must be taken; having just one of them counts as not held.
    int held() { return dev.keyboard_taken && dev.mouse_taken; }
};

}  // namespace

TEST_F(InputMessages, EachWindowMessageTakesOrGivesUpTheDevices) {
    struct CASE {
        const char *name;
        uint32_t message;
        uintptr_t wparam;
        int held_after_send;
        int held_after_delivery;  // once the posted messages arrived
    };
    // The two result columns differ only for WM_SETFOCUS and WM_LBUTTONDOWN, which post a message
    // instead of taking the devices themselves. Windows uses the low four bits of a WM_SYSCOMMAND
    // wparam internally, so the handler must mask them before comparing; SC_MINIMIZE with 2 added
    // checks that.
    const CASE cases[] = {
        {"WM_ACTIVATE inactive", WM_ACTIVATE, WA_INACTIVE, 0, 0},
        {"WM_ACTIVATE active", WM_ACTIVATE, WA_ACTIVE, 1, 1},
        {"WM_ACTIVATE by a click", WM_ACTIVATE, WA_CLICKACTIVE, 1, 1},
        {"WM_KILLFOCUS", WM_KILLFOCUS, 0, 0, 0},
        {"WM_SETFOCUS takes them by its posted message", WM_SETFOCUS, 0, 0, 1},
        {"WM_ENTERMENULOOP", WM_ENTERMENULOOP, 0, 0, 0},
        {"WM_LBUTTONDOWN takes them by its posted message", WM_LBUTTONDOWN, 1, 0, 1},
        {"WM_ENTERSIZEMOVE", WM_ENTERSIZEMOVE, 0, 0, 0},
        {"SC_RESTORE", WM_SYSCOMMAND, SC_RESTORE, 1, 1},
        {"SC_MINIMIZE (with the system's low bits)", WM_SYSCOMMAND, SC_MINIMIZE | 2, 0, 0},
        {"the private message itself", JX_WM_INPUT_TAKE, 0, 1, 1},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // Start from the opposite state, so that every row shows a change.
        jx_inp_activate(c.held_after_delivery ? 0 : 1);
        // send runs the procedure at once, without the queue. That is why the state can be checked
        // before deliver hands over what was posted.
        EXPECT_EQ(jx_plat_events()->send(kWindow, c.message, c.wparam, 0), 1);
        EXPECT_EQ(held(), c.held_after_send);
        deliver();
        EXPECT_EQ(held(), c.held_after_delivery);
    }
}

TEST_F(InputMessages, FocusAfterAKillIsTakenOnlyWhenThePostedMessageArrives) {
    // The window layer's order for a focus change: activation, then focus.
    key(kSpace, true);
    const JX_PLAT_EVENTS *q = jx_plat_events();
    q->post(kWindow, WM_ACTIVATE, WA_INACTIVE, 0);
    q->post(kWindow, WM_KILLFOCUS, 0, 0);
    // Exactly two messages shows that neither loss posts a further one, so no take is left waiting
    // in the queue.
    EXPECT_EQ(deliver(), 2);
    frame();
    EXPECT_EQ(jx_inp_held(kSpace), 0);
    q->post(kWindow, WM_SETFOCUS, 0, 0);
    JX_MSG m;
    // The messages are stepped by hand here, since deliver would also dispatch the posted one and
    // hide the moment between the two.
    ASSERT_EQ(q->peek(&m), 1);
    q->dispatch(&m);
    EXPECT_EQ(held(), 0) << "WM_SETFOCUS only posts";
    ASSERT_EQ(q->peek(&m), 1);
    // The number is written out so that a change of the private message shows up here. It lies
    // above WM_USER (1024), in the range Windows leaves to a window class.
    EXPECT_EQ(m.message, 1093u);
    EXPECT_EQ(m.window, kWindow);
    q->dispatch(&m);
    EXPECT_EQ(held(), 1);
    frame();
    EXPECT_NE(jx_inp_held(kSpace), 0);
}

TEST_F(InputMessages, TheCursorShowsOnlyWhileTheDevicesAreGivenUp) {
    jx_plat_events()->send(kWindow, WM_SETCURSOR, 0, 0);
    EXPECT_EQ(jx_plat_window_fake()->cursor_shown, 0);
    jx_plat_events()->send(kWindow, WM_KILLFOCUS, 0, 0);
    // The cursor is set in answer to WM_SETCURSOR, so the message is sent again after the focus is
    // lost before the new state is checked.
    jx_plat_events()->send(kWindow, WM_SETCURSOR, 0, 0);
    EXPECT_EQ(jx_plat_window_fake()->cursor_shown, 1);
}
