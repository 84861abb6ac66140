// Bitmap copy: the three modes with their clipping, the key colour per depth,
// the in-place conversion, and the routing to a recording 3D table.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "engine/bitmap/jx_bit_copy.h"

namespace {

// The third channel of every coords() pixel is 200 while that of BACKGROUND is 1, so no source
// pixel can pass for untouched background. Even source pixel (1, 1) becomes (1, 1, 200), which
// differs from (1, 1, 1).
constexpr uint8_t SOURCE_ID = 200;
const uint32_t BACKGROUND = rgb24(1, 1, 1);

// A 24-bpp source whose pixel at (x, y) is (x, y, 200): every destination
// pixel tells which source pixel it came from.
JX_BITMAP coords(int w, int h) {
    // The mask wraps coordinates past 255, so a source wider or taller than 256 would hold
    // repeated pixels and a wrong offset of 256 would go unnoticed. The caller owns the bitmap and
    // must give it to jx_bit_free.
    JX_BITMAP b = make_bitmap(w, h, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) set_pixel(b, x, y, rgb24(x & 0xFF, y & 0xFF, SOURCE_ID));
    return b;
}

JX_BITMAP background(int w, int h) {
    JX_BITMAP b = make_bitmap(w, h, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) set_pixel(b, x, y, BACKGROUND);
    return b;
}

// Checks every destination pixel: `source_of` gives the source pixel it must
// show, or returns false where the destination must be untouched.
using SOURCE_OF = std::function<bool(int x, int y, int &sx, int &sy)>;
// Reads the whole destination, so stray writes outside the drawn area fail as surely as wrong
// pixels inside it. ASSERT_EQ leaves this function at the first mismatch and the calling test
// carries on, so its frees still run.
void expect_picture(JX_BITMAP &dst, const SOURCE_OF &source_of) {
    for (int y = 0; y < dst.h; y++)
        for (int x = 0; x < dst.w; x++) {
            int sx = 0, sy = 0;
            uint32_t want = source_of(x, y, sx, sy) ? rgb24(sx & 0xFF, sy & 0xFF, SOURCE_ID) : BACKGROUND;
            ASSERT_EQ(get_pixel(dst, x, y), want) << "destination (" << x << ", " << y << ")";
        }
}

// A block of source pixels drawn unscaled at (dx, dy) from (sx0, sy0).
SOURCE_OF block(int dx, int dy, int w, int h, int sx0, int sy0) {
    // Captured by value because the lambda outlives the parameters. A width or height of 0 matches
    // no pixel, so block(0, 0, 0, 0, 0, 0) demands a destination that is background throughout.
    return [=](int x, int y, int &sx, int &sy) {
        if (x < dx || x >= dx + w || y < dy || y >= dy + h) return false;
        sx = sx0 + x - dx;
        sy = sy0 + y - dy;
        return true;
    };
}

// A doubled block: 2 x 2 destination pixels per source pixel; with
// `scanlines` the odd rows of the block are untouched.
SOURCE_OF doubled(int dx, int dy, int w, int h, int sx0, int sy0, bool scanlines) {
    // w and h count source pixels, so the covered area is 2w by 2h. Row parity is measured from
    // dy, not from the top of the destination. With dx = 40 and sx0 = 0, destination columns 42
    // and 43 both show source column 1.
    return [=](int x, int y, int &sx, int &sy) {
        if (x < dx || x >= dx + 2 * w || y < dy || y >= dy + 2 * h) return false;
        if (scanlines && ((y - dy) & 1)) return false;
        sx = sx0 + (x - dx) / 2;
        sy = sy0 + (y - dy) / 2;
        return true;
    };
}

class Copy : public BitmapTest {};

// Each case runs through the opaque and the transparent copy and must give the same picture from
// both. That works because the source's third channel is 200, so none of its pixels is the 24-bpp
// key (255, 0, 255) that TransparentSkipPerDepth uses.
TEST_F(Copy, SoftwareModes) {
    struct CASE {
        const char *name;
        int src_w, src_h, dst_w, dst_h;
        // False passes a null pointer, which stands for the whole bitmap. That is not the same as
        // a rectangle of zero width, which draws nothing.
        bool has_dst_rect;
        JX_RECT dst_rect;
        bool has_src_rect;
        JX_RECT src_rect;
        // Bits combine across the cases: 0x01 centres, 0x02 scales, 0x08 doubles, and 0x04 added
        // to either of the last two leaves the odd rows untouched.
        uint16_t flags;
        // The numbers follow from clipping both sides together. Centring 10 in 100 starts at (100
        // - 10) / 2 = 45, and doubled at (100 - 20) / 2 = 40. A doubled copy at -4 loses 4
        // destination columns, which are 2 source columns, leaving 8. A doubled copy into 7 x 5
        // fits 3 x 2 whole source pixels, so column 6 and row 4 stay background.
        SOURCE_OF expected;
    } cases[] = {
        {"plain at the origin", 10, 10, 100, 100, false, {}, false, {}, 0, block(0, 0, 10, 10, 0, 0)},
        {"plain centred", 10, 10, 100, 100, false, {}, false, {}, 0x01, block(45, 45, 10, 10, 0, 0)},
        {"middle of a wider source", 200, 100, 100, 100, false, {}, false, {}, 0x01, block(0, 0, 100, 100, 50, 0)},
        {"clipped on the left", 10, 10, 100, 100, true, {-3, 0, 10, 10}, false, {}, 0, block(0, 0, 7, 10, 3, 0)},
        {"clipped at the top", 10, 10, 100, 100, true, {0, -3, 10, 10}, false, {}, 0, block(0, 0, 10, 7, 0, 3)},
        {"clipped at the right and bottom",
         10,
         10,
         20,
         20,
         true,
         {15, 16, 10, 10},
         false,
         {},
         0,
         block(15, 16, 5, 4, 0, 0)},
        {"D at the right edge", 10, 10, 100, 100, true, {100, 0, 10, 10}, false, {}, 0, block(0, 0, 0, 0, 0, 0)},
        {"D of no width", 10, 10, 100, 100, true, {0, 0, 0, 10}, false, {}, 0, block(0, 0, 0, 0, 0, 0)},
        {"S larger than the source", 10, 10, 100, 100, false, {}, true, {5, 5, 20, 20}, 0, block(0, 0, 5, 5, 5, 5)},
        {"S left of the source",
         10,
         10,
         100,
         100,
         true,
         {20, 20, 10, 10},
         true,
         {-4, 0, 10, 10},
         0,
         block(24, 20, 6, 10, 0, 0)},
        {"S above the source",
         10,
         10,
         100,
         100,
         true,
         {20, 20, 10, 10},
         true,
         {0, -4, 10, 10},
         0,
         block(20, 24, 10, 6, 0, 0)},
        {"double", 10, 10, 100, 100, false, {}, false, {}, 0x08, doubled(0, 0, 10, 10, 0, 0, false)},
        {"double centred", 10, 10, 100, 100, false, {}, false, {}, 0x09, doubled(40, 40, 10, 10, 0, 0, false)},
        {"double with scan lines", 10, 10, 100, 100, false, {}, false, {}, 0x0C, doubled(0, 0, 10, 10, 0, 0, true)},
        {"double clipped on the left",
         10,
         10,
         100,
         100,
         true,
         {-4, 0, 100, 100},
         false,
         {},
         0x08,
         doubled(0, 0, 8, 10, 2, 0, false)},
        {"double clipped at the top",
         10,
         10,
         100,
         100,
         true,
         {0, -4, 100, 100},
         false,
         {},
         0x08,
         doubled(0, 0, 10, 8, 0, 2, false)},
        {"double into a small D",
         10,
         10,
         100,
         100,
         true,
         {0, 0, 7, 5},
         false,
         {},
         0x08,
         doubled(0, 0, 3, 2, 0, 0, false)},
        {"scale down",
         100,
         100,
         100,
         100,
         true,
         {0, 0, 50, 25},
         false,
         {},
         0x02,
         [](int x, int y, int &sx, int &sy) {
             // 100 columns into 50 is a step of 2, and 100 rows into 25 a step of 4. Destination
             // pixel (49, 24) therefore shows source (98, 96), and nothing beyond the 50 x 25
             // rectangle changes.
             if (x >= 50 || y >= 25) return false;
             sx = 2 * x;
             sy = 4 * y;
             return true;
         }},
        {"scale clipped at the right",
         40,
         10,
         100,
         10,
         true,
         {90, 0, 20, 10},
         false,
         {},
         0x02,
         [](int x, int y, int &sx, int &sy) {
             // The step comes from the full rectangle, 40 / 20 = 2, before the right half is cut
             // off at column 100. Column 99 shows source column 18. A step taken from the 10
             // visible columns would be 4 and squeeze the picture.
             if (x < 90) return false;
             sx = 2 * (x - 90);
             sy = y;
             return true;
         }},
        {"scale with scan lines",
         10,
         10,
         10,
         10,
         false,
         {},
         false,
         {},
         0x06,
         [](int x, int y, int &sx, int &sy) {
             // The skipped rows still count in the sampling: row 4 shows source row 4, not source
             // row 2.
             if (y & 1) return false;
             sx = x;
             sy = y;
             return true;
         }},
        {"scale wins over double",
         10,
         10,
         20,
         20,
         false,
         {},
         false,
         {},
         0x0A,
         [](int x, int y, int &sx, int &sy) {
             // With both bits set the destination rectangle sets the size: 10 into 20 is a step of
             // one half, so column 19 shows source column 9.
             sx = x / 2;
             sy = y / 2;
             return true;
         }},
        {"scale up with scan lines copies from the last written row",
         4,
         3,
         8,
         12,
         false,
         {},
         false,
         {},
         0x06,
         [](int x, int y, int &sx, int &sy) {
             // Three rows into twelve give four destination rows per source row, of which the even
             // two are written. Rows 0 and 2 both show source row 0. When row 2 repeats row 0, the
             // row just above it holds background, so a repeat has to reach two rows up.
             if (y & 1) return false;
             sx = x / 2;
             sy = y / 4;
             return true;
         }},
    };
    for (bool transparent : {false, true}) {
        for (const CASE &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (transparent ? " (transparent)" : ""));
            // A new pair for each run, because the background has to be whole again before the
            // next picture is checked.
            JX_BITMAP src = coords(c.src_w, c.src_h), dst = background(c.dst_w, c.dst_h);
            const JX_RECT *dr = c.has_dst_rect ? &c.dst_rect : nullptr;
            const JX_RECT *sr = c.has_src_rect ? &c.src_rect : nullptr;
            if (transparent)
                jx_bit_copy_transp(&dst, &src, dr, sr, c.flags);
            else
                jx_bit_copy(&dst, &src, dr, sr, c.flags);
            expect_picture(dst, c.expected);
            // Clipping a copy away completely is a normal result, not an error, so the empty cases
            // must not record a message either.
            EXPECT_TRUE(recorded_messages().empty());
            jx_bit_free(&src);
            jx_bit_free(&dst);
        }
    }
}

