// Music memory: the block pool (pages, alignment, temporary blocks, destroy)
// and the array sets (layout, resize against a naive model, failures).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/sound/jx_mus_mem.h"
#include "music/test_heap.h"

namespace {

// Drives the block pool and the array sets through a test heap that is installed before each test
// and removed after it, so allocation failures, odd addresses and leftover blocks can be provoked
// or counted. A test creates a pool, takes and frees blocks, and ends with a destroy that must
// return 1, which also shows that no block is still held. The array tests go through SET3: they
// set the wanted counts, call alloc or resize, then read the arrays through its three pointers.
// The last test needs no pool and covers the player's random generator.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { test_heap_install(); }
    void TearDown() override { test_heap_remove(); }
};

TEST_F(PoolTest, SeventeenthBlockAddsAPageThatFreeingKeeps) {
    JX_POOL *pool = jx_pool_create();
    std::vector<void *> blocks;
    for (int i = 0; i < 16; i++) blocks.push_back(jx_pool_alloc(pool, 10, 4, 0));
    EXPECT_EQ(jx_pool_page_count(pool), 1);
    blocks.push_back(jx_pool_alloc(pool, 10, 4, 0));
    EXPECT_EQ(jx_pool_page_count(pool), 2);
    EXPECT_EQ(jx_pool_block_count(pool), 17);
    // The lowest free slot of the first page is reused.
    EXPECT_EQ(jx_pool_free(pool, blocks[3]), 1);
    EXPECT_EQ(jx_pool_alloc(pool, 10, 4, 0), pool->aligned[3]);
    // The list takes the pointer now in slot 3, so the loop below frees each of the 17 held blocks
    // once and not the one already freed.
    blocks[3] = pool->aligned[3];
    for (void *b : blocks) EXPECT_EQ(jx_pool_free(pool, b), 1);
    EXPECT_EQ(jx_pool_page_count(pool), 2);
    EXPECT_EQ(jx_pool_free(pool, blocks[0]), 0) << "a block freed twice is not in the pool";
    EXPECT_EQ(jx_pool_free(pool, nullptr), 0);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
    // The emptied pages outlive their blocks, so a live count of zero shows that destroy gave back
    // the pages and the pool as well.
    EXPECT_EQ(test_heap_live(), 0);
}

TEST_F(PoolTest, DestroyRefusesWhileABlockIsHeld) {
    JX_POOL *pool = jx_pool_create();
    void *b = jx_pool_alloc(pool, 100, 8, 0);
    // A refused destroy must leave the pool working, because the block is freed through it and
    // destroy is tried again below.
    EXPECT_EQ(jx_pool_destroy(pool), 0);
    EXPECT_EQ(jx_pool_block_count(pool), 1) << "nothing freed";
    EXPECT_EQ(jx_pool_destroy(nullptr), 0);
    jx_pool_free(pool, b);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST_F(PoolTest, AlignmentHoldsOverOddHeapAddresses) {
    // Odd addresses are on before the pool exists and off only after it is destroyed, so a result
    // on a 4, 8 or 16 byte boundary has to come from the pool's own rounding.
    test_heap_odd_addresses(true);
    JX_POOL *pool = jx_pool_create();
    for (size_t alignment : {1u, 4u, 8u, 16u}) {
        uint8_t *b = static_cast<uint8_t *>(jx_pool_alloc(pool, 33, alignment, 0));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignment, 0u) << alignment;
        for (int i = 0; i < 33; i++) b[i] = 0xA5;  // the whole size is usable (the heap checks the bounds)
        jx_pool_free(pool, b);
    }
    EXPECT_EQ(jx_pool_destroy(pool), 1);
    test_heap_odd_addresses(false);
}

