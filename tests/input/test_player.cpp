// Player controls over the fake devices: the default bindings, the OR of the
// sources, the configurations, a second player, and the NULL cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/jx_list.h"
#include "engine/core/jx_player.h"
#include "input/input_fixture.h"
#include "support/message_recorder.h"

namespace {

// Keyboard scan codes, used both as indexes into the fake's key array and as codes to bind.
constexpr uint8_t kSpace = 57, kEnter = 28, kEsc = 1, kLeftArrow = 203, kI = 23;

// Adds the list and player modules on top of the input fixture and takes the player module down
// before the input under it. A test sets up its devices (joystick count, swapped buttons), then
// calls start() and then registers its players.
struct PlayerTest : InputTest {
    void SetUp() override {
        InputTest::SetUp();
        jx_list_init(&module_config);
        ASSERT_EQ(jx_play_init(&module_config), 1);
    }
    void TearDown() override {
        jx_play_deinit();
        InputTest::TearDown();
    }
    // The order matters: jx_play_update builds the controls from the input state that frame() has
    // just read, and the other way round they would lag a frame behind.
    void frames() {
        frame();
        jx_play_update();
    }
    JX_MODULE_CONFIG module_config{0};
    JX_PLAYER player{};
};

}  // namespace

// A control is the bitwise OR of its sources: the left arrow's 128 with the joystick's 50 gives
// 178. Space and joystick button 1 together stay at 128, where a sum would give 256.
TEST_F(PlayerTest, ControlsAreTheOrOfTheirBoundSources) {
    dev.joystick_count = 1;
    start();
    ASSERT_EQ(jx_play_register(&player), 1);
    struct CASE {
        const char *name;
        uint8_t key;       // 0: none
        int32_t joy_x;     // joystick X
        int joy_button;    // -1: none
        int mouse_button;  // -1: none
        int control;
        int value;
    };
    const CASE cases[] = {
        {"Space fires", kSpace, 0, -1, -1, JX_PLAY_FIRE, 128},
        {"Space and joystick button 1", kSpace, 0, 0, -1, JX_PLAY_FIRE, 128},
        {"the left mouse button fires", 0, 0, -1, 0, JX_PLAY_FIRE, 128},
        {"joystick button 2 is enter", 0, 0, 1, -1, JX_PLAY_ENTER, 128},
        {"the right mouse button is enter", 0, 0, -1, 1, JX_PLAY_ENTER, 128},
        {"Enter is both enters", kEnter, 0, -1, -1, JX_PLAY_ENTER2, 128},
        {"Esc", kEsc, 0, -1, -1, JX_PLAY_ESCAPE, 128},
        {"half left on the joystick", 0, -50, -1, -1, JX_PLAY_LEFT, 50},
        {"half left and the left arrow", kLeftArrow, -50, -1, -1, JX_PLAY_LEFT, 178},
        {"I is spare 4", kI, 0, -1, -1, JX_PLAY_SPARE1, 128},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // Key 0 stands for no key, so a case without one writes a harmless 0 to slot 0.
        jx_plat_input_fake()->keys[c.key] = c.key ? JX_PLAT_DOWN : 0;
        dev.joysticks[0] = JX_PLAT_JOYSTICK{};
        dev.joysticks[0].axes[0] = c.joy_x;
        if (c.joy_button >= 0) dev.joysticks[0].buttons[c.joy_button] = JX_PLAT_DOWN;
        dev.mouse = JX_PLAT_MOUSE{};
        if (c.mouse_button >= 0) dev.mouse.buttons[c.mouse_button] = JX_PLAT_DOWN;
        frames();
        for (int k = 0; k < JX_PLAY_CONTROLS; ++k) {
            SCOPED_TRACE("control " + std::to_string(k));
            // The conditional covers the whole || expression. All controls are compared, so a
            // source that leaks into another control fails too; the Enter key is the one case
            // expected on two controls.
            EXPECT_EQ(player.controls[k], k == c.control || (c.key == kEnter && k == JX_PLAY_ENTER) ? c.value : 0);
        }
        EXPECT_EQ(std::memcmp(player.joystick, jx_inp_joystick_state(0), JX_INP_JOY_BYTES), 0);
        // The next case sets its own key's slot and no other, so this key would otherwise stay
        // down. Joystick and mouse are reset at the top of the loop.
        jx_plat_input_fake()->keys[c.key] = 0;
    }
}