// Destination column k of a scaled copy shows source column floor(k x step /
// 65536), step = floor(S.w x 65536 / D.w); rows alike.
TEST_F(Copy, ScaledSamplingFollowsTheStep) {
    // The sizes mix the directions: both axes enlarged, both reduced, and one axis kept while the
    // other changes.
    struct SIZE {
        int sw, sh, dw, dh;
    } sizes[] = {{37, 23, 101, 59}, {101, 59, 37, 23}, {13, 7, 13, 250}, {250, 3, 7, 3}, {3, 3, 255, 1}};
    for (const SIZE &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh);
        JX_BITMAP src = coords(s.sw, s.sh), dst = background(s.dw, s.dh);
        jx_bit_copy(&dst, &src, nullptr, nullptr, 0x02);
        // Truncating the step shows in the picture. For 3 columns into 255 the step is
        // floor(196608 / 255) = 771, and column 85 gives 85 x 771 = 65535, still source column 0,
        // although the exact ratio 85 x 3 / 255 is 1. An expectation computed from the exact ratio
        // would fail there.
        int64_t step_x = (int64_t{s.sw} << 16) / s.dw, step_y = (int64_t{s.sh} << 16) / s.dh;
        expect_picture(dst, [&](int x, int y, int &sx, int &sy) {
            sx = static_cast<int>(x * step_x / 65536);
            sy = static_cast<int>(y * step_y / 65536);
            return true;
        });
        jx_bit_free(&src);
        jx_bit_free(&dst);
    }
}

