// jxview under its own Xvfb (800 x 600 x 24, one mode, no window manager):
// the game's display road opens full screen, and the X screen, read with
// ImageMagick's import, is the picture scaled to the 800 x 600 virtual screen
// (a 400 x 300 picture doubled); the F9 snapshot holds the same pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

bool have(const char *tool) { return jx_test_have(tool); }
int run(const std::string &command) { return jx_test_run(command); }
pid_t start_viewer(const std::string &env, const std::string &args) {
    return jx_test_spawn(env, "exec " JX_GAME_DIR "/jxview " + args);
}
int wait_exit(pid_t pid) { return jx_test_wait_exit(pid, 10000); }

}  // namespace

TEST(Viewer, ShowsThePictureFullScreenUnderXvfb) {
    for (const char *tool : {"Xvfb", "convert", "import", "cmp"})
        if (!have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    // A picture with edges everywhere: a gradient with two blocks.
    ASSERT_EQ(run("convert -size 400x300 gradient:red-blue -fill yellow -draw 'rectangle 10,10 60,40' "
                  "-fill '#20E040' -draw 'rectangle 300,200 399,299' -depth 8 PNG24:pic.png"), 0);
    ASSERT_EQ(run("convert pic.png -sample 200% -depth 8 rgb:want.rgb"), 0);
    JX_XVFB x;
    ASSERT_TRUE(x.start()) << "Xvfb did not start";
    // The viewer ends with its OpenGL context alive, as the game does: what
    // Mesa and D-Bus keep for it is theirs, so the sanitizer build's leak
    // check is off for this child (its own heap is checked by the memory
    // manager at exit).
    std::string env = "DISPLAY=" + x.display + " U3_APP_DATA_PATH='" + dir.u3 +
                      "' JX_NO_MESSAGE_BOX=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0";
    pid_t viewer = start_viewer(env, "pic.png --seconds 6 --snapshot-frame 20");
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = run("DISPLAY=" + x.display + " import -window root -depth 8 rgb:shot.rgb 2>/dev/null && "
                    "cmp -s shot.rgb want.rgb") == 0;
    }
    EXPECT_TRUE(shown) << "the X screen never showed the doubled picture";
    EXPECT_EQ(wait_exit(viewer), 0);
    ASSERT_EQ(run("convert '" + dir.u3 + "/Snap0000.tga' -auto-orient -depth 8 rgb:snap.rgb"), 0);
    EXPECT_EQ(run("cmp -s snap.rgb want.rgb"), 0) << "the F9 snapshot differs from the picture";
}

TEST(Viewer, AMissingPictureEndsWithOne) {
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    pid_t viewer = start_viewer("JX_NO_MESSAGE_BOX=1", "no-such-picture.png 2>/dev/null");
    EXPECT_EQ(wait_exit(viewer), 1);
}
