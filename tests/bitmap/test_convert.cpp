// Depth conversion: refusals, the key colour across every pair, and the exact
// bytes of each member.
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "engine/bitmap/jx_bit_convert.h"

namespace {

class Convert : public BitmapTest {};

// Palette of the indexed fixtures: 0 is the transparent index (an ordinary
// colour), 1 palette magenta, 2 white, 3 mid-grey; 4 colours, so 5 is black.
JX_PALETTE *fixture_palette() { return make_palette({0x0A141E, 0xFF00FF, 0xFFFFFF, 0x808080}, 4); }

// Builds a bitmap one row high with one pixel per index. The bitmap holds the only reference to
// its palette, so jx_bit_free on it releases both.
JX_BITMAP indexed_8(std::vector<uint8_t> pixels) {
    JX_BITMAP b = make_bitmap(static_cast<int>(pixels.size()), 1, 8);
    std::memcpy(b.pixels, pixels.data(), pixels.size());
    b.palette = fixture_palette();
    return b;
}

// Works from 8 bpp upwards. get_pixel cannot pick out half bytes, so 4-bpp pictures are converted
// before their rows are read.
std::vector<uint32_t> row(JX_BITMAP &b, int y = 0) {
    std::vector<uint32_t> out;
    for (int x = 0; x < b.w; x++) out.push_back(get_pixel(b, x, y));
    return out;
}

// A call that is refused, or has nothing to do, must leave depth, buffer and palette alone. A
// bitmap already at the target depth returns 1 without a message, even with the key option; a
// refusal returns 0 with exactly one message.
TEST_F(Convert, RefusalsAndNoOps) {
    struct CASE {
        int depth;
        // The target depth with the key option added as 0x40: 0x60 is 32 bpp with key handling,
        // 0x20 is 32 bpp without.
        uint8_t option;
        bool palette;
        int result;
        const char *message;  // nullptr: none
    } cases[] = {
        {32, 0x60, false, 1, nullptr},
        {8, 8, true, 1, nullptr},
        {24, 0x58, false, 1, nullptr},
        {4, 5, true, 1, nullptr},
        {24, 8, false, 0, "24->8 BPP conversion parameter in function jx_bit_convert isn't supported yet."},
        {15, 8, false, 0, "15->8 BPP conversion parameter in function jx_bit_convert isn't supported yet."},
        {16, 8, false, 0, "15->8 BPP conversion parameter in function jx_bit_convert isn't supported yet."},
        {32, 8, false, 0, "32 -> 8 BPP conversion parameter in function jx_bit_convert isn't supported yet."},
        {4, 0x10, true, 0, "4->16 BPP conversion parameter in function jx_bit_convert isn't supported yet."},
        {1, 0x20, false, 0,
         "1->4, 8, 16, 24, 32 BPP conversion parameter in function jx_bit_convert isn't supported yet."},
        {4, 8, false, 0, "Can't convert from 4 bpp without a palette"},
        {8, 0x18, false, 0, "Can't convert from 8 bpp without a palette"},
        {8, 4, true, 0, "Invalid BPP conversion parameter in function jx_bit_convert."},
        {24, 0x28, false, 0, "Invalid BPP conversion parameter in function jx_bit_convert."},
        {2, 0x20, false, 0, "Invalid conversion from 2 to 32 BPP in function jx_bit_convert."},
        {33, 0x50, false, 0, "Invalid conversion from 33 to 16 BPP in function jx_bit_convert."},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " with 0x" << std::hex << int(c.option));
        clear_messages();
        JX_BITMAP b = make_bitmap(3, 2, 8);
        // Only the label changes; the buffer stays at 3 x 2 = 6 bytes. That works because no case
        // here gets as far as converting pixels.
        b.depth = static_cast<int16_t>(c.depth);  // the buffer is large enough for the 1-byte cases
        if (c.palette) b.palette = fixture_palette();
        uint8_t *pixels = b.pixels;
        EXPECT_EQ(jx_bit_convert(&b, c.option), c.result);
        EXPECT_EQ(b.depth, c.depth);
        EXPECT_EQ(b.pixels, pixels);
        // The palette must outlive a refusal, because the pixels are still indices and need it.
        EXPECT_EQ(b.palette != nullptr, c.palette);
        if (c.message) {
            ASSERT_EQ(recorded_messages().size(), 1u);
            EXPECT_EQ(recorded_messages()[0], c.message);
        } else {
            EXPECT_TRUE(recorded_messages().empty());
        }
        jx_bit_free(&b);
    }
    EXPECT_EQ(jx_bit_convert(nullptr, 0x20), 0);
}

