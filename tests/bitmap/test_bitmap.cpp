// Bitmap record: allocation, release, clear, red/blue swap, visible-pixel
// boxes, resize and the grow helper.
#include <cstring>

#include "bitmap_fixture.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/core/jx_mem.h"

namespace {

// True as well for n = 0, so callers must pass the full size they want checked.
bool all_zero(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i]) return false;
    return true;
}

class BitAlloc : public BitmapTest {};

TEST_F(BitAlloc, BufferSizesPerDepth) {
    struct CASE {
        uint16_t w, h;
        uint8_t depth;
        int16_t stored_depth;
        // For 7 x 3 at 24 bpp a row is 7 * 3 = 21 bytes and the buffer 63.
        size_t row_bytes;  // the buffer is row_bytes x h
        bool message;
    } cases[] = {
        {5, 3, 4, 4, 3, false},                             // 4 bpp: rows of ceil(5 / 2) = 3 bytes, 9 in all
        {6, 2, 4, 4, 3, false},    {7, 3, 0, 8, 7, false},  // depth 0 means 8
        {7, 3, 8, 8, 7, false},    {7, 3, 15, 15, 14, false}, {7, 3, 16, 16, 14, false}, {7, 3, 24, 24, 21, false},
        {7, 3, 32, 32, 28, false}, {7, 3, 12, 12, 7, true},  // unknown depth: reported, w x h bytes, depth kept
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << int(c.depth));
        clear_messages();
        JX_BITMAP b;
        // Fills the record with a non-zero pattern, so that a field jx_bit_alloc forgets to set
        // fails the checks below.
        std::memset(&b, 0xAB, sizeof b);
        // The position may be negative; it is stored as given and has no influence on the buffer
        // size.
        JX_RECT r{-2, 9, c.w, c.h};
        ASSERT_EQ(jx_bit_alloc(&b, &r, c.depth), 1);
        EXPECT_EQ(b.depth, c.stored_depth);
        EXPECT_EQ(b.x, -2);
        EXPECT_EQ(b.y, 9);
        EXPECT_EQ(b.w, c.w);
        EXPECT_EQ(b.h, c.h);
        EXPECT_EQ(b.flags, 0);
        EXPECT_EQ(b.handle_3d, 0u);
        EXPECT_EQ(b.palette, nullptr);
        // Depth 12 is kept in the record although its buffer was sized as one byte per pixel, so
        // the expected row length is asked for with depth 8.
        EXPECT_EQ(jx_bit_row_bytes(b.depth == 12 ? 8 : b.depth, b.w), c.row_bytes);
        EXPECT_TRUE(all_zero(b.pixels, c.row_bytes * c.h));
        EXPECT_EQ(recorded_messages().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(recorded_messages()[0], "Invalid options in parameter of jx_bit_alloc ()");
        }
        jx_bit_free(&b);
    }
}

// A side of 0 or above 32767 is refused, since the record holds its size in signed 16-bit fields.
// The pre-filled record must come back all zero, so a caller that ignores the result finds no
// stale pointer in it.
TEST_F(BitAlloc, RefusedSizesLeaveAnEmptyRecord) {
    const JX_RECT refused[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {0, 0, 32768, 1}, {0, 0, 1, 40000}, {3, 4, 65535, 65535}};
    for (const JX_RECT &r : refused) {
        SCOPED_TRACE(rect_str(r));
        JX_BITMAP b;
        std::memset(&b, 0xAB, sizeof b);
        EXPECT_EQ(jx_bit_alloc(&b, &r, 32), 0);
        EXPECT_TRUE(all_zero(&b, sizeof b));
    }
    JX_BITMAP b = make_bitmap(32767, 1, 8);  // the largest width is still fine
    jx_bit_free(&b);
    JX_BITMAP untouched;
    // Without a rectangle the call returns before it writes to the record: the fill pattern is
    // still there, unlike after a refused size.
    std::memset(&untouched, 0xAB, sizeof untouched);
    EXPECT_EQ(jx_bit_alloc(&untouched, nullptr, 8), 0);
    EXPECT_EQ(untouched.w, static_cast<int16_t>(0xABAB));
    EXPECT_EQ(jx_bit_alloc(nullptr, &refused[0], 8), 0);
}

