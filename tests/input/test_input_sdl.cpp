// The input part's real back end on SDL without a display: an SDL virtual
// joystick read through the dead zone, and key and mouse events pushed under
// the dummy video driver, through the engine's input module. The scan-code
// map is checked against the DIK_ constants of MinGW's dinput.h when that
// header is installed (it is only read, never included).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "engine/core/jx_error.h"
#include "engine/core/jx_input.h"
#include "platform/plat_input.h"

namespace {

// Only the last part of the ScanCodeMap test opens this path. Where the file is missing, that part
// is skipped and the fixed checks before it still count.
const char kDinputHeader[] = "/usr/share/mingw-w64/include/dinput.h";

// Runs the input module on its real back end: passing nullptr to jx_plat_input_use drops any fake
// table an earlier test installed. Tests start the SDL subsystem they need before jx_inp_init and
// call jx_inp_deinit before quitting it, so the module lets go of its devices while SDL still has
// them.
struct RealInput : testing::Test {
    void SetUp() override {
        jx_error_init(&error_config);
        jx_plat_input_use(nullptr);
    }
    // Runs again after tests that have already called jx_inp_deinit, so a second call has to be
    // harmless. It is there for a test that leaves early at a failed ASSERT.
    void TearDown() override { jx_inp_deinit(); }
    JX_MODULE_CONFIG error_config{0};
    JX_INP_CONFIG config{{0}, 0};
};

// Turns a fraction of full deflection into an SDL axis value: 0.75 gives 24575 and -1.0 gives
// -32767. The lowest int16_t, -32768, can't come from here, so the axis table spells it out.
int16_t deflection(double fraction) { return static_cast<int16_t>(std::lround(fraction * 32767.0)); }

// Returns void because ASSERT_GE needs it. A failed push ends this helper alone, and the calling
// test goes on.
void push_key(int32_t scancode, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    ASSERT_GE(SDL_PushEvent(&e), 0) << SDL_GetError();
}

// Counts the keyboard codes that are down, so a test can tell that one pushed key set its own code
// and no other.
int held_key_count() {
    int n = 0;
    for (int code = 0; code < JX_INP_KEY_BYTES; ++code) n += jx_inp_held(uint16_t(code)) != 0;
    return n;
}

}  // namespace

// The dead zone is in ten-thousandths of the axis, so 5000 ends at about 16383. What lies beyond
// is stretched over the full range: 24575 is 8192 past the edge out of 16384, half of 128, hence
// 64. A zone of 10000 leaves nothing to stretch and must give 0 even at full deflection.
TEST(AxisScale, TheDeadZoneReadsZeroAndTheRestIsStretched) {
    struct CASE {
        const char *name;
        int32_t value, range;
        uint32_t dead_zone;
        int32_t scaled;
    };
    const CASE cases[] = {
        {"centre", 0, 128, 5000, 0},
        {"full left", -32767, 128, 5000, -128},
        {"the lowest value", -32768, 128, 5000, -128},
        {"full right", 32767, 128, 5000, 128},
        {"40% is inside the zone", deflection(0.4), 128, 5000, 0},
        {"the zone's edge", 16383, 128, 5000, 0},
        {"75% is half way out", deflection(0.75), 128, 5000, 64},
        {"-75%", deflection(-0.75), 128, 5000, -64},
        {"no dead zone", 16384, 128, 0, 64},
        {"a zone over the whole range", 32767, 128, 10000, 0},
        {"no range", 32767, 0, 5000, 0},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jx_plat_input_axis_scale(c.value, c.range, c.dead_zone), c.scaled);
    }
}

