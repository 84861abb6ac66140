// Single textures and large bitmaps drawn through the back end, read back
// with glReadPixels and compared with the software copy of the same call.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/display_state/dsp_state.h"
#include "engine/gl/gen_big.h"
#include "engine/gl/gen_tex.h"
#include "engine/gl/gen_wrap.h"
#include "gl/gl_fixture.h"

namespace {

// A black 24-bit frame of the view with the software copy of the same call.
JX_BITMAP software_frame(JX_BITMAP &src, const JX_RECT *d, const JX_RECT *s, uint16_t flags, bool transp,
                         JX_BITMAP *under = nullptr, const JX_RECT *under_d = nullptr) {
    JX_BITMAP frame = gl_bitmap(kWindowW, kWindowH, 24);
    if (under) jx_bit_copy(&frame, under, under_d, nullptr, JX_BIT_COPY_SOFTWARE);
    if (transp)
        jx_bit_copy_transp(&frame, &src, d, s, uint16_t(flags | JX_BIT_COPY_SOFTWARE));
    else
        jx_bit_copy(&frame, &src, d, s, uint16_t(flags | JX_BIT_COPY_SOFTWARE));
    return frame;
}

// Mirrors the rectangle (x, y, w, h) of a 24-bit frame in place.
void mirror(JX_BITMAP &f, int x, int y, int w, int h, bool mx, bool my) {
    JX_BITMAP copy = gl_bitmap(f.w, f.h, 24);
    std::memcpy(copy.pixels, f.pixels, size_t(f.w) * f.h * 3);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int sc = mx ? w - 1 - c : c, sr = my ? h - 1 - r : r;
            std::memcpy(f.pixels + (size_t(y + r) * f.w + x + c) * 3, copy.pixels + (size_t(y + sr) * f.w + x + sc) * 3,
                        3);
        }
    jx_bit_free(&copy);
}

void expect_frame(const JX_BITMAP &expected, int x, int y, int w, int h, const char *what) {
    long at = first_difference(read_view(x, y, w, h), bitmap_rgb(expected, x, y, w, h));
    EXPECT_EQ(at, -1) << what << ": first difference at pixel " << (at < 0 ? -1 : at / 3 % w) << ", "
                      << (at < 0 ? -1 : at / 3 / w);
}

}  // namespace

using GlDraw = GlTest;

// Plain and mirrored draws of one texture: the back end shows exactly the
// source texels, and the unmirrored one equals the software copy.
TEST_F(GlDraw, SingleTexturePlainAndMirrors) {
    struct CASE {
        uint16_t flags;
        const char *name;
    } cases[] = {{0, "plain"},
                 {JX_BIT_COPY_MIRROR_X, "mirror x"},
                 {JX_BIT_COPY_MIRROR_Y, "mirror y"},
                 {JX_BIT_COPY_MIRROR_X | JX_BIT_COPY_MIRROR_Y, "both"},
                 {JX_BIT_COPY_TRANSLUCENT, "translucent at level 0"}};
    for (const CASE &c : cases) {
        JX_BITMAP src = pattern24(64, 32), ref = pattern24(64, 32);
        JX_RECT d{30, 17, 64, 32};
        jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, c.flags);
        JX_BITMAP expected = software_frame(ref, &d, nullptr, 0, false);
        mirror(expected, 30, 17, 64, 32, c.flags & JX_BIT_COPY_MIRROR_X, c.flags & JX_BIT_COPY_MIRROR_Y);
        expect_frame(expected, 0, 0, 160, 80, c.name);
        EXPECT_EQ(src.depth, 32) << c.name << ": converted for its texture";
        EXPECT_EQ(src.handle_3d, 1u) << c.name;
        gen_wrap_flip();
        jx_bit_free(&src);
        jx_bit_free(&ref);
        jx_bit_free(&expected);
    }
}

// A source rectangle and a destination partly outside the view.
TEST_F(GlDraw, SingleTextureClippedSource) {
    JX_BITMAP src = pattern24(128, 64), ref = pattern24(128, 64);
    JX_RECT s{10, 5, 50, 40}, d{-20, 570, 50, 40};
    jx_bit_copy(&gen_wrap_screen, &src, &d, &s, 0);
    JX_BITMAP expected = software_frame(ref, &d, &s, 0, false);
    expect_frame(expected, 0, 540, 80, 60, "clipped");
    jx_bit_free(&src);
    jx_bit_free(&ref);
    jx_bit_free(&expected);
}