// Movement arrives as a size on the control of its direction: dx 40 is 40 on right, and dy -20 is
// 20 on up.
TEST_F(PlayerTest, MouseMovementSteersPlayerZero) {
    start();
    ASSERT_EQ(jx_play_register(&player), 1);
    dev.mouse.dx = 40;
    dev.mouse.dy = -20;
    frames();
    EXPECT_EQ(player.controls[JX_PLAY_RIGHT], 40);
    EXPECT_EQ(player.controls[JX_PLAY_UP], 20);
}

// Button index 1 gives enter when the buttons are not swapped. Here it must give fire and leave
// enter at 0.
TEST_F(PlayerTest, SwappedMouseButtonsFireWithTheSecondButton) {
    dev.swapped = 1;
    start();
    ASSERT_EQ(jx_play_register(&player), 1);
    dev.mouse.buttons[1] = JX_PLAT_DOWN;  // the physical right button, code 409
    frames();
    EXPECT_EQ(player.controls[JX_PLAY_FIRE], 128);
    EXPECT_EQ(player.controls[JX_PLAY_ENTER], 0);
}

TEST_F(PlayerTest, ASecondPlayerReadsTheSecondJoystickAndHasNoMouse) {
    dev.joystick_count = 2;
    start();
    JX_PLAYER second{};
    ASSERT_EQ(jx_play_register(&player), 1);
    ASSERT_EQ(jx_play_register(&second), 1);
    // Numbers start at 0 in the order of registration, and the number picks the joystick.
    EXPECT_EQ(jx_play_bindings(&second)->number, 1u);
    dev.joysticks[1].buttons[0] = JX_PLAT_DOWN;
    dev.mouse.buttons[0] = JX_PLAT_DOWN;
    dev.mouse.dx = -60;
    frames();
    EXPECT_EQ(second.controls[JX_PLAY_FIRE], 128) << "its joystick's button 1";
    EXPECT_EQ(second.controls[JX_PLAY_LEFT], 0) << "no mouse";
    // Byte 8 of a joystick record is its first button.
    EXPECT_EQ(second.joystick[8], JX_PLAT_DOWN);
    EXPECT_EQ(player.controls[JX_PLAY_FIRE], 128) << "player 0's mouse button";
    EXPECT_EQ(player.controls[JX_PLAY_LEFT], 60);
    EXPECT_EQ(player.joystick[8], 0);
}

// Sixteen joysticks and seventeen players, so the last player has number 16 and no joystick to
// read. It must see zeros, not memory past the table.
TEST_F(PlayerTest, APlayerPastTheJoystickTableReadsTheNeverSetByte) {
    dev.joystick_count = 16;
    start();
    JX_PLAYER players[17]{};
    for (JX_PLAYER &p : players) ASSERT_EQ(jx_play_register(&p), 1);
    // Button 1 is down on all the joysticks, so if the last player fell back to any of them it
    // would show as fire.
    for (JX_PLAT_JOYSTICK &j : dev.joysticks) j.buttons[0] = JX_PLAT_DOWN;
    jx_plat_input_fake()->keys[kEnter] = JX_PLAT_DOWN;
    frames();
    EXPECT_EQ(players[15].controls[JX_PLAY_FIRE], 128);
    EXPECT_EQ(players[16].controls[JX_PLAY_FIRE], 0);
    EXPECT_EQ(players[16].controls[JX_PLAY_ENTER2], 128) << "the keyboard is everyone's";
    const uint8_t none[JX_INP_JOY_BYTES] = {};
    EXPECT_EQ(std::memcmp(players[16].joystick, none, sizeof none), 0);
}

