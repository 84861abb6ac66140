// The back end's display-mode slot on the display module's road, with the
// platform's headless window fake (its mode list and mode log) and the
// display module's own fixture: full screen through the platform's mode set,
// windowed by leaving full screen only, and the message of an unlisted mode.
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "engine/gl/gen_wrap.h"

namespace {

class GlModes : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        set_modes({{640, 480, 32, 60, 0}, {800, 600, 32, 60, 0}, {1024, 768, 32, 60, 0}}, 2);
        jx_dsp_3d_set_provider(gen_wrap_interface_get);
    }
};

TEST_F(GlModes, FullScreenWindowedAndRefusals) {
    write_settings("[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\n");
    ASSERT_EQ(start(), 1);
    JX_PLAT_WINDOW_FAKE *f = jx_plat_window_fake();
    ASSERT_GE(f->mode_set_count, 1);
    EXPECT_EQ(f->current.width, 800u) << "the game's mode set through the platform";
    EXPECT_EQ(f->fullscreen, 1);

    JX_VIDEO_MODE listed{640, 480, 32, 60, 0, 0, 0, 0}, unlisted{1234, 567, 32, 0, 0, 0, 0, 0};
    EXPECT_EQ(gen_wrap_video_mode_set(&listed, 1), 1);
    EXPECT_EQ(f->current.width, 640u);
    int leaves = f->mode_leave_count;
    EXPECT_EQ(gen_wrap_video_mode_set(&listed, 0), 1);
    EXPECT_EQ(f->mode_leave_count, leaves + 1) << "windowed only leaves full screen";
    EXPECT_EQ(f->current.width, 1024u) << "the desktop's own mode is back, unchanged";

    EXPECT_EQ(gen_wrap_video_mode_set(&unlisted, 1), 0);
    f->mode_set_fails = 1;
    EXPECT_EQ(gen_wrap_video_mode_set(&listed, 1), 0);
    std::string log = read_u3("Warning.txt");
    EXPECT_NE(log.find("ChangeDisplaySettings Failed: The graphics mode is not supported."), std::string::npos) << log;
    EXPECT_EQ(log.find("ChangeDisplaySettings Failed", log.find("not supported") + 1), std::string::npos)
        << "a refused listed mode shows nothing";
}

}  // namespace