// One call gives up the 3D copy, the palette reference and the pixels, and clears each of these
// fields. The second call therefore finds nothing left to release, and the recording slot still
// counts one call.
TEST_F(BitAlloc, FreeReleasesInOrderAndTwiceIsHarmless) {
    use_recording_3d();
    JX_BITMAP b = make_bitmap(4, 4, 8);
    b.palette = make_palette({0xFF0000}, 16);
    // Any non-zero handle will do, because the recording bit_free only notes the bitmap's address.
    b.handle_3d = 7;
    jx_bit_free(&b);
    ASSERT_EQ(recorded_3d_frees().size(), 1u);
    EXPECT_EQ(recorded_3d_frees()[0], &b);
    EXPECT_EQ(b.handle_3d, 0u);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.w, 4);  // the other fields stay
    jx_bit_free(&b);
    EXPECT_EQ(recorded_3d_frees().size(), 1u);
    jx_bit_free(nullptr);
}

// The sentinel is a non-null pointer that marks pixels held elsewhere. A plain null check would
// take it for a buffer, so jx_bit_has_pixels has to tell the two apart and jx_bit_free must only
// clear it.
TEST_F(BitAlloc, FreeForgetsTheSentinelWithoutFreeingIt) {
    JX_BITMAP b{};
    b.w = b.h = 300;
    b.depth = 32;
    b.pixels = jx_bit_pixels_3d();
    EXPECT_FALSE(jx_bit_has_pixels(&b));
    jx_bit_free(&b);  // ASan would report a free of address 1
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_FALSE(jx_bit_has_pixels(nullptr));
}

TEST_F(BitAlloc, SoftwareOperationsSkipBitmapsWithoutPixels) {
    // A large bitmap's pixels went to the 3D back end: nothing may touch address 1.
    JX_BITMAP b{};
    b.w = 8;
    b.h = 8;
    b.depth = 24;
    b.pixels = jx_bit_pixels_3d();
    // Starts non-zero, so the zero rectangle expected below must have been written by the refused
    // call.
    JX_RECT out{1, 1, 1, 1};
    jx_bit_clear(&b, nullptr, 3);
    jx_bit_swap_rb(&b);
    EXPECT_EQ(jx_bit_bounding_box_get(&b, &out, nullptr), 0);
    EXPECT_TRUE(rect_eq(out, JX_RECT{0, 0, 0, 0}));
    JX_RECT size{0, 0, 4, 4};
    EXPECT_EQ(jx_bit_resize(&b, &size, nullptr), 0);
    // The refused resize must leave the sentinel in place, or the record would no longer say where
    // its pixels are.
    EXPECT_EQ(b.pixels, jx_bit_pixels_3d());
}

class BitClear : public BitmapTest {};

// Each case fills a 20 x 10 bitmap through one rectangle and then checks all 200 pixels, so a
// write outside the clipped area shows up as well. The rectangle {18, 8, 10, 10} would end at 28,
// 18 and is cut to 20, 10. In the last case -30000 + 65535 = 35535, which is more than a signed
// 16-bit value can hold, so the end has to be computed in a wider type.
TEST_F(BitClear, ClipsTheRectangle) {
    struct CASE {
        JX_RECT rect;
        int x0, y0, x1, y1;  // filled area, exclusive ends; x0 == x1: nothing
    } cases[] = {
        {{-5, -5, 10, 10}, 0, 0, 5, 5},
        {{20, 0, 4, 4}, 0, 0, 0, 0},  // x = w: nothing
        {{21, 0, 4, 4}, 0, 0, 0, 0},
        {{-4, 0, 4, 4}, 0, 0, 0, 0},       // ends at 0
        {{0, 10, 4, 4}, 0, 0, 0, 0},       // y = h
        {{18, 8, 10, 10}, 18, 8, 20, 10},  // cut at the right and bottom
        {{-30000, -30000, 65535, 65535}, 0, 0, 20, 10},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(rect_str(c.rect));
        JX_BITMAP b = make_bitmap(20, 10, 8);
        jx_bit_clear(&b, &c.rect, 9);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 20; x++) {
                bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(get_pixel(b, x, y), inside ? 9u : 0u) << x << "," << y;
            }
        jx_bit_free(&b);
    }
}

