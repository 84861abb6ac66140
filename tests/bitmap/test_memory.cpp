// Running out of memory: every allocation of the bitmap library fails cleanly
// and leaves what it had. The memory manager's allocation hook makes the
// chosen allocations fail.
#include <cstring>

#include "bitmap_fixture.h"
#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_mem_debug.h"

namespace {

// The hook is a plain function pointer and carries no data, so the limit has to live in a global.
// The hook answers 1 to allow an allocation and 0 to refuse it.
size_t refuse_from;  // allocations of at least this many bytes fail
int refuse_large(size_t bytes) { return bytes < refuse_from ? 1 : 0; }

class OutOfMemory : public BitmapTest {
protected:
    void refuse(size_t bytes) {
        refuse_from = bytes;
        jx_mem_debug_set_alloc_hook(refuse_large);
    }
    void TearDown() override {
        // Removed before the base class cleans up, so its work can allocate again. Doing it here
        // also covers a test that an ASSERT ended early, which would otherwise leave the hook in
        // place for the next one.
        jx_mem_debug_set_alloc_hook(nullptr);
        BitmapTest::TearDown();
    }
};

TEST_F(OutOfMemory, GrowKeepsTheOldBlock) {
    uint8_t *block = nullptr;
    uint32_t capacity = 0;
    ASSERT_EQ(jx_bit_grow(&block, &capacity, 64, nullptr), 1);
    std::memset(block, 0x5A, 64);
    // The next request is for 200 bytes and fails. The block in hand is 64 bytes, and its last
    // byte is checked afterwards to show that the contents survived.
    refuse(100);
    EXPECT_EQ(jx_bit_grow(&block, &capacity, 200, nullptr), 0);
    EXPECT_EQ(capacity, 64u);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[63], 0x5A);  // still ours, still whole
    jx_mem_debug_set_alloc_hook(nullptr);
    jx_mem_free(block);
}

TEST_F(OutOfMemory, TransparentCopyWithoutLineBufferDrawsNothing) {
    ASSERT_EQ(jx_bit_grow(&jx_dsp_scale_line_buffer, &jx_dsp_scale_line_capacity, 16, nullptr), 1);
    uint8_t *kept = jx_dsp_scale_line_buffer;
    JX_BITMAP src = make_bitmap(8, 8, 8), dst = make_bitmap(64, 64, 8);
    std::memset(src.pixels, 3, 64);
    // The limit lies between the two needs. Scaling 8 columns to 64 must grow the 16-byte buffer
    // and is refused, while doubling needs 16 bytes and allocates nothing.
    refuse(32);
    jx_bit_copy_transp(&dst, &src, nullptr, nullptr, JX_BIT_COPY_SCALE);   // needs 64 bytes a row
    jx_bit_copy_transp(&dst, &src, nullptr, nullptr, JX_BIT_COPY_DOUBLE);  // needs 16: fits
    EXPECT_EQ(jx_dsp_scale_line_buffer, kept);
    EXPECT_EQ(jx_dsp_scale_line_capacity, 16u);
    // (15, 15) is the last pixel of the doubled picture. (40, 40) lies outside it and could have
    // been reached by the scaled copy alone.
    EXPECT_EQ(get_pixel(dst, 15, 15), 3u);  // the doubled copy drew
    EXPECT_EQ(get_pixel(dst, 40, 40), 0u);  // the scaled one did not
    jx_mem_debug_set_alloc_hook(nullptr);
    jx_bit_free(&src);
    jx_bit_free(&dst);
}

TEST_F(OutOfMemory, ConversionLeavesThePicture) {
    JX_BITMAP b = make_bitmap(16, 16, 8);
    b.palette = make_palette({0x102030});
    b.pixels[5] = 7;
    uint8_t *pixels = b.pixels;
    JX_PALETTE *pal = b.palette;
    // 256 pixels at two bytes each, so a conversion buffer of two or more bytes per pixel is
    // refused while smaller blocks still succeed.
    refuse(16 * 16 * 2);
    for (uint8_t option : {uint8_t{0x10}, uint8_t{0x18}, uint8_t{0x60}}) {
        clear_messages();
        EXPECT_EQ(jx_bit_convert(&b, option), 0);
        ASSERT_EQ(recorded_messages().size(), 1u);
        EXPECT_EQ(recorded_messages()[0], "Not enough memory to allocate the bitmap conversion buffer.");
        EXPECT_EQ(b.depth, 8);
        // The pointers themselves are compared: the old block must still be in place, not replaced
        // by an equal copy.
        EXPECT_EQ(b.pixels, pixels);
        EXPECT_EQ(b.palette, pal);
        EXPECT_EQ(b.pixels[5], 7);
    }
    jx_mem_debug_set_alloc_hook(nullptr);
    jx_bit_free(&b);
}

TEST_F(OutOfMemory, AllocationsAndResize) {
    JX_BITMAP b = make_bitmap(8, 8, 8);
    b.pixels[0] = 9;
    refuse(256);
    JX_BITMAP big;
    // Filled with junk so that the zeros checked below must have been written by jx_bit_alloc
    // itself, although it failed.
    std::memset(&big, 0xAB, sizeof big);
    JX_RECT r{0, 0, 64, 64};
    EXPECT_EQ(jx_bit_alloc(&big, &r, 8), 0);
    EXPECT_EQ(big.pixels, nullptr);
    EXPECT_EQ(big.w, 0);
    EXPECT_EQ(jx_bit_resize(&b, &r, nullptr), 0);
    // The first message is the one from the resize, so the failed jx_bit_alloc before it recorded
    // none. Its trailing newline is part of the text.
    EXPECT_EQ(recorded_messages().at(0), "Can't allocate bitmap in jx_bit_resize\n");
    EXPECT_EQ(b.w, 8);
    EXPECT_EQ(b.pixels[0], 9);
    EXPECT_EQ(jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB), nullptr);  // the record fits, its colours do not
    jx_mem_debug_set_alloc_hook(nullptr);
    jx_bit_free(&b);
}

}  // namespace
