// Texture table, texture memory, pixel reading and the end of the back end,
// on a real context.
#include <GL/gl.h>

#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem_debug.h"
#include "engine/display_state/dsp_state.h"
#include "engine/gl/gen_big.h"
#include "engine/gl/gen_draw.h"
#include "engine/gl/gen_tex.h"
#include "engine/gl/gen_wrap.h"
#include "gl/gl_fixture.h"
#include "support/temp_dir.h"

using GlTable = GlTest;

// A 16-bit picture is converted to 32 bits for its texture and counted at
// 64 x 64 x 4 bytes; a re-upload keeps the count and clears its flag; the
// release gives the bytes back while the maximum stays.
TEST_F(GlTable, TextureMemoryAccounting) {
    JX_BITMAP b = gl_bitmap(64, 64, 16);
    JX_RECT d{0, 0, 64, 64};
    ASSERT_EQ(gen_wrap_bit_put(&b, &d, nullptr, 0), 1);
    EXPECT_EQ(b.depth, 32);
    EXPECT_EQ(gen_texture_ram.current, 16384u);
    EXPECT_EQ(gen_texture_ram.max, 16384u);
    b.flags |= JX_BIT_FLAG_REUPLOAD;
    ASSERT_EQ(gen_wrap_bit_put(&b, &d, nullptr, 0), 1);
    EXPECT_EQ(b.flags & JX_BIT_FLAG_REUPLOAD, 0);
    EXPECT_EQ(gen_texture_ram.current, 16384u);
    JX_BITMAP c = gl_bitmap(256, 128, 32);
    gen_wrap_bit_put(&c, &d, nullptr, 0);
    EXPECT_EQ(gen_texture_ram.current, 16384u + 131072u);
    jx_bit_free(&b);
    EXPECT_EQ(gen_texture_ram.current, 131072u);
    EXPECT_EQ(gen_texture_ram.max, 16384u + 131072u);
    jx_bit_free(&c);
    EXPECT_EQ(gen_texture_ram.current, 0u);
}

// An 8-bit picture without any palette cannot be converted: it gets an entry
// (so the refusal is not repeated every frame) but no bytes and no drawing.
TEST_F(GlTable, UnconvertiblePictureIsNotCounted) {
    JX_BITMAP saved_screen = jx_dsp_virtual_screen;
    JX_PALETTE *saved_palette = jx_dsp_palette;
    jx_dsp_palette = nullptr;
    JX_BITMAP b = gl_bitmap(32, 32, 8);
    JX_RECT d{0, 0, 32, 32};
    EXPECT_EQ(gen_wrap_bit_put(&b, &d, nullptr, 0), 0);
    EXPECT_NE(b.handle_3d, 0u);
    EXPECT_EQ(gen_texture_ram.current, 0u);
    EXPECT_EQ(gen_wrap_bit_put(&b, &d, nullptr, 0), 0);
    EXPECT_EQ(gen_tex_in_use(), 1);
    jx_bit_free(&b);
    EXPECT_EQ(gen_tex_in_use(), 0);
    jx_dsp_palette = saved_palette;
    jx_dsp_virtual_screen = saved_screen;
}