TEST_F(Copy, HorizontalStepFromTheVerticalStaysInsideTheSource) {
    // 40 x 10 into 20 x 40: the vertical ratio (1/4) would walk 80 source columns.
    JX_BITMAP src = coords(40, 10), dst = background(80, 40);
    jx_bit_copy(&dst, &src, nullptr, nullptr, 0x12);
    // The one step serves both axes: 10 rows into 40 gives 16384, a quarter. Destination column 79
    // then shows source column 19, where the horizontal ratio of 40 into 80 would give column 39.
    int64_t step = (int64_t{10} << 16) / 40;
    expect_picture(dst, [&](int x, int y, int &sx, int &sy) {
        sx = std::min(static_cast<int>(x * step / 65536), 39);
        sy = static_cast<int>(y * step / 65536);
        return true;
    });
    jx_bit_free(&src);
    jx_bit_free(&dst);
}

TEST_F(Copy, TransparentSkipPerDepth) {
    struct CASE {
        int depth;
        uint32_t key, colour, background;
        // When false, the expected picture holds the key pixels themselves, zero alpha included.
        bool keys_skipped;  // the 32-bpp member copies every pixel
    } cases[] = {
        {8, 0, 5, 9, true},
        {15, 0x7C1F, 0x1234, 0x0001, true},  // converted to 16 bpp first: key pixels stay key
        {16, 0x7C1F, 0x1234, 0x0001, true},
        {24, rgb24(255, 0, 255), rgb24(3, 4, 5), rgb24(9, 9, 9), true},
        {32, rgba32(3, 4, 5, 0), rgba32(6, 7, 8, 255), rgba32(9, 9, 9, 255), false},
    };
    for (const CASE &c : cases) {
        for (uint16_t flags : {uint16_t{0}, uint16_t{0x08}, uint16_t{0x02}}) {
            SCOPED_TRACE(testing::Message() << c.depth << " bpp, flags " << flags);
            JX_BITMAP src = make_bitmap(4, 4, c.depth);
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) set_pixel(src, x, y, (x + y) % 2 ? c.key : c.colour);
            // The destination for a 15-bpp source is made at 16 bpp, because the copy converts
            // that source in place. The check on src.depth below holds the other depths to staying
            // as they were.
            int dst_depth = c.depth == 15 ? 16 : c.depth;
            JX_BITMAP dst = make_bitmap(8, 8, dst_depth);
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) set_pixel(dst, x, y, c.background);
            // The same rectangle serves the three modes: the plain copy fills 4 x 4 of it, while
            // the doubled and the scaled copy both fill 8 x 8.
            JX_RECT d{0, 0, 8, 8};
            jx_bit_copy_transp(&dst, &src, &d, nullptr, flags);
            EXPECT_EQ(src.depth, dst_depth);
            int scale = flags ? 2 : 1;
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) {
                    uint32_t want = c.background;
                    if (x < 4 * scale && y < 4 * scale) {
                        // The parity is taken in source coordinates. At scale 2, destination (5,
                        // 2) comes from source (2, 1), whose sum is odd, so it is a key pixel.
                        bool key = ((x / scale) + (y / scale)) % 2;
                        want = key ? (c.keys_skipped ? c.background : c.key) : c.colour;
                    }
                    ASSERT_EQ(get_pixel(dst, x, y), want) << x << "," << y;
                }
            jx_bit_free(&src);
            jx_bit_free(&dst);
        }
    }
}