TEST_F(PoolTest, SizesThatWouldWrapAreRefused) {
    JX_POOL *pool = jx_pool_create();
    // Rounding up to 8 needs up to 7 spare bytes. SIZE_MAX + 7 would wrap to 6 and SIZE_MAX - 3 +
    // 7 to 3, so an unchecked sum would ask the heap for a few bytes and hand them out as a huge
    // block.
    EXPECT_EQ(jx_pool_alloc(pool, SIZE_MAX, 8, 0), nullptr);
    EXPECT_EQ(jx_pool_alloc(pool, SIZE_MAX - 3, 8, 0), nullptr);
    EXPECT_EQ(jx_pool_alloc(pool, 16, 3, 0), nullptr) << "not a power of two";
    EXPECT_EQ(jx_pool_block_count(pool), 0);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST_F(PoolTest, TemporaryBlocks) {
    JX_POOL *pool = jx_pool_create();
    // The five blocks fill slots 0 to 4, with slots 1, 3 and 4 temporary.
    void *keep1 = jx_pool_alloc(pool, 8, 4, 0);
    void *t1 = jx_pool_alloc(pool, 8, 4, 1);
    void *keep2 = jx_pool_alloc(pool, 8, 4, 0);
    jx_pool_alloc(pool, 8, 4, 1);
    jx_pool_alloc(pool, 8, 4, 1);
    jx_pool_free_temporary(pool);
    EXPECT_EQ(jx_pool_block_count(pool), 2);
    // Freeing the temporary blocks leaves holes and does not move the others, so keep2 is still in
    // slot 2.
    EXPECT_EQ(pool->aligned[0], keep1);
    EXPECT_EQ(pool->aligned[2], keep2);
    // A reused slot takes the temporary state of its new block.
    void *again = jx_pool_alloc(pool, 8, 4, 0);
    EXPECT_EQ(again, pool->aligned[1]);
    (void)t1;
    void *t2 = jx_pool_alloc(pool, 8, 4, 1);
    // t2 is the one temporary block at this point. Without this call the next line would free it
    // and the count would be 3.
    jx_pool_clear_temporary(pool);
    jx_pool_free_temporary(pool);
    EXPECT_EQ(jx_pool_block_count(pool), 4) << "clear_temporary made every block permanent";
    for (void *b : {keep1, keep2, again, t2}) EXPECT_EQ(jx_pool_free(pool, b), 1);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST_F(PoolTest, FailedAllocationsKeepThePoolUsable) {
    JX_POOL *pool = jx_pool_create();
    // With 0 the next heap request fails, and -1 ends the failures. The pool is created first, so
    // the failure falls on the block request, which must not leave a slot counted as used.
    test_heap_fail_after(0);
    EXPECT_EQ(jx_pool_alloc(pool, 8, 4, 0), nullptr);
    test_heap_fail_after(-1);
    EXPECT_EQ(jx_pool_block_count(pool), 0);
    void *b = jx_pool_alloc(pool, 8, 4, 0);
    EXPECT_NE(b, nullptr);
    jx_pool_free(pool, b);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

// A set of three arrays: kind 1 of u8, kind 2 of u32 (rows x a), kind 3 of
// u16 (rows x a x b), with the pair `a` shared by two entries.
struct SET3 {
    // In each count `now` is the wanted size and `old` the size the arrays have at present. A
    // successful alloc or resize brings `old` up to `now`.
    JX_COUNT rows{}, a{}, b{};
    uint8_t *one = nullptr;
    uint32_t *two = nullptr;
    uint16_t *three = nullptr;
    JX_ARRAY_ENTRY entries[3];
    JX_ARRAY_SET set;
    // The entries and the set hold addresses of this object's own members, so a copied SET3 would
    // still read and write the counts and pointers of the original.
    SET3()
        : entries{{.kind = 1, .size = 1, .d1 = nullptr, .d2 = nullptr, .array = reinterpret_cast<void **>(&one)},
                  {.kind = 2, .size = 4, .d1 = &a, .d2 = nullptr, .array = reinterpret_cast<void **>(&two)},
                  {.kind = 3, .size = 2, .d1 = &a, .d2 = &b, .array = reinterpret_cast<void **>(&three)}},
          set{&rows, entries, 3} {}
    // Changes only the wanted counts. The arrays keep their former layout until alloc or resize is
    // called.
    void shape(uint32_t r, uint32_t x, uint32_t y) {
        rows.now = r;
        a.now = x;
        b.now = y;
    }
};

TEST_F(PoolTest, ArraySetLayoutAndStrides) {
    JX_POOL *pool = jx_pool_create();
    SET3 s;
    s.shape(3, 2, 5);
    // 3 bytes, aligned to 4 -> 4 + 3*2*4 = 28, then 3*2*5*2 = 60: 88.
    EXPECT_EQ(jx_arrays_size(&s.set), 88u);
    ASSERT_EQ(jx_arrays_alloc(&s.set, pool, 0), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(s.two) - s.one, 4);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(s.three) - s.one, 28);
    // The kind 1 array lies at offset 0, so its pointer is also the address of the whole block.
    EXPECT_EQ(jx_arrays_block(&s.set), s.one);
    EXPECT_EQ(s.rows.old, 3u);
    EXPECT_EQ(s.b.old, 5u);
    jx_arrays_free(&s.set, pool);
    EXPECT_EQ(s.one, nullptr);
    EXPECT_EQ(s.three, nullptr);
    // Free also resets the old counts, so null pointers are never paired with a remembered size.
    EXPECT_EQ(s.rows.old, 0u);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST_F(PoolTest, ArraySetWithAllCountsZeroHasNoBlock) {
    JX_POOL *pool = jx_pool_create();
    SET3 s;
    s.shape(0, 0, 0);
    // An empty set is a success with null pointers, not an error, and takes no slot in the pool.
    EXPECT_EQ(jx_arrays_alloc(&s.set, pool, 0), 0);
    EXPECT_EQ(s.one, nullptr);
    EXPECT_EQ(s.two, nullptr);
    EXPECT_EQ(jx_arrays_block(&s.set), nullptr);
    EXPECT_EQ(jx_pool_block_count(pool), 0);
    jx_arrays_clear(&s.set);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST_F(PoolTest, ArraySetSizesThatOverflowFail) {
    JX_POOL *pool = jx_pool_create();
    SET3 s;
    // The kind 2 array alone needs 4 * (2^32 - 1)^2 bytes, more than 64 bits hold. SIZE_MAX is the
    // overflow mark, and alloc must turn it into a failure before it takes a block.
    s.shape(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(jx_arrays_size(&s.set), SIZE_MAX);
    EXPECT_EQ(jx_arrays_alloc(&s.set, pool, 0), 1);
    EXPECT_EQ(jx_pool_block_count(pool), 0);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST_F(PoolTest, GrowingFourByThreeToEightByTwoKeepsTheOverlap) {
    JX_POOL *pool = jx_pool_create();
    SET3 s;
    s.shape(4, 3, 1);
    ASSERT_EQ(jx_arrays_alloc(&s.set, pool, 0), 0);
    // The values are nonzero and differ by row and column, so a wrong copy shows. Row 1 column 0
    // moves from index 3 to index 2; a flat copy would leave 3 there instead of 101.
    for (uint32_t r = 0; r < 4; r++)
        for (uint32_t i = 0; i < 3; i++) s.two[r * 3 + i] = 100 * r + i + 1;
    s.shape(8, 2, 1);
    ASSERT_EQ(jx_arrays_resize(&s.set, pool, 0), 0);
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(s.two[r * 2 + i], r < 4 ? 100 * r + i + 1 : 0u) << r << "," << i;
    EXPECT_EQ(jx_pool_block_count(pool), 1) << "the old block was freed";
    jx_arrays_free(&s.set, pool);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST_F(PoolTest, FailedResizeLeavesTheSetAsItWas) {
    JX_POOL *pool = jx_pool_create();
    SET3 s;
    s.shape(2, 2, 2);
    ASSERT_EQ(jx_arrays_alloc(&s.set, pool, 0), 0);
    // Index 7 is the last element of the 2 x 2 x 2 array: (1 * 2 + 1) * 2 + 1.
    s.three[7] = 77;
    uint16_t *before = s.three;
    s.shape(5, 5, 5);
    test_heap_fail_after(0);
    EXPECT_EQ(jx_arrays_resize(&s.set, pool, 0), 1);
    test_heap_fail_after(-1);
    EXPECT_EQ(s.three, before);
    EXPECT_EQ(s.three[7], 77);
    // The old counts must go on describing the block that was kept, although `now` already says 5.
    EXPECT_EQ(s.rows.old, 2u);
    EXPECT_EQ(s.a.old, 2u);
    jx_arrays_free(&s.set, pool);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

// Resize against nested vectors over random shapes (fixed seed).
TEST_F(PoolTest, ResizeMatchesANaiveModel) {
    JX_POOL *pool = jx_pool_create();
    std::mt19937 rng(1234);
    SET3 s;
    s.shape(1, 1, 1);
    ASSERT_EQ(jx_arrays_alloc(&s.set, pool, 0), 0);
    std::vector<uint8_t> m1(1);
    std::vector<std::vector<uint32_t>> m2(1, std::vector<uint32_t>(1));
    std::vector<std::vector<std::vector<uint16_t>>> m3(1, {std::vector<uint16_t>(1)});
    for (int round = 0; round < 200; round++) {
        // The ranges are 0 to 6, 0 to 4 and 0 to 3, so rounds with zero counts, where arrays
        // vanish and come back, are covered too.
        const uint32_t r = rng() % 7, x = rng() % 5, y = rng() % 4;
        s.shape(r, x, y);
        ASSERT_EQ(jx_arrays_resize(&s.set, pool, 0), 0);
        // A vector's resize drops the tail and fills new places with zero, which is the rule the
        // array set has to follow in each dimension.
        m1.resize(r);
        m2.resize(r);
        m3.resize(r);
        for (uint32_t i = 0; i < r; i++) {
            m2[i].resize(x);
            m3[i].resize(x);
            for (auto &row : m3[i]) row.resize(y);
        }
        // Compared before new values are written, so this sees what resize carried over from the
        // last round, indexed with the new strides.
        for (uint32_t i = 0; i < r; i++) {
            ASSERT_EQ(s.one[i], m1[i]);
            for (uint32_t j = 0; j < x; j++) {
                ASSERT_EQ(s.two[i * x + j], m2[i][j]);
                for (uint32_t k = 0; k < y; k++) ASSERT_EQ(s.three[(i * x + j) * y + k], m3[i][j][k]);
            }
        }
        // Write fresh values into both.
        for (uint32_t i = 0; i < r; i++) {
            // One draw goes into both sides, so they can differ only through a later resize.
            s.one[i] = m1[i] = static_cast<uint8_t>(rng());
            for (uint32_t j = 0; j < x; j++) {
                s.two[i * x + j] = m2[i][j] = rng();
                for (uint32_t k = 0; k < y; k++)
                    s.three[(i * x + j) * y + k] = m3[i][j][k] = static_cast<uint16_t>(rng());
            }
        }
    }
    jx_arrays_free(&s.set, pool);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
}

TEST(PlayerRandom, FifteenBitDrawsCombineAsTheFormulaSays) {
    jx_snd_player_seed(7);
    // The declarators are evaluated left to right, so r1 is the first draw after the seed.
    const uint32_t r1 = jx_snd_player_rand15(), r2 = jx_snd_player_rand15(), r3 = jx_snd_player_rand15();
    for (uint32_t r : {r1, r2, r3}) EXPECT_LT(r, 32768u);
    jx_snd_player_seed(7);
    uint32_t out = 0;
    // The same seed repeats the three draws. r1 is shifted by 17 bits and r2 by 15, so they
    // overlap and the sum can pass 32 bits; unsigned arithmetic wraps it the same way on both
    // sides.
    EXPECT_EQ(jx_snd_player_random(&out), (r1 * 4 + r2) * 32768 + r3);
    EXPECT_EQ(out, (r1 * 4 + r2) * 32768 + r3);
    // The C library's generator is not disturbed.
    std::srand(5);
    const int expected = std::rand();
    std::srand(5);
    jx_snd_player_random(&out);
    EXPECT_EQ(std::rand(), expected);
}

}  // namespace