TEST_F(RealInput, AVirtualJoystickReadsThroughTheDeadZone) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 32, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    ASSERT_EQ(jx_inp_init(&config), 1);
    ASSERT_EQ(jx_inp_joystick_count(), SDL_NumJoysticks());
    // SDL counts the opens of a joystick, so this handle, used to move the virtual axes and
    // buttons, can be closed without closing the one the module holds.
    SDL_Joystick *stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    // No window procedure runs here to report an activation, so the test makes the call itself.
    jx_inp_activate(1);

    struct CASE {
        const char *name;
        int axis;
        double fraction;
        uint16_t code;
        int value;
    };
    const CASE cases[] = {
        {"full left", 0, -1.0, JX_INP_JOY_LEFT, 128}, {"40% left is inside the dead zone", 0, -0.4, JX_INP_JOY_LEFT, 0},
        {"75% right", 0, 0.75, JX_INP_JOY_RIGHT, 64}, {"full up", 1, -1.0, JX_INP_JOY_UP, 128},
        {"Z down", 2, 1.0, JX_INP_JOY_Z_POS, 128},    {"Rz", 3, -0.75, JX_INP_JOY_RZ_NEG, 64},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // A virtual axis keeps its value until it is set again, so the deflection of the case
        // before has to be cleared.
        for (int a = 0; a < 4; ++a) SDL_JoystickSetVirtualAxis(stick, a, 0);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, c.axis, deflection(c.fraction)), 0) << SDL_GetError();
        jx_inp_update();
        // The cast makes the state byte unsigned: a full deflection of 128 would be -128 in a
        // signed char.
        EXPECT_EQ(uint8_t(jx_inp_held(c.code)), c.value);
    }
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, 31, SDL_PRESSED), 0);
    jx_inp_update();
    EXPECT_EQ(uint8_t(jx_inp_held(JX_INP_JOY_BUTTON1)), 128);
    // Button index 31, the last of the 32 attached, is code 508 + 31 = 539.
    EXPECT_EQ(uint8_t(jx_inp_held(539)), 128);
    EXPECT_EQ(jx_inp_held(JX_INP_JOY_BUTTON1 + 1), 0);

    // Unplugged: an empty record; plugged in again: it reads again.
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    jx_inp_update();
    EXPECT_EQ(jx_inp_held(JX_INP_JOY_BUTTON1), 0);
    // A button held when the joystick goes away has to show up as released, or the game would
    // never see it let go.
    EXPECT_EQ(jx_inp_released(JX_INP_JOY_BUTTON1), 1);
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 32, 0);
    ASSERT_GE(device, 0);
    stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
    jx_inp_update();  // taken again in this frame
    jx_inp_update();
    EXPECT_EQ(uint8_t(jx_inp_held(JX_INP_JOY_BUTTON1)), 128);
    SDL_JoystickClose(stick);
    jx_inp_deinit();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(RealInput, PushedKeyEventsReachTheKeyTableForEveryKeyOfTheMap) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(jx_inp_init(&config), 1);
    jx_inp_activate(1);
    // Baseline: with no key down before the loop, the counts of 1 and 0 below can come from the
    // pushed key alone.
    jx_inp_update();
    ASSERT_EQ(held_key_count(), 0);
    for (size_t i = 0; i < jx_plat_input_key_count(); ++i) {
        const JX_PLAT_KEY *k = jx_plat_input_key(i);
        SCOPED_TRACE(k->name);
        push_key(k->sdl_scancode, true);
        jx_inp_update();
        EXPECT_NE(jx_inp_held(k->scan_code), 0);
        EXPECT_EQ(held_key_count(), 1);
        push_key(k->sdl_scancode, false);
        jx_inp_update();
        EXPECT_EQ(jx_inp_released(k->scan_code), 1);
        EXPECT_EQ(held_key_count(), 0);
    }
    // A repeat changes nothing: a key that is up stays up.
    push_key(SDL_SCANCODE_SPACE, true, true);
    jx_inp_update();
    EXPECT_EQ(jx_inp_held(57), 0);
    jx_inp_deinit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Three motions of -10, 20 within one frame must add up to -30, 60. A direction code holds the