TEST_F(Copy, SixteenBitMemberConvertsTheCallersBitmaps) {
    JX_BITMAP src = make_bitmap(2, 1, 8), dst = make_bitmap(2, 1, 16);
    // Index 0 is black and index 1 white, so after conversion the two pixels must read 0x7FFF and
    // 0.
    src.palette = make_palette({0, 0xFFFFFF});
    src.pixels[0] = 1;
    jx_bit_copy_soft_16(&dst, &src, nullptr, nullptr, 0);
    EXPECT_EQ(src.depth, 16);  // for good
    // The converted pixels hold colours instead of indexes, so the bitmap gives up its palette
    // along with its old depth.
    EXPECT_EQ(src.palette, nullptr);
    EXPECT_EQ(get_pixel(dst, 0, 0), 0x7FFFu);
    EXPECT_EQ(get_pixel(dst, 1, 0), 0u);
    // An unknown native format: nothing converted, nothing drawn.
    jx_dsp_format16 = {};
    JX_BITMAP other = make_bitmap(2, 1, 24);
    // A marker value, so that a pixel left alone can be told from one that was cleared or drawn.
    set_pixel(dst, 0, 0, 0x1111);
    jx_bit_copy_soft_16(&dst, &other, nullptr, nullptr, 0);
    EXPECT_EQ(other.depth, 24);
    EXPECT_EQ(get_pixel(dst, 0, 0), 0x1111u);
    // Two 8-bpp bitmaps go to the 8-bpp member unconverted.
    JX_BITMAP a = make_bitmap(2, 1, 8), b = make_bitmap(2, 1, 8);
    a.pixels[1] = 4;
    // The 16-bit format is still unknown here. Indexes are copied as they are and need no packing,
    // so this copy has to work all the same.
    jx_bit_copy_soft_16(&b, &a, nullptr, nullptr, 0);
    EXPECT_EQ(b.depth, 8);
    EXPECT_EQ(b.pixels[1], 4);
    for (JX_BITMAP *p : {&src, &dst, &other, &a, &b}) jx_bit_free(p);
}