// Every supported pair with key handling: the key pixel arrives as the
// target's key, an ordinary pixel does not.
TEST_F(Convert, KeyColourSurvivesEveryPair) {
    struct SOURCE {
        int depth;
        // The indexed sources use entry 1, palette magenta, as the key, so this covers matching by
        // colour and not just the transparent index 0.
        uint32_t key, plain;  // pixel values (8 and 4 bpp: indices into the fixture palette)
    } sources[] = {
        {4, 1, 2},
        {8, 1, 2},
        {15, 0x7C1F, 0x2A95},
        {16, 0x7C1F, 0x2A95},
        {24, rgb24(255, 0, 255), rgb24(200, 100, 50)},
        {32, rgba32(255, 0, 255, 255), rgba32(200, 100, 50, 255)},
    };
    // The 32-bpp test accepts alpha 0 or magenta, because the members write different key pixels:
    // 8 -> 32 gives grey with alpha 0, while 24 -> 32 keeps magenta and clears the alpha.
    auto is_target_key = [](JX_BITMAP &b, int x) {
        uint32_t v = get_pixel(b, x, 0);
        switch (b.depth) {
            case 8: return v == 1;  // 4 -> 8 keeps the index
            case 16: return v == 0x7C1F;
            case 24: return v == rgb24(255, 0, 255);
            default: return (v >> 24) == 0 || (v & 0xFFFFFF) == rgb24(255, 0, 255);
        }
    };
    for (const SOURCE &s : sources) {
        for (int target : {8, 16, 24, 32}) {
            // Leaves out the pairs that do not convert: equal depths, targets of 8 from anything
            // but 4, and 4 -> 16. 15 -> 16 stays in.
            if (target == s.depth || (target == 8 && s.depth != 4) || (s.depth == 4 && target == 16)) continue;
            if (s.depth == 16 && target == 16) continue;
            SCOPED_TRACE(testing::Message() << s.depth << " -> " << target);
            // The 4-bpp source is allocated as 8 bpp and relabelled. Its two pixels share the
            // first byte, the left one in the high half: key 1 and plain 2 give 0x12.
            JX_BITMAP b = make_bitmap(2, 1, s.depth == 4 ? 8 : s.depth);
            if (s.depth == 4) {
                b.depth = 4;
                b.pixels[0] = static_cast<uint8_t>(s.key << 4 | s.plain);
            } else {
                set_pixel(b, 0, 0, s.key);
                set_pixel(b, 1, 0, s.plain);
            }
            if (s.depth <= 8) b.palette = fixture_palette();
            ASSERT_EQ(jx_bit_convert(&b, static_cast<uint8_t>(target | JX_BIT_CONVERT_KEY)), 1);
            ASSERT_EQ(b.depth, target);
            EXPECT_TRUE(is_target_key(b, 0)) << std::hex << get_pixel(b, 0, 0);
            EXPECT_FALSE(is_target_key(b, 1)) << std::hex << get_pixel(b, 1, 0);
            // The flag is checked only where neither the source nor the target is a 15- or 16-bpp
            // format.
            if (s.depth != 16 && s.depth != 15 && target != 16) {
                EXPECT_TRUE(b.flags & JX_BIT_FLAG_KEY_PIXELS);
            }
            jx_bit_free(&b);
        }
    }
}

