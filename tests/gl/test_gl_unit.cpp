// The parts of the OpenGL back end that need no context: rules, logs, heap
// wrappers and the behaviour when no context could be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/jx_io.h"
#include "engine/display_state/dsp_state.h"
#include "engine/gl/gen_big.h"
#include "engine/gl/gen_draw.h"
#include "engine/gl/gen_info.h"
#include "engine/gl/gen_mem.h"
#include "engine/gl/gen_wrap.h"
#include "platform/plat_events.h"
#include "platform/plat_gl.h"
#include "platform/plat_msgbox.h"
#include "support/temp_dir.h"

// The result is 8 unless the string contains "Generic" in exactly that case. An empty or null
// string therefore counts as capable, which is why a failed init with an empty renderer also
// reports 8 in PixelFormatFailure.
TEST(GlRules, CapabilityFromTheRendererString) {
    EXPECT_EQ(gen_wrap_capabilities("llvmpipe (LLVM 15.0.6, 256 bits)"), 8u);
    EXPECT_EQ(gen_wrap_capabilities("GDI Generic"), 0u);
    EXPECT_EQ(gen_wrap_capabilities("Generic"), 0u);
    EXPECT_EQ(gen_wrap_capabilities("generic"), 8u) << "the test is case-sensitive";
    EXPECT_EQ(gen_wrap_capabilities(""), 8u);
    EXPECT_EQ(gen_wrap_capabilities(nullptr), 8u);
}

// A side is cut greedily into the largest power of two that still fits, and the rest is closed
// with a tile that may overhang. For 300: 256 leaves 44, 32 leaves 12, 8 leaves 4, and a last 8
// covers it, 304 in all. Tiles smaller than 8 appear only when they cover the whole side alone: 1
// gives {1}, but 257 gives {256, 8} and not {256, 1}.
TEST(GlRules, TileSizes) {
    struct CASE {
        int n;
        std::vector<int16_t> sizes;
    } cases[] = {{300, {256, 32, 8, 8}},
                 {640, {256, 256, 128}},
                 {480, {256, 128, 64, 32}},
                 {240, {128, 64, 32, 16}},
                 {200, {128, 64, 8}},
                 {250, {128, 64, 32, 16, 8, 8}},
                 {1, {1}},
                 {2, {2}},
                 {3, {4}},
                 {5, {8}},
                 {6, {8}},
                 {7, {8}},
                 {8, {8}},
                 {9, {8, 8}},
                 {256, {256}},
                 {257, {256, 8}}};
    for (const CASE &c : cases) {
        int16_t sizes[GEN_BIG_MAX_SIDE_TILES];
        int32_t n = gen_big_tile_sizes(c.n, sizes);
        EXPECT_EQ(std::vector<int16_t>(sizes, sizes + n), c.sizes) << c.n;
    }
    // A side of 0 gives no tiles. It is checked apart because the loop below demands at least one
    // tile.
    int16_t sizes[GEN_BIG_MAX_SIDE_TILES];
    EXPECT_EQ(gen_big_tile_sizes(0, sizes), 0);
    // Every side: power-of-two tiles of at most 256 covering it, the last one
    // overhanging by less than 8.
    for (int n = 1; n <= 32767; ++n) {
        // 32767 is the largest side an int16_t can hold. The count is checked before the sizes are
        // summed, so the inner loop stays within the array.
        int32_t count = gen_big_tile_sizes(n, sizes);
        ASSERT_GE(count, 1);
        ASSERT_LE(count, GEN_BIG_MAX_SIDE_TILES);
        int sum = 0;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(gen_big_is_texture_side(sizes[i])) << n;
            sum += sizes[i];
        }
        ASSERT_GE(sum, n);
        ASSERT_LT(sum - n, 8) << n;
    }
}

// Form 0 needs both sides to be powers of two already. Otherwise the gap to the next power of two
// decides, and one side over the limit is enough: 240 x 200 has gaps of 16 and 56, and the 56
// alone makes it form 2.
TEST(GlRules, FormOfAPicture) {
    EXPECT_EQ(gen_big_form(256, 128), 0);
    EXPECT_EQ(gen_big_form(250, 250), 1) << "6 <= 25 on both sides";
    EXPECT_EQ(gen_big_form(240, 200), 2) << "56 > 25";
    EXPECT_EQ(gen_big_form(100, 100), 2);
    EXPECT_EQ(gen_big_form(300, 200), 2);
    EXPECT_EQ(gen_big_form(640, 480), 2);
    EXPECT_EQ(gen_big_form(3, 3), 2) << "tiled into one 4 x 4 tile";
    EXPECT_EQ(gen_big_form(1, 1), 0);
}