TEST_F(Copy, ThirtyTwoBitPairCarriesTheKeyInAlpha) {
    jx_dsp_ready = 1;
    // Installed as the display's routines, so the call below also tests that jx_bit_copy_transp
    // goes through the transparent slot.
    jx_dsp_copy_routine = jx_bit_copy_soft_32;
    jx_dsp_copy_transp_routine = jx_bit_copy_transp_soft_32;
    JX_BITMAP src = make_bitmap(2, 1, 24), dst = make_bitmap(2, 1, 32);
    set_pixel(src, 0, 0, rgb24(255, 0, 255));
    set_pixel(src, 1, 0, rgb24(1, 2, 3));
    set_pixel(dst, 0, 0, rgba32(9, 9, 9, 255));
    jx_bit_copy_transp(&dst, &src, nullptr, nullptr, 0);
    // The first copy converts src in place: the key colour gets alpha 0 and other pixels get 255.
    // Both are then written, so the opaque pixel already in the destination is replaced by the one
    // with zero alpha.
    EXPECT_EQ(src.depth, 32);
    EXPECT_EQ(get_pixel(dst, 0, 0), rgba32(255, 0, 255, 0));
    EXPECT_EQ(get_pixel(dst, 1, 0), rgba32(1, 2, 3, 255));
    // The source is 32 bpp by now, hence rgba32. The second copy finds nothing to convert, so
    // alpha 17 must arrive unchanged instead of being set to 255.
    set_pixel(src, 1, 0, rgba32(4, 5, 6, 17));
    jx_bit_copy_transp(&dst, &src, nullptr, nullptr, 0);
    EXPECT_EQ(get_pixel(dst, 1, 0), rgba32(4, 5, 6, 17));
    jx_bit_free(&src);
    jx_bit_free(&dst);
}

TEST_F(Copy, RefusedSourcesAndDepths) {
    JX_BITMAP four = make_bitmap(4, 4, 4), dst = make_bitmap(8, 8, 8);
    // A marker in an otherwise unused corner: every refused copy in this test would start at the
    // origin and overwrite it.
    dst.pixels[0] = 3;
    jx_bit_copy(&dst, &four, nullptr, nullptr, 0);
    jx_bit_copy_transp(&dst, &four, nullptr, nullptr, 0);
    // Both entry points record the same text for 4 bpp, naming jx_bit_copy in either case. For an
    // unknown depth each names its own function.
    EXPECT_EQ(recorded_messages(),
              (std::vector<std::string>(2, "JX_BIT_BPP4 isn't implemented yet in jx_bit_copy ()")));
    clear_messages();
    // Only the depth field changes. The pixel block stays the one allocated for 4 bpp and is still
    // freed at the end.
    four.depth = 12;
    jx_bit_copy(&dst, &four, nullptr, nullptr, 0);
    jx_bit_copy_transp(&dst, &four, nullptr, nullptr, 0);
    EXPECT_EQ(recorded_messages(),
              (std::vector<std::string>{"Unknown bitmap type in jx_bit_copy_soft_bitmap ()",
                                        "Unknown bitmap type in jx_bit_copy_transp_soft_bitmap ()"}));
    // A 24-bpp source into an 8-bpp destination would write three times past its rows.
    JX_BITMAP wide = coords(8, 8);
    jx_bit_copy(&dst, &wide, nullptr, nullptr, 0);
    // Called directly as well, since the 8-bpp member must refuse the mismatch by itself and not
    // rely on the dispatcher. It must not convert the caller's source to make it fit.
    jx_bit_copy_soft_8(&dst, &wide, nullptr, nullptr, 0);
    EXPECT_EQ(dst.pixels[0], 3);
    EXPECT_EQ(wide.depth, 24);
    // Sources without pixels are never read.
    JX_BITMAP gone{};
    gone.w = gone.h = 8;
    gone.depth = 8;
    jx_bit_copy(&dst, &gone, nullptr, nullptr, 0);
    // Not null, so a test for a null pointer alone would let it through to be read. The software
    // path has to recognise this value. The bitmap owns no memory, which is why it is missing from
    // the frees below.
    gone.pixels = jx_bit_pixels_3d();
    jx_bit_copy(&dst, &gone, nullptr, nullptr, 0);
    jx_bit_copy_transp(&dst, &gone, nullptr, nullptr, 0x08);
    jx_bit_copy(nullptr, &wide, nullptr, nullptr, 0);
    EXPECT_EQ(dst.pixels[0], 3);
    for (JX_BITMAP *p : {&four, &dst, &wide}) jx_bit_free(p);
}