// The key colour: a transparent copy leaves what was drawn before where the
// source has FF 00 FF, exactly as the software transparent copy does.
TEST_F(GlDraw, KeyColourLeavesTheBackground) {
    JX_BITMAP back = pattern24(256, 128), back_ref = pattern24(256, 128);
    JX_BITMAP src = pattern24(64, 64), ref = pattern24(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x / 4 + y / 4) % 3 == 0)
                for (JX_BITMAP *b : {&src, &ref}) {
                    uint8_t *p = b->pixels + (size_t(y) * 64 + x) * 3;
                    p[0] = 0xFF, p[1] = 0x00, p[2] = 0xFF;
                }
    JX_RECT bd{0, 0, 256, 128}, d{40, 30, 64, 64};
    jx_bit_copy(&gen_wrap_screen, &back, &bd, nullptr, 0);
    jx_bit_copy_transp(&gen_wrap_screen, &src, &d, nullptr, 0);
    JX_BITMAP expected = software_frame(ref, &d, nullptr, 0, true, &back_ref, &bd);
    expect_frame(expected, 0, 0, 256, 128, "key colour");
    for (JX_BITMAP *b : {&back, &back_ref, &src, &ref, &expected}) jx_bit_free(b);
}

// Large bitmaps of every form are drawn equal to their source, and the
// picture's own buffer is handed over to the back end.
TEST_F(GlDraw, LargeBitmapsEqualTheirSource) {
    struct CASE {
        int w, h, depth;
        uint32_t tiles;
    } cases[] = {{640, 480, 24, 12}, {240, 200, 24, 12}, {250, 250, 8, 1}, {3, 300, 24, 4}, {300, 7, 32, 4}};
    for (const CASE &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.depth);
        JX_BITMAP src = c.depth == 8 ? pattern8(c.w, c.h) : c.depth == 24 ? pattern24(c.w, c.h) : pattern32(c.w, c.h);
        JX_BITMAP expected = software_copy24(src);
        JX_RECT d{0, 0, uint16_t(c.w), uint16_t(c.h)};
        jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, 0);
        EXPECT_EQ(first_difference(read_view(0, 0, c.w, c.h), bitmap_rgb(expected, 0, 0, c.w, c.h)), -1);
        ASSERT_NE(gen_big_of(&src), nullptr);
        EXPECT_EQ(gen_big_of(&src)->count, c.tiles);
        EXPECT_EQ(src.pixels, jx_bit_pixels_3d());
        EXPECT_EQ(src.depth, 32);
        // Drawn again from the same tiles.
        gen_wrap_flip();
        int32_t textures = gen_tex_in_use();
        jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, 0);
        EXPECT_EQ(gen_tex_in_use(), textures);
        EXPECT_EQ(first_difference(read_view(0, 0, c.w, c.h), bitmap_rgb(expected, 0, 0, c.w, c.h)), -1);
        jx_bit_free(&src);
        EXPECT_EQ(src.pixels, nullptr);
        EXPECT_EQ(src.handle_3d, 0u);
        EXPECT_EQ(src.flags & JX_BIT_FLAG_BIG_BITMAP, 0);
        EXPECT_EQ(gen_tex_in_use(), 0);
        EXPECT_EQ(gen_texture_ram.current, 0u);
        jx_bit_free(&expected);
        gen_wrap_flip();
    }
}

// A tiled picture: a source rectangle across tiles, and both mirrors (each
// alone and together) place every piece where the mirrored picture has it.
TEST_F(GlDraw, LargeBitmapSourceRectangleAndMirrors) {
    const uint16_t flag_sets[] = {0, JX_BIT_COPY_MIRROR_X, JX_BIT_COPY_MIRROR_Y,
                                  JX_BIT_COPY_MIRROR_X | JX_BIT_COPY_MIRROR_Y};
    for (uint16_t flags : flag_sets) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        JX_BITMAP src = pattern24(300, 200), ref = pattern24(300, 200);
        JX_RECT s{100, 90, 190, 100}, d{20, 30, 190, 100};
        gen_wrap_bit_put(&src, &d, &s, flags);
        JX_BITMAP expected = software_frame(ref, &d, &s, 0, false);
        mirror(expected, 20, 30, 190, 100, flags & JX_BIT_COPY_MIRROR_X, flags & JX_BIT_COPY_MIRROR_Y);
        expect_frame(expected, 0, 0, 240, 160, "tiled piece");
        jx_bit_free(&src);
        jx_bit_free(&ref);
        jx_bit_free(&expected);
        gen_wrap_flip();
    }
}

