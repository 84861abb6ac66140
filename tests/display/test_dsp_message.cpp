// The engine message box and its warning log, snapshots, the 3D interface,
// the mode lookup and the card identification.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "display/display_fixture.h"
#include "engine/core/jx_message.h"
#include "platform/plat_msgbox.h"

namespace {

// Runs the message box with its log, the snapshots, the 3D table, the mode lookup and the card
// identification against the fakes, and reads the outcome from logs, files and recorded calls. The
// video flags decide where a message ends up: plain start() opens accelerated full screen, where
// messages go to Warning.txt and no box appears, so the tests that use it read the log. Settings,
// fake renderer and game depth have to be set before start, which uses them.
class Messages : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        set_modes({{640, 480, 32, 60, 0}, {800, 600, 32, 60, 0}, {1024, 768, 32, 60, 0}}, 2);
    }
};

TEST_F(Messages, WhenToLogAndWhenToShow) {
    struct CASE {
        uint32_t flags;  // video flags; 3D accelerated full screen with 1 + 8
        uint32_t debug;  // the video set-up's debug flag
        int skip;        // [Display] SkipMessageBox
        int logged, boxes, result;
        const char *what;
    } cases[] = {
        {JX_VIDEO_3D | JX_VIDEO_FULLSCREEN_ONLY, 0, 0, 1, 0, 1, "accelerated full screen: log only"},
        {JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY, 0, 1, 1, 0, 1, "SkipMessageBox in a window: log only"},
        {JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY, 1, 0, 1, 1, IDYES, "debug: log and box"},
        {JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY, 0, 0, 0, 1, IDYES, "window: box only"},
    };
    for (const CASE &c : cases) {
        // Each case needs an empty log, a box count of 0 and a closed display. Taking down first
        // and setting up again leaves the fixture ready for the framework's own TearDown.
        TearDown();
        SetUp();
        write_settings(std::string("[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\nSkipMessageBox=") +
                       (c.skip ? "1" : "0") + "\r\n");
        video.debug = c.debug;
        ASSERT_EQ(start(c.flags), 1) << c.what;
        // Set after SetUp, which resets the box fake. IDYES differs from the 1 of a message that
        // is only logged, so the result shows whether the box was asked.
        jx_plat_msgbox_fake_answer(IDYES);
        EXPECT_EQ(jx_dsp_message("Something happened", nullptr, MB_YESNO), c.result) << c.what;
        std::string log = read_u3("Warning.txt");
        // The whole file is compared, so a second record would fail the logged cases as well.
        EXPECT_EQ(log == "Error: Something happened\r\n", c.logged == 1) << c.what << ": " << log;
        EXPECT_EQ(jx_plat_msgbox_fake_count(), c.boxes) << c.what;
    }
}

TEST_F(Messages, RecordsAreExactAndAppended) {
    ASSERT_EQ(start(), 1);
    jx_dsp_message("first", "Alert", MB_OK);
    jx_dsp_message("second line", nullptr, MB_OK);
    // A given caption starts the record; a null one becomes "Error".
    EXPECT_EQ(read_u3("Warning.txt"), "Alert: first\r\nError: second line\r\n");
}

