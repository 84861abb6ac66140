// A long fixed-seed random sequence of every operation, with the invariant
// checker and a content check after each step: any split, merge, resize or
// tracking fault shows up within a few steps of where it happens.
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <random>

#include "mem_fixture.h"

namespace {

// Drives the allocator through 6000 random steps while keeping its own record of the live blocks:
// address, size and a fill value from which the whole expected content follows. Byte i holds fill
// + i modulo 256, so a block that was overwritten or moved from a slightly wrong place no longer
// matches. A step allocates, releases, resizes or names one block and then runs the heap check.
// Blocks still alive at the end are checked and released before the heap is closed.
struct LIVE_BLOCK {
    uint8_t *p;
    uint32_t size;
    uint8_t fill;
};

class RandomTest : public MemBothTest {};
JX_MEM_ON_BOTH_BACK_ENDS(RandomTest);

bool intact(const LIVE_BLOCK &b) {
    for (uint32_t i = 0; i < b.size; i++)
        if (b.p[i] != uint8_t(b.fill + i)) return false;
    return true;
}

void paint(LIVE_BLOCK &b, uint8_t fill) {
    b.fill = fill;
    for (uint32_t i = 0; i < b.size; i++) b.p[i] = uint8_t(fill + i);
}

TEST_P(RandomTest, EveryStepKeepsTheInvariants) {
    start(0, 0x40000);  // small, so that the sequence also grows the heap
    std::mt19937 rng(20261219);
    std::vector<LIVE_BLOCK> live;
    // About 60% of sizes are below 200, 35% below 5000 and 5% from 100000 to 399999, so one block
    // can exceed the whole starting heap of 262144 bytes. Size 0 can come up too.
    auto size_of = [&]() -> uint32_t {
        uint32_t kind = rng() % 100;
        if (kind < 60) return rng() % 200;
        if (kind < 95) return rng() % 5000;
        return 100000 + rng() % 300000;
    };
    for (int step = 0; step < 6000; step++) {
        uint32_t op = rng() % 10;
        if (live.empty() || op < 4) {
            LIVE_BLOCK b{nullptr, size_of(), 0};
            b.p = static_cast<uint8_t *>(op == 1 ? jx_mem_calloc(1 + b.size % 7, b.size / 7) : jx_mem_malloc(b.size));
            if (op == 1) {
                // Division drops bytes: a drawn size of 200 asks for 5 items of 28, so 140 is
                // recorded. Below 7 the items have 0 bytes, yet a non-null result is still
                // required.
                b.size = (1 + b.size % 7) * (b.size / 7);
                for (uint32_t i = 0; i < b.size; i++) ASSERT_EQ(b.p[i], 0) << "step " << step;
            }
            ASSERT_NE(b.p, nullptr) << "step " << step;
            paint(b, uint8_t(step));
            live.push_back(b);
        } else if (op < 7) {
            size_t i = rng() % live.size();
            ASSERT_TRUE(intact(live[i])) << "step " << step;
            ASSERT_EQ(jx_mem_free(live[i].p), 0);
            live[i] = live.back();
            live.pop_back();
        } else if (op < 9) {
            LIVE_BLOCK &b = live[rng() % live.size()];
            uint32_t size = size_of();
            auto *q = static_cast<uint8_t *>(jx_mem_realloc(b.p, size));
            ASSERT_NE(q, nullptr) << "step " << step;
            b.p = q;
            // Only the shorter of the two lengths has known content; a grown tail is unspecified
            // until painted.
            for (uint32_t i = 0; i < std::min(size, b.size); i++)
                ASSERT_EQ(q[i], uint8_t(b.fill + i)) << "step " << step;
            b.size = size;
            paint(b, uint8_t(step * 3));
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "block %d", step);
            ASSERT_EQ(jx_mem_name(live[rng() % live.size()].p, name), 1);
        }
        char why[256];
        ASSERT_TRUE(jx_mem_debug_check(1, why, sizeof why)) << "step " << step << ": " << why;
    }
    for (LIVE_BLOCK &b : live) {
        ASSERT_TRUE(intact(b));
        jx_mem_free(b.p);
    }
    EXPECT_HEAP_OK(1);
    EXPECT_TRUE(g_shown_boxes.empty());
    EXPECT_EQ(jx_mem_deinit(), 1);
    if (passthrough() == 0) {
        EXPECT_EQ(g_stat_lines[7].value, 0) << "UsedHeap of an empty heap";
    }
}

}  // namespace