TEST(GlRules, CirclePoints) {
    int32_t xs[400], ys[400];
    EXPECT_EQ(gen_draw_circle_points(100, 100, 100, xs, ys, 400), 120);
    EXPECT_EQ(xs[0], 199);
    EXPECT_EQ(ys[0], 100);
    // With 120 points the step is 3 degrees, so entry 30 lies at 90 degrees. The shortened pi
    // leaves the cosine slightly above 0 and the sine slightly below 1; times 100 and truncated
    // they become 0 and 99, hence y is 199 and not 200.
    EXPECT_EQ(xs[30], 100 + int(std::cos(90 * 3.14159 / 180) * 100));
    EXPECT_EQ(ys[30], 199) << "sin(90 degrees) x 100, truncated";
    // The number of points does not grow in step with the radius: four times the radius gives 360
    // points, not 480, and so fits the 400 entries. A radius of 0 gives none.
    EXPECT_EQ(gen_draw_circle_points(0, 0, 400, xs, ys, 400), 360);
    EXPECT_EQ(gen_draw_circle_points(0, 0, 0, xs, ys, 400), 0);
}

// Null means there is no text to show, and it is returned for failure as well as for success, so
// it cannot be read as "the mode was set". An unknown code still gets a text.
TEST(GlRules, ModeMessages) {
    EXPECT_EQ(gen_wrap_mode_message(GEN_MODE_DONE), nullptr);
    EXPECT_EQ(gen_wrap_mode_message(GEN_MODE_FAILED), nullptr);
    EXPECT_STREQ(gen_wrap_mode_message(GEN_MODE_RESTART),
                 "The computer must be restarted in order for the graphics mode to work.");
    EXPECT_STREQ(gen_wrap_mode_message(GEN_MODE_BAD_MODE), "The graphics mode is not supported.");
    EXPECT_STREQ(gen_wrap_mode_message(GEN_MODE_BAD_FLAGS), "An invalid set of flags was passed in.");
    EXPECT_STREQ(gen_wrap_mode_message(GEN_MODE_NOT_UPDATED), "Unable to write settings to the registry.");
    EXPECT_STREQ(gen_wrap_mode_message(99), "Unknown error:");
}

TEST(GlMem, ReallocZeroesTheGrownPart) {
    // The count goes in as the old number of elements and comes back as the new one; the call
    // needs the old value to know where the zeroing starts.
    uint32_t count = 4;
    auto *block = static_cast<uint32_t *>(gen_mem_malloc(__FILE__, __LINE__, 16, "test block"));
    // Non-zero values, so that a lost copy cannot pass for zeroed memory.
    for (int i = 0; i < 4; ++i) block[i] = 0xA0A0A0A0u + i;
    void *same = gen_mem_realloc(__FILE__, __LINE__, block, &count, 4, 4, "test block");
    EXPECT_EQ(same, block);
    // Growing from 4 to 10 elements keeps the first 16 bytes and zeroes the next 24. The block may
    // move, so the returned pointer replaces the old one.
    block = static_cast<uint32_t *>(gen_mem_realloc(__FILE__, __LINE__, block, &count, 10, 4, "test block"));
    EXPECT_EQ(count, 10u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], 0xA0A0A0A0u + i);
    for (int i = 4; i < 10; ++i) EXPECT_EQ(block[i], 0u);
    gen_mem_free(__FILE__, __LINE__, block);
}

namespace {
JX_IO_CONFIG g_io{0, nullptr, "kelmora.ini"};
// A function given to std::atexit takes no arguments, so the path reaches it through this global.
std::string g_marker;
void exit_marker() {
    FILE *f = std::fopen(g_marker.c_str(), "w");
    if (f) std::fclose(f);
}
}  // namespace

