// The splash screen on the headless fakes: widening, the centred borderless
// window, the text and its colour word, the copy onto the virtual screen at
// the mode's centre, what refuses a splash, and splash off before the display
// exists. The timer on the platform's real timer thread.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "display/display_fixture.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_mem.h"
#include "engine/display_state/dsp_state.h"
#include "engine/display/jx_dsp_splash.h"
#include "platform/plat_splash.h"
#include "platform/plat_time.h"
#include "support/message_recorder.h"

namespace {

// Puts the fake splash table over the display fixture, with its log reset before each test. A test
// writes a picture and a section file, calls splashon, then reads the splash globals, the fake
// windows and the paint log.
class SplashTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        jx_plat_splash_fake_reset();
        jx_plat_splash_use(jx_plat_splash_fake());
    }
    void TearDown() override {
        // The splash goes first, while the fake that showed it is still installed; nullptr then
        // brings the real table back. This also clears up after a test that stopped at a failed
        // ASSERT.
        jx_dsp_splashoff();
        jx_plat_splash_use(nullptr);
        DisplayTest::TearDown();
    }
    // An 8-bit picture of w x h whose pixel (x, y) is index 1 + (x + y) % 200,
    // palette colour i = (i, 255 - i, 7).
    void picture(const char *name, int w, int h) {
        JX_BITMAP b{};
        JX_RECT size{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
        ASSERT_EQ(jx_bit_alloc(&b, &size, 8), 1);
        // Indices run from 1 to 200, so a 0 found later in the bitmap can only come from the
        // widening.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) b.pixels[y * w + x] = static_cast<uint8_t>(1 + (x + y) % 200);
        b.palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB);
        for (int i = 0; i < 256; i++) {
            b.palette->colors[i * 3] = static_cast<uint8_t>(i);
            b.palette->colors[i * 3 + 1] = static_cast<uint8_t>(255 - i);
            b.palette->colors[i * 3 + 2] = 7;
        }
        ASSERT_EQ(jx_bit_save(&b, name, nullptr, JX_BIT_SAVE_SOFTWARE), 1);
        jx_bit_free(&b);
    }
    // Each call writes the whole file anew, so keys from an earlier call in the same test do not
    // carry over.
    void texts(const std::string &section_body) {
        ASSERT_TRUE(jx_test_write_file(dir->path, "texts.txt", "[Splash_en]\n" + section_body));
    }
};

