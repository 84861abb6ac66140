// The display state at program start, the native 16-bit packing, the 3D
// slots' defaults, and the debug names the bitmap library gives its blocks.
#include <gmock/gmock.h>

#include <string>

#include "bitmap_fixture.h"
#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_mem_debug.h"
#include "support/temp_dir.h"

namespace {

using ::testing::StartsWith;

// Tests that change the display globals use this fixture. The check of the starting values below
// is a plain TEST, so no fixture set-up comes between it and the globals it reads.
class DisplayState : public BitmapTest {};

TEST(DisplayStateStart, FiveFiveFiveFromTheStart) {
    EXPECT_TRUE(jx_dsp_format16_known());
    EXPECT_TRUE(jx_dsp_format16_is_555());
    EXPECT_EQ(jx_dsp_key_color16, 0x7C1F);
    // Each channel keeps its top five bits: 31 x 1024 + 31 = 0x7C1F, the same value as the key
    // colour. For (10, 20, 30) the channels become 1, 2 and 3, giving 1024 + 64 + 3 = 0x0443.
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(255, 0, 255), 0x7C1F);
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(255, 255, 255), 0x7FFF);
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(10, 20, 30), 0x0443);
    EXPECT_EQ(jx_dsp_palette, nullptr);
    EXPECT_EQ(jx_dsp_ready, 0u);
    EXPECT_EQ(jx_dsp_copy_routine, nullptr);
    EXPECT_EQ(jx_dsp_scale_line_buffer, nullptr);
    EXPECT_EQ(jx_dsp_translucency_get(), 0);
}

TEST_F(DisplayState, OtherFormatsPackByTheirMasks) {
    // Three bit counts, then three shifts, where a negative shift moves right. Red 255 keeps 0xF8
    // and moves up 8 to 0xF800, green keeps 0xFC and moves up 3 to 0x07E0, and blue moves down 3
    // to 0x1F.
    jx_dsp_format16 = {5, 6, 5, 8, 3, -3};
    EXPECT_FALSE(jx_dsp_format16_is_555());
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(255, 0, 255), 0xF81F);
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(0, 255, 0), 0x07E0);
    // With no bits for any channel the format counts as unknown, and even white packs to 0.
    jx_dsp_format16 = {};
    EXPECT_FALSE(jx_dsp_format16_known());
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(255, 255, 255), 0);
}

TEST_F(DisplayState, EverySlotSaysItWasCalledTooEarly) {
    JX_BITMAP b{};
    JX_RECT r{0, 0, 1, 1};
    const char *renderer = nullptr, *vendor = nullptr;
    // The calls below must keep the order of the names array, because the messages are compared as
    // one ordered list. A new slot needs both a call and a name at the same position.
    const JX_DSP_3D_INTERFACE &s = jx_dsp_3d_slots;
    EXPECT_EQ(s.init(nullptr, &r, &renderer, &vendor), 0u);
    s.deinit();
    EXPECT_EQ(s.video_mode_set(nullptr, 1), 0);
    EXPECT_EQ(s.resize(&r), 0);
    s.flush();
    EXPECT_EQ(s.bit_put(&b, &r, &r, 0), 0);
    EXPECT_EQ(s.bit_save("x", &r, 0), 0);
    EXPECT_EQ(s.bit_free(&b), 0);
    s.screen_clear();
    s.display_update();
    s.draw_pixel(&b, 0, 0, 0);
    s.draw_line(&b, 0, 0, 1, 1, 0);
    s.draw_rectangle(&b, &r, 0);
    s.draw_circle(&b, 0, 0, 1, 0);
    EXPECT_EQ(s.get_pixel(&b, 0, 0), 0u);
    // The spellings are not uniform: some have a double underscore and some lack the _default
    // ending. They must match the recorded text exactly, so don't tidy them.
    const char *names[] = {
        "jx_dsp_3d_init_default",
        "jx_dsp_3d_deinit_default",
        "jx_dsp_3d_video_mode_set_default",
        "jx_dsp_3d_resize_default",
        "jx_dsp_3d_flush_default",
        "jx_bit_3d_put",
        "jx_bit_3d_save",
        "jx_bit_3d_free_default",
        "jx_dsp_3d_screen_clear_default",
        "jx_dsp_3d_display_update_default",
        "jx_bit_3d_draw_pixel_default",
        "jx_bit_3d__draw_line_default",
        "jx_bit_3d__draw_rectangle_default",
        "jx_bit_3d__draw_circle_default",
        "jx_bit_3d_get_pixel_default",
    };
    std::vector<std::string> expected;
    for (const char *n : names)
        expected.push_back(std::string(n) + " called before calling jx_dsp_3d_interface_set ()");
    // Comparing the whole list also catches a slot that reports twice or not at all.
    EXPECT_EQ(recorded_messages(), expected);
}

