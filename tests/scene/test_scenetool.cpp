// scenetool under private Xvfb servers: the main menu over a content level's
// running scene, against the same scene without the menu. The two snapshots
// differ only where the menu's lines lie, the selected line is drawn in the
// glyphs' white, and both go into a contact sheet under the build folder
// for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

// Each run has its own runtime folder: the single-copy lock lives there.
std::string environment(const JX_XVFB &x, const std::string &folder) {
    std::filesystem::create_directories(folder + "/u3");
    std::filesystem::create_directories(folder + "/run");
    std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
    return "cd '" JX_GAME_DIR "' && DISPLAY=" + x.display + " U3_APP_DATA_PATH='" + folder + "/u3' XDG_RUNTIME_DIR='" +
           folder + "/run' JX_NO_MESSAGE_BOX=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0";
}

long pixels_differing(const std::string &a, const std::string &b) {
    int status = 0;
    const std::string out =
        jx_test_run_command("compare -metric AE -fuzz 2% '" + a + "' '" + b + "' null: 2>&1", &status);
    return std::atol(out.c_str());
}

TEST(SceneTool, TheMainMenuOverALevelsScene) {
    for (const char *tool : {"Xvfb", "convert", "compare", "montage"})
        if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    JX_XVFB x1, x2;
    ASSERT_TRUE(x1.start("800x600x24"));
    ASSERT_TRUE(x2.start("800x600x24"));
    const std::string menu = dir.path + "/menu.tga", plain = dir.path + "/plain.tga";
    pid_t a = jx_test_spawn(environment(x1, dir.path + "/a"),
                            "exec ./scenetool 1 --menu main --seconds 1 --snapshot '" + menu + "' >/dev/null");
    pid_t b = jx_test_spawn(environment(x2, dir.path + "/b"),
                            "exec ./scenetool 1 --seconds 1 --snapshot '" + plain + "' >/dev/null");
    EXPECT_EQ(jx_test_wait_exit(a, 120000), 0);
    EXPECT_EQ(jx_test_wait_exit(b, 120000), 0);
    ASSERT_TRUE(std::filesystem::exists(menu));
    ASSERT_TRUE(std::filesystem::exists(plain));
    ASSERT_EQ(
        jx_test_run("convert '" + menu + "' -auto-orient menu.png && convert '" + plain + "' -auto-orient plain.png"),
        0);
    const std::string sheet = JX_BINARY_DIR "/tests/scene/scene_contact_sheet.png";
    EXPECT_EQ(jx_test_run("montage menu.png plain.png -tile 2x1 -geometry 400x300+4+4 '" + sheet + "'"), 0);

    // The menu's lines: text y 14 to 108 and x 24 to 146 (text units of
    // 5 pixels), with a margin.
    const std::string box = "rectangle 100,60 740,545";
    ASSERT_EQ(jx_test_run("convert menu.png -crop 640x485+100+60 +repage menu_in.png && "
                          "convert plain.png -crop 640x485+100+60 +repage plain_in.png && "
                          "convert menu.png -fill black -draw '" +
                          box +
                          "' menu_out.png && "
                          "convert plain.png -fill black -draw '" +
                          box + "' plain_out.png"),
              0);
    EXPECT_GT(pixels_differing("menu_in.png", "plain_in.png"), 30000);
    EXPECT_LT(pixels_differing("menu_out.png", "plain_out.png"), 200);
    // The selected first line (text y 14 to 28) in the glyphs' white.
    int status = 0;
    const std::string white = jx_test_run_command(
        "convert menu.png -crop 500x70+150+70 +repage -fuzz 8% -fill black +opaque white -fill white -opaque white "
        "-format '%[fx:int(mean*w*h)]' info:",
        &status);
    EXPECT_GT(std::atol(white.c_str()), 3000) << white;
}

// A player's keys: Esc opens the menu over the game, Down and Enter go to
// the options page.
TEST(SceneTool, TheKeyboardWorksTheMenu) {
    for (const char *tool : {"Xvfb", "xdotool"})
        if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    JX_XVFB x;
    ASSERT_TRUE(x.start("800x600x24"));
    const std::string out = dir.path + "/out.txt";
    pid_t p = jx_test_spawn(environment(x, dir.path + "/a"), "exec ./scenetool 1 --seconds 9 >'" + out + "'");
    const std::string keys = "DISPLAY=" + x.display +
                             " xdotool sleep 4 keydown Escape sleep 0.2 keyup Escape sleep 1.2 "
                             "keydown Down sleep 0.08 keyup Down sleep 1 keydown Return sleep 0.2 keyup Return";
    EXPECT_EQ(jx_test_run(keys), 0);
    EXPECT_EQ(jx_test_wait_exit(p, 60000), 0);
    std::string text;
    ASSERT_TRUE(jx_test_read_file(out, &text));
    EXPECT_NE(text.find("menu open on page 4"), std::string::npos) << text;
}

}  // namespace
