// Palettes: ramps, copies, reference counts, the grey cache and palette files.
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "engine/core/jx_mem.h"
#include "support/temp_dir.h"

namespace {

class Palette : public BitmapTest {};

std::vector<int> component(const JX_PALETTE *p, int which) {
    std::vector<int> out;
    size_t stride = p->type == JX_PAL_TYPE_RGBA ? 4 : 3;
    for (int i = 0; i < p->count; i++) out.push_back(p->colors[i * stride + which]);
    return out;
}

TEST_F(Palette, GreyRamps) {
    struct CASE {
        int count;
        uint8_t options;
        std::vector<int> grey;
    } cases[] = {
        {4, 5, {0, 85, 170, 255}},
        {2, 5, {0, 255}},
        {3, 5, {0, 128, 255}},  // step 128: the last one clamps at 255
        {16, 4, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.count);
        JX_PALETTE *p = jx_pal_alloc(nullptr, c.count, c.options);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ref_count, 1u);
        EXPECT_EQ(p->count, c.count);
        EXPECT_EQ(p->type, (c.options & 1) ? JX_PAL_TYPE_RGB : JX_PAL_TYPE_RGBA);
        for (int ch = 0; ch < 3; ch++) EXPECT_EQ(component(p, ch), c.grey);
        if (p->type == JX_PAL_TYPE_RGBA) {
            EXPECT_EQ(component(p, 3), std::vector<int>(c.count, 255));
        }
        jx_pal_free(p);
    }
    JX_PALETTE *ramp256 = jx_pal_alloc(nullptr, 256, 5);
    for (int i = 0; i < 256; i++) ASSERT_EQ(ramp256->colors[3 * i], i);
    jx_pal_free(ramp256);
}

TEST_F(Palette, RefusedCounts) {
    EXPECT_EQ(jx_pal_alloc(nullptr, 0, 1), nullptr);
    EXPECT_EQ(jx_pal_alloc(nullptr, -5, 1), nullptr);
    EXPECT_EQ(jx_pal_alloc(nullptr, 32768, 1), nullptr);
    EXPECT_EQ(jx_pal_alloc(nullptr, 1, 5), nullptr);  // a ramp of one colour has no step
    JX_PALETTE *one = jx_pal_alloc(nullptr, 1, 1);    // without a ramp one colour is fine
    ASSERT_NE(one, nullptr);
    jx_pal_free(one);
    EXPECT_EQ(jx_pal_grayscale_get(1), nullptr);
}

TEST_F(Palette, CopiesBetweenTypes) {
    JX_PALETTE *rgb = jx_pal_alloc(nullptr, 16, 5);
    rgb->colors[0] = 9;
    rgb->colors[1] = 8;
    rgb->colors[2] = 7;
    JX_PALETTE *wide = jx_pal_alloc(rgb, 256, 2);  // RGBA of 256 from 16 RGB colours
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->type, JX_PAL_TYPE_RGBA);
    EXPECT_EQ(wide->count, 256);
    EXPECT_EQ(wide->colors[0], 9);
    EXPECT_EQ(wide->colors[1], 8);
    EXPECT_EQ(wide->colors[2], 7);
    for (int i = 0; i < 16; i++) EXPECT_EQ(wide->colors[4 * i + 3], 255);
    for (int i = 16 * 4; i < 256 * 4; i++) ASSERT_EQ(wide->colors[i], 0) << i;

    wide->colors[4 * 5 + 3] = 17;
    JX_PALETTE *back = jx_pal_alloc(wide, 8, 1);  // RGBA into RGB drops alpha
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 8);
    for (int i = 0; i < 8; i++)
        for (int ch = 0; ch < 3; ch++) EXPECT_EQ(back->colors[3 * i + ch], wide->colors[4 * i + ch]);
    JX_PALETTE *same = jx_pal_alloc(wide, 8, 0);  // RGBA into RGBA keeps alpha
    EXPECT_EQ(same->colors[4 * 5 + 3], 17);
    for (JX_PALETTE *p : {rgb, wide, back, same}) jx_pal_free(p);
}

TEST_F(Palette, ReferenceCountsAndWrongType) {
    JX_PALETTE *p = jx_pal_alloc(nullptr, 4, 1);
    p->ref_count = 3;
    jx_pal_free(p);
    jx_pal_free(p);
    EXPECT_EQ(p->ref_count, 1u);  // still alive: ASan would see a use after free
    jx_pal_free(p);
    jx_pal_free(nullptr);

    JX_PALETTE *odd = jx_pal_alloc(nullptr, 4, 1);
    uint8_t *colors = odd->colors;
    odd->type = 7;
    jx_pal_free(odd);
    ASSERT_EQ(recorded_messages().size(), 1u);
    EXPECT_EQ(recorded_messages()[0], "Wrong palette type");
    jx_mem_free(colors);  // a record of an unknown type gives back only itself
}

TEST_F(Palette, GreyCacheSharesAndSurvivesItsHolders) {
    JX_PALETTE *a = jx_pal_grayscale_get(16);
    JX_PALETTE *b = jx_pal_grayscale_get(16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->ref_count, 3u);  // the cache and two callers
    EXPECT_EQ(a->colors[3 * 15], 255);
    JX_PALETTE *other = jx_pal_grayscale_get(4);
    EXPECT_NE(other, a);

    // A greyscale picture still alive at display close keeps its palette.
    JX_BITMAP picture = make_bitmap(2, 2, 8);
    picture.palette = a;
    jx_pal_free(b);
    jx_pal_grayscale_free_all();
    EXPECT_EQ(a->ref_count, 1u);
    EXPECT_EQ(a->colors[3 * 15], 255);
    JX_PALETTE *fresh = jx_pal_grayscale_get(16);
    EXPECT_NE(fresh, a);
    EXPECT_EQ(fresh->ref_count, 2u);
    jx_bit_free(&picture);  // the last reference: freed once, here
    jx_pal_free(fresh);
    jx_pal_free(other);
}

class PaletteFile : public BitmapTest {
protected:
    JX_TEMP_DIR dir;
    // A file of `size` bytes (byte i is i x 7 + 3), named the engine's way.
    std::string write(const char *name, size_t size) {
        std::string bytes;
        for (size_t i = 0; i < size; i++) bytes.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
        EXPECT_TRUE(jx_test_write_file(dir.path, name, bytes));
        return engine_name(dir.path + "/" + name);
    }
    // Names enter the engine with "\\" as the folder separator.
    static std::string engine_name(std::string path) {
        for (char &c : path)
            if (c == '/') c = '\\';
        return path;
    }
};

TEST_F(PaletteFile, TakesTheLast768Bytes) {
    std::string path = write("long.pal", 1000);
    JX_PALETTE *p = jx_pal_load(path.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 256);
    EXPECT_EQ(p->type, JX_PAL_TYPE_RGB);
    EXPECT_EQ(p->ref_count, 1u);
    for (size_t i = 0; i < 768; i++) ASSERT_EQ(p->colors[i], ((i + 232) * 7 + 3) & 0xFF) << i;
    jx_pal_free(p);
}

TEST_F(PaletteFile, AShortFileFillsWhatItHas) {
    std::string path = write("short.pal", 100);
    JX_PALETTE *p = jx_pal_load(path.c_str());
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < 100; i++) ASSERT_EQ(p->colors[i], (i * 7 + 3) & 0xFF) << i;
    for (size_t i = 100; i < 768; i++) ASSERT_EQ(p->colors[i], 0) << i;
    jx_pal_free(p);
    EXPECT_EQ(jx_pal_load(engine_name(dir.path + "/missing.pal").c_str()), nullptr);
}

}  // namespace