TEST_F(PlayerTest, TheFirstEnabledConfigurationWithAValueDecides) {
    start();
    ASSERT_EQ(jx_play_register(&player), 1);
    // Configuration 1: fire on the keyboard's Enter too.
    ASSERT_EQ(jx_play_setup(&player, 1, JX_PLAY_FIRE, kEnter, 0, 0), 1);
    jx_plat_input_fake()->keys[kEnter] = JX_PLAT_DOWN;
    frames();
    EXPECT_EQ(player.controls[JX_PLAY_FIRE], 128) << "configuration 0 gives 0, so 1 decides";
    // Enter is still held from the step above, so the change to 0 comes from switching
    // configuration 1 off.
    ASSERT_EQ(jx_play_enable(&player, 1, 0), 1);
    frames();
    EXPECT_EQ(player.controls[JX_PLAY_FIRE], 0) << "a configuration switched off is skipped";
    ASSERT_EQ(jx_play_enable(&player, 0, 0), 1);
    frames();
    EXPECT_EQ(player.controls[JX_PLAY_ESCAPE], 0) << "nothing enabled reads nothing";
}

TEST_F(PlayerTest, NullAndOutOfRangeCallsAreReportedWithTheirTexts) {
    start();
    JX_PLAYER never{};
    ASSERT_EQ(jx_play_register(&player), 1);
    // Set after jx_play_init was given this struct, so it takes effect because the module reads
    // the fixture's own copy through the pointer. The struct has to live as long as the module
    // does.
    module_config.debug = 1;  // every report shown, so that its text can be read
    struct CASE {
        const char *name;
        // A plain function pointer takes only lambdas without captures, so both players are passed
        // in as arguments.
        int (*call)(JX_PLAYER *player, JX_PLAYER *never);
        // A report does not always mean failure: the last case is reported and still returns 1.
        int result;
        const char *text;
    };
    const CASE cases[] = {
        {"register NULL", [](JX_PLAYER *, JX_PLAYER *) { return jx_play_register(nullptr); }, 0,
         "Passed a NULL player"},
        {"setup of NULL", [](JX_PLAYER *, JX_PLAYER *) { return jx_play_setup(nullptr, 0, 0, 0, 0, 0); }, 0,
         "Passed a NULL player"},
        {"setup of a player never registered",
         [](JX_PLAYER *, JX_PLAYER *n) { return jx_play_setup(n, 0, 0, 0, 0, 0); }, 0,
         "Tried to remove a player never registered"},
        {"configuration 5", [](JX_PLAYER *p, JX_PLAYER *) { return jx_play_setup(p, 5, 0, 0, 0, 0); }, 0,
         "Trying to assign a configuration out of limit in jx_play_setup"},
        {"control 10", [](JX_PLAYER *p, JX_PLAYER *) { return jx_play_setup(p, 0, 10, 0, 0, 0); }, 0,
         "Trying to assign control that doesn't exist"},
        {"a code without state binds nothing",
         [](JX_PLAYER *p, JX_PLAYER *) { return jx_play_setup(p, 0, JX_PLAY_FIRE, 300, 408, 508); }, 1,
         "Trying to assign control that doesn't exist"},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case makes messages[0] the first report of this call and not one
        // left from the case before.
        JX_MESSAGE_RECORDER boxes;
        EXPECT_EQ(c.call(&player, &never), c.result);
        EXPECT_STREQ(jx_error_module_name(g_error_module), "Player");
        ASSERT_GE(boxes.messages.size(), 1u);  // the report, then its call stack
        // Looks for a part of the text, as the box may hold more than the message itself.
        EXPECT_NE(boxes.messages[0].text.find(c.text), std::string::npos) << boxes.messages[0].text;
    }
    EXPECT_EQ(jx_play_init(nullptr), 0);
}