// size without the sign, so that reads as 30 on the left code and 60 on the down code.
TEST_F(RealInput, PushedMouseEventsAddUpOverAFrame) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(jx_inp_init(&config), 1);
    jx_inp_activate(1);
    for (int i = 0; i < 3; ++i) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = -10;
        e.motion.yrel = 20;
        SDL_PushEvent(&e);
    }
    // In the order of the engine's button codes. SDL numbers the middle button 2 and the right one
    // 3, so counting up from SDL_BUTTON_LEFT would swap the two.
    const uint8_t order[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    // The fourth button is pressed here and never released; the loop below goes through the first
    // three.
    b.button.button = order[3];
    SDL_PushEvent(&b);
    jx_inp_update();
    EXPECT_EQ(uint8_t(jx_inp_held(JX_INP_MOUSE_LEFT)), 30);
    EXPECT_EQ(uint8_t(jx_inp_held(JX_INP_MOUSE_DOWN)), 60);
    EXPECT_NE(jx_inp_held(JX_INP_MOUSE_BUTTON4), 0);
    jx_inp_update();
    EXPECT_EQ(jx_inp_held(JX_INP_MOUSE_LEFT), 0) << "the movement is this frame's";
    EXPECT_NE(jx_inp_held(JX_INP_MOUSE_BUTTON4), 0) << "a button stays down";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        b.button.button = order[i];
        b.type = SDL_MOUSEBUTTONDOWN;
        SDL_PushEvent(&b);
        jx_inp_update();
        EXPECT_NE(jx_inp_held(uint16_t(JX_INP_MOUSE_BUTTON1 + i)), 0);
        // SDL_PushEvent copies the event, so b can be changed and pushed again. Its state field
        // stays zero for presses too, which leaves the event type to tell a press from a release.
        b.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&b);
        jx_inp_update();
        EXPECT_EQ(jx_inp_released(uint16_t(JX_INP_MOUSE_BUTTON1 + i)), 1);
    }
    jx_inp_deinit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(ScanCodeMap, AgreesWithTheDikConstantsOfDinputH) {
    // The codes every caller names.
    struct NAMED {
        SDL_Scancode scancode;
        uint8_t code;
    };
    for (const NAMED n : {NAMED{SDL_SCANCODE_ESCAPE, 1}, NAMED{SDL_SCANCODE_RETURN, 28}, NAMED{SDL_SCANCODE_SPACE, 57},
                          NAMED{SDL_SCANCODE_F1, 59}, NAMED{SDL_SCANCODE_UP, 200}, NAMED{SDL_SCANCODE_DOWN, 208},
                          NAMED{SDL_SCANCODE_LEFT, 203}, NAMED{SDL_SCANCODE_RIGHT, 205}, NAMED{SDL_SCANCODE_LSHIFT, 42},
                          NAMED{SDL_SCANCODE_KP_ENTER, 0x9C}}) {
        SCOPED_TRACE(SDL_GetScancodeName(n.scancode));
        EXPECT_EQ(jx_plat_input_scan_code(n.scancode), n.code);
    }
    // Values that name no key, including those just outside either end of SDL's range, must give 0
    // and not index the table.
    EXPECT_EQ(jx_plat_input_scan_code(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(jx_plat_input_scan_code(-1), 0);
    EXPECT_EQ(jx_plat_input_scan_code(SDL_NUM_SCANCODES), 0);
    EXPECT_STREQ(jx_plat_input_key_name(200), "UP");
    EXPECT_EQ(jx_plat_input_key_name(0), nullptr);
    // A lower bound, because the loops over the map would pass without checking a thing if it were
    // empty.
    EXPECT_GE(jx_plat_input_key_count(), 110u);

    std::ifstream header(kDinputHeader);
    if (!header) GTEST_SKIP() << kDinputHeader << " (mingw-w64-common) is not installed";
    std::map<std::string, int> dik;
    // Takes hexadecimal definitions and leaves out aliases defined by another DIK_ name. "#define
    // DIK_ESCAPE 0x01" is stored as "ESCAPE" with the value 1.
    const std::regex define(R"(^#define\s+DIK_(\w+)\s+0x([0-9A-Fa-f]+))");
    std::string line;
    std::smatch m;
    while (std::getline(header, line))
        if (std::regex_search(line, m, define)) dik[m[1]] = std::stoi(m[2], nullptr, 16);
    ASSERT_GT(dik.size(), 100u);
    for (size_t i = 0; i < jx_plat_input_key_count(); ++i) {
        const JX_PLAT_KEY *k = jx_plat_input_key(i);
        SCOPED_TRACE(k->name);
        // Has to come before dik[k->name], which would insert a 0 for a missing name.
        ASSERT_EQ(dik.count(k->name), 1u) << "no DIK_ constant of that name";
        EXPECT_EQ(k->scan_code, dik[k->name]);
    }
}