// gen_error as the first log write of the run: "error.txt" in the write
// folder, an old one replaced, and exit code 1 through the exit hooks.
TEST(GlInfoDeathTest, ErrorWritesTheFileAndExitsOne) {
    JX_TEMP_DIR dir;
    jx_io_init(&g_io);
    ASSERT_TRUE(jx_test_write_file(dir.u3, "error.txt", "an old error\n"));
    g_marker = dir.path + "/exit-hook-ran";
    // The statement runs in a child process. Its exit hook does not touch the test's own process,
    // and the parent can judge it only by the exit code and the files it leaves in the folder.
    EXPECT_EXIT(
        {
            std::atexit(exit_marker);
            gen_error("texture %d of %s", 7, "level 3");
        },
        testing::ExitedWithCode(1), "");
    std::string text;
    ASSERT_TRUE(jx_test_read_file(dir.u3 + "/error.txt", &text));
    std::string rule(63, '-');
    // The call stack line has no line break of its own, so the closing rule follows it directly.
    EXPECT_EQ(text, "* * * E R R O R ! * * *\n" + rule + "\ntexture 7 of level 3\nCallStack Disabled in this version" +
                        rule + "\n");
    EXPECT_TRUE(jx_test_read_file(g_marker, &text)) << "exit went through the exit hooks";
    jx_io_deinit();
}

// The formatting buffer fits any length, starting at 100 bytes and doubling.
TEST(GlInfo, HistoryBufferGrowsToFit) {
    JX_TEMP_DIR dir;
    jx_io_init(&g_io);
    gen_history("%s", "short\n");
    EXPECT_EQ(gen_info_buffer_size(), 100u);
    std::string line(450, 'x');
    gen_history("%s\n", line.c_str());
    // The line needs 450 characters, a line break and the terminator, 452 bytes. Doubling from 100
    // passes 200 and 400, which are too small, and stops at 800.
    EXPECT_EQ(gen_info_buffer_size(), 800u);
    std::string text;
    ASSERT_TRUE(jx_test_read_file(dir.u3 + "/history.txt", &text));
    EXPECT_EQ(text, "short\n" + line + "\n");
    gen_info_deinit();
    EXPECT_EQ(gen_info_buffer_size(), 0u);
    jx_io_deinit();
}

// No pixel format: the box is shown straight through the platform, the quit
// is requested, and every operation does nothing.
TEST(GlNoContext, PixelFormatFailure) {
    JX_TEMP_DIR dir;
    jx_io_init(&g_io);
    jx_plat_gl_fake_reset();
    jx_plat_msgbox_fake_reset();
    jx_plat_events_fake_reset();
    jx_plat_gl_use(jx_plat_gl_fake());
    jx_plat_msgbox_use(jx_plat_msgbox_fake());
    jx_plat_events_use(jx_plat_events_fake());
    jx_plat_gl_fake_set_result(JX_GL_CONTEXT_NO_FORMAT);
    int window = 0;
    JX_RECT view{0, 0, 640, 480};
    const char *renderer = nullptr, *vendor = nullptr;
    // The return value is 8 although no context was made, so it does not tell success from
    // failure; gen_wrap_context_ready does.
    EXPECT_EQ(gen_wrap_init(&window, &view, &renderer, &vendor), 8u);
    EXPECT_STREQ(renderer, "");
    EXPECT_STREQ(vendor, "");
    EXPECT_FALSE(gen_wrap_context_ready());
    ASSERT_EQ(jx_plat_msgbox_fake_count(), 1);
    EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->text, "ChoosePixelFormat failed");
    EXPECT_STREQ(jx_plat_msgbox_fake_record(0)->caption, "Error");
    JX_MSG msg;
    ASSERT_EQ(jx_plat_events()->peek(&msg), 1);
    EXPECT_EQ(msg.message, WM_QUIT);
    JX_BITMAP b{};
    JX_RECT r{0, 0, 64, 64};
    // The bitmap gets real pixels, so the refused put is due to the missing context and not to an
    // empty picture.
    jx_bit_alloc(&b, &r, 32);
    EXPECT_EQ(gen_wrap_bit_put(&b, &r, nullptr, 0), 0);
    EXPECT_EQ(b.handle_3d, 0u);
    EXPECT_EQ(gen_wrap_bit_save("Snap0000.tga", nullptr, 0), 0);
    gen_wrap_display_update();
    EXPECT_EQ(jx_plat_gl_fake_log()->swaps, 0u);
    jx_bit_free(&b);
    jx_plat_gl_use(nullptr);
    jx_plat_msgbox_use(nullptr);
    jx_plat_events_use(nullptr);
    jx_io_deinit();
}