// Clears with index 7 at each depth and checks what that index turns into. At 8 bpp the index
// itself is stored; the deeper formats store the colour it stands for.
TEST_F(BitClear, WritesEachDepthsOwnLayout) {
    JX_PALETTE *pal = make_palette({}, 256);
    pal->colors[3 * 7] = 10;
    pal->colors[3 * 7 + 1] = 20;
    pal->colors[3 * 7 + 2] = 30;
    jx_dsp_palette = pal;
    // Deliberately not the packed form of 10, 20, 30, which would be 0x0443 in 5-5-5: finding
    // 0x1234 proves that the value came from the table.
    jx_dsp_color_tables.table16[7] = 0x1234;
    // Red sits in bits 16 to 23 here but in the first byte of a bitmap pixel, so the clear has to
    // reorder the bytes. 0x000A141E must end up as the bytes 10, 20, 30, 255.
    jx_dsp_color_tables.table32[7] = 10u << 16 | 20u << 8 | 30u;  // 0x00RRGGBB, as the surface table holds it
    struct CASE {
        int depth;
        uint32_t expected;
    } cases[] = {
        {8, 7},
        {15, 0x1234},
        {16, 0x1234},
        {24, rgb24(10, 20, 30)},        // red, green, blue: the bitmap's order
        {32, rgba32(10, 20, 30, 255)},  // opaque, not the key alpha 0
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.depth);
        JX_BITMAP b = make_bitmap(3, 2, c.depth);
        jx_bit_clear(&b, nullptr, 7);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) EXPECT_EQ(get_pixel(b, x, y), c.expected);
        jx_bit_free(&b);
    }
    // Clearing does nothing at 4 bpp. Three pixels take 2 bytes a row, so the two rows are the 4
    // bytes checked.
    JX_BITMAP four = make_bitmap(3, 2, 4);
    jx_bit_clear(&four, nullptr, 7);
    EXPECT_TRUE(all_zero(four.pixels, 4));
    jx_bit_free(&four);
    // The global is reset before the palette is freed, so that it never points to released memory.
    jx_dsp_palette = nullptr;
    jx_pal_free(pal);
}

