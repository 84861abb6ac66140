// The private heap: best fit, splitting, merging, resizing and growth, seen
// through untracked and tracked blocks and checked with the invariant checker.
#include <algorithm>
#include <cstring>

#include "mem_fixture.h"

namespace {

constexpr uint32_t H = JX_MEM_BLOCK_HEADER_SIZE;
constexpr uint32_t G = JX_MEM_GRANULE;
// Has to be a multiple of G: rounding then leaves the request alone, and the slack of a free block
// is simply its size minus R.
constexpr uint32_t R = 160;  // the request of the best-fit cases

using HeapTest = MemTest;

// Lays out free blocks of the given sizes, each between blocks in use, with
// nothing else free. Returns their payloads.
std::vector<void *> make_free_blocks(const std::vector<uint32_t> &sizes) {
    // The blocks of G bytes stay in use as separators, so that neighbouring free blocks cannot
    // merge and change the sizes a case asked for.
    std::vector<void *> blocks;
    untracked_malloc(G);
    for (uint32_t size : sizes) {
        blocks.push_back(untracked_malloc(size));
        untracked_malloc(G);
    }
    // Takes the rest of the chunk while the wanted blocks are still in use. After their release it
    // would take them as well.
    fill_free_blocks();
    for (size_t i = 0; i < sizes.size(); i++) untracked_free(blocks[i], sizes[i]);
    return blocks;
}

struct FIT_CASE {
    const char *what;
    std::vector<uint32_t> free_sizes;
    size_t chosen;       // index of the free block that must be taken
    uint32_t remainder;  // size of the free block left behind by a split, 0 for none
};

TEST_F(HeapTest, BestFitPicksByExactnessThenSlackClassThenSlackThenOrder) {
    // A block is split only when its slack exceeds one header, and the remainder is the slack
    // minus H. In the second case the slack of G is smaller but cannot be split, so the block with
    // slack 2 * H wins and leaves 2 * H - H = H. With slack of exactly H the whole block is handed
    // out and nothing remains.
    const FIT_CASE cases[] = {
        {"an exact fit beats an earlier splittable block", {R + 3 * H, R}, 1, 0},
        {"a splittable block beats a smaller slack", {R + G, R + 2 * H}, 1, R + 2 * H - R - H},
        {"without a splittable block the smallest slack wins", {R + 2 * G, R + G}, 1, 0},
        {"within the splittable class the smallest slack wins", {R + 4 * H, R + 2 * H}, 1, H},
        {"equal slack takes the first found", {R + 2 * H, R + 2 * H}, 0, H},
        {"slack of exactly one header is never split", {R + H}, 0, 0},
        {"slack of one header and a granule is split", {R + H + G}, 0, G},
    };
    for (const FIT_CASE &c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 0x10000);
        std::vector<void *> blocks = make_free_blocks(c.free_sizes);
        JX_MEM_STATS before = mem_stats();
        void *p = untracked_malloc(R);
        EXPECT_EQ(p, blocks[c.chosen]);
        EXPECT_HEAP_OK(0);
        JX_MEM_STATS after = mem_stats();
        // Headers count as used. A split therefore moves R bytes plus the new header of the
        // remainder from free to used, while a block taken whole moves only its payload, as its
        // own header was counted already.
        uint32_t taken = c.remainder != 0 ? R + H : c.free_sizes[c.chosen];
        EXPECT_EQ(after.heap_used - before.heap_used, taken);
        EXPECT_EQ(before.heap_free - after.heap_free, taken);
        // The remainder's payload has to start right behind the request and one new header, at p +
        // R + H. When nothing is split, no free block may start there.
        bool found_remainder = false;
        for (auto &[q, size] : free_blocks())
            if (q == static_cast<uint8_t *>(p) + R + H) found_remainder = size == c.remainder;
        EXPECT_EQ(found_remainder, c.remainder != 0);
    }
}

// The block of the second chunk is released first, yet the first chunk's block is taken first: the
// search follows the order of the chunks and not that of the releases.
TEST_F(HeapTest, EqualSlackInTwoChunksTakesTheFirstChunksBlock) {
    untracked_malloc(G);
    void *older = untracked_malloc(R + 2 * H);
    untracked_malloc(G);
    fill_free_blocks();
    untracked_malloc(G);  // the first chunk is full: this one makes a second
    void *newer = untracked_malloc(R + 2 * H);
    untracked_malloc(G);
    fill_free_blocks();
    ASSERT_EQ(mem_stats().chunk_count, 2u);
    untracked_free(newer, R + 2 * H);
    untracked_free(older, R + 2 * H);
    EXPECT_EQ(untracked_malloc(R), older);
    // The first request split older and left only H bytes of it free, too few for R, so this one
    // has to go to the second chunk.
    EXPECT_EQ(untracked_malloc(R), newer);
    EXPECT_HEAP_OK(0);
}