class Copy3D : public BitmapTest {};

// A put receives rectangles instead of pixels, so clipping must cut both of them in proportion.
// These cases check that arithmetic without drawing.
TEST_F(Copy3D, RectanglesHandedToThePut) {
    struct CASE {
        const char *name;
        int src_w, src_h;
        bool has_dst_rect;
        JX_RECT dst_rect;
        uint16_t flags;
        // Doubled at -4, 16 of 20 columns remain and match 8 source columns from 2 on. Scaled 40
        // into 20 at column 90, 10 columns remain and take 20 source columns. A mirrored axis
        // loses the opposite end of the source: at 80 with width 50, 20 columns remain, and they
        // show source columns 30 to 49 because the cut-off part held columns 0 to 29.
        JX_RECT put_dst, put_src;
    } cases[] = {
        {"plain crops", 200, 100, true, {0, 0, 100, 100}, 0, {0, 0, 100, 100}, {0, 0, 100, 100}},
        {"plain centred", 10, 10, false, {}, 0x01, {45, 45, 10, 10}, {0, 0, 10, 10}},
        {"plain clipped left", 10, 10, true, {-3, 0, 10, 10}, 0, {0, 0, 7, 10}, {3, 0, 7, 10}},
        {"double centred", 10, 10, false, {}, 0x09, {40, 40, 20, 20}, {0, 0, 10, 10}},
        {"double clipped left", 10, 10, true, {-4, 0, 100, 100}, 0x08, {0, 0, 16, 20}, {2, 0, 8, 10}},
        {"scale clipped right", 40, 10, true, {90, 0, 20, 10}, 0x02, {90, 0, 10, 10}, {0, 0, 20, 10}},
        {"scale by the height", 40, 10, true, {0, 0, 20, 20}, 0x12, {0, 0, 20, 20}, {0, 0, 10, 10}},
        {"mirror x past the right", 50, 10, true, {80, 0, 50, 10}, 0x200, {80, 0, 20, 10}, {30, 0, 20, 10}},
        {"mirror x past the left", 50, 10, true, {-10, 0, 50, 10}, 0x200, {0, 0, 40, 10}, {0, 0, 40, 10}},
        {"mirror y past the bottom", 50, 10, true, {-10, 95, 50, 10}, 0x400, {-10, 95, 50, 5}, {0, 5, 50, 5}},
        {"mirror y past the top", 50, 10, true, {0, -4, 50, 10}, 0x600, {0, 0, 50, 6}, {0, 0, 50, 6}},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        run_3d_path();
        // Emptied for each case, so the count of 1 below means that this copy made exactly one
        // put.
        recorded_puts().clear();
        JX_BITMAP src = coords(c.src_w, c.src_h);
        JX_BITMAP screen{};  // the screen record under the 3D back end: a size, no pixels
        screen.w = screen.h = 100;
        screen.depth = 16;
        jx_bit_copy(&screen, &src, c.has_dst_rect ? &c.dst_rect : nullptr, nullptr, c.flags);
        // ASSERT and not EXPECT, because the next line indexes the first record.
        ASSERT_EQ(recorded_puts().size(), 1u);
        const PUT_CALL &put = recorded_puts()[0];
        // The put gets the caller's own bitmap record, not a copy of it.
        EXPECT_EQ(put.src, &src);
        EXPECT_TRUE(rect_eq(put.dst_rect, c.put_dst)) << rect_str(put.dst_rect);
        EXPECT_TRUE(rect_eq(put.src_rect, c.put_src)) << rect_str(put.src_rect);
        EXPECT_EQ(put.flags, c.flags);
        jx_bit_free(&src);
    }
}