// Bytes 0 and 2 of each pixel trade places. At 32 bpp the fourth byte, alpha, stays where it is:
// 5, 6, 7, 8 becomes 7, 6, 5, 8.
TEST_F(BitClear, SwapRedBlue) {
    JX_BITMAP b = make_bitmap(2, 1, 24);
    const uint8_t in[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(b.pixels, in, 6);
    jx_bit_swap_rb(&b);
    const uint8_t out[] = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(std::memcmp(b.pixels, out, 6), 0);
    jx_bit_free(&b);
    JX_BITMAP c = make_bitmap(1, 2, 32);
    const uint8_t in32[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(c.pixels, in32, 8);
    jx_bit_swap_rb(&c);
    const uint8_t out32[] = {3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(std::memcmp(c.pixels, out32, 8), 0);
    jx_bit_free(&c);
}

class BitBox : public BitmapTest {};

// Index 0 is transparent and any other index is visible. Pixels at (9, 1) and (2, 2) span x 2 to 9
// and y 1 to 2, hence {2, 1, 8, 2}. A bitmap with nothing visible reports its whole area and still
// returns 1.
TEST_F(BitBox, EightBitBoxes) {
    struct CASE {
        std::vector<std::pair<int, int>> visible;
        JX_RECT expected;
    } cases[] = {
        {{}, {0, 0, 12, 8}},
        {{{6, 4}}, {6, 4, 1, 1}},
        {{{9, 1}, {2, 2}}, {2, 1, 8, 2}},
        {{{0, 0}, {11, 7}}, {0, 0, 12, 8}},
    };
    for (const CASE &c : cases) {
        JX_BITMAP b = make_bitmap(12, 8, 8);
        for (auto [x, y] : c.visible) set_pixel(b, x, y, 5);
        JX_RECT out;
        ASSERT_EQ(jx_bit_bounding_box_get(&b, &out, nullptr), 1);
        EXPECT_TRUE(rect_eq(out, c.expected)) << rect_str(out);
        jx_bit_free(&b);
    }
}

TEST_F(BitBox, KeyColourPerDepth) {
    struct CASE {
        int depth;
        // Two forms of transparent pixel per depth. They differ only at 32 bpp, where magenta
        // counts as key even when opaque and alpha 0 counts whatever the colour. The visible pixel
        // there has alpha 1 and misses magenta by one step of blue, so it fails both tests
        // narrowly.
        uint32_t key, other_key, visible;
    } cases[] = {
        {15, 0x7C1F, 0x7C1F, 0x7C1E},
        {16, 0x7C1F, 0x7C1F, 0x0001},
        {24, rgb24(255, 0, 255), rgb24(255, 0, 255), rgb24(255, 0, 254)},
        {32, rgba32(255, 0, 255, 255), rgba32(1, 2, 3, 0), rgba32(255, 0, 254, 1)},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.depth);
        JX_BITMAP b = make_bitmap(6, 5, c.depth);
        // A chequerboard of both key forms covers the bitmap, so the box can shrink to the one
        // visible pixel only if both are recognised.
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++) set_pixel(b, x, y, (x + y) % 2 ? c.key : c.other_key);
        set_pixel(b, 4, 3, c.visible);
        JX_RECT out;
        ASSERT_EQ(jx_bit_bounding_box_get(&b, &out, nullptr), 1);
        EXPECT_TRUE(rect_eq(out, JX_RECT{4, 3, 1, 1})) << rect_str(out);
        jx_bit_free(&b);
    }
    // 4 bpp is refused, and the output rectangle is zeroed rather than left with its old values.
    JX_BITMAP four = make_bitmap(4, 4, 4);
    JX_RECT out{1, 1, 1, 1};
    EXPECT_EQ(jx_bit_bounding_box_get(&four, &out, nullptr), 0);
    EXPECT_TRUE(rect_eq(out, JX_RECT{0, 0, 0, 0}));
    jx_bit_free(&four);
}

// The glyph covers x 2 to 5 and y 3 to 12, which gives {2, 3, 4, 10}. The full-height box keeps
// that x range and takes y 0 and height 16 from the area; the full-width box keeps the y range and
// takes x 0 and width 8. Counting the pixel at (20, 0) would move the top of the visible box to 0.
TEST_F(BitBox, AreaOfAGlyphSheet) {
    JX_BITMAP sheet = make_bitmap(64, 16, 8);
    for (int y = 3; y <= 12; y++)
        for (int x = 2; x <= 5; x++) set_pixel(sheet, x, y, 1);
    set_pixel(sheet, 20, 0, 1);  // the next glyph, outside the area
    JX_RECT area{0, 0, 8, 16};
    ASSERT_EQ(jx_bit_bounding_box_set(&sheet, &area), 1);
    EXPECT_TRUE(rect_eq(sheet.box_visible, JX_RECT{2, 3, 4, 10})) << rect_str(sheet.box_visible);
    EXPECT_TRUE(rect_eq(sheet.box_full_height, JX_RECT{2, 0, 4, 16})) << rect_str(sheet.box_full_height);
    EXPECT_TRUE(rect_eq(sheet.box_full_width, JX_RECT{0, 3, 8, 10})) << rect_str(sheet.box_full_width);
    // An area off the bitmap is refused and the boxes stay.
    JX_RECT off{65, 0, 8, 16};
    // x = 65 lies beyond the width of 64, so no part of the area is on the bitmap.
    EXPECT_EQ(jx_bit_bounding_box_set(&sheet, &off), 0);
    EXPECT_TRUE(rect_eq(sheet.box_visible, JX_RECT{2, 3, 4, 10}));
    jx_bit_free(&sheet);
}

class BitResize : public BitmapTest {};

// Halving takes every second source pixel in both directions: target (x, y) reads source (2x, 2y),
// whose value is 2x + 3 * 2y = 2x + 6y. Doubling repeats each source pixel as a 2 x 2 block.
// Position and size come from the size rectangle, and the palette is carried over.
TEST_F(BitResize, SamplesEveryOtherPixelAndRepeatsBlocks) {
    JX_BITMAP b = make_bitmap(100, 50, 8);
    for (int y = 0; y < 50; y++)
        for (int x = 0; x < 100; x++) set_pixel(b, x, y, static_cast<uint32_t>((x + 3 * y) & 0xFF));
    JX_PALETTE *pal = make_palette({0x102030});
    b.palette = pal;
    // Set beforehand to show that the resized record starts with its flags cleared.
    b.flags = JX_BIT_FLAG_KEY_PIXELS;
    JX_RECT size{5, 6, 50, 25};
    ASSERT_EQ(jx_bit_resize(&b, &size, nullptr), 1);
    EXPECT_EQ(b.w, 50);
    EXPECT_EQ(b.h, 25);
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.y, 6);
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.palette, pal);
    EXPECT_EQ(pal->ref_count, 1u);  // the old record's reference went with it
    for (int y = 0; y < 25; y++)
        for (int x = 0; x < 50; x++) ASSERT_EQ(get_pixel(b, x, y), static_cast<uint32_t>((2 * x + 6 * y) & 0xFF));
    jx_bit_free(&b);

    JX_BITMAP small = make_bitmap(2, 2, 24);
    const uint32_t colors[4] = {rgb24(1, 2, 3), rgb24(4, 5, 6), rgb24(7, 8, 9), rgb24(10, 11, 12)};
    for (int i = 0; i < 4; i++) set_pixel(small, i % 2, i / 2, colors[i]);
    JX_RECT four{0, 0, 4, 4};
    ASSERT_EQ(jx_bit_resize(&small, &four, nullptr), 1);
    // Integer division maps the target back to its source: (3, 1) gives 0 * 2 + 1, the second
    // colour.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(get_pixel(small, x, y), colors[(y / 2) * 2 + x / 2]);
    jx_bit_free(&small);
}