TEST_F(HeapTest, ThreeNeighboursFreedInAnyOrderBecomeOneBlock) {
    const uint32_t sizes[3] = {32, 400, 96};
    // next_permutation returns false after the last order in sequence, so starting from the sorted
    // one is what makes the loop visit all six.
    int order[3] = {0, 1, 2};
    do {
        SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]);
        start(0, 0x10000);
        void *left = untracked_malloc(G);
        void *b[3];
        for (int i = 0; i < 3; i++) b[i] = untracked_malloc(sizes[i]);
        void *right = untracked_malloc(G);
        fill_free_blocks();
        for (int i : order) {
            untracked_free(b[i], sizes[i]);
            EXPECT_HEAP_OK(0);
        }
        auto blocks = free_blocks();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].first, b[0]);
        // Each of the two merges turns a header into payload: 32 + 400 + 96 gives 528 bytes, plus
        // 2 * H.
        EXPECT_EQ(blocks[0].second, sizes[0] + sizes[1] + sizes[2] + 2 * H);
        EXPECT_NE(left, right);
    } while (std::next_permutation(order, order + 3));
}

// Bytes count up from the seed and wrap at 256: with seed 7, byte 249 is 0. Data shifted by a few
// bytes in a move would therefore not match.
void fill_pattern(void *p, uint32_t n, uint8_t seed) {
    for (uint32_t i = 0; i < n; i++) static_cast<uint8_t *>(p)[i] = uint8_t(seed + i);
}

bool has_pattern(const void *p, uint32_t n, uint8_t seed) {
    for (uint32_t i = 0; i < n; i++)
        if (static_cast<const uint8_t *>(p)[i] != uint8_t(seed + i)) return false;
    return true;
}

struct RESIZE_CASE {
    const char *what;
    uint32_t size;       // the block resized
    uint32_t next_free;  // a free block right behind it (0: the next block is in use)
    uint32_t new_size;
    bool moves;
    uint32_t block_after;  // payload size of the block afterwards (when it stays)
    uint32_t tail;         // a free block right behind it afterwards (0: none)
};

TEST_F(HeapTest, ResizeGrowsInPlaceCutsTailsOrMoves) {
    // Sizes are counted from the returned pointer, behind the bookkeeping. Growing 208 to 400 over
    // a free block of 800 joins 208 + 800 + H bytes and cuts at 400; the new header costs H again,
    // so 608 stay free. Shrinking 400 to 208 next to a free 96 leaves 192 - H, and merging wins
    // back a header: 192 + 96 = 288.
    const RESIZE_CASE cases[] = {
        {"equal rounded size", 200, 0, 206, false, 208, 0},
        {"grows into the free successor whole", 208, 96, 208 + 96 + H, false, 208 + 96 + H, 0},
        {"grows into the free successor and cuts a tail", 208, 800, 400, false, 400, 208 + 800 + H - 400 - H},
        {"grows by moving when the successor is in use", 208, 0, 400, true, 0, 0},
        {"grows by moving when the free successor is too small", 208, 96, 208 + 96 + H + G, true, 0, 0},
        {"shrinks within a header's slack", 400, 0, 400 - H, false, 400, 0},
        {"shrinks beyond a header's slack", 400, 0, 400 - H - G, false, 400 - H - G, G},
        {"shrinks and merges the tail into the free successor", 400, 96, 208, false, 208, 400 - 208 - H + 96 + H},
    };
    for (const RESIZE_CASE &c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 0x10000);
        void *p = jx_mem_malloc(c.size);
        void *next = untracked_malloc(c.next_free != 0 ? c.next_free : G);
        untracked_malloc(G);
        // With nothing free but the optional successor, a block that cannot grow in place finds no
        // room in this chunk, so its move needs a new one.
        fill_free_blocks();
        if (c.next_free != 0) untracked_free(next, c.next_free);
        fill_pattern(p, c.size, 7);
        uint32_t used = jx_mem_get_used();
        void *q = jx_mem_realloc(p, c.new_size);
        ASSERT_NE(q, nullptr);
        EXPECT_HEAP_OK(0);
        EXPECT_TRUE(has_pattern(q, std::min(c.size, c.new_size), 7));
        // The count follows the requested sizes and not the rounded ones: going from 200 to 206
        // adds 6, although the block has 208 bytes both times.
        EXPECT_EQ(jx_mem_get_used(), used - c.size + c.new_size);
        EXPECT_EQ(q != p, c.moves);
        auto blocks = free_blocks();
        auto free_at = [&](void *at) {
            for (auto &[b, size] : blocks)
                if (b == at) return size;
            return 0u;
        };
        // The released block cannot be looked up by p: its free payload starts at the bookkeeping
        // in front of p, and it may have merged with a free neighbour.
        auto inside_free_block = [&](void *at) {
            for (auto &[b, size] : blocks)
                if (static_cast<uint8_t *>(b) <= at && at < static_cast<uint8_t *>(b) + size) return true;
            return false;
        };
        if (c.moves) {
            EXPECT_TRUE(inside_free_block(p)) << "the old block is released";
        } else {
            uint8_t *tail = static_cast<uint8_t *>(q) + c.block_after + H;
            EXPECT_EQ(free_at(tail), c.tail);
            if (c.tail == 0 && c.next_free == 0) {
                EXPECT_EQ(tail, static_cast<uint8_t *>(next)) << "the block keeps its size";
            }
        }
        EXPECT_EQ(jx_mem_free(q), 0);
        EXPECT_EQ(boxes_with_text("Warning, did not add with jx_malloc()"), 0);
    }
}

