// The display module on the real platform with SDL's dummy video driver (no
// X server): the real window, mode list and single-copy lock under the
// game's descriptor and video set-up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/display_fixture.h"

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
    EXPECT_EQ(jx_plat_instance()->request(app.class_name, JX_INSTANCE_ALIVE), 1);   // the lock serves its window
    jx_dsp_close();
    EXPECT_NE(read_settings().find("Resolution="), std::string::npos);
    EXPECT_EQ(jx_plat_instance()->request(app.class_name, JX_INSTANCE_ALIVE), 0);   // given up at close
    jx_dsp_window_destroy();
}

}  // namespace