TEST_F(Convert, EightBitMembers) {
    // Each channel drops its low three bits: 10, 20, 30 become 1, 2, 3, and 1 << 10 | 2 << 5 | 3 =
    // 0x0443.
    const uint32_t dark16 = 0x0443;  // (10, 20, 30) packed 5-5-5
    // All five options convert the indices 0, 1, 2, 3, 5. Index 5 lies past the 4-colour palette
    // and must come out black, not as whatever follows the palette in memory. With the key option,
    // index 0 and palette magenta both become the target's key; without it they keep their palette
    // colours.
    struct CASE {
        uint8_t option;
        int depth;
        std::vector<uint32_t> expected;
        // Whether the call sets the key flag. 0x18 and 0x10 set it without the key option, while
        // 0x20 does not.
        bool flag;
    } cases[] = {
        {0x18, 24, {rgb24(10, 20, 30), rgb24(255, 0, 255), rgb24(255, 255, 255), rgb24(128, 128, 128), 0}, true},
        {0x20,
         32,
         {rgba32(10, 20, 30, 255), rgba32(255, 0, 255, 255), rgba32(255, 255, 255, 255), rgba32(128, 128, 128, 255),
          rgba32(0, 0, 0, 255)},
         false},
        {0x60,
         32,
         {rgba32(127, 127, 127, 0), rgba32(127, 127, 127, 0), rgba32(255, 255, 255, 255), rgba32(128, 128, 128, 255),
          rgba32(0, 0, 0, 255)},
         true},
        {0x10, 16, {dark16, 0x7C1F, 0x7FFF, 0x4210, 0}, true},  // flag from the transparent index
        {0x50, 16, {0x7C1F, 0x7C1F, 0x7FFF, 0x4210, 0}, true},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(testing::Message() << "0x" << std::hex << int(c.option));
        JX_BITMAP b = indexed_8({0, 1, 2, 3, 5});
        JX_PALETTE *pal = b.palette;
        pal->ref_count++;  // held here too, to see the bitmap's reference go
        ASSERT_EQ(jx_bit_convert(&b, c.option), 1);
        EXPECT_EQ(b.depth, c.depth);
        EXPECT_EQ(row(b), c.expected);
        EXPECT_EQ(bool(b.flags & JX_BIT_FLAG_KEY_PIXELS), c.flag);
        EXPECT_EQ(b.palette, nullptr);
        // The conversion gave up the bitmap's reference, leaving just the one taken above. A count
        // of 2 would mean a leak.
        EXPECT_EQ(pal->ref_count, 1u);
        jx_pal_free(pal);
        jx_bit_free(&b);
    }
    // Palette magenta alone: the plain 8 -> 16 member does not count it as key.
    JX_BITMAP m = indexed_8({1, 2});
    // The stored word equals the key colour, but index 0 does not occur in the picture, so the
    // flag stays clear.
    ASSERT_EQ(jx_bit_convert(&m, 0x10), 1);
    EXPECT_EQ(row(m), (std::vector<uint32_t>{0x7C1F, 0x7FFF}));
    EXPECT_EQ(m.flags & JX_BIT_FLAG_KEY_PIXELS, 0);
    jx_bit_free(&m);
}

