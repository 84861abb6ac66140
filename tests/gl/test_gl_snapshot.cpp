// Snapshots: the request, the capture at the end of the frame, and the
// files a refused or failed snapshot must not leave behind.
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/gl/gen_wrap.h"
#include "gl/gl_fixture.h"
#include "support/temp_dir.h"

namespace {

struct CAPTURED {
    int calls = 0;
    std::string name;
    int w = 0, h = 0, depth = 0;
    std::vector<uint8_t> rgb;
};
CAPTURED g_captured;

int memory_writer(JX_BITMAP *b, const char *name) {
    ++g_captured.calls;
    g_captured.name = name;
    g_captured.w = b->w, g_captured.h = b->h, g_captured.depth = b->depth;
    g_captured.rgb.assign(b->pixels, b->pixels + size_t(b->w) * b->h * 3);
    return 1;
}

bool exists(const std::string &name) {
    std::string bytes;
    return jx_test_read_file(gl_write_folder() + "/" + name, &bytes);
}

class GlSnapshot : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        g_captured = CAPTURED{};
        previous = gen_wrap_set_snapshot_writer(memory_writer);
    }
    void TearDown() override {
        gen_wrap_set_snapshot_writer(previous);
        GlTest::TearDown();
    }
    GEN_SNAPSHOT_WRITER previous = nullptr;
};

}  // namespace

// The capture is top-down (its first row is the screen's top row), taken
// from the view's place in the window, once per frame.
TEST_F(GlSnapshot, CapturesTheFrameTopDown) {
    set_view(40, 10, 640, 480);
    JX_BITMAP src = pattern24(64, 64), ref = pattern24(64, 64);
    JX_RECT d{0, 0, 64, 64}, r{5, 7, 3, 2};
    jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, 0);
    ASSERT_EQ(gen_wrap_bit_save("Snap0000.tga", &r, 0), 1);
    ASSERT_TRUE(jx_test_write_file(gl_write_folder(), "Snap0001.tga", ""));
    EXPECT_EQ(gen_wrap_bit_save("Snap0001.tga", &r, 0), 0) << "one snapshot per frame";
    EXPECT_FALSE(exists("Snap0001.tga")) << "the refused request leaves no empty file";
    gen_wrap_display_update();
    ASSERT_EQ(g_captured.calls, 1);
    EXPECT_EQ(g_captured.name, "Snap0000.tga");
    EXPECT_EQ(g_captured.w, 3);
    EXPECT_EQ(g_captured.h, 2);
    EXPECT_EQ(g_captured.depth, 24);
    EXPECT_EQ(g_captured.rgb, bitmap_rgb(ref, 5, 7, 3, 2));
    gen_wrap_display_update();
    EXPECT_EQ(g_captured.calls, 1) << "the request is gone after its frame";
    jx_bit_free(&src);
    jx_bit_free(&ref);
}

// The whole view by default.
TEST_F(GlSnapshot, WholeView) {
    JX_BITMAP src = pattern24(128, 64), ref = pattern24(128, 64);
    JX_RECT d{0, 0, 128, 64};
    jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, 0);
    gen_wrap_bit_save("Snap0002.tga", nullptr, 0);
    gen_wrap_display_update();
    ASSERT_EQ(g_captured.w, kWindowW);
    ASSERT_EQ(g_captured.h, kWindowH);
    std::vector<uint8_t> top;
    for (int y = 0; y < 64; ++y)
        top.insert(top.end(), g_captured.rgb.begin() + long(y) * kWindowW * 3,
                   g_captured.rgb.begin() + long(y) * kWindowW * 3 + 128 * 3);
    EXPECT_EQ(top, bitmap_rgb(ref, 0, 0, 128, 64));
    jx_bit_free(&src);
    jx_bit_free(&ref);
}

// A capture that writes nothing removes the empty file its request left.
TEST_F(GlSnapshot, FailedCaptureRemovesItsEmptyFile) {
    gen_wrap_set_snapshot_writer(nullptr);
    ASSERT_TRUE(jx_test_write_file(gl_write_folder(), "Snap0003.tga", ""));
    ASSERT_EQ(gen_wrap_bit_save("Snap0003.tga", nullptr, 0), 1);
    gen_wrap_display_update();
    EXPECT_FALSE(exists("Snap0003.tga"));
}

// The snapshot file itself: a TGA that ImageMagick reads back as the frame.
using GlSnapshotFile = GlTest;
TEST_F(GlSnapshotFile, TgaEqualsTheDrawnFrame) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert not found";
    set_view(40, 10, 640, 480);
    JX_BITMAP src = pattern24(200, 150), ref = pattern24(200, 150);
    JX_RECT d{20, 30, 200, 150}, r{10, 20, 230, 170};
    jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, 0);
    ASSERT_EQ(gen_wrap_bit_save("Snap0007.tga", &r, 0), 1);
    gen_wrap_display_update();
    std::string path = gl_write_folder() + "/Snap0007.tga", out = gl_write_folder() + "/snap.rgb";
    std::string info = "identify -format '%m %w %h' '" + path + "' > '" + out + ".txt'";
    ASSERT_EQ(std::system(info.c_str()), 0);
    std::string text;
    ASSERT_TRUE(jx_test_read_file(out + ".txt", &text));
    EXPECT_EQ(text, "TGA 230 170");
    // ImageMagick 6 hands out a bottom-first TGA's rows as stored and marks
    // the image BottomLeft; -auto-orient turns it upright.
    std::string cmd = "convert '" + path + "' -auto-orient -depth 8 rgb:'" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(jx_test_read_file(out, &bytes));
    // The expected frame: black, with the picture at (10, 10) of the snapshot.
    std::vector<uint8_t> expected(size_t(230) * 170 * 3, 0);
    for (int y = 0; y < 150; ++y)
        std::memcpy(&expected[(size_t(y + 10) * 230 + 10) * 3], ref.pixels + size_t(y) * 200 * 3, 200 * 3);
    EXPECT_EQ(first_difference(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected), -1);
    jx_bit_free(&src);
    jx_bit_free(&ref);
}
