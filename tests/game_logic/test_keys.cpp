// The key array: the mapping of one frame's input, the decay, the clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "game/game_hooks.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"

namespace {

// One frame's fake input: codes held now, codes released this frame, the
// first code down, the player's control bytes.
struct FAKE_INPUT {
    std::set<int> held, released;
    int first = 0;
    uint8_t controls[CONTROL_COUNT] = {};
    int swapped = 0;
};
// The callbacks below take no context argument, so they read the frame's input from this one
// global. A test edits it between frames.
FAKE_INPUT g_in;
int g_help_screens;

int held(int code) { return g_in.held.count(code) ? 1 : 0; }
int released(int code) { return g_in.released.count(code) ? 1 : 0; }
int first_pressed() { return g_in.first; }
const uint8_t *controls() { return g_in.controls; }
int swapped() { return g_in.swapped; }
void help_screen() { g_help_screens++; }

// A test fills g_in, calls frame() and reads the result in mapa_teclado. SetUp puts back the empty
// input, the default game state and a zeroed key array, so nothing carries over from the test
// before.
class KeyArray : public testing::Test {
protected:
    void SetUp() override {
        g_in = FAKE_INPUT{};
        g_help_screens = 0;
        // Static because Keys_Set_Input is handed its address, and the input is read long after
        // SetUp has returned.
        static const KEYS_INPUT input = {
            .held = held,
            .released = released,
            .first_pressed = first_pressed,
            .controls = controls,
            .mouse_swapped = swapped,
        };
        Keys_Set_Input(&input);
        GAME_HOOKS hooks = {};
        hooks.show_text_screen = help_screen;
        Game_Hooks_Install(&hooks);
        Game_State_Defaults();
        std::memset(mapa_teclado, 0, sizeof mapa_teclado);
        last_step_count = 0;
    }
    void TearDown() override {
        Keys_Set_Input(nullptr);
        Game_Hooks_Install(nullptr);
        last_step_count = 0;
    }
    // One pass of the main loop's key handling.
    void frame() {
        // Clearing comes first: with the order reversed, the clearing would wipe entries that this
        // frame's mapping has just set.
        Keys_Clear();
        Keys_Map();
    }
};

struct STRENGTH {
    const char *what;
    // Goes into last_step_count, the number of logic steps that the strength of a fully pressed
    // direction depends on.
    int32_t previous_steps;
    uint8_t left, right, up, down;
    int entry;
    uint8_t value;
    int silent_entry;  // stays 0
};

// The expected strengths fit 12 + 4 x steps: 3 steps give 24 and 20 steps give 92. As
// Arrow_Keys_Decay takes 4 a call, 12 are left after that many decays. No step gives 32, the value
// the same sum has for 5 steps. A control byte of 50 is written as it is, whatever the step count.
TEST_F(KeyArray, StrengthFromTheControls) {
    const STRENGTH cases[] = {
        {"left wins over right", 3, 0x80, 0x80, 0, 0, KEY_LEFT, 24, KEY_RIGHT},
        {"up wins over down", 3, 0, 0, 0x80, 0x80, KEY_UP, 24, KEY_DOWN},
        {"after 20 steps", 20, 0, 0xFF, 0, 0, KEY_RIGHT, 92, KEY_LEFT},
        {"after no step", 0, 0, 0x80, 0, 0, KEY_RIGHT, 32, KEY_LEFT},
        {"a partial deflection writes itself", 20, 0, 0, 0, 50, KEY_DOWN, 50, KEY_UP},
    };
    for (const STRENGTH &c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each case, because the direction entries outlive Keys_Clear outside menus
        // and would leak into the next case.
        SetUp();
        last_step_count = c.previous_steps;
        g_in.controls[CONTROL_LEFT] = c.left;
        g_in.controls[CONTROL_RIGHT] = c.right;
        g_in.controls[CONTROL_UP] = c.up;
        g_in.controls[CONTROL_DOWN] = c.down;
        frame();
        EXPECT_EQ(mapa_teclado[c.entry], c.value);
        EXPECT_EQ(mapa_teclado[c.silent_entry], 0);
    }
}

TEST_F(KeyArray, DecayAndClearing) {
    g_in.controls[CONTROL_DOWN] = 50;
    frame();
    // Each decay takes 4, so six of them bring 50 down to 50 - 24 = 26.
    for (int i = 0; i < 6; i++) {
        Arrow_Keys_Decay();
    }
    EXPECT_EQ(mapa_teclado[KEY_DOWN], 26);
    // Less than one decay of 4: the entry has to stop at 0 and not wrap round to 255.
    mapa_teclado[KEY_LEFT] = 3;
    mapa_teclado[KEY_RIGHT] = 200;  // negative as a signed byte
    Arrow_Keys_Decay();
    EXPECT_EQ(mapa_teclado[KEY_LEFT], 0);
    EXPECT_EQ(mapa_teclado[KEY_RIGHT], 0);

    g_in.controls[CONTROL_DOWN] = 0;
    mapa_teclado[KEY_DOWN] = 26;
    Keys_Clear();
    EXPECT_EQ(mapa_teclado[KEY_DOWN], 26) << "strengths survive outside menus";
    menu_open = 1;
    Keys_Clear();
    EXPECT_EQ(mapa_teclado[KEY_DOWN], 0) << "and are cleared inside one";
    for (int k : {KEY_SPACE, KEY_ESC, KEY_P, KEY_ENTER, KEY_TAB, KEY_A, KEY_F5, KEY_F8, KEY_PAD3}) {
        mapa_teclado[k] = 1;
    }
    // The menu is still open here, so this covers the clearing inside a menu.
    Keys_Clear();
    for (int k : {KEY_SPACE, KEY_ESC, KEY_P, KEY_ENTER, KEY_TAB, KEY_A, KEY_F5, KEY_F8, KEY_PAD3}) {
        EXPECT_EQ(mapa_teclado[k], 0) << k;
    }
}

TEST_F(KeyArray, ReleasedKeysAndHeldKeys) {
    // P, F1, L and I act on release; Esc, Enter and Tab while held.
    g_in.held = {KEY_P, KEY_F1, KEY_ESC, KEY_ENTER, KEY_TAB};
    frame();
    EXPECT_EQ(mapa_teclado[KEY_P], 0);
    EXPECT_EQ(g_help_screens, 0);
    EXPECT_EQ(mapa_teclado[KEY_ESC], 1);
    EXPECT_EQ(mapa_teclado[KEY_ENTER], 1);
    EXPECT_EQ(mapa_teclado[KEY_TAB], 1);
    g_in.held.clear();
    g_in.released = {KEY_P, KEY_F1};
    frame();
    EXPECT_EQ(mapa_teclado[KEY_P], 1);
    EXPECT_EQ(g_help_screens, 1);
    EXPECT_EQ(mapa_teclado[KEY_ESC], 0);

    // Ctrl+Shift+I toggles once per release of I; Ctrl+Shift+L asks to finish.
    g_in.held = {KEY_LCTRL, KEY_LSHIFT, KEY_I};
    g_in.released.clear();
    frame();
    frame();
    EXPECT_EQ(invulnerable, 0);
    g_in.held = {KEY_LCTRL, KEY_LSHIFT};
    g_in.released = {KEY_I, KEY_L};
    frame();
    EXPECT_EQ(invulnerable, 1);
    EXPECT_EQ(mapa_teclado[KEY_F5], 1);
    // With no release in the next frame the finish request in KEY_F5 is gone, whereas invulnerable
    // is a state and keeps its value.
    g_in.released.clear();
    frame();
    EXPECT_EQ(invulnerable, 1);
    EXPECT_EQ(mapa_teclado[KEY_F5], 0);
    g_in.held = {KEY_LSHIFT};
    g_in.released = {KEY_I};
    frame();
    EXPECT_EQ(invulnerable, 1) << "without Ctrl nothing toggles";
}

TEST_F(KeyArray, AnyKeyAndTheMenu) {
    for (int code : {KEY_ENTER, KEY_SPACE, KEY_ESC, KEY_F1, INPUT_MOUSE_LEFT}) {
        g_in.released = {code};
        // Asks the input directly, so no frame() is needed between the codes.
        EXPECT_EQ(Any_Key_Pressed(), 1) << code;
    }
    g_in.released = {KEY_A};
    EXPECT_EQ(Any_Key_Pressed(), 0);
    g_in.released = {INPUT_MOUSE_LEFT};
    g_in.swapped = 1;
    EXPECT_EQ(Any_Key_Pressed(), 0) << "swapped buttons: the primary is the other one";
    g_in.released = {INPUT_MOUSE_RIGHT};
    EXPECT_EQ(Any_Key_Pressed(), 1);

    // In a menu a released key is Enter; the controls' fire and enter are not.
    menu_open = 1;
    g_in.swapped = 0;
    g_in.released = {KEY_ESC};
    g_in.controls[CONTROL_FIRE] = 0x80;
    frame();
    EXPECT_EQ(mapa_teclado[KEY_ENTER], 1);
    EXPECT_EQ(mapa_teclado[KEY_SPACE], 0);
    menu_open = 0;
    g_in.released.clear();
    // Fire is still at 0x80 from the menu frame; closing the menu is what lets it through to
    // KEY_SPACE.
    frame();
    EXPECT_EQ(mapa_teclado[KEY_SPACE], 1);

    // Any input down in attract mode, or during the ending, sets entry 30.
    g_in.first = 408;
    frame();
    EXPECT_EQ(mapa_teclado[KEY_A], 0);
    end_countdown = 100;
    frame();
    EXPECT_EQ(mapa_teclado[KEY_A], 1);
    // The ending is switched off again so that attract mode alone accounts for the last result.
    end_countdown = END_COUNTDOWN_OFF;
    attract_mode = 1;
    frame();
    EXPECT_EQ(mapa_teclado[KEY_A], 1);
}

}  // namespace
