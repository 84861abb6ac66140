// Two threads allocating, resizing, naming and releasing at the same time, as
// the main thread and the timer thread do while music plays. Run under
// ThreadSanitizer too (label threads).
#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "mem_fixture.h"

namespace {

class ThreadsTest : public MemBothTest {};
JX_MEM_ON_BOTH_BACK_ENDS(ThreadsTest);

// 10^5 random operations on blocks of its own; returns the number of faults
// seen in the contents of its blocks.
int churn(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<uint8_t *, uint32_t>> live;
    int faults = 0;
    for (int step = 0; step < 100000; step++) {
        uint32_t op = rng() % 8;
        if (live.empty() || op < 3) {
            uint32_t size = 1 + rng() % 2000;
            auto *p = static_cast<uint8_t *>(op == 0 ? jx_mem_calloc(1, size) : jx_mem_malloc(size));
            if (p == nullptr) return faults + 1;
            std::memset(p, int(seed), size);
            live.push_back({p, size});
        } else if (op < 6) {
            size_t i = rng() % live.size();
            faults += live[i].first[live[i].second - 1] != uint8_t(seed);
            jx_mem_free(live[i].first);
            live[i] = live.back();
            live.pop_back();
        } else if (op < 7) {
            auto &[p, size] = live[rng() % live.size()];
            uint32_t grown = 1 + rng() % 3000;
            auto *q = static_cast<uint8_t *>(jx_mem_realloc(p, grown));
            if (q == nullptr) return faults + 1;
            faults += q[std::min(size, grown) - 1] != uint8_t(seed);
            std::memset(q, int(seed), grown);
            p = q;
            size = grown;
        } else {
            jx_mem_name(live[rng() % live.size()].first, "timer block");
        }
    }
    for (auto &[p, size] : live) jx_mem_free(p);
    return faults;
}

TEST_P(ThreadsTest, TwoThreadsShareTheHeap) {
    start(0, 0x200000);
    int faults[2] = {0, 0};
    std::thread timer([&] { faults[1] = churn(2); });
    faults[0] = churn(1);
    timer.join();
    EXPECT_EQ(faults[0], 0);
    EXPECT_EQ(faults[1], 0);
    EXPECT_HEAP_OK(1);
    EXPECT_EQ(jx_mem_get_used(), 0u);
    EXPECT_TRUE(g_shown_boxes.empty());
    EXPECT_EQ(jx_mem_deinit(), 1);
}

}  // namespace
