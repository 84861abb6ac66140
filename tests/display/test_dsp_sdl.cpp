// The display module on the real platform with SDL's dummy video driver (no
// X server): the real window, mode list and single-copy lock under the
// game's descriptor and video set-up, and the software path's frames on the
// window's surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "engine/display/jx_dsp_screen.h"
#include "platform/plat_surface.h"

namespace {

class OnSdlDummy : public DisplayTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        DisplayTest::SetUp();
        jx_plat_window_use(nullptr);
        jx_plat_instance_use(nullptr);
    }
};

TEST_F(OnSdlDummy, TheGameOpensFullScreenAndClosesInOrder) {
    write_settings("[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\n");
    ASSERT_EQ(start(), 1);
    ASSERT_NE(jx_dsp_main_window(), nullptr);
    EXPECT_EQ(jx_plat_window()->exists(jx_dsp_main_window()), 1);
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    ASSERT_NE(current(), nullptr);
    // The dummy driver has only its desktop mode: an unlisted Resolution gives it.
    JX_PLAT_MODE desktop{};
    ASSERT_EQ(jx_plat_window()->mode_desktop(&desktop), 1);
    EXPECT_EQ(current()->width, desktop.width);
    EXPECT_EQ(display_ready.load(), 1u);
    EXPECT_EQ(jx_plat_instance()->request(app.class_name, JX_INSTANCE_ALIVE), 1);  // the lock serves its window
    jx_dsp_close();
    EXPECT_NE(read_settings().find("Resolution="), std::string::npos);
    EXPECT_EQ(jx_plat_instance()->request(app.class_name, JX_INSTANCE_ALIVE), 0);  // given up at close
    jx_dsp_window_destroy();
}

// The software path (no flag 1) at game depth 16 on the dummy driver's
// 1024 x 768 x 32 desktop: a pattern drawn into the virtual screen reaches the
// window's surface through display update, centred, each 5-bit channel back
// in the top bits of its byte, and black around it.
struct SOFT_CASE {
    const char *name;
    uint32_t flags;
    int32_t x, y;  // where the 800 x 600 virtual screen lands
};

void PrintTo(const SOFT_CASE &c, std::ostream *out) { *out << c.name; }

class SoftwareFrame : public OnSdlDummy, public ::testing::WithParamInterface<SOFT_CASE> {};

uint16_t pattern(int32_t x, int32_t y) {
    return static_cast<uint16_t>(((x * 7 + y) & 31) << 10 | ((x + y * 3) & 31) << 5 | ((x ^ y) & 31));
}

TEST_P(SoftwareFrame, WhatIsDrawnIsOnTheWindowSurface) {
    const SOFT_CASE &c = GetParam();
    ASSERT_EQ(start(c.flags), 1);
    ASSERT_EQ(jx_dsp_screen_ready(), 1) << "the apply made the back surface";
    JX_BITMAP &vs = jx_dsp_virtual_screen;
    ASSERT_NE(vs.pixels, nullptr) << "the software path keeps the virtual screen's pixels";
    ASSERT_EQ(vs.depth, 16);
    ASSERT_EQ(vs.w, 800);
    ASSERT_EQ(vs.h, 600);
    for (int32_t y = 0; y < vs.h; ++y)
        for (int32_t x = 0; x < vs.w; ++x) {
            uint16_t word = pattern(x, y);
            std::memcpy(vs.pixels + (size_t(y) * size_t(vs.w) + size_t(x)) * 2, &word, 2);
        }
    ASSERT_EQ(jx_dsp_display_update(), 1);
    EXPECT_EQ(vs.x, c.x);
    EXPECT_EQ(vs.y, c.y);

    JX_PLAT_RECT client{};
    ASSERT_EQ(jx_plat_window()->client_rect(jx_dsp_main_window(), &client), 1);
    int32_t w = client.right, h = client.bottom;
    ASSERT_GE(w, c.x + 800);
    ASSERT_GE(h, c.y + 600);
    std::vector<uint8_t> got(size_t(w) * size_t(h) * 3);
    ASSERT_EQ(jx_plat_surface()->read_window(jx_dsp_main_window(), 0, 0, w, h, got.data()), 1);
    long bad = -1;
    for (int32_t y = 0; y < h && bad < 0; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t want[3] = {0, 0, 0};
            if (x >= c.x && x < c.x + 800 && y >= c.y && y < c.y + 600) {
                uint16_t word = pattern(x - c.x, y - c.y);
                want[0] = uint8_t((word >> 10 & 31) << 3);
                want[1] = uint8_t((word >> 5 & 31) << 3);
                want[2] = uint8_t((word & 31) << 3);
            }
            if (std::memcmp(&got[(size_t(y) * size_t(w) + size_t(x)) * 3], want, 3) != 0) {
                bad = long(y) * w + x;
                break;
            }
        }
    EXPECT_EQ(bad, -1) << "first wrong pixel at " << bad % w << ", " << bad / w;

    jx_dsp_close();
    EXPECT_EQ(jx_dsp_screen_ready(), 0) << "the back surface is released at close";
}

INSTANTIATE_TEST_SUITE_P(Display, SoftwareFrame,
                         ::testing::Values(SOFT_CASE{"Windowed", JX_VIDEO_WINDOWED_ONLY, 0, 0},
                                           SOFT_CASE{"FullScreen", JX_VIDEO_FULLSCREEN_ONLY, 112, 84}),
                         [](const ::testing::TestParamInfo<SOFT_CASE> &i) { return std::string(i.param.name); });

}  // namespace