TEST_F(SplashTest, NarrowPictureIsWidenedAndTheWindowCentredWithItsText) {
    // 318 is not a multiple of 4, so the width goes up to 320 and columns 318 and 319 are added.
    picture(".\\splash.pcx", 318, 200);
    texts("Bitmap=.\\splash.pcx\nText=Loading\nPosX=12\nPosY=170\nColorR=255\nColorG=128\nColorB=0\n");
    ASSERT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 1);
    EXPECT_EQ(jx_dsp_splash_bitmap.w, 320);
    EXPECT_EQ(jx_dsp_splash_bitmap.h, 200);
    ASSERT_NE(jx_dsp_splash_bitmap.palette, nullptr);
    EXPECT_EQ(jx_dsp_splash_bitmap.palette->ref_count, 1u) << "the narrow picture's reference went with it";
    EXPECT_EQ(jx_dsp_splash_bitmap.pixels[317], 1 + 317 % 200) << "the picture stands at the top-left";
    EXPECT_EQ(jx_dsp_splash_bitmap.pixels[318], 0);
    // Red stands in the low byte: 255 + 128 * 256 + 0 * 65536 = 33023.
    EXPECT_EQ(jx_dsp_splash_color(), 33023u);

    JX_FAKE_WINDOW *w = jx_plat_window_fake_of(jx_dsp_splash_window());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->topmost);
    EXPECT_EQ(w->style & (WS_CAPTION | WS_THICKFRAME), 0u) << "borderless";
    EXPECT_EQ(w->rect.left, (1024 - 320) / 2);
    EXPECT_EQ(w->rect.top, (768 - 200) / 2);
    EXPECT_EQ(w->rect.right - w->rect.left, 320);
    EXPECT_EQ(w->rect.bottom - w->rect.top, 200);
    EXPECT_EQ(jx_plat_window_fake()->cursor_shown, 0);
    EXPECT_EQ(jx_plat_window_fake()->priority, REALTIME_PRIORITY_CLASS)
        << "recorded; the platform never runs real-time";

    const JX_PLAT_SPLASH_FAKE_LOG *p = jx_plat_splash_fake_log();
    // Nothing here calls the paint function, so splashon itself must have led to a paint; how many
    // there are is left open.
    ASSERT_GE(p->paints, 1u);
    EXPECT_EQ(p->w, 320);
    EXPECT_STREQ(p->text, "Loading");
    EXPECT_EQ(p->x, 12);
    EXPECT_EQ(p->y, 170);
    EXPECT_EQ(p->color, 33023u);
    const uint8_t first[3] = {1, 254, 7};  // index 1 through the picture's palette
    EXPECT_EQ(std::memcmp(p->first_pixel, first, 3), 0);
    // The window shows the widening's columns black, not in index 0's colour.
    uint8_t *rgb = jx_dsp_splash_rgb(&jx_dsp_splash_bitmap, 318);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb[317 * 3 + 1], 255 - (1 + 317 % 200));
    // Index 0 would show as (0, 255, 7), so zeros here tell black from the palette's colour. Black
    // begins at column 318, the width passed in.
    EXPECT_EQ(rgb[318 * 3] | rgb[318 * 3 + 1] | rgb[318 * 3 + 2] | rgb[319 * 3 + 1], 0);
    jx_mem_free(rgb);

    // Off before the display exists: the splash goes, nothing else is touched.
    JX_HWND splash = jx_dsp_splash_window();
    EXPECT_EQ(jx_dsp_splashoff(), 1);
    // The fake may forget the window or keep it marked as dead. The handle was saved beforehand
    // because it is needed after splashoff.
    EXPECT_TRUE(!jx_plat_window_fake_of(splash) || !jx_plat_window_fake_of(splash)->alive);
    EXPECT_EQ(jx_dsp_splash_bitmap.pixels, nullptr);
    EXPECT_EQ(jx_plat_window_fake()->priority, HIGH_PRIORITY_CLASS);
    // The destroyed splash window still counts, so 1 means that no other was made.
    EXPECT_EQ(jx_plat_window_fake()->window_count, 1) << "no main window was made or shown";
}

TEST_F(SplashTest, WithoutTextOnlyThePictureAndASecondSplashReplacesTheFirst) {
    picture(".\\a.pcx", 64, 32);
    texts("Bitmap=.\\a.pcx\nPosX=5\nColorR=9\n");
    ASSERT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 1);
    EXPECT_STREQ(jx_plat_splash_fake_log()->text, "");
    EXPECT_EQ(jx_dsp_splash_color(), 0u) << "the other keys are read only with Text";
    ASSERT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 1);
    int alive = 0;
    // Dead windows can stay in the list, so the living ones are summed instead of taking its size.
    for (const JX_FAKE_WINDOW &w : jx_plat_window_fake()->windows) alive += w.alive;
    EXPECT_EQ(alive, 1) << "the first splash window is gone";
    EXPECT_NE(jx_dsp_splash_window(), nullptr);
}

