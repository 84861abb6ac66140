// jxinput under its own Xvfb (no window manager): keys and a click sent with
// xdotool, and a relative mouse motion, come out as their input codes; Alt+F4
// closes the window and the program ends with 0.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

std::string read_file(const std::string &name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// 1 once some line of `out` holds `item` (" 57(SPACE)", " 402=").
bool printed(const std::string &out, const std::string &item) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(" held:") != std::string::npos && (line + " ").find(item) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(Jxinput, PrintsTheCodesOfKeysAndMouseSentUnderXvfb) {
    for (const char *tool : {"Xvfb", "xdotool"})
        if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    JX_XVFB x;
    ASSERT_TRUE(x.start("800x600x24")) << "Xvfb did not start";
    const std::string out = dir.path + "/out.txt";
    // What the X libraries keep at exit is theirs: the leak check is off for
    // the child in the sanitizer build.
    pid_t program =
        jx_test_spawn("DISPLAY=" + x.display + " SDL_VIDEODRIVER=x11 JX_NO_MESSAGE_BOX=1 ASAN_OPTIONS=detect_leaks=0",
                      "exec " JX_GAME_DIR "/jxinput --seconds 30 >'" + out + "' 2>&1");
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready = read_file(out).find("ready") != std::string::npos;
    }
    ASSERT_TRUE(ready) << read_file(out);
    struct KEY {
        const char *keysym;
        const char *printed;
    };
    const KEY keys[] = {
        {"Escape", " 1(ESCAPE)"},
        {"Return", " 28(RETURN)"},
        {"space", " 57(SPACE)"},
        {"F1", " 59(F1)"},
        {"Up", " 200(UP)"},
        {"Down", " 208(DOWN)"},
        {"Left", " 203(LEFT)"},
        {"Right", " 205(RIGHT)"},
        {"a", " 30(A)"},
        {"KP_Enter", " 156(NUMPADENTER)"},
        {"Control_R", " 157(RCONTROL)"},
        {"Home", " 199(HOME)"},
        {"Delete", " 211(DELETE)"},
        {"KP_Divide", " 181(DIVIDE)"},
        {"Shift_L", " 42(LSHIFT)"},
    };
    // The focus as a window manager would give it; then each key is held for
    // a few frames.
    std::string xdo =
        "DISPLAY=" + x.display + " xdotool mousemove 200 200 search --sync --name jxinput windowfocus --sync";
    for (const KEY &k : keys)
        xdo += std::string(" keydown ") + k.keysym + " sleep 0.2 keyup " + k.keysym + " sleep 0.05";
    xdo += " mousemove_relative --sync -- -40 0 sleep 0.1 mousedown 1 sleep 0.2 mouseup 1 sleep 0.1";
    ASSERT_EQ(std::system(xdo.c_str()), 0);
    ASSERT_EQ(
        std::system(("DISPLAY=" + x.display + " xdotool keydown alt keydown F4 sleep 0.1 keyup F4 keyup alt").c_str()),
        0);
    EXPECT_EQ(jx_test_wait_exit(program, 10000), 0) << "Alt+F4 ends it";
    std::string text = read_file(out);
    for (const KEY &k : keys) EXPECT_TRUE(printed(text, k.printed)) << k.keysym << "\n" << text;
    EXPECT_TRUE(printed(text, " 402=")) << "a motion to the left\n" << text;
    EXPECT_TRUE(printed(text, " 408=128")) << "the left button\n" << text;
}