TEST_F(Messages, AnUnwritableLogGoesToStandardError) {
    ASSERT_EQ(start(), 1);
    // A folder in the log's place: it cannot be opened as a file.
    ASSERT_TRUE(std::filesystem::create_directories(dir->u3 + "/Warning.txt"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(jx_dsp_message("kept", nullptr, MB_OK), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: kept"), std::string::npos) << err;
}

// A box table that looks at the engine's state while the box is up.
uint32_t g_active_in_box = 99;
// 99 is neither of the expected values, so it would still be there if the box had never been
// shown.
int g_topmost_in_box = 99;
int watching_box(const char *, const char *, uint32_t) {
    g_active_in_box = jx_dsp_active;
    g_topmost_in_box = jx_plat_window()->is_topmost(jx_dsp_main_window());
    return IDOK;
}
const JX_PLAT_MSGBOX k_watching_box = {
    .show = watching_box,
};

TEST_F(Messages, ABoxInAWindowClearsTheActiveStateForItsTime) {
    write_settings("[Display]\r\nFullscreen=0\r\n");
    ASSERT_EQ(start(JX_VIDEO_3D | JX_VIDEO_WINDOWED_ONLY), 1);
    // The window must be active first, or the 0 seen inside the box would prove nothing.
    send(WM_ACTIVATE, WA_ACTIVE);
    ASSERT_EQ(jx_dsp_active, 1u);
    // Replaces the fake from SetUp until TearDown takes it off.
    jx_plat_msgbox_use(&k_watching_box);
    EXPECT_EQ(jx_dsp_message("box", "Caption", MB_OK), IDOK);
    // While the box is up the window is neither active nor topmost. Afterwards both states are
    // back, as is the program's own flag.
    EXPECT_EQ(g_active_in_box, 0u);
    EXPECT_EQ(g_topmost_in_box, 0);
    EXPECT_EQ(jx_dsp_active, 1u);
    EXPECT_EQ(app_active.load(), 1u);
    EXPECT_EQ(jx_plat_window()->is_topmost(jx_dsp_main_window()), 1);
}

// ---------------------------------------------------------------- snapshots

TEST_F(Messages, SnapshotsTakeTheNextFreeNumber) {
    ASSERT_EQ(start(), 1);
    // Empty files are enough, since it is the name that makes a number taken: 0000 and 0001 exist,
    // so the next is 0002.
    ASSERT_TRUE(jx_test_write_file(dir->u3, "Snap0000.tga", ""));
    ASSERT_TRUE(jx_test_write_file(dir->u3, "Snap0001.tga", ""));
    send(WM_KEYDOWN, VK_F9);
    EXPECT_EQ(count_calls("save Snap0002.tga"), 1);
}

TEST_F(Messages, ASoftwareSnapshotAtEightBitsIsAPcxFile) {
    // Eight bits together with start(0), which asks for no 3D, lead to the software path and its
    // PCX format.
    video.game_depth = 8;
    write_settings("[Display]\r\nFullscreen=0\r\n");
    ASSERT_EQ(start(0), 1);
    EXPECT_EQ(jx_dsp_snapshot(), 1);
    std::string pcx = read_u3("Snap0000.pcx");
    // A PCX file with 256 colours has a 128-byte header and ends with a marker byte and 256
    // entries of 3 bytes: 1 + 768 = 769.
    ASSERT_GE(pcx.size(), 128u + 769u);
    EXPECT_EQ(static_cast<uint8_t>(pcx[0]), 0x0A);  // PCX
    EXPECT_EQ(pcx[3], 8);                           // 8 bits per pixel
    // An outside program reads the file as a second opinion. Without it the test is skipped here,
    // after its own header checks have run.
    if (system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick identify not installed";
    std::string cmd = "identify -format '%w %h' '" + dir->u3 + "/Snap0000.pcx'";
    FILE *f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char out[64] = {};
    ASSERT_NE(fgets(out, sizeof out, f), nullptr);
    pclose(f);
    char want[64];
    // The format given to identify has no line end, so the two texts can be compared exactly.
    snprintf(want, sizeof want, "%d %d", jx_dsp_virtual_screen.w, jx_dsp_virtual_screen.h);
    EXPECT_STREQ(out, want);
}

TEST_F(Messages, AllTenThousandTakenIsAMessage) {
    ASSERT_EQ(start(), 1);
    // Four digits allow 0000 to 9999, so these files use up every name.
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/Snap%04d.tga", i);
        std::ofstream(dir->u3 + name).put('x');
    }
    EXPECT_EQ(jx_dsp_snapshot(), 0);
    EXPECT_EQ(read_u3("Warning.txt"),
              "Error: Sorry, there are already 10000 snapshots in this directory. Please delete a few of them if you "
              "want to take new ones.\r\n");
}

TEST_F(Messages, SnapshotsAreRefusedOnTheOldGenericRenderer) {
    // Both texts must be in place before start, because the back end hands them over in its init.
    fake_3d().vendor = "SGI";
    fake_3d().renderer = "Generic";
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(jx_dsp_snapshot(), 0);
    // The refusal comes before the back end is asked to save.
    EXPECT_EQ(count_calls("save"), 0);
    EXPECT_NE(read_u3("Warning.txt").find("Sorry, it's not possible to take a snapshot under SGI's"),
              std::string::npos);
}

// ---------------------------------------------------------------- 3D interface

TEST_F(Messages, The3DInterfaceKeepsDefaultsForNullSlotsAndCopiesTheTable) {
    JX_DSP_3D_INTERFACE table = *fake_3d_table();  // bit_free, screen_clear and the drawing slots NULL
    jx_dsp_3d_interface_set(&table);
    table.flush = nullptr;  // the module holds its own copy
    jx_dsp_3d_slots.flush();
    EXPECT_EQ(count_calls("flush"), 1);
    struct SLOT {
        void (*call)();
        const char *text;
    } defaults[] = {
        {[] { jx_dsp_3d_slots.bit_free(nullptr); },
         "jx_bit_3d_free_default called before calling jx_dsp_3d_interface_set ()"},
        {[] { jx_dsp_3d_slots.screen_clear(); },
         "jx_dsp_3d_screen_clear_default called before calling jx_dsp_3d_interface_set ()"},
        {[] { jx_dsp_3d_slots.draw_line(nullptr, 0, 0, 1, 1, 0); },
         "jx_bit_3d__draw_line_default called before calling jx_dsp_3d_interface_set ()"},
        {[] { EXPECT_EQ(jx_dsp_3d_slots.get_pixel(nullptr, 0, 0), 0u); },
         "jx_bit_3d_get_pixel_default called before calling jx_dsp_3d_interface_set ()"},
    };
    // Without a handler the defaults' messages reach the box fake, where they are counted. The
    // handler is put back at the end.
    JX_MESSAGE_HANDLER previous = jx_message_set_handler(nullptr);
    for (const SLOT &s : defaults) {
        // Reset for each slot, so that record 0 is the message of this call.
        jx_plat_msgbox_fake_reset();
        s.call();
        ASSERT_EQ(jx_plat_msgbox_fake_count(), 1);
        EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->text, s.text);
    }
    jx_dsp_3d_interface_set(nullptr);  // every default back
    jx_plat_msgbox_fake_reset();
    jx_dsp_3d_slots.flush();
    // Still 1 from the call before: this flush went to the default, not to the fake back end.
    EXPECT_EQ(count_calls("flush"), 1);
    ASSERT_EQ(jx_plat_msgbox_fake_count(), 1);
    EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->text,
                 "jx_dsp_3d_flush_default called before calling jx_dsp_3d_interface_set ()");
    EXPECT_EQ(jx_dsp_3d_slots.video_mode_set(nullptr, 0), 0);
    jx_message_set_handler(previous);
    EXPECT_EQ(jx_dsp_translucency_get(), 0);
}

// ---------------------------------------------------------------- lookup

TEST_F(Messages, LookupExactFirstThenDeeperNeverInterlaced) {
    set_modes({{800, 600, 32, 60, 0},
               {800, 600, 16, 60, 0},
               {1024, 768, 32, 60, 0},
               {720, 400, 16, 70, JX_MODE_INTERLACED},
               {720, 400, 32, 70, JX_MODE_INTERLACED}},
              2);
    ASSERT_EQ(jx_dsp_init(&app), 1);
    // An exact depth wins: 800x600x16 is index 1 although index 0 is deeper. Depth 8 is not listed
    // and gets index 0. Nothing reaches 33 bits, so the answer is -1. 720x400x16 fits exactly but
    // is interlaced, so it is refused.
    struct CASE {
        uint32_t w, h;
        int16_t depth;
        int16_t want;
    } cases[] = {
        {800, 600, 16, 1},   {800, 600, 32, 0},  {800, 600, 8, 0},  {1024, 768, 16, 2},
        {1024, 768, 33, -1}, {720, 400, 16, -1}, {640, 480, 8, -1},
    };
    for (const CASE &c : cases)
        EXPECT_EQ(jx_dsp_video_mode_find(c.w, c.h, c.depth), c.want) << c.w << "x" << c.h << "x" << c.depth;
    EXPECT_EQ(jx_dsp_mode_count(), 5);
    EXPECT_EQ(jx_dsp_mode_desktop(), 2);
    EXPECT_EQ(jx_dsp_mode_windowed_target(), 2);
}

TEST_F(Messages, TheListGrowsPastItsFirstCapacities) {
    std::vector<JX_PLAT_MODE> many;
    // The widths run from 640 to 789, so no two modes are alike, and the desktop is the last one,
    // which is found only if the whole list was kept.
    for (uint32_t i = 0; i < 150; ++i) many.push_back({640 + i, 480, 32, 60, 0});
    set_modes(many, 149);
    ASSERT_EQ(jx_dsp_init(&app), 1);
    EXPECT_EQ(jx_dsp_mode_count(), 150);
    EXPECT_EQ(jx_dsp_mode_desktop(), 149);
}

TEST_F(Messages, NoModesMeansNoDisplayAndNoQueuedClose) {
    // Emptied after SetUp, which had filled the list.
    jx_plat_window_fake()->mode_count = 0;
    EXPECT_EQ(jx_dsp_init(&app), 0);
    std::string log = read_u3("Warning.txt");
    EXPECT_EQ(jx_plat_msgbox_fake_count(), 2);  // once per probe
    EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->text, "DirectDraw Init FAILED 01");
    EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->caption, "Kelmora");
    EXPECT_EQ(posted(WM_CLOSE, 0), 0);
}

TEST_F(Messages, CardIdentification) {
    struct CASE {
        const char *renderer;
        uint32_t id, mb;
    } cases[] = {
        {"RIVA TNT2/AGP", 32, 16},
        {"GeForce 256/AGP", 33, 16},
        {"NVIDIA GeForce2 MX", 32, 16},
        {"3Dfx Voodoo3", 4, 8},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0},
    };
    for (const CASE &c : cases) {
        TearDown();
        SetUp();
        // Set between SetUp, which replaces the whole fake, and start, which reads the text.
        fake_3d().renderer = c.renderer;
        ASSERT_EQ(start(), 1);
        // SetUp does not clear mode_copy, so the zeros of the last case must be written by the
        // display itself, after the 4 and 8 of the case before.
        EXPECT_EQ(mode_copy.card_id, c.id) << c.renderer;
        EXPECT_EQ(mode_copy.texture_mb, c.mb) << c.renderer;
    }
}

}  // namespace