// Under the display's debug flags every block gets its name; and with the
// engine heap running, everything made here is given back.
TEST_F(DisplayState, HeapBlocksCarryDebugNames) {
    static JX_MODULE_CONFIG flags = {0};
    static JX_MEM_CONFIG config = {0, 0x100000};
    jx_error_init(&flags);
    jx_list_init(&flags);
    // The heap has to run before the first block is made, and every block must be freed before
    // jx_mem_deinit at the end. ASSERT stops the test here because nothing below makes sense
    // without the heap.
    ASSERT_EQ(jx_mem_init(&config), 1);
    jx_dsp_debug = 1;
    jx_dsp_video_debug = 1;

    JX_BITMAP b = make_bitmap(4, 4, 8);
    EXPECT_STREQ(jx_mem_debug_name(b.pixels), "JX_DSP bit_alloc bitmap buffer");
    // Handed to the bitmap, which from now on owns it. The test never frees it directly, so the
    // leak check at the end also covers its release.
    b.palette = jx_pal_alloc(nullptr, 16, JX_PAL_OPT_RGB);
    EXPECT_STREQ(jx_mem_debug_name(b.palette), "JX_DSP pal_alloc mypalette buffer");
    EXPECT_STREQ(jx_mem_debug_name(b.palette->colors), "JX_DSP pal_alloc mypalette->color buffer");
    JX_PALETTE *rgba = jx_pal_alloc(nullptr, 16, 0);
    // The option picks the kind of colour block, and both kinds are reached through the same
    // colors pointer. Only the debug name tells them apart here.
    EXPECT_STREQ(jx_mem_debug_name(rgba->colors), "JX_DSP pal_alloc mypalette->color_alpha buffer");
    jx_pal_free(rgba);
    JX_PALETTE *grey = jx_pal_grayscale_get(8);
    EXPECT_THAT(jx_mem_debug_name(grey), StartsWith("jx_pal_grayscale_get"));
    jx_pal_free(grey);

    ASSERT_EQ(jx_bit_convert(&b, 0x20), 1);
    EXPECT_STREQ(jx_mem_debug_name(b.pixels), "Bitmap 8->32 BPP Conversion");
    JX_BITMAP sprite = make_bitmap(4, 4, 8), dst = make_bitmap(16, 16, 8);
    // Scaling 4 columns to 16 needs a line buffer, which the copy allocates and leaves in the
    // global for later copies.
    jx_bit_copy_transp(&dst, &sprite, nullptr, nullptr, JX_BIT_COPY_SCALE);
    EXPECT_STREQ(jx_mem_debug_name(jx_dsp_scale_line_buffer), "JX_DSP bit_copy_transp_soft realloc scale line buffer");

    JX_TEMP_DIR dir;
    // 768 bytes are 256 entries of three bytes each.
    ASSERT_TRUE(jx_test_write_file(dir.path, "p.pal", std::string(768, '\x11')));
    std::string name = dir.path + "/p.pal";
    // The path goes in with backslashes, and the debug name must begin with the path as it was
    // passed, so the converted string serves for both.
    for (char &c : name)
        if (c == '/') c = '\\';
    JX_PALETTE *loaded = jx_pal_load(name.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_THAT(jx_mem_debug_name(loaded), StartsWith("(jx_pal_load (" + name));
    jx_pal_free(loaded);

    jx_bit_free(&b);
    jx_bit_free(&dst);
    jx_bit_free(&sprite);
    jx_pal_grayscale_destroy();
    // The line buffer belongs to no bitmap and must be freed by hand. Pointer and capacity are
    // reset together: a leftover capacity would let a later copy take the freed block for one that
    // is large enough.
    jx_mem_free(jx_dsp_scale_line_buffer);
    jx_dsp_scale_line_buffer = nullptr;
    jx_dsp_scale_line_capacity = 0;
    EXPECT_EQ(jx_mem_deinit(), 1);  // nothing left over
}

}  // namespace