// With no size given, the source rectangle supplies the position and size of the result, so the
// call crops without scaling. The new pixel (0, 0) is the old (2, 3), value 2 + 16 * 3 = 50. Every
// value stays below 256, the largest being 9 + 144 = 153.
TEST_F(BitResize, SourceRectangleOnly) {
    JX_BITMAP b = make_bitmap(10, 10, 8);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) set_pixel(b, x, y, static_cast<uint32_t>(x + 16 * y));
    JX_RECT source{2, 3, 4, 5};
    ASSERT_EQ(jx_bit_resize(&b, nullptr, &source), 1);
    EXPECT_EQ(b.w, 4);
    EXPECT_EQ(b.h, 5);
    EXPECT_EQ(b.x, 2);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(get_pixel(b, x, y), static_cast<uint32_t>(x + 2 + 16 * (y + 3)));
    jx_bit_free(&b);
}

TEST_F(BitResize, RefusalsChangeNothing) {
    // On the 10-pixel-wide bitmap past_right ends at 8 + 3 = 11, one column too far. A source
    // rectangle must lie fully inside; it is refused, not clipped.
    JX_RECT ok{0, 0, 4, 4}, no_width{0, 0, 0, 4}, past_right{8, 0, 3, 4}, negative{-1, 0, 2, 2}, no_height{0, 0, 3, 0};
    struct CASE {
        const JX_RECT *size, *source;
        const char *message;
    } cases[] = {
        {nullptr, nullptr, "Invalid rectangle pointers in jx_bit_resize\n"},
        {&no_width, nullptr, "Invalid rectangle destination size in jx_bit_resize\n"},
        {&ok, &past_right, "Invalid rectangle source size in jx_bit_resize\n"},
        {&ok, &negative, "Invalid rectangle source size in jx_bit_resize\n"},
        {nullptr, &no_height, "Invalid rectangle source size in jx_bit_resize\n"},
    };
    JX_BITMAP b = make_bitmap(10, 6, 8);
    set_pixel(b, 1, 1, 42);
    // Comparing this address after each refusal shows that the buffer was not replaced by an equal
    // one.
    uint8_t *pixels = b.pixels;
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.message);
        clear_messages();
        EXPECT_EQ(jx_bit_resize(&b, c.size, c.source), 0);
        ASSERT_EQ(recorded_messages().size(), 1u);
        EXPECT_EQ(recorded_messages()[0], c.message);
        EXPECT_EQ(b.pixels, pixels);
        EXPECT_EQ(b.w, 10);
    }
    clear_messages();
    EXPECT_EQ(jx_bit_resize(nullptr, &ok, nullptr), 0);
    EXPECT_EQ(recorded_messages().at(0), "Invalid bitmap pointer in jx_bit_resize\n");
    // Passes the check for a zero size but exceeds the 32767 limit of jx_bit_alloc, so the failure
    // comes from the allocation. The old pixels must still be there afterwards.
    JX_RECT huge{0, 0, 40000, 4};
    clear_messages();
    EXPECT_EQ(jx_bit_resize(&b, &huge, nullptr), 0);
    EXPECT_EQ(recorded_messages().at(0), "Can't allocate bitmap in jx_bit_resize\n");
    EXPECT_EQ(get_pixel(b, 1, 1), 42u);
    jx_bit_free(&b);
}