TEST_F(Copy3D, RoutingAndFlags) {
    run_3d_path();
    JX_BITMAP src = coords(4, 4), dst = background(8, 8);
    // 0x40 goes in and 0x140 comes out: the transparent routine adds 0x100 and keeps the caller's
    // flags.
    jx_bit_copy_transp(&dst, &src, nullptr, nullptr, 0x40);
    ASSERT_EQ(recorded_puts().size(), 1u);
    EXPECT_EQ(recorded_puts()[0].flags, 0x140u);   // the transparent member asks for the key test
    expect_picture(dst, block(0, 0, 0, 0, 0, 0));  // the destination's pixels are not touched

    jx_dsp_translucency = 100;
    jx_bit_copy(&dst, &src, nullptr, nullptr, 0x40);  // fully translucent: nothing
    EXPECT_EQ(recorded_puts().size(), 1u);
    // Translucency is still 100, but without 0x40 the copy ignores it and the put is made.
    jx_bit_copy(&dst, &src, nullptr, nullptr, 0);
    EXPECT_EQ(recorded_puts().size(), 2u);

    jx_bit_copy(&dst, &src, nullptr, nullptr, 0x80);  // forced software: pixels written, no put
    EXPECT_EQ(recorded_puts().size(), 2u);
    expect_picture(dst, block(0, 0, 4, 4, 0, 0));

    // Pixels handed to the 3D back end still draw through it.
    JX_BITMAP big{};
    big.w = big.h = 300;
    big.depth = 32;
    big.pixels = jx_bit_pixels_3d();
    jx_bit_copy(&dst, &big, nullptr, nullptr, 0);
    // The put count runs on through the whole test, so index 2 is this call. The 300 x 300 source
    // is clipped to the 8 x 8 destination by its size alone, without reading a pixel.
    ASSERT_EQ(recorded_puts().size(), 3u);
    EXPECT_EQ(recorded_puts()[2].src, &big);
    EXPECT_TRUE(rect_eq(recorded_puts()[2].dst_rect, JX_RECT{0, 0, 8, 8}));

    // Not ready (a mode switch): the software path, which skips the sentinel.
    jx_dsp_ready = 0;
    jx_bit_copy(&dst, &big, nullptr, nullptr, 0);
    jx_bit_copy_transp(&dst, &big, nullptr, nullptr, 0);
    EXPECT_EQ(recorded_puts().size(), 3u);

    // Ready with no routine installed: the software dispatcher.
    jx_dsp_ready = 1;
    jx_dsp_copy_routine = nullptr;
    // A new destination is needed: dst already shows this source block from the forced software
    // copy, so drawing there again would prove nothing.
    JX_BITMAP other = background(8, 8);
    jx_bit_copy(&other, &src, nullptr, nullptr, 0);
    expect_picture(other, block(0, 0, 4, 4, 0, 0));
    EXPECT_EQ(recorded_puts().size(), 3u);
    for (JX_BITMAP *p : {&src, &dst, &other}) jx_bit_free(p);
}

// run_3d_path is not called, so the put slot keeps its default. The copy still travels from
// jx_bit_copy through the installed routine to that slot, which answers with a message instead of
// drawing.
TEST_F(Copy3D, DefaultSlotSaysItWasCalledTooEarly) {
    jx_dsp_ready = 1;
    jx_dsp_copy_routine = jx_bit_copy_3d;
    JX_BITMAP src = coords(2, 2), dst = background(4, 4);
    jx_bit_copy(&dst, &src, nullptr, nullptr, 0);
    ASSERT_EQ(recorded_messages().size(), 1u);
    EXPECT_EQ(recorded_messages()[0], "jx_bit_3d_put called before calling jx_dsp_3d_interface_set ()");
    jx_bit_free(&src);
    jx_bit_free(&dst);
}

}  // namespace
