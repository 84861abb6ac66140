// worldview under its own Xvfb (800 x 600 x 24, no window manager): the
// game's display road opens full screen on a content level, and the X
// screen, read with ImageMagick's import, holds exactly the frame that the
// snapshot wrote (the world stands still after it); F9, pressed through
// xdotool, writes the same frame into the per-user folder, an arrow key
// moves the camera and Esc ends the program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

std::string environment(const JX_XVFB &x, const JX_TEMP_DIR &dir) {
    // Mesa and D-Bus keep memory for the live context until the end: the
    // sanitizer build's leak check is off for the child (the memory manager
    // checks its own heap at exit).
    return "cd '" JX_GAME_DIR "' && DISPLAY=" + x.display + " U3_APP_DATA_PATH='" + dir.u3 +
           "' JX_NO_MESSAGE_BOX=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0";
}

TEST(WorldView, TheXScreenShowsTheSnapshotOfAContentLevel) {
    for (const char *tool : {"Xvfb", "convert", "import", "cmp", "xdotool"})
        if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    JX_XVFB x;
    ASSERT_TRUE(x.start("800x600x24")) << "Xvfb did not start";
    const std::string snap = dir.path + "/snap.tga";
    pid_t view =
        jx_test_spawn(environment(x, dir), "exec ./worldview 1 --seconds 20 --snapshot '" + snap + "' >/dev/null");
    bool same = false;
    for (int i = 0; i < 60 && !same; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!std::filesystem::exists(snap) || std::filesystem::file_size(snap) < 800 * 600 * 3) continue;
        same = jx_test_run("DISPLAY=" + x.display +
                           " import -window root -depth 8 rgb:shot.rgb 2>/dev/null && "
                           "convert '" +
                           snap + "' -auto-orient -depth 8 rgb:snap.rgb && cmp -s shot.rgb snap.rgb") == 0;
    }
    ASSERT_TRUE(same) << "the X screen never showed the snapshot's frame";
    // F9 as a player presses it.
    const std::string f9 = dir.u3 + "/Snap0000.tga";
    ASSERT_EQ(jx_test_run("DISPLAY=" + x.display + " xdotool key F9"), 0);
    bool written = false;
    for (int i = 0; i < 40 && !written; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        written = std::filesystem::exists(f9) && std::filesystem::file_size(f9) >= 800 * 600 * 3 &&
                  jx_test_run("convert '" + f9 +
                              "' -auto-orient -depth 8 rgb:f9.rgb 2>/dev/null && cmp -s f9.rgb shot.rgb") == 0;
    }
    EXPECT_TRUE(written) << "F9 wrote no snapshot equal to the X screen";
    // An arrow key moves the camera: the screen changes.
    ASSERT_EQ(jx_test_run("DISPLAY=" + x.display + " xdotool key Left Left Left"), 0);
    bool moved = false;
    for (int i = 0; i < 40 && !moved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        moved = jx_test_run("DISPLAY=" + x.display +
                            " import -window root -depth 8 rgb:moved.rgb 2>/dev/null && "
                            "! cmp -s moved.rgb shot.rgb") == 0;
    }
    EXPECT_TRUE(moved) << "the arrow keys did not move the camera";
    // Esc ends it in order.
    ASSERT_EQ(jx_test_run("DISPLAY=" + x.display + " xdotool key Escape"), 0);
    // And the frame is a level, not a blank screen: many colours.
    EXPECT_EQ(jx_test_run("test $(convert '" + snap + "' -format %k info:) -gt 1000"), 0);
    EXPECT_EQ(jx_test_wait_exit(view, 15000), 0);
}

TEST(WorldView, ALevelThatCannotBeLoadedEndsWithOne) {
    if (!jx_test_have("Xvfb")) GTEST_SKIP() << "Xvfb not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    JX_XVFB x;
    ASSERT_TRUE(x.start("800x600x24"));
    pid_t view = jx_test_spawn(environment(x, dir), "exec ./worldview level\\\\none.map --seconds 5 2>/dev/null");
    EXPECT_EQ(jx_test_wait_exit(view, 15000), 1);
}

}  // namespace