// The refusal is reported by the copy step, not by a size check. The resize must then give up and
// keep the old buffer, because swapping in the new one would lose the picture.
TEST_F(BitResize, FourBitPicturesAreRefusedNotBlanked) {
    JX_BITMAP b = make_bitmap(4, 4, 4);
    b.pixels[0] = 0x12;
    uint8_t *pixels = b.pixels;
    JX_RECT size{0, 0, 8, 8};
    EXPECT_EQ(jx_bit_resize(&b, &size, nullptr), 0);
    EXPECT_EQ(recorded_messages().at(0), "JX_BIT_BPP4 isn't implemented yet in jx_bit_copy ()");
    EXPECT_EQ(b.pixels, pixels);
    EXPECT_EQ(b.pixels[0], 0x12);
    EXPECT_EQ(b.w, 4);
    jx_bit_free(&b);
}

// The result is labelled 16 bpp, and with the native format at 5-5-5 the words themselves do not
// change. Two pixels stretched to four give each word twice.
TEST_F(BitResize, FifteenBitBecomesNative16) {
    JX_BITMAP b = make_bitmap(2, 1, 15);
    set_pixel(b, 0, 0, 0x7C1F);
    set_pixel(b, 1, 0, 0x03E0);
    JX_RECT size{0, 0, 4, 1};
    ASSERT_EQ(jx_bit_resize(&b, &size, nullptr), 1);
    EXPECT_EQ(b.depth, 16);
    const uint32_t expected[] = {0x7C1F, 0x7C1F, 0x03E0, 0x03E0};
    for (int x = 0; x < 4; x++) EXPECT_EQ(get_pixel(b, x, 0), expected[x]);
    jx_bit_free(&b);
}

TEST(BitGrow, GrowsNeverShrinksAndRefusesWhatCannotFit) {
    uint8_t *block = nullptr;
    uint32_t capacity = 0;
    ASSERT_EQ(jx_bit_grow(&block, &capacity, 100, nullptr), 1);
    EXPECT_EQ(capacity, 100u);
    // Marks the last byte of the first block, to check that growing carries the old contents over.
    block[99] = 7;
    ASSERT_EQ(jx_bit_grow(&block, &capacity, 50, nullptr), 1);
    EXPECT_EQ(capacity, 100u);
    ASSERT_EQ(jx_bit_grow(&block, &capacity, 300, nullptr), 1);
    EXPECT_EQ(capacity, 300u);
    EXPECT_EQ(block[99], 7);
    uint8_t *kept = block;
    // 2 to the power 33 does not fit in the 32-bit capacity. Cutting it down would give 0, so the
    // request has to be refused with block and capacity as they were.
    EXPECT_EQ(jx_bit_grow(&block, &capacity, size_t{1} << 33, nullptr), 0);
    EXPECT_EQ(block, kept);
    EXPECT_EQ(capacity, 300u);
    jx_mem_free(block);
}

}  // namespace
