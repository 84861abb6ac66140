// The game's road through the display module on the headless platform: open
// full screen, activation, Alt+Tab, restore, close; keys and menu commands;
// placement; the single running copy; the removed medium.
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "support/message_recorder.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_time.h"

namespace {

const std::vector<JX_PLAT_MODE> kModes = {
    {640, 480, 32, 60, 0},
    {800, 600, 32, 60, 0},
    {800, 600, 32, 75, 0},
    {1024, 768, 32, 60, 0},
    {1024, 768, 16, 60, 0},
    {320, 200, 8, 60, 0},
    {720, 400, 32, 60, JX_MODE_INTERLACED},
};
constexpr int kDesktop = 3;

class GameRoad : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        set_modes(kModes, kDesktop);
        // As display init leaves it after the first run: Fullscreen=1.
        write_settings("[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\nFullPosition=0,0,800,600\r\n");
    }
};

TEST_F(GameRoad, OpensFullScreenAtTheResolutionThroughThe3DBackEnd) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->width, 800u);
    EXPECT_EQ(current()->refresh, 60u);  // the first listed at the desktop's rate
    EXPECT_EQ(count_calls("mode 800x600x32 fs"), 1);
    EXPECT_EQ(count_calls("init 0,0,800,600"), 1);
    EXPECT_EQ(jx_plat_window_fake()->fullscreen, 1);
    EXPECT_EQ(jx_plat_window_fake()->current.width, 800u);
    EXPECT_EQ(jx_dsp_3d_accelerated(), 1u);
    EXPECT_EQ(display_ready.load(), 1u);
    EXPECT_EQ(fullscreen_flag, 1u);
    EXPECT_EQ(mode_copy.width, 800u);
    EXPECT_TRUE(mode_copy.flags & JX_MODE_ACCELERATED);
    // The game's screen record is a size-only target from now on.
    EXPECT_EQ(screen_copy.pixels, nullptr);
    EXPECT_EQ(screen_copy.w, 800);
    EXPECT_EQ(screen_copy.h, 600);
    EXPECT_EQ(jx_plat_window_fake()->screensaver_allowed, 0);
    EXPECT_GE(texts_loaded, 1);
    // The menu bar is off the window in full screen; the Display popup greyed.
    EXPECT_EQ(jx_plat_window()->get_menu(jx_dsp_main_window()), nullptr);
    ASSERT_NE(jx_dsp_menu(), nullptr);
    EXPECT_TRUE(jx_plat_menu_state(jx_dsp_menu(), 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_NE(read_settings().find("Fullscreen=1"), std::string::npos);  // written at init
    // No frame bit is left in full screen (the system menu is not added back).
    uint32_t style = jx_plat_window()->get_style(jx_dsp_main_window());
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX), 0u) << std::hex << style;
}

TEST_F(GameRoad, FullScreenOnlyWinsOverFullscreenZero) {
    write_settings("[Display]\r\nResolution=800x600x32\r\nFullscreen=0\r\n");
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    EXPECT_EQ(current()->width, 800u);
    EXPECT_EQ(jx_plat_window_fake()->current.width, 800u);
}

