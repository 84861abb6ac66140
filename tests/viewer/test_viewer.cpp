// jxview under its own Xvfb (800 x 600 x 24, one mode, no window manager):
// the game's display road opens full screen, and the X screen, read with
// ImageMagick's import, is the picture scaled to the 800 x 600 virtual screen
// (a 400 x 300 picture doubled); the F9 snapshot holds the same pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

int run(const std::string &command) { return std::system(command.c_str()); }

pid_t start_viewer(const std::string &env, const std::string &args) {
    return jx_test_spawn(env, "exec " JX_GAME_DIR "/jxview " + args);
}

int wait_exit(pid_t pid) { return jx_test_wait_exit(pid, 10000); }

// The viewer's environment on the X server: its settings in the temporary U3
// folder, no boxes. It ends with its OpenGL context alive, as the game does:
// what Mesa and D-Bus keep for it is theirs, so the sanitizer build's leak
// check is off for this child (its own heap is checked by the memory manager
// at exit).
std::string viewer_env(const JX_XVFB &x, const JX_TEMP_DIR &dir) {
    return "DISPLAY=" + x.display + " U3_APP_DATA_PATH='" + dir.u3 +
           "' JX_NO_MESSAGE_BOX=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0";
}

// 1 when the X screen, read with import, equals the raw RGB file `want`
// within four seconds.
bool screen_shows(const JX_XVFB &x, const char *want) {
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (run("DISPLAY=" + x.display + " import -window root -depth 8 rgb:shot.rgb 2>/dev/null && cmp -s shot.rgb " +
                want) == 0)
            return true;
    }
    return false;
}

}  // namespace

TEST(Viewer, ShowsThePictureFullScreenUnderXvfb) {
    for (const char *tool : {"Xvfb", "convert", "import", "cmp"})
        if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    // A picture with edges everywhere: a gradient with two blocks.
    ASSERT_EQ(run("convert -size 400x300 gradient:red-blue -fill yellow -draw 'rectangle 10,10 60,40' "
                  "-fill '#20E040' -draw 'rectangle 300,200 399,299' -depth 8 PNG24:pic.png"),
              0);
    ASSERT_EQ(run("convert pic.png -sample 200% -depth 8 rgb:want.rgb"), 0);
    JX_XVFB x;
    ASSERT_TRUE(x.start("800x600x24")) << "Xvfb did not start";
    pid_t viewer = start_viewer(viewer_env(x, dir), "pic.png --seconds 6 --snapshot-frame 20");
    EXPECT_TRUE(screen_shows(x, "want.rgb")) << "the X screen never showed the doubled picture";
    EXPECT_EQ(wait_exit(viewer), 0);
    ASSERT_EQ(run("convert '" + dir.u3 + "/Snap0000.tga' -auto-orient -depth 8 rgb:snap.rgb"), 0);
    EXPECT_EQ(run("cmp -s snap.rgb want.rgb"), 0) << "the F9 snapshot differs from the picture";
}

// A fresh account (no settings file) on a 1024 x 768 screen, the one mode:
// the full-screen window sits at the mode's corner, so the 800 x 600 picture
// is whole and centred at (112, 84); it used to land at (224, 168), clipped,
// with the window left at its centred windowed place. The still picture is
// drawn a few times (when a message comes), not a hundred times a second.
TEST(Viewer, FullScreenWindowSitsAtTheCornerOfALargerMode) {
    for (const char *tool : {"Xvfb", "convert", "import", "cmp"})
        if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    ASSERT_EQ(run("convert -size 400x300 gradient:red-blue -fill yellow -draw 'rectangle 10,10 60,40' "
                  "-depth 8 PNG24:pic.png"),
              0);
    ASSERT_EQ(run("convert -size 1024x768 xc:black \\( pic.png -sample 200% \\) -geometry +112+84 -composite "
                  "-depth 8 rgb:want.rgb"),
              0);
    JX_XVFB x;
    ASSERT_TRUE(x.start("1024x768x24")) << "Xvfb did not start";
    pid_t viewer = start_viewer(viewer_env(x, dir), "pic.png --seconds 5 --count-frames 2>frames.txt");
    EXPECT_TRUE(screen_shows(x, "want.rgb")) << "the X screen never showed the whole picture centred in the mode";
    EXPECT_EQ(wait_exit(viewer), 0);
    std::string said;
    ASSERT_TRUE(jx_test_read_file("frames.txt", &said));
    long frames = -1;
    ASSERT_EQ(std::sscanf(said.c_str(), "jxview: %ld frames drawn", &frames), 1) << said;
    EXPECT_GE(frames, 1);
    EXPECT_LT(frames, 50) << "a still picture drawn again and again";
}

// Exit codes: usage asked for succeeds, a usage error is 2, a picture that
// cannot be read is 1.
TEST(Viewer, ExitCodesOfTheCommandLine) {
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    struct {
        const char *args;
        int code;
    } cases[] = {
        {"--help", 0},
        {"-h", 0},
        {"", 2},
        {"--seconds abc pic.png", 2},
        {"--seconds", 2},
        {"--snapshot-frame -3 pic.png", 2},
        {"--bogus pic.png", 2},
        {"a.png b.png", 2},
        {"no-such-picture.png", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        pid_t viewer = start_viewer("JX_NO_MESSAGE_BOX=1", std::string(c.args) + " >/dev/null 2>&1");
        EXPECT_EQ(wait_exit(viewer), c.code);
    }
}

TEST(Viewer, AMissingPictureEndsWithOne) {
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    pid_t viewer = start_viewer("JX_NO_MESSAGE_BOX=1", "no-such-picture.png 2>/dev/null");
    EXPECT_EQ(wait_exit(viewer), 1);
}