// The left pixel is in the high half of each byte, and every row starts on a new byte. Row 0, 0x01
// 0x23 0x5F, reads as 0, 1, 2, 3, 5 with the F ignored. Reading on without the row step would take
// that F as the first pixel of row 1.
TEST_F(Convert, FourBitMembersReadRowsOfHalfBytes) {
    auto four_bit = [] {
        JX_BITMAP b = make_bitmap(5, 2, 4);                            // rows of 3 bytes
        const uint8_t bytes[] = {0x01, 0x23, 0x5F, 0x53, 0x21, 0x0F};  // the low nibble of byte 3 of a row is padding
        std::memcpy(b.pixels, bytes, sizeof bytes);
        b.palette = fixture_palette();
        return b;
    };
    JX_BITMAP b = four_bit();
    ASSERT_EQ(jx_bit_convert(&b, 8), 1);
    EXPECT_EQ(b.depth, 8);
    EXPECT_EQ(row(b, 0), (std::vector<uint32_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(row(b, 1), (std::vector<uint32_t>{5, 3, 2, 1, 0}));
    EXPECT_TRUE(b.flags & JX_BIT_FLAG_KEY_PIXELS);
    ASSERT_NE(b.palette, nullptr);
    // The 4-colour palette is replaced by one of 256 entries, since an 8-bpp pixel can hold any
    // index up to 255. The entries beyond the first four are black.
    EXPECT_EQ(b.palette->count, 256);
    EXPECT_EQ(b.palette->type, JX_PAL_TYPE_RGB);
    EXPECT_EQ(b.palette->colors[3 * 2], 255);
    EXPECT_EQ(b.palette->colors[3 * 4], 0);
    jx_bit_free(&b);

    b = four_bit();
    ASSERT_EQ(jx_bit_convert(&b, 0x18), 1);
    EXPECT_EQ(row(b, 1), (std::vector<uint32_t>{0, rgb24(128, 128, 128), rgb24(255, 255, 255), rgb24(255, 0, 255),
                                                rgb24(10, 20, 30)}));
    EXPECT_EQ(b.palette, nullptr);
    jx_bit_free(&b);

    // Unlike the 8 -> 32 member, which writes grey 127 for key pixels.
    b = four_bit();
    ASSERT_EQ(jx_bit_convert(&b, 0x60), 1);
    // Key pixels keep their palette colour and lose their alpha.
    EXPECT_EQ(row(b, 0),
              (std::vector<uint32_t>{rgba32(10, 20, 30, 0), rgba32(255, 0, 255, 0), rgba32(255, 255, 255, 255),
                                     rgba32(128, 128, 128, 255), rgba32(0, 0, 0, 255)}));
    EXPECT_TRUE(b.flags & JX_BIT_FLAG_KEY_PIXELS);
    jx_bit_free(&b);
}

// Five bits widen to eight by a shift of 3, with no filling of the low bits: 31 becomes 248, 16
// becomes 128, and 0x0443 becomes 8, 16, 24. The key word is the exception and arrives as full
// magenta, 255, 0, 255, so that it still matches the key at the new depth.
TEST_F(Convert, FiveFiveFiveMembers) {
    auto picture = [](int depth) {
        JX_BITMAP b = make_bitmap(4, 1, depth);
        const uint32_t words[] = {0x7C1F, 0x7FFF, 0x4210, 0x0443};
        for (int x = 0; x < 4; x++) set_pixel(b, x, 0, words[x]);
        return b;
    };
    JX_BITMAP b = picture(15);
    ASSERT_EQ(jx_bit_convert(&b, 0x18), 1);
    EXPECT_EQ(row(b), (std::vector<uint32_t>{rgb24(255, 0, 255), rgb24(248, 248, 248), rgb24(128, 128, 128),
                                             rgb24(8, 16, 24)}));
    EXPECT_TRUE(b.flags & JX_BIT_FLAG_KEY_PIXELS);
    jx_bit_free(&b);

    b = picture(15);
    // Without the key option the key pixel is written as opaque magenta and the flag stays clear.
    ASSERT_EQ(jx_bit_convert(&b, 0x20), 1);
    EXPECT_EQ(get_pixel(b, 0, 0), rgba32(255, 0, 255, 255));
    EXPECT_EQ(b.flags & JX_BIT_FLAG_KEY_PIXELS, 0);
    jx_bit_free(&b);

    b = picture(15);
    ASSERT_EQ(jx_bit_convert(&b, 0x60), 1);
    EXPECT_EQ(row(b), (std::vector<uint32_t>{rgba32(255, 0, 255, 0), rgba32(248, 248, 248, 255),
                                             rgba32(128, 128, 128, 255), rgba32(8, 16, 24, 255)}));
    EXPECT_TRUE(b.flags & JX_BIT_FLAG_KEY_PIXELS);
    jx_bit_free(&b);

    // On the 5-5-5 native format 15 -> 16 only relabels the depth.
    b = picture(15);
    // An unchanged address shows that the conversion happened in place.
    uint8_t *pixels = b.pixels;
    ASSERT_EQ(jx_bit_convert(&b, 0x10), 1);
    EXPECT_EQ(b.depth, 16);
    EXPECT_EQ(b.pixels, pixels);
    EXPECT_EQ(row(b), (std::vector<uint32_t>{0x7C1F, 0x7FFF, 0x4210, 0x0443}));
    jx_bit_free(&b);
}

// Switches the native format to 5-6-5, where green has six bits and red starts at bit 11. The
// fixture restores 5-5-5 after the test.
TEST_F(Convert, AnotherNativeFormatUsesItsMasks) {
    jx_dsp_format16 = {5, 6, 5, 8, 3, -3};  // 5-6-5
    jx_dsp_key_color16 = 0xF81F;
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(255, 0, 255), 0xF81F);
    JX_BITMAP b = make_bitmap(2, 1, 15);
    set_pixel(b, 0, 0, 0x7C1F);
    set_pixel(b, 1, 0, 0x7FFF);
    // White 0x7FFF has 31 in each channel. Green doubles to 62 in six bits, so the word is 31 <<
    // 11 | 62 << 5 | 31 = 0xFFDF, not 0xFFFF.
    ASSERT_EQ(jx_bit_convert(&b, 0x10), 1);
    EXPECT_EQ(row(b), (std::vector<uint32_t>{0xF81F, 0xFFDF}));  // the 15-bpp key arrives as the native key

    // Native 16-bpp pixels are read with the native masks, not as 5-5-5.
    set_pixel(b, 1, 0, 0xFFFF);
    // Green 63 widens by a shift of 2 to 252, while red and blue 31 give 248.
    ASSERT_EQ(jx_bit_convert(&b, 0x18), 1);
    EXPECT_EQ(row(b), (std::vector<uint32_t>{rgb24(255, 0, 255), rgb24(248, 252, 248)}));
    jx_bit_free(&b);
}

// Takes one picture through 24 -> 32 -> 24 -> 16 and a second through 24 -> 32 -> 16. Each step
// works on the result of the one before, so the order of the calls matters.
TEST_F(Convert, TrueColourMembers) {
    JX_BITMAP b = make_bitmap(3, 1, 24);
    const uint32_t in[] = {rgb24(255, 0, 255), rgb24(255, 255, 255), rgb24(1, 2, 3)};
    for (int x = 0; x < 3; x++) set_pixel(b, x, 0, in[x]);
    // The second chain needs its own pixels, because a conversion replaces those of the bitmap it
    // is given.
    JX_BITMAP copy = make_bitmap(3, 1, 24);
    std::memcpy(copy.pixels, b.pixels, 9);

    ASSERT_EQ(jx_bit_convert(&b, 0x60), 1);
    EXPECT_EQ(row(b),
              (std::vector<uint32_t>{rgba32(255, 0, 255, 0), rgba32(255, 255, 255, 255), rgba32(1, 2, 3, 255)}));
    EXPECT_TRUE(b.flags & JX_BIT_FLAG_KEY_PIXELS);
    ASSERT_EQ(jx_bit_convert(&b, 0x18), 1);  // 32 -> 24 detects the key colour again
    EXPECT_EQ(row(b), (std::vector<uint32_t>(in, in + 3)));
    // 1, 2, 3 are all below 8 and lose every bit in the shift by 3, hence the 0.
    ASSERT_EQ(jx_bit_convert(&b, 0x10), 1);
    EXPECT_EQ(row(b), (std::vector<uint32_t>{0x7C1F, 0x7FFF, 0}));
    jx_bit_free(&b);

    ASSERT_EQ(jx_bit_convert(&copy, 0x20), 1);  // without the key option: all opaque, flag untouched
    EXPECT_EQ(get_pixel(copy, 0, 0), rgba32(255, 0, 255, 255));
    EXPECT_EQ(copy.flags, 0);
    copy.flags = JX_BIT_FLAG_KEY_PIXELS;
    ASSERT_EQ(jx_bit_convert(&copy, 0x10), 1);  // 32 -> 16 packs, alpha dropped; flags are never cleared
    EXPECT_EQ(row(copy), (std::vector<uint32_t>{0x7C1F, 0x7FFF, 0}));
    EXPECT_EQ(copy.flags, JX_BIT_FLAG_KEY_PIXELS);
    jx_bit_free(&copy);
}

// A texture made from the old pixels is no longer valid once the depth changes, so it is released
// before the target is examined. Only a call that finds the depth already right leaves it alone.
TEST_F(Convert, ThreeDCopies) {
    use_recording_3d();
    JX_BITMAP b = make_bitmap(2, 2, 32);
    b.handle_3d = 5;
    ASSERT_EQ(jx_bit_convert(&b, 0x60), 1);  // already 32 bpp: the texture stays
    EXPECT_EQ(b.handle_3d, 5u);
    EXPECT_TRUE(recorded_3d_frees().empty());
    EXPECT_EQ(jx_bit_convert(&b, 8), 0);  // refused, but the texture is gone first
    EXPECT_EQ(b.handle_3d, 0u);
    EXPECT_EQ(recorded_3d_frees().size(), 1u);
    jx_bit_free(&b);

    // A large bitmap's pixels live in the 3D back end: no conversion, no message.
    JX_BITMAP big{};
    big.w = 512;
    big.h = 512;
    big.depth = 32;
    big.flags = JX_BIT_FLAG_BIG_BITMAP;
    big.handle_3d = 0x1000;
    // Marks the pixels as not in memory. Asking for the current depth still succeeds, any other
    // target fails quietly, and the record must stay as it is.
    big.pixels = jx_bit_pixels_3d();
    clear_messages();
    EXPECT_EQ(jx_bit_convert(&big, 0x20), 1);
    EXPECT_EQ(jx_bit_convert(&big, 0x10), 0);
    EXPECT_EQ(big.depth, 32);
    EXPECT_EQ(big.pixels, jx_bit_pixels_3d());
    EXPECT_TRUE(recorded_messages().empty());
}

// The virtual screen record has no palette of its own, so the conversion falls back to
// jx_dsp_palette. Index 2 at x = 1 must come out as that palette's white.
TEST_F(Convert, VirtualScreenUsesTheDisplayPalette) {
    JX_PALETTE *display = fixture_palette();
    jx_dsp_palette = display;
    JX_RECT r{0, 0, 3, 1};
    ASSERT_EQ(jx_bit_alloc(&jx_dsp_virtual_screen, &r, 8), 1);
    jx_dsp_virtual_screen.pixels[1] = 2;
    ASSERT_EQ(jx_bit_convert(&jx_dsp_virtual_screen, 0x18), 1);
    EXPECT_EQ(get_pixel(jx_dsp_virtual_screen, 1, 0), rgb24(255, 255, 255));
    EXPECT_EQ(display->ref_count, 1u);  // borrowed, not released
    jx_bit_free(&jx_dsp_virtual_screen);

    jx_dsp_palette = nullptr;  // before display init there is no palette to borrow
    // Allocated afresh, because the first conversion turned the screen into 24 bpp and it was then
    // freed.
    ASSERT_EQ(jx_bit_alloc(&jx_dsp_virtual_screen, &r, 8), 1);
    EXPECT_EQ(jx_bit_convert(&jx_dsp_virtual_screen, 0x18), 0);
    EXPECT_EQ(recorded_messages().back(), "Can't convert from 8 bpp without a palette");
    jx_bit_free(&jx_dsp_virtual_screen);
    // The test still owns the one reference, as neither conversion took it over.
    jx_pal_free(display);
}

}  // namespace