TEST_F(GameRoad, AltTabMinimisesLeavesFullScreenAndRestoreReturns) {
    ASSERT_EQ(start(), 1);
    send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(app_active.load(), 1u);
    send(WM_SYSKEYUP, VK_TAB);
    EXPECT_EQ(jx_dsp_fullscreen, 0u);
    EXPECT_EQ(jx_dsp_minimized, 1u);
    EXPECT_EQ(count_calls("mode 1024x768x32 win"), 1);  // the windowed target: the desktop mode
    EXPECT_EQ(jx_plat_window_fake()->fullscreen, 0);
    EXPECT_EQ(display_ready.load(), 0u);  // the game idles while minimised
    EXPECT_EQ(run_queue(), 1);            // the posted SC_MINIMIZE
    EXPECT_EQ(app_active.load(), 0u);
    send(WM_ACTIVATE, WA_INACTIVE);
    send(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    EXPECT_EQ(jx_dsp_minimized, 0u);
    EXPECT_EQ(count_calls("mode 800x600x32 fs"), 2);
    EXPECT_EQ(display_ready.load(), 1u);
    EXPECT_EQ(app_active.load(), 1u);
    EXPECT_EQ(posted(WM_LBUTTONDOWN, 0), 1);  // the click
    send(WM_ACTIVATE, WA_ACTIVE);
    const JX_PLAT_WINDOW_FAKE *f = jx_plat_window_fake();
    ASSERT_GE(f->priority_count, 3);
    EXPECT_EQ(f->priority_log[f->priority_count - 3], HIGH_PRIORITY_CLASS);
    EXPECT_EQ(f->priority_log[f->priority_count - 2], IDLE_PRIORITY_CLASS);
    EXPECT_EQ(f->priority_log[f->priority_count - 1], HIGH_PRIORITY_CLASS);
    // After the round trip the screen record still takes copies (size only).
    EXPECT_EQ(screen_copy.w, 800);
    EXPECT_EQ(screen_copy.pixels, nullptr);
}

TEST_F(GameRoad, LosingTheFocusMinimisesAndAClickReturns) {
    ASSERT_EQ(start(), 1);
    send(WM_ACTIVATE, WA_ACTIVE);
    send(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_EQ(jx_dsp_minimized, 1u);
    EXPECT_EQ(posted(WM_SYSCOMMAND, SC_MINIMIZE), 1);
    send(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_EQ(jx_dsp_fullscreen, 0u);
    send(WM_SYSCOMMAND, SC_RESTORE);  // the saved state brings full screen back
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    // A second restore with no saved state changes nothing.
    int modes_before = count_calls("mode ");
    send(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    EXPECT_EQ(count_calls("mode "), modes_before);
}

TEST_F(GameRoad, CloseWritesDisplayAndRestoresTheDesktop) {
    ASSERT_EQ(start(), 1);
    jx_dsp_close();
    std::string ini = read_settings();
    EXPECT_NE(ini.find("Resolution=800x600x32"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Fullscreen=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WindowPosition=112,84,800,600"), std::string::npos) << ini;  // the windowed place is kept
    EXPECT_NE(ini.find("FullPosition="), std::string::npos) << ini;
    EXPECT_EQ(count_calls("deinit"), 1);
    EXPECT_EQ(jx_plat_window_fake()->fullscreen, 0);
    EXPECT_EQ(jx_plat_window_fake()->screensaver_allowed, 1);
    EXPECT_EQ(jx_dsp_3d_running, 0u);
    EXPECT_EQ(video.flags & JX_VIDEO_FULLSCREEN_ONLY, 0u);  // nothing returns to full screen now
}

TEST_F(GameRoad, AnUnlistedResolutionOpensAtTheDesktopMode) {
    write_settings("[Display]\r\nResolution=1280x1024x32\r\n");
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(current()->width, 1024u);
    EXPECT_EQ(current()->bpp, 32);
    EXPECT_EQ(count_calls("mode 1024x768x32 fs"), 1);
}

TEST_F(GameRoad, ClosingInAWindowKeepsTheChosenResolution) {
    // Flags 1 only: Alt+Enter may leave full screen; close then writes the
    // full-screen target, not the desktop mode the window uses.
    write_settings("[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\n");
    ASSERT_EQ(start(JX_VIDEO_3D), 1);
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    send(WM_SYSKEYUP, VK_RETURN);
    EXPECT_EQ(jx_dsp_fullscreen, 0u);
    EXPECT_EQ(current()->width, 1024u);
    jx_dsp_close();
    std::string ini = read_settings();
    EXPECT_NE(ini.find("Resolution=800x600x32"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Fullscreen=0"), std::string::npos) << ini;
}

TEST_F(GameRoad, ToggleKeysFollowTheVideoFlags) {
    struct CASE {
        uint32_t flags;
        int minimized;
        int toggles;
    } cases[] = {
        {JX_VIDEO_3D, 0, 1},
        {JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY, 0, 0},
        {JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY, 0, 0},
        {JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY | JX_VIDEO_FULLSCREEN_ONLY, 0, 0},
        {JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY, 1, 1},
    };
    write_settings("[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\n");
    ASSERT_EQ(start(JX_VIDEO_3D), 1);
    for (const CASE &c : cases) {
        for (int key = 0; key < 3; ++key) {
            video.flags = c.flags;
            jx_dsp_minimized = static_cast<uint32_t>(c.minimized);
            uint32_t before = jx_dsp_fullscreen;
            if (key == 0) {
                send(WM_SYSKEYUP, VK_RETURN);  // Alt+Enter
            } else {
                send(key == 1 ? WM_KEYDOWN : WM_COMMAND, key == 1 ? VK_F4 : JX_CMD_FULLSCREEN);
                for (const JX_MSG &m : drain())
                    if (m.message == WM_SYSKEYUP) send(m.message, m.wparam, m.lparam);  // F4 and 50003 post Alt+Enter
            }
            EXPECT_EQ(jx_dsp_fullscreen != before, c.toggles == 1) << c.flags << " key " << key;
            jx_dsp_minimized = 0;
        }
    }
}

TEST_F(GameRoad, KeysOneToFourChangeNothingInAccelerated3D) {
    ASSERT_EQ(start(), 1);
    for (uintptr_t k = '1'; k <= '4'; ++k) send(WM_KEYDOWN, k);
    EXPECT_EQ(jx_dsp_virtual_screen.w, 800);
    EXPECT_EQ(jx_dsp_virtual_screen.h, 600);
}

TEST_F(GameRoad, KeysOneToFourResizeTheSoftwareFullScreenPicture) {
    write_settings("[Display]\r\nResolution=1024x768x32\r\nFullscreen=1\r\nFullPosition=112,84,800,600\r\n");
    ASSERT_EQ(start(0), 1);  // no 3D back end
    ASSERT_EQ(jx_dsp_fullscreen, 1u);
    ASSERT_EQ(jx_dsp_virtual_screen.w, 800);
    send(WM_KEYDOWN, '2');  // 12 wider; 4:3 kept
    EXPECT_EQ(jx_dsp_virtual_screen.w, 812);
    EXPECT_EQ(jx_dsp_virtual_screen.h, 609);
    EXPECT_EQ(jx_dsp_virtual_screen.x, (1024 - 812) / 2);
    EXPECT_EQ(screen_copy.w, 812);
    send(WM_KEYDOWN, '1');
    EXPECT_EQ(jx_dsp_virtual_screen.w, 800);
    send(WM_SYSKEYUP, VK_RETURN);  // in a window the keys do nothing
    ASSERT_EQ(jx_dsp_fullscreen, 0u);
    int16_t w = jx_dsp_virtual_screen.w;
    send(WM_KEYDOWN, '2');
    EXPECT_EQ(jx_dsp_virtual_screen.w, w);
}

TEST_F(GameRoad, AcceleratedSizeMoveKeepsTheActiveState) {
    ASSERT_EQ(start(), 1);
    send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(send(WM_ENTERSIZEMOVE), 0);
    EXPECT_EQ(app_active.load(), 1u);
    EXPECT_EQ(posted(WM_EXITMENULOOP, 0), 1);
}

TEST_F(GameRoad, CommandsAndTheirRefusals) {
    ASSERT_EQ(start(), 1);
    // An unknown command only clicks.
    send(WM_COMMAND, 12345);
    EXPECT_EQ(posted(WM_LBUTTONDOWN, 0), 1);
    // SC_MAXIMIZE asks for the low preset (nothing in accelerated 3D), clicks, returns 0.
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_MAXIMIZE), 0);
    EXPECT_EQ(current()->width, 800u);
    // Screen saver and monitor power-down never start; task switching is swallowed.
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_TASKLIST), 1);
}

TEST_F(GameRoad, ColourDepthChoiceWithoutAModeFlipsBack) {
    set_modes({{800, 600, 16, 60, 0}, {1024, 768, 32, 60, 0}}, 1);
    write_settings("[Display]\r\nResolution=800x600x16\r\nFullPosition=0,0,800,600\r\n");
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(jx_dsp_depth_choice(), 1u);  // the mode has the 3D depth 16
    send(WM_COMMAND, JX_CMD_256_COLORS);   // no 800x600 at the desktop's 32 bits
    EXPECT_EQ(jx_dsp_depth_choice(), 1u);
    EXPECT_EQ(read_u3("Warning.txt"), "Error: This resolution isn't supported!\r\n");
    ASSERT_NE(jx_dsp_menu(), nullptr);
    EXPECT_EQ(jx_plat_menu_state(jx_dsp_menu(), JX_CMD_256_COLORS, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(GameRoad, SwitchBelowTheMinimumIsRefusedWithTwoLines) {
    ASSERT_EQ(start(), 1);
    int16_t small = jx_dsp_video_mode_find(320, 200, 8);
    ASSERT_GE(small, 0);
    EXPECT_EQ(jx_dsp_video_mode_switch(small), 0);
    EXPECT_EQ(read_u3("Warning.txt"),
              "Error: New video mode resolution must be at least equal to 640x480x16.\r\n"
              "Error: Requested video mode resolution was: 320x200x8.\r\n");
    EXPECT_EQ(current()->width, 800u);
}

TEST_F(GameRoad, AFailedSwitchFallsBackAndTwoFailuresClose) {
    ASSERT_EQ(start(), 1);
    fake_3d().mode_set_fails = 1;
    int16_t big = jx_dsp_video_mode_find(1024, 768, 32);
    EXPECT_EQ(jx_dsp_video_mode_switch(big), 1);
    EXPECT_EQ(jx_dsp_fullscreen, 0u);
    EXPECT_EQ(jx_dsp_mode_current(), jx_dsp_mode_desktop());
    ASSERT_GE(jx_plat_msgbox_fake_count(), 1);  // in a window the box shows
    EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->text,
                 "An error occured while switching video mode. Using default video mode.");
    drain();
    fake_3d().mode_set_fails = 2;
    EXPECT_EQ(jx_dsp_video_mode_switch(big), 1);
    int last = jx_plat_msgbox_fake_count() - 1;
    EXPECT_STREQ(jx_plat_msgbox_fake_record(last)->text, "Error switching mode, Quitting!");
    EXPECT_STREQ(jx_plat_msgbox_fake_record(last)->caption, "Fatal Error");
    EXPECT_EQ(posted(WM_CLOSE, 0), 1);
}

TEST_F(GameRoad, APresetCommandSwitchesToItsListedMode) {
    ASSERT_EQ(start(), 1);
    send(WM_COMMAND, JX_CMD_PRESET + 3);  // 1024x768
    EXPECT_EQ(current()->width, 1024u);
    EXPECT_EQ(count_calls("mode 1024x768x32 fs"), 1);
    EXPECT_EQ(count_calls("flush"), 1);
    EXPECT_EQ(posted(WM_LBUTTONDOWN, 0), 1);
    send(WM_COMMAND, JX_CMD_PRESET + 0);  // 320x200: not listed at 32 bits, nothing
    EXPECT_EQ(current()->width, 1024u);
    send(WM_COMMAND, JX_CMD_PRESET + 4);  // past the presets: only a click
    EXPECT_EQ(current()->width, 1024u);
}

TEST_F(GameRoad, ABoxOnTheUnacceleratedPathLeavesFullScreenAndComesBack) {
    fake_3d().caps = 0;  // a renderer without acceleration
    ASSERT_EQ(start(JX_VIDEO_3D), 1);
    ASSERT_EQ(jx_dsp_fullscreen, 1u);
    fake_3d().calls.clear();
    EXPECT_EQ(jx_dsp_message("box", nullptr, MB_OK), IDOK);
    ASSERT_EQ(jx_plat_msgbox_fake_count(), 1);
    std::vector<std::string> modes;
    for (const std::string &c : fake_3d().calls)
        if (c.rfind("mode ", 0) == 0) modes.push_back(c);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0], "mode 1024x768x32 win");  // out of full screen for the box
    EXPECT_EQ(modes[1], "mode 800x600x32 fs");    // and back
    EXPECT_EQ(jx_dsp_fullscreen, 1u);
    EXPECT_EQ(read_u3("Warning.txt"), "");
}

TEST_F(GameRoad, SettingsRoundTrip) {
    write_settings(
        "[Display]\r\nResolution=1024x768x32\r\nWindowPosition=10,20,700,500\r\nFullscreen=1\r\n"
        "FullPosition=5,6,790,590\r\nSkipMessageBox=0\r\n");
    ASSERT_EQ(start(JX_VIDEO_3D), 1);
    EXPECT_EQ(current()->width, 1024u);
    // The picture keeps its size within 4:3 and is centred in the mode:
    // 790 x 592 at (117, 88).
    JX_PLAT_RECT fp = jx_dsp_full_position();
    EXPECT_EQ(fp.left, 117);
    EXPECT_EQ(fp.right - fp.left, 790);
    EXPECT_EQ(fp.bottom - fp.top, 592);
    jx_dsp_close();
    std::string ini = read_settings();
    EXPECT_NE(ini.find("Resolution=1024x768x32"), std::string::npos) << ini;
    EXPECT_NE(ini.find("WindowPosition=10,20,700,500"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FullPosition=117,88,790,592"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SkipMessageBox=0"), std::string::npos) << ini;  // read, never rewritten
}

TEST_F(GameRoad, RemovedMediumClosesOnlyForTheStartDrive) {
    ASSERT_EQ(start(), 1);
    drain();
    int32_t saved = g_io_start_drive;
    g_io_start_drive = 'E';
    JX_DEV_BROADCAST_VOLUME other{sizeof(JX_DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0, 1u << 3, DBTF_MEDIA};
    send(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<intptr_t>(&other));
    EXPECT_EQ(posted(WM_CLOSE, 0), 0);
    JX_DEV_BROADCAST_VOLUME mine = other;
    mine.unit_mask = 1u << 4;  // E:
    send(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<intptr_t>(&mine));
    EXPECT_EQ(posted(WM_CLOSE, 0), 1);
    g_io_start_drive = saved;
}

// ---------------------------------------------------------------- placement

class Placement : public DisplayTest {
protected:
    // A desktop's window frame: 4-pixel sides and bottom, a 23-pixel title, a 19-pixel menu.
    JX_PLAT_WINDOW_FAKE *desktop_frame() {
        JX_PLAT_WINDOW_FAKE *f = jx_plat_window_fake();
        f->frame_side = 4;
        f->frame_top = 23;
        f->frame_bottom = 4;
        f->menu_height = 19;
        return f;
    }
};

TEST_F(Placement, WindowedRectanglesFollowMinimumAspectAndWorkArea) {
    set_modes({{1024, 768, 32, 60, 0}}, 0);
    JX_PLAT_WINDOW_FAKE *f = desktop_frame();
    f->work = JX_PLAT_RECT{0, 0, 1024, 740};
    ASSERT_EQ(jx_dsp_init(&app), 1);
    video.flags = JX_VIDEO_3D;
    video.keep_aspect = 0;
    struct CASE {
        int32_t x, y, w, h;
        JX_PLAT_RECT want;
        const char *what;
    } cases[] = {
        {100, 50, 800, 600, {100, 50, 908, 696}, "frame added, moved by x, y"},
        {-30, -20, 800, 600, {0, 0, 808, 646}, "negative position moved inside"},
        {10, 10, 500, 300, {10, 10, 658, 536}, "minimum size 640 x 480"},
        {0, 0, 1200, 900, {0, 0, 1024, 740}, "cut to the work area"},
        {2000, 900, 640, 480, {0, 0, 648, 526}, "beyond the work area: back to 0"},
    };
    for (const CASE &c : cases) {
        JX_PLAT_RECT r{};
        jx_dsp_window_set(c.x, c.y, c.w, c.h, &r);
        EXPECT_EQ(r.left, c.want.left) << c.what;
        EXPECT_EQ(r.top, c.want.top) << c.what;
        EXPECT_EQ(r.right, c.want.right) << c.what;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.what;
    }
}

TEST_F(Placement, KeepAspectFullScreenAndTheExtraHeight) {
    set_modes({{1024, 768, 32, 60, 0}, {800, 600, 32, 60, 0}}, 0);
    desktop_frame();
    write_settings("[Display]\r\nFullscreen=0\r\n");
    ASSERT_EQ(start(JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY), 1);
    ASSERT_EQ(jx_dsp_fullscreen, 0u);
    JX_PLAT_RECT r{};
    // The virtual screen is 800 x 600: a width change of 100 against a height
    // change of 20 keeps the width and takes the height from 4:3.
    jx_dsp_window_set(0, 0, 900, 620, &r);
    EXPECT_EQ(r.right - r.left, 908);
    EXPECT_EQ(r.bottom - r.top, 675 + 46);
    // A larger height change takes the width from the height.
    jx_dsp_window_set(0, 0, 810, 690, &r);
    EXPECT_EQ(r.right - r.left, 920 + 8);
    EXPECT_EQ(r.bottom - r.top, 690 + 46);
    // In full screen the rectangle is the whole mode.
    jx_dsp_fullscreen = 1;
    jx_dsp_window_set(30, 40, 800, 600, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1024);
    EXPECT_EQ(r.bottom, 768);
    jx_dsp_fullscreen = 0;
}

TEST_F(Placement, DefaultSizeIsTheVirtualSizeWhereverTheWindowIs) {
    set_modes({{1024, 768, 32, 60, 0}}, 0);
    app.x = 40;
    app.y = 30;
    write_settings("[Display]\r\nFullscreen=0\r\nWindowPosition=40,30,700,520\r\n");
    ASSERT_EQ(start(JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY), 1);
    send(WM_COMMAND, JX_CMD_DEFAULT_SIZE);
    JX_PLAT_RECT client{};
    jx_plat_window()->client_rect(jx_dsp_main_window(), &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(Placement, TheSmallModeMenuLoopIsNotPostedAgainWhenTheSwitchIsRefused) {
    // The software path in a full-screen mode below 640 x 480 whose desktop
    // is no larger: the switch for the menu is refused (below the minimum).
    set_modes({{320, 200, 8, 60, 0}}, 0);
    video.game_depth = 8;
    write_settings("[Display]\r\nResolution=320x200x8\r\nFullscreen=1\r\n");
    ASSERT_EQ(start(0), 1);
    ASSERT_EQ(current()->width, 320u);
    ASSERT_EQ(jx_dsp_fullscreen, 1u);
    drain();
    send(WM_ENTERMENULOOP);
    EXPECT_LT(run_queue(50), 50);  // no endless re-posting
    EXPECT_EQ(current()->width, 320u);
}

TEST_F(Placement, DefaultWindowPositionIsCentredWithTheFrame) {
    set_modes({{1024, 768, 32, 60, 0}}, 0);
    desktop_frame();
    ASSERT_EQ(start(JX_VIDEO_3D), 1);
    send(WM_SYSKEYUP, VK_RETURN);  // into a window, so that the position is its own
    jx_dsp_close();
    // (1024 - 808) / 2 = 108 and (768 - 646) / 2 = 61 for an 800 x 600 client.
    EXPECT_NE(read_settings().find("FullPosition=108,61,800,600"), std::string::npos) << read_settings();
}

// ---------------------------------------------------------------- single copy

class SingleCopy : public DisplayTest {};

TEST_F(SingleCopy, ASecondCopyRaisesTheFirstAndEnds) {
    JX_PLAT_INSTANCE_FAKE *i = jx_plat_instance_fake();
    i->other_holds_lock = 1;
    i->other_alive = 1;
    EXPECT_EQ(jx_dsp_init(&app), 0);
    EXPECT_EQ(app.main_window, JX_DSP_RUNNING_COPY);
    ASSERT_GE(i->request_count, 2);
    EXPECT_EQ(i->requests[1], JX_INSTANCE_RAISE);
    EXPECT_EQ(jx_plat_window_fake()->window_count, 0);
}

TEST_F(SingleCopy, StopClosesTheFirstAndWaitsAtMostElevenSeconds) {
    JX_PLAT_INSTANCE_FAKE *i = jx_plat_instance_fake();
    i->other_holds_lock = 1;
    i->other_alive = 1;
    i->alive_after_close = 3;  // it takes about three seconds to go
    app.command_line = "Kelmora.exe -stop";
    EXPECT_EQ(jx_dsp_init(&app), 0);
    EXPECT_EQ(i->close_received, 1);
    EXPECT_EQ(jx_plat_time_fake_sleep_count(), 4u);
    jx_plat_time_fake_reset();
    jx_plat_instance_fake_reset();
    i->other_holds_lock = 1;
    i->other_alive = 1;
    i->alive_after_close = 100;  // never goes: the eleventh sleep ends the wait
    EXPECT_EQ(jx_dsp_init(&app), 0);
    EXPECT_EQ(jx_plat_time_fake_sleep_count(), 11u);
    EXPECT_EQ(jx_plat_time_fake_slept_ms(), 11000u);
}

// A lock that cannot be made is said with its reason, not taken for a copy.
TEST_F(SingleCopy, ALockThatCannotBeMadeIsSaidAsSuch) {
    JX_MESSAGE_RECORDER boxes;
    std::snprintf(jx_plat_instance_fake()->failure, sizeof jx_plat_instance_fake()->failure,
                  "the runtime folder /run/x is not private (mode 755; 700 is needed)");
    EXPECT_EQ(jx_dsp_init(&app), 0);
    EXPECT_NE(app.main_window, JX_DSP_COPY_STARTING);
    EXPECT_NE(app.main_window, JX_DSP_RUNNING_COPY);
    EXPECT_EQ(jx_plat_instance_fake()->request_count, 0);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].text,
              "The single-copy lock cannot be made: the runtime folder /run/x is not private (mode 755; 700 is "
              "needed).");
}

TEST_F(SingleCopy, ALockWithoutAWindowIsACopyStartingUp) {
    jx_plat_instance_fake()->other_holds_lock = 1;
    EXPECT_EQ(jx_dsp_init(&app), 0);
    EXPECT_EQ(app.main_window, JX_DSP_COPY_STARTING);
}

TEST_F(SingleCopy, TheFirstCopyServesItsWindowAndRaisesOnRequest) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(jx_plat_instance_fake()->served, jx_dsp_main_window());
    send(WM_SYSCOMMAND, SC_MINIMIZE);
    drain();
    send(JX_WM_INSTANCE_RAISE);
    EXPECT_EQ(posted(WM_SYSCOMMAND, SC_RESTORE), 1);
    send(WM_SYSCOMMAND, SC_RESTORE);
    send(JX_WM_INSTANCE_RAISE);
    EXPECT_EQ(jx_plat_window_fake()->raise_count, 1);
}

}  // namespace