TEST_F(SplashTest, NoBitmapOrAnUnreadablePictureGivesNoSplashAndNoMessage) {
    JX_MESSAGE_RECORDER boxes;
    texts("Text=Loading\n");
    EXPECT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 0);
    texts("Bitmap=.\\missing.pcx\n");
    EXPECT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 0);
    // The file holds only the section Splash_en, so this asks for one that does not exist.
    EXPECT_EQ(jx_dsp_splashon("texts.txt", "Other", &app), 0);
    EXPECT_TRUE(boxes.messages.empty());
    // A damaged picture: only the reader's own refusal is shown.
    ASSERT_TRUE(jx_test_write_file(dir->path, "bad.pcx", std::string(40, 'x')));
    texts("Bitmap=.\\bad.pcx\n");
    EXPECT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 0);
    EXPECT_LE(boxes.messages.size(), 1u);
    // Each of the four refusals must come before a window is made.
    EXPECT_EQ(jx_plat_window_fake()->window_count, 0);
}

// The copy routine is a plain function pointer with no room for context, hence the global.
std::vector<JX_RECT> g_copies;
void record_copy(JX_BITMAP *, JX_BITMAP *, const JX_RECT *d, const JX_RECT *, uint16_t) { g_copies.push_back(*d); }

TEST_F(SplashTest, FullScreenCopiesThePictureToTheModesCentre) {
    int32_t x, y;
    jx_dsp_splash_centre(640, 480, 320, 200, &x, &y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 140);
    picture(".\\s.pcx", 320, 200);
    texts("Bitmap=.\\s.pcx\nText=Hi\n");
    app.show_command = SW_SHOW;
    ASSERT_EQ(jx_dsp_splashon("texts.txt", "Splash_en", &app), 1);
    set_modes({{640, 480, 32, 60, 0}, {1024, 768, 32, 60, 0}}, 1);
    write_settings("[Display]\nFullscreen=1\nResolution=640x480\n");
    ASSERT_EQ(start(), 1);
    ASSERT_NE(current(), nullptr);
    ASSERT_TRUE(jx_dsp_fullscreen);
    g_copies.clear();
    // Set only after start() and the clear, so that just the explicit paint below is recorded.
    jx_dsp_copy_routine = record_copy;
    uint32_t paints = jx_plat_splash_fake_log()->paints;
    jx_dsp_splash_paint(jx_dsp_splash_window());
    ASSERT_EQ(g_copies.size(), 1u);
    int32_t cx, cy;
    // Taken from the mode that is current, not from fixed numbers, so the check holds whichever
    // mode start() chose.
    jx_dsp_splash_centre(static_cast<int32_t>(current()->width), static_cast<int32_t>(current()->height), 320, 200, &cx,
                         &cy);
    EXPECT_EQ(g_copies[0].x, cx);
    EXPECT_EQ(g_copies[0].y, cy);
    EXPECT_EQ(g_copies[0].w, 320) << "a picture whose width is a multiple of 4 is copied whole";
    EXPECT_EQ(jx_plat_splash_fake_log()->paints, paints) << "no window paint in full screen";
    JX_FAKE_WINDOW *w = jx_plat_window_fake_of(jx_dsp_splash_window());
    EXPECT_EQ(w->rect.left, cx) << "the window follows the mode's centre";
    jx_dsp_copy_routine = nullptr;
    EXPECT_EQ(jx_dsp_splashoff(), 1);
    // With the display up, splashoff leaves the main window visible, unlike the first test, where
    // none exists.
    EXPECT_TRUE(jx_plat_window_fake_of(jx_dsp_main_window())->visible);
}

TEST_F(SplashTest, TimerFailureIsFatalAndAZeroHandleStaysZero) {
    JX_MESSAGE_RECORDER boxes;
    // A null callback makes the init fail: it gives handle 0 and one message, which the recorder
    // takes.
    EXPECT_EQ(jx_dsp_timer_init(nullptr, 10), 0u);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].text, "Timer Init failed. You should restart Windows and try again");
    uint32_t handle = 0;
    jx_dsp_stop_timer(&handle);
    EXPECT_EQ(handle, 0u);
    // The check here is that the call returns: a null pointer must be accepted.
    jx_dsp_stop_timer(nullptr);
}

}  // namespace