// Scaled large bitmaps keep D's origin: a 2x scale of a 240 x 200 picture
// drawn at (10, 20) covers (10, 20)-(490, 420) with every texel doubled.
TEST_F(GlDraw, LargeBitmapScaledAboutItsOrigin) {
    JX_BITMAP src = pattern24(240, 200), ref = pattern24(240, 200);
    JX_RECT d{10, 20, 480, 400}, s{0, 0, 240, 200};
    gen_wrap_bit_put(&src, &d, &s, JX_BIT_COPY_SCALE);
    std::vector<uint8_t> got = read_view(10, 20, 480, 400);
    long bad = -1;
    for (int y = 0; y < 400 && bad < 0; ++y)
        for (int x = 0; x < 480; ++x)
            if (std::memcmp(&got[(size_t(y) * 480 + x) * 3], ref.pixels + (size_t(y / 2) * 240 + x / 2) * 3, 3)) {
                bad = y * 480 + x;
                break;
            }
    EXPECT_EQ(bad, -1) << "at " << bad % 480 << ", " << bad / 480;
    std::vector<uint8_t> left = read_view(9, 20, 1, 1);
    EXPECT_EQ(left, std::vector<uint8_t>(3, 0)) << "nothing left of D";
    jx_bit_free(&src);
    jx_bit_free(&ref);
}

// The view may sit anywhere in the window: drawing at the view's (0, 0)
// lands at the view's top-left corner counted from the window's top.
TEST_F(GlDraw, ViewAwayFromTheCentre) {
    set_view(40, 10, 640, 480);
    JX_BITMAP src = pattern24(64, 64), ref = pattern24(64, 64);
    JX_RECT d{0, 0, 64, 64};
    jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, 0);
    EXPECT_EQ(first_difference(read_window(40, 10, 64, 64), bitmap_rgb(ref, 0, 0, 64, 64)), -1);
    EXPECT_EQ(read_window(39, 10, 1, 1), std::vector<uint8_t>(3, 0));
    jx_bit_free(&src);
    jx_bit_free(&ref);
}

// The bind cache is forgotten at the end of a frame, so a texture the game
// binds between frames never replaces the next draw's texture.
TEST_F(GlDraw, BindCacheForgottenBetweenFrames) {
    JX_BITMAP a = pattern24(32, 32), ref = pattern24(32, 32);
    JX_RECT d{0, 0, 32, 32};
    jx_bit_copy(&gen_wrap_screen, &a, &d, nullptr, 0);
    gen_wrap_flip();
    GLuint own;
    glGenTextures(1, &own);
    glBindTexture(GL_TEXTURE_2D, own);
    uint8_t red[4 * 4 * 4];
    for (size_t i = 0; i < sizeof red; i += 4) red[i] = 255, red[i + 1] = 0, red[i + 2] = 0, red[i + 3] = 255;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    jx_bit_copy(&gen_wrap_screen, &a, &d, nullptr, 0);
    EXPECT_EQ(first_difference(read_view(0, 0, 32, 32), bitmap_rgb(ref, 0, 0, 32, 32)), -1);
    // Within a frame the game says so after binding its own.
    glBindTexture(GL_TEXTURE_2D, own);
    gen_tex_bind_cache_invalidate();
    jx_bit_copy(&gen_wrap_screen, &a, &d, nullptr, 0);
    EXPECT_EQ(first_difference(read_view(0, 0, 32, 32), bitmap_rgb(ref, 0, 0, 32, 32)), -1);
    glDeleteTextures(1, &own);
    jx_bit_free(&a);
    jx_bit_free(&ref);
}

// Translucent puts at a level of at least 1 draw with alpha (100 - level) /
// 100 over what is there; the state is left as it was (blending off).
TEST_F(GlDraw, TranslucentAtALevel) {
    JX_BITMAP src = pattern32(32, 32), ref = pattern24(32, 32);
    jx_dsp_translucency = 50;
    JX_RECT d{0, 0, 32, 32};
    jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, JX_BIT_COPY_TRANSLUCENT);
    std::vector<uint8_t> got = read_view(0, 0, 32, 32), full = bitmap_rgb(ref, 0, 0, 32, 32);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(full[i]) / 2));
    EXPECT_LE(worst, 1) << "half of each channel over black";
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    jx_dsp_translucency = 100;
    gen_wrap_flip();
    jx_bit_copy(&gen_wrap_screen, &src, &d, nullptr, JX_BIT_COPY_TRANSLUCENT);
    EXPECT_EQ(read_view(0, 0, 32, 32), std::vector<uint8_t>(size_t(32) * 32 * 3, 0)) << "level 100: not drawn";
    jx_dsp_translucency = 0;
    jx_bit_free(&src);
    jx_bit_free(&ref);
}