TEST_F(HeapTest, ARequestLargerThanEveryFreeBlockAddsAChunk) {
    struct GROWTH_CASE {
        uint32_t request;
        uint32_t capacity;  // of the chunk added
    } cases[] = {{100000, JX_MEM_MIN_GROWTH + H}, {3000000, 3000000 + H}};
    // A chunk is sized by the larger of the request and the minimum growth. The request of 3000000
    // gets a chunk that it fills exactly, while the one of 100000 leaves a free remainder.
    for (const GROWTH_CASE &c : cases) {
        SCOPED_TRACE(c.request);
        start(0, 0x10000);
        JX_MEM_STATS before = mem_stats();
        // Preset to a value other than 8, so that the code checked below must come from this
        // allocation, which raises it although it succeeds.
        g_error_code = -1;
        void *p = untracked_malloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(g_error_code, 8) << "Memory 8 raised (not shown)";
        EXPECT_TRUE(g_shown_boxes.empty());
        EXPECT_HEAP_OK(0);
        JX_MEM_STATS after = mem_stats();
        EXPECT_EQ(after.chunk_count, 2u);
        uint32_t r = (c.request + G - 1) / G * G;
        EXPECT_EQ((after.heap_used + after.heap_free) - (before.heap_used + before.heap_free), c.capacity);
        // What stays free is the capacity without the chunk's first header and the rounded
        // request. A second header is deducted only when the block was split; the request of
        // 3000000 leaves 0 and needs none.
        EXPECT_EQ(after.heap_free - before.heap_free, c.capacity - H - r - (c.capacity - H > r ? H : 0));
        untracked_free(p, c.request);
        EXPECT_HEAP_OK(0);
    }
}

TEST_F(HeapTest, AnEmptyBlockAtTheEndOfAChunkCanBeReleased) {
    // The chunk's last free block is cut to the size of a tracked block's
    // bookkeeping alone.
    auto blocks = free_blocks();
    ASSERT_EQ(blocks.size(), 1u);
    // Splitting costs a header, so H is subtracted along with the bookkeeping size. What remains
    // free then has exactly the bookkeeping size.
    untracked_malloc(blocks[0].second - JX_MEM_BOOKKEEPING_SIZE - H);
    ASSERT_EQ(free_blocks().back().second, JX_MEM_BOOKKEEPING_SIZE);
    // The bookkeeping of this block fills the remainder, so a points at the very end of the chunk,
    // one past its last byte, and must still be recognised when it is released. The heap is then
    // full, and b comes from a new chunk.
    void *a = jx_mem_malloc(0);
    void *b = jx_mem_malloc(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(jx_mem_free(a), 0);
    EXPECT_EQ(jx_mem_free(b), 0);
    EXPECT_TRUE(g_shown_boxes.empty());
    EXPECT_EQ(mem_stats().live_count, 0);
    EXPECT_HEAP_OK(0);
}

TEST_F(HeapTest, PayloadsAreAlignedToTheGranule) {
    for (uint32_t size : {1u, 3u, 17u, 100u, 4095u}) {
        void *p = jx_mem_malloc(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(jx_mem_calloc(size, 3)) % 16, 0u) << size;
    }
    // These tests pass 1 to the checker while all blocks are tracked, and 0 once untracked ones
    // were made, as those have no record.
    EXPECT_HEAP_OK(1);
}

}  // namespace
