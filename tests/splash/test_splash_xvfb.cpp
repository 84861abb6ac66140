// The splash window under a private Xvfb (1024 x 768, no window manager): the
// X screen, read with ImageMagick's import, shows the picture centred and the
// text line's pixels in the colour of the splash section.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/display/jx_dsp_splash.h"
#include "support/leak_check.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

// The X server must outlive SDL's video, which the window layer shuts down in
// its own exit hook: a static made before that hook is registered is
// destroyed after it has run.
JX_XVFB g_xvfb;

TEST(SplashXvfb, TheWindowIsCentredWithItsTextInTheGivenColour) {
    for (const char *tool : {"Xvfb", "import"})
        if (!jx_test_have(tool)) GTEST_SKIP() << tool << " not found";
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    // What D-Bus and the X libraries keep for SDL's video is theirs, not a leak of ours.
    LEAK_CHECK_OFF x_libraries;
    JX_XVFB &x = g_xvfb;
    ASSERT_TRUE(x.start("1024x768x24")) << "Xvfb did not start";
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // A dark blue 320 x 200 picture and a line of text in 255/128/0.
    JX_BITMAP b{};
    JX_RECT size{0, 0, 320, 200};
    ASSERT_EQ(jx_bit_alloc(&b, &size, 24), 1);
    for (int i = 0; i < 320 * 200; i++) b.pixels[i * 3 + 2] = 96;
    ASSERT_EQ(jx_bit_save(&b, ".\\splash.tga", nullptr, JX_BIT_SAVE_SOFTWARE), 1);
    jx_bit_free(&b);
    ASSERT_TRUE(jx_test_write_file(dir.path, "texts.txt",
                                   "[Splash_en]\nBitmap=.\\splash.tga\nText=KELMORA LOADING\nPosX=20\nPosY=160\n"
                                   "ColorR=255\nColorG=128\nColorB=0\n"));
    JX_DSP_APP app{};
    ASSERT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 1);
    bool centred = false, text = false;
    for (int i = 0; i < 40 && !(centred && text); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        jx_plat_window()->pump();
        jx_dsp_splash_paint(jx_dsp_splash_window());
        std::string cmd = "DISPLAY=" + x.display + " import -window root -depth 8 rgb:shot.rgb 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) continue;
        std::string shot;
        if (!jx_test_read_file(dir.path + "/shot.rgb", &shot) || shot.size() != 1024u * 768 * 3) continue;
        auto px = [&](int px_x, int px_y) { return shot.substr((static_cast<size_t>(px_y) * 1024 + px_x) * 3, 3); };
        const std::string blue("\0\0\x60", 3), black(3, '\0');
        int x0 = (1024 - 320) / 2, y0 = (768 - 200) / 2;
        centred = px(x0, y0) == blue && px(x0 + 319, y0 + 199) == blue && px(x0 - 1, y0) == black &&
                  px(x0 + 320, y0 + 199) == black && px(x0, y0 - 1) == black && px(x0, y0 + 200) == black;
        text = false;
        for (int ty = y0 + 160; ty < y0 + 185 && !text; ty++)
            for (int tx = x0 + 20; tx < x0 + 200 && !text; tx++) text = px(tx, ty) == std::string("\xFF\x80\x00", 3);
    }
    EXPECT_TRUE(centred) << "the picture is not at ((1024 - 320) / 2, (768 - 200) / 2)";
    EXPECT_TRUE(text) << "no pixel of the text line in 255/128/0";
    jx_dsp_splashoff();
}

}  // namespace