// Entries: the first free one is reused, the table grows by 100, references
// count down, and indexes outside the table or not in use are ignored.
TEST_F(GlTable, EntriesReuseGrowAndCount) {
    std::vector<int32_t> made;
    for (int i = 0; i < 101; ++i) made.push_back(gen_tex_new());
    EXPECT_EQ(made.front(), 0);
    EXPECT_EQ(made.back(), 100);
    EXPECT_EQ(gen_tex_capacity(), 200);
    gen_tex_release(37);
    gen_tex_release(12);
    EXPECT_EQ(gen_tex_new(), 12);
    EXPECT_EQ(gen_tex_new(), 37);
    gen_tex_release(-1);
    gen_tex_release(5000);
    gen_tex_release(150);  // inside the table, not in use
    gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, 150);
    EXPECT_EQ(gen_tex_in_use(), 101);
    gen_tex_release_all();
    EXPECT_EQ(gen_tex_in_use(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The bind cache skips a repeated bind and binds again once forgotten.
TEST_F(GlTable, BindCache) {
    uint32_t a = gen_tex_name_new(), b = gen_tex_name_new();
    gen_tex_bind_cache_invalidate();
    EXPECT_EQ(gen_tex_bind_cached(GL_TEXTURE_2D, a), 1);
    EXPECT_EQ(gen_tex_bind_cached(GL_TEXTURE_2D, a), 0);
    EXPECT_EQ(gen_tex_bind_cached(GL_TEXTURE_2D, b), 1);
    gen_tex_bind_cache_invalidate();
    EXPECT_EQ(gen_tex_bind_cached(GL_TEXTURE_2D, b), 1);
    gen_tex_name_delete(a);
    EXPECT_EQ(gen_tex_bind_cached(GL_TEXTURE_2D, b), 1) << "deleting a name forgets the cache";
    gen_tex_name_delete(b);
}

// An upload records whether every pixel is opaque (24 bpp always is); an
// opaque bitmap is drawn without blending, with the same pixels over what was
// there, and either way blending is left on after the put, as it always was.
TEST_F(GlTable, OpaqueUploadsAreMarkedAndDrawTheSame) {
    JX_BITMAP opaque = pattern32(64, 64), keyed = pattern32(64, 64), rgb = pattern24(64, 64);
    keyed.pixels[5 * 4 + 3] = 0;
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    int16_t x = 10;
    for (JX_BITMAP *b : {&opaque, &keyed, &rgb}) {
        JX_RECT d{x, 10, 64, 64};
        glDisable(GL_BLEND);
        ASSERT_EQ(gen_wrap_bit_put(b, &d, nullptr, 0), 1);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        x = int16_t(x + 100);
    }
    EXPECT_EQ(gen_tex_entry(int32_t(opaque.handle_3d - 1))->opaque, 1);
    EXPECT_EQ(gen_tex_entry(int32_t(keyed.handle_3d - 1))->opaque, 0);
    EXPECT_EQ(gen_tex_entry(int32_t(rgb.handle_3d - 1))->opaque, 1);
    JX_BITMAP expected = pattern24(64, 64);
    EXPECT_EQ(first_difference(read_view(10, 10, 64, 64), bitmap_rgb(expected, 0, 0, 64, 64)), -1);
    jx_bit_free(&expected);
    jx_bit_free(&opaque);
    jx_bit_free(&keyed);
    jx_bit_free(&rgb);
    glClearColor(0, 0, 0, 0);
}

// Bitmaps released after the back end stopped: nothing is touched.
TEST_F(GlTable, ReleaseAfterStopIsHarmless) {
    JX_BITMAP small = pattern24(32, 32), big = pattern24(300, 20);
    JX_RECT d{0, 0, 32, 32};
    jx_bit_copy(&gen_wrap_screen, &small, &d, nullptr, 0);
    jx_bit_copy(&gen_wrap_screen, &big, nullptr, nullptr, 0);
    ASSERT_NE(small.handle_3d, 0u);
    gen_tex_deinit();
    EXPECT_EQ(gen_tex_new(), -1) << "no entry without a table";
    jx_bit_free(&small);
    jx_bit_free(&big);
    EXPECT_EQ(small.handle_3d, 0u);
    EXPECT_EQ(big.handle_3d, 0u);
    EXPECT_EQ(big.pixels, nullptr);
    gen_tex_init();
}

// Pixel reading: the reader of each depth at row y x width + x, and the tile
// search of a large bitmap.
TEST_F(GlTable, GetPixel) {
    JX_BITMAP b = gl_bitmap(4, 3, 24);
    b.pixels[15] = 0x12, b.pixels[16] = 0x34, b.pixels[17] = 0x56;
    EXPECT_EQ(gen_get_pixel(&b, 1, 1), 0x123456u);
    EXPECT_EQ(gen_get_pixel(&b, 4, 1), 0u);
    EXPECT_EQ(gen_get_pixel(&b, -1, 0), 0u);
    jx_bit_free(&b);
    EXPECT_EQ(gen_get_pixel(&b, 0, 0), 0u) << "no pixels";
    EXPECT_EQ(gen_get_pixel(&gen_wrap_screen, 1, 1), 0u) << "the screen pseudo-bitmap has none";

    JX_BITMAP big = pattern32(300, 10);
    uint32_t before = gen_get_pixel(&big, 290, 7);
    jx_bit_copy(&gen_wrap_screen, &big, nullptr, nullptr, 0);
    ASSERT_NE(gen_big_of(&big), nullptr);
    EXPECT_EQ(gen_get_pixel(&big, 290, 7), before) << "found in the tile at x 288";
    EXPECT_EQ(gen_get_pixel(&big, 300, 7), 0u);
    jx_bit_free(&big);
}

// The end of the back end writes the four [System] keys.
TEST_F(GlTable, DeinitWritesSystemKeys) {
    JX_BITMAP b = gl_bitmap(64, 64, 32);
    JX_RECT d{0, 0, 64, 64};
    gen_wrap_bit_put(&b, &d, nullptr, 0);
    gen_wrap_3d_deinit();
    const char *settings = jx_io_get_settings_path();
    ASSERT_NE(settings, nullptr);
    char text[512];
    ASSERT_GT(jx_io_ini_get_string("System", "Renderer", text, 511, settings), 0);
    EXPECT_NE(std::strstr(text, "llvmpipe"), nullptr) << text;
    ASSERT_GT(jx_io_ini_get_string("System", "Vendor", text, 511, settings), 0);
    int32_t value = -1;
    jx_io_ini_get_int("System", "TextureRamMax", &value, settings);
    EXPECT_EQ(value, 16384);
    jx_io_ini_get_int("System", "TextureRamCurrent", &value, settings);
    EXPECT_EQ(value, 16384);
    jx_bit_free(&b);  // after the stop: nothing to give back
    EXPECT_EQ(b.handle_3d, 0u);
    gen_tex_init();
}

// history.txt: the driver lines, then the init mark; an old file is gone.
TEST_F(GlTable, HistoryHoldsTheDriverInformation) {
    std::string text;
    ASSERT_TRUE(jx_test_read_file(gl_write_folder() + "/history.txt", &text));
    EXPECT_EQ(text.rfind("gl info:\nvendor: ", 0), 0u) << text.substr(0, 80);
    for (const char *line : {"\nrenderer: llvmpipe", "\nversion: ", "\nextensions: ", "\nglu info:\nversion: "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(text.find("gen_wrap_init!!!"), std::string::npos);
    EXPECT_EQ(text.find("old run"), std::string::npos);
}

namespace {
size_t g_refuse_from;
int refuse_large(size_t bytes) { return bytes < g_refuse_from ? 1 : 0; }
}  // namespace

// A large bitmap whose object cannot be made keeps its picture: the draw
// gives 0 and a later draw, with memory back, succeeds.
TEST_F(GlTable, FailedLargeBitmapKeepsThePicture) {
    for (int w : {640, 250}) {
        SCOPED_TRACE(w);
        JX_BITMAP src = pattern24(w, 250), ref = pattern24(w, 250);
        uint8_t *pixels = src.pixels;
        g_refuse_from = 40000;  // the first tile (256 x 128 x 3) and the padded copy fail
        jx_mem_debug_set_alloc_hook(refuse_large);
        EXPECT_EQ(gen_wrap_bit_put(&src, nullptr, nullptr, 0), 0);
        jx_mem_debug_set_alloc_hook(nullptr);
        EXPECT_EQ(src.pixels, pixels);
        EXPECT_EQ(src.handle_3d, 0u);
        EXPECT_EQ(src.depth, 24);
        EXPECT_EQ(std::memcmp(src.pixels, ref.pixels, size_t(w) * 250 * 3), 0);
        EXPECT_EQ(gen_tex_in_use(), 0);
        EXPECT_EQ(gen_wrap_bit_put(&src, nullptr, nullptr, 0), 1);
        EXPECT_EQ(first_difference(read_view(0, 0, w, 250), bitmap_rgb(ref, 0, 0, w, 250)), -1);
        jx_bit_free(&src);
        jx_bit_free(&ref);
        gen_wrap_flip();
    }
}
