// The manager around the heap: tracking, reports, deinit and its statistics,
// failures of the C allocator, and the pass-through phases before init, during
// deinit and after it. The cases run on the private heap and, where the
// behaviour must be the same, on the C library (PassThrough).
#include <cstring>

#include "mem_fixture.h"

namespace {

// Every tracked block adds a record and a list node to the tracked bytes on top of its own size,
// so the expected totals are built from these two.
constexpr uint32_t REC = JX_MEM_RECORD_SIZE;
constexpr uint32_t NODE = JX_MEM_LIST_NODE_SIZE;
const char warning_text[] = "Warning, did not add with jx_malloc()";

class ManagerTest : public MemBothTest {};
JX_MEM_ON_BOTH_BACK_ENDS(ManagerTest);

using ManagerHeapTest = MemTest;

TEST_P(ManagerTest, TrackedBytesCountSizesRecordsNodesAndNames) {
    void *a = jx_mem_malloc(100);
    void *b = jx_mem_calloc(3, 7);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 21; i++) EXPECT_EQ(static_cast<uint8_t *>(b)[i], 0);
    // The sizes enter as requested, 100 and 3 * 7 = 21, without rounding. The headers of the
    // private heap are left out too, which is why one formula holds on both back ends.
    EXPECT_EQ(jx_mem_get_used(), 100 + 21 + 2 * (REC + NODE));
    EXPECT_EQ(jx_mem_name(a, "buffer"), 1);
    // The name is stored with its terminator: 6 letters and 1 byte make 7.
    EXPECT_EQ(jx_mem_get_used(), 100 + 21 + 2 * (REC + NODE) + 7);
    // Resizing replaces the 100 in the total by 5000 and nothing else: the record, its list node
    // and the name pass on to the resized block.
    void *c = jx_mem_realloc(a, 5000);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(jx_mem_debug_name(c), "buffer");
    EXPECT_EQ(jx_mem_get_used(), 5000 + 21 + 2 * (REC + NODE) + 7);
    EXPECT_HEAP_OK(1);
    JX_MEM_STATS s = mem_stats();
    EXPECT_EQ(s.live_count, 2);
    EXPECT_EQ(s.live_peak, 1) << "only malloc moves the live-count peak";
    // The bytes have only grown since the start, so the peak has to equal the present value.
    EXPECT_EQ(s.tracked_peak, jx_mem_get_used());
    EXPECT_EQ(jx_mem_free(c), 0);
    EXPECT_EQ(jx_mem_free(b), 0);
    EXPECT_EQ(jx_mem_get_used(), 0u);
    EXPECT_EQ(mem_stats().live_count, 0);
    EXPECT_TRUE(g_shown_boxes.empty());
    EXPECT_EQ(jx_mem_deinit(), 1);
}

TEST_P(ManagerTest, UntrackedBlocksMoveOnlyTheTrackedBytes) {
    jx_mem_lock();
    // The announced size is what gets counted, so it matches the request here. It goes back to 0
    // before the lock is released, so that later calls track their blocks again.
    g_mem_untracked_size = 12;
    void *p = jx_mem_malloc(12);
    g_mem_untracked_size = 0;
    jx_mem_unlock();
    EXPECT_EQ(jx_mem_get_used(), 12u);
    EXPECT_EQ(mem_stats().live_count, 0);
    EXPECT_EQ(jx_mem_name(p, "x"), 0) << "an untracked block has no record to name";
    untracked_free(p, 12);
    EXPECT_EQ(jx_mem_get_used(), 0u);
    EXPECT_TRUE(g_shown_boxes.empty());
    EXPECT_EQ(jx_mem_deinit(), 1);
}

TEST_P(ManagerTest, NullAndUnknownPointers) {
    int local = 0;
    void *tracked = jx_mem_malloc(64);
    uint32_t used = jx_mem_get_used();

    // The return value alone does not tell an unknown pointer from a good one, since releasing
    // either gives 0. Null gives 1 and raises nothing; an unknown pointer is recognised by error 9
    // and its box.
    EXPECT_EQ(jx_mem_free(nullptr), 1);
    EXPECT_EQ(g_error_code, 0);

    struct UNKNOWN {
        const char *what;
        void *ptr;
    } unknown[] = {
        {"a stack address", &local},
        {"a C library block", nullptr},
        {"inside a tracked block", static_cast<uint8_t *>(tracked) + 16},
        {"an unaligned address inside a tracked block", static_cast<uint8_t *>(tracked) + 8},
        {"the bookkeeping in front of a tracked block", static_cast<uint8_t *>(tracked) - JX_MEM_BOOKKEEPING_SIZE},
    };
    void *c_block = std::malloc(32);
    // Fills in the second row, which was left null because the block did not exist yet; the index
    // has to follow the row if the table changes.
    unknown[1].ptr = c_block;
    for (const UNKNOWN &u : unknown) {
        SCOPED_TRACE(u.what);
        g_shown_boxes.clear();
        EXPECT_EQ(jx_mem_free(u.ptr), 0);
        EXPECT_EQ(g_error_code, 9);
        EXPECT_EQ(boxes_with_text(warning_text), 1) << "shown whatever the flags";
        EXPECT_EQ(mem_stats().live_count, 1) << "nothing was released";
        EXPECT_EQ(jx_mem_get_used(), used);
        // Resizing an unknown pointer raises error 4 but still returns a new block and leaves the
        // old address alone. The new block is released at once, because the next round expects one
        // live block and the same byte count again.
        void *fresh = jx_mem_realloc(u.ptr, 10);
        EXPECT_EQ(g_error_code, 4);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, u.ptr);
        jx_mem_free(fresh);
        EXPECT_HEAP_OK(1);
    }
    std::free(c_block);

    // A second release of the same block is an unknown pointer too.
    EXPECT_EQ(jx_mem_free(tracked), 0);
    g_shown_boxes.clear();
    EXPECT_EQ(jx_mem_free(tracked), 0);
    EXPECT_EQ(g_error_code, 9);
    EXPECT_EQ(boxes_with_text(warning_text), 1);
    EXPECT_EQ(mem_stats().live_count, 0);
    EXPECT_HEAP_OK(1);

    // A live block that was made untracked is released, with the warning.
    void *u = untracked_malloc(48);
    // The helper left no record, so this release finds none and warns; the box is counted from an
    // empty list to tie it to this call.
    g_shown_boxes.clear();
    EXPECT_EQ(jx_mem_free(u), 0);
    EXPECT_EQ(boxes_with_text(warning_text), 1);
    EXPECT_HEAP_OK(0);
}

TEST_P(ManagerTest, NamingTwiceKeepsTheHistory) {
    void *p = jx_mem_malloc(10);
    EXPECT_EQ(jx_mem_name(p, "a"), 1);
    EXPECT_EQ(jx_mem_name(p, "b"), 1);
    EXPECT_EQ(jx_mem_name(p, "c"), 1);
    // Each new name wraps the whole previous text: the second call makes "b (Previously known as
    // a)", and the third puts that in brackets behind c.
    EXPECT_STREQ(jx_mem_debug_name(p), "c (Previously known as b (Previously known as a))");
    EXPECT_HEAP_OK(1);

    EXPECT_EQ(jx_mem_name(p, nullptr), 0);
    EXPECT_EQ(jx_mem_name(nullptr, "x"), 0);
    // A missing name or pointer is error 6. An address that belongs to no tracked block is error
    // 7, whose detail text carries the name that was to be given.
    EXPECT_EQ(g_error_code, 6);
    int local;
    EXPECT_EQ(jx_mem_name(&local, "stack"), 0);
    EXPECT_EQ(g_error_code, 7);
    EXPECT_STREQ(g_error_detail, "Name: stack");
    EXPECT_TRUE(g_shown_boxes.empty());
    jx_mem_free(p);
    EXPECT_EQ(jx_mem_deinit(), 1);
}

TEST_P(ManagerTest, DeinitWritesTheEightStatisticsInOrder) {
    void *a = jx_mem_malloc(1000);
    void *b = jx_mem_malloc(3000);
    jx_mem_free(a);
    // Read while b is still live. The RAM figures compared below must therefore be the ones the
    // manager holds, because a new measurement at deinit could differ.
    JX_MEM_STATS s = mem_stats();
    uint32_t live_after = 0;
    jx_mem_free(b);
    JX_MEM_STATS end = mem_stats();
    EXPECT_EQ(jx_mem_deinit(), 1);
    const char *keys[] = {"TotalRAM",    "FreeRAM",       "UsedRAM",     "MaxNumberAlloc",
                          "NumberAlloc", "TotalSizeHeap", "MaxUsedHeap", "UsedHeap"};
    ASSERT_EQ(g_stat_lines.size(), 8u);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(g_stat_lines[i].section, "System");
        EXPECT_EQ(g_stat_lines[i].key, keys[i]);
    }
    EXPECT_EQ(g_stat_lines[0].value, int32_t(s.total_ram));
    EXPECT_EQ(g_stat_lines[1].value, int32_t(s.free_ram));
    EXPECT_GE(g_stat_lines[0].value, g_stat_lines[1].value);
    EXPECT_GT(g_stat_lines[0].value, 0);
    // UsedRAM is the peak and not the present value, which is 0 by now. Both blocks were live
    // together, so it comes to 4000 bytes plus two records and two nodes.
    EXPECT_EQ(g_stat_lines[2].value, int32_t(1000 + 3000 + 2 * (REC + NODE)));
    EXPECT_EQ(g_stat_lines[3].value, 2);
    EXPECT_EQ(g_stat_lines[4].value, int32_t(live_after));
    EXPECT_EQ(g_stat_lines[5].value, int32_t(end.heap_free));
    EXPECT_EQ(g_stat_lines[6].value, int32_t(end.heap_used_peak));
    // The header that opens each chunk counts as used even when the chunk is empty, so one per
    // chunk is taken off. An empty heap of one chunk thus reports 0.
    EXPECT_EQ(g_stat_lines[7].value, int32_t(end.heap_used - JX_MEM_BLOCK_HEADER_SIZE * end.chunk_count));
    if (passthrough() == 0) {
        EXPECT_EQ(end.chunk_count, 1u);
        EXPECT_EQ(g_stat_lines[7].value, 0) << "an empty heap uses nothing beyond its first header";
        EXPECT_EQ(g_stat_lines[5].value, int32_t(0x10000 - JX_MEM_BLOCK_HEADER_SIZE));
    }
    EXPECT_TRUE(g_shown_boxes.empty());
}

TEST_P(ManagerTest, LeaksAreReportedOnlyUnderTheDebugFlag) {
    for (uint32_t debug : {0u, 1u}) {
        SCOPED_TRACE(debug);
        start(debug, 0x10000);
        void *p = jx_mem_malloc(100);
        jx_mem_name(p, "buf");
        jx_mem_malloc(7);
        EXPECT_EQ(jx_mem_deinit(), 0);
        // Counted without regard to the flag: debug 0 only silences the boxes, while deinit
        // returns 0 for the leaks in both rounds.
        EXPECT_EQ(g_stat_lines[4].value, 2) << "NumberAlloc counts the leaks";
        if (debug == 0) {
            EXPECT_TRUE(g_shown_boxes.empty());
            continue;
        }
        // The name "buf" adds 3 letters and a terminator, so the sum is 111 bytes plus two
        // records. The list nodes are not in it, although they were counted while the blocks were
        // live.
        long left = 100 + 3 + 1 + 7 + 2 * REC;
        std::vector<std::pair<std::string, std::string>> expected = {
            {"Pointer not freed before exit! Name: 'buf' Size: '100'", "Memory Info"},
            {"Pointer not freed before exit! Name: '' Size: '7'", "Memory Info"},
            {"Memory not all freed: " + std::to_string(left) + " bytes left", "Alert"},
        };
        // More boxes may follow, but these three have to come first and in this order: the leaked
        // blocks as they were allocated, then the total.
        ASSERT_GE(g_shown_boxes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(g_shown_boxes[i].text, expected[i].first);
            EXPECT_EQ(g_shown_boxes[i].caption, expected[i].second);
        }
        EXPECT_EQ(g_shown_boxes[0].type, 0u);
    }
}

// The leak report keeps allocation order when a released block's tracking entry
// is reused by a later one and when a block moves on resize.
TEST_P(ManagerTest, LeakReportKeepsAllocationOrder) {
    start(1, 0x10000);
    void *a = jx_mem_malloc(10);
    void *b = jx_mem_malloc(20);
    void *c = jx_mem_malloc(30);
    jx_mem_name(b, "b");
    jx_mem_name(c, "c");
    jx_mem_free(a);
    void *d = jx_mem_malloc(40);  // takes the entry a left
    jx_mem_name(d, "d");
    void *moved = jx_mem_realloc(b, 20000);
    ASSERT_NE(moved, nullptr);
    // The C library is free to extend a block where it stands, so the move is only demanded of the
    // private heap.
    if (passthrough() == 0) {
        EXPECT_NE(moved, b) << "b's neighbour c is in use, so b moves";
    }
    EXPECT_HEAP_OK(1);
    g_shown_boxes.clear();
    EXPECT_EQ(jx_mem_deinit(), 0);
    ASSERT_GE(g_shown_boxes.size(), 3u);
    EXPECT_EQ(g_shown_boxes[0].text, "Pointer not freed before exit! Name: 'b' Size: '20000'");
    EXPECT_EQ(g_shown_boxes[1].text, "Pointer not freed before exit! Name: 'c' Size: '30'");
    EXPECT_EQ(g_shown_boxes[2].text, "Pointer not freed before exit! Name: 'd' Size: '40'");
}

TEST_P(ManagerTest, MoreFreedThanAllocatedIsReported) {
    start(1, 0x10000);
    jx_mem_lock();
    g_mem_untracked_size = 16;
    void *p = jx_mem_malloc(16);
    // Announces a larger size for the release than for the allocation, which drives the count
    // below zero: 16 - 40 = -24.
    g_mem_untracked_size = 40;
    jx_mem_free(p);
    g_mem_untracked_size = 0;
    jx_mem_unlock();
    EXPECT_EQ(jx_mem_deinit(), 0);
    EXPECT_EQ(boxes_with_text("More memory freed with jx_mem than allocated: -24 bytes"), 1);
}

TEST_P(ManagerTest, CallocOverflowAndHugeRequestsAreRefused) {
    uint32_t used = jx_mem_get_used();
    // The product is 0x100010000, which cut to 32 bits would look like a modest request for
    // 0x10000 bytes. The next one, 2 * 0x80000000, would become 0. Both have to be refused before
    // anything is allocated.
    EXPECT_EQ(jx_mem_calloc(0x10000, 0x10001), nullptr);
    EXPECT_EQ(g_error_code, 3);
    EXPECT_EQ(jx_mem_calloc(2, 0x80000000u), nullptr);
    EXPECT_EQ(g_error_code, 3);
    EXPECT_EQ(jx_mem_get_used(), used);
    // Rounding these sizes up to 16 bytes passes 2^32, so the heap must refuse them by itself.
    // Passed through, the C library may well grant 4 GB, and no result is demanded.
    if (passthrough() == 0) {
        EXPECT_EQ(jx_mem_malloc(0xFFFFFFFFu), nullptr);
        EXPECT_EQ(g_error_code, 1);
        EXPECT_EQ(jx_mem_malloc(0xFFFFFFF8u), nullptr);
        EXPECT_EQ(mem_stats().chunk_count, 1u) << "no chunk is formed for a size that overflows";
    }
    EXPECT_EQ(mem_stats().live_count, 0);
    EXPECT_HEAP_OK(1);
    EXPECT_EQ(jx_mem_deinit(), 1);
}

// Fault hooks on the C allocator: refuse everything, or every large request
// (chunk growth on the heap, the block itself when passed through).
int refuse_all(size_t) { return 0; }
// A hook returns nonzero to let a request through. The limit lies above the first chunk's 0x10000
// bytes and below the requests of 200000 and 300000, so those fail on both back ends while small
// ones still work.
int refuse_large(size_t bytes) { return bytes < 100000; }

TEST_P(ManagerTest, FailuresOfTheCAllocatorAreReportedAndLeaveNoTrace) {
    void *p = jx_mem_malloc(64);
    std::memset(p, 0x5A, 64);
    jx_mem_name(p, "kept");
    uint32_t used = jx_mem_get_used();
    // Set only now, so that the block, its record and its name exist before any request is
    // refused.
    jx_mem_debug_set_alloc_hook(refuse_large);

    EXPECT_EQ(jx_mem_malloc(200000), nullptr);
    EXPECT_EQ(g_error_code, 1);
    // The first figure is the tracked byte count at the time of the failure, so the refused
    // request must not be part of it.
    EXPECT_EQ(std::string(g_error_detail), "Heap Size = " + std::to_string(used) + ", Buffer Size = 200000");
    EXPECT_EQ(jx_mem_calloc(1000, 200), nullptr);
    EXPECT_EQ(g_error_code, 3);
    EXPECT_EQ(jx_mem_realloc(p, 300000), nullptr);
    EXPECT_EQ(g_error_code, 10);
    EXPECT_EQ(jx_mem_get_used(), used) << "a failed resize keeps the record and the counters";
    EXPECT_EQ(mem_stats().live_count, 1);
    // The last byte of the block shows that its contents outlast the failed resize; the caller
    // still owns p and releases it below.
    EXPECT_EQ(static_cast<uint8_t *>(p)[63], 0x5A);
    EXPECT_HEAP_OK(1);

    jx_mem_debug_set_alloc_hook(nullptr);
    EXPECT_STREQ(jx_mem_debug_name(p), "kept");
    EXPECT_EQ(jx_mem_free(p), 0);
    EXPECT_TRUE(g_shown_boxes.empty());
    EXPECT_EQ(jx_mem_deinit(), 1);
}

TEST_F(ManagerHeapTest, AFullHeapThatCannotGrowRefusesEvenASmallBlock) {
    // With no free block left, even 16 bytes need a new chunk, and the hook refuses that.
    fill_free_blocks();
    jx_mem_debug_set_alloc_hook(refuse_all);
    EXPECT_EQ(jx_mem_malloc(16), nullptr);
    EXPECT_EQ(g_error_code, 1);
    EXPECT_EQ(mem_stats().live_count, 0);
    EXPECT_HEAP_OK(0);
}

// Singles out the bookkeeping by its exact size. Passed through, it is a separate request to the C
// library, so the payload of 10 bytes can succeed while its record fails.
int refuse_bookkeeping(size_t bytes) { return bytes != JX_MEM_BOOKKEEPING_SIZE; }

// A session passed through to the C library, started without the fixture.
int start_passed_through(JX_MODULE_CONFIG *flags, JX_MEM_CONFIG *config) {
    jx_error_init(flags);
    jx_list_init(flags);
    jx_mem_debug_set_passthrough(1);
    return jx_mem_init(config);
}

TEST(MemPassThrough, MissingBookkeepingIsMemory2) {
    JX_MODULE_CONFIG flags = {0};
    JX_MEM_CONFIG config = {0, 0};
    ASSERT_EQ(start_passed_through(&flags, &config), 1);
    jx_mem_debug_set_alloc_hook(refuse_bookkeeping);
    EXPECT_EQ(jx_mem_malloc(10), nullptr);
    EXPECT_EQ(g_error_code, 2);
    EXPECT_EQ(jx_mem_calloc(2, 5), nullptr);
    // A missing record is error 2 for calloc as well, not the error 3 it raises when the block
    // itself cannot be had.
    EXPECT_EQ(g_error_code, 2);
    jx_mem_debug_set_alloc_hook(nullptr);
    EXPECT_EQ(jx_mem_get_used(), 0u);
    EXPECT_EQ(jx_mem_deinit(), 1);
}

TEST_F(ManagerHeapTest, HeapInitFailureIsShownWhateverTheFlags) {
    jx_mem_deinit();
    g_shown_boxes.clear();
    jx_mem_debug_set_alloc_hook(refuse_all);
    // The fixture has already started a heap, so it is shut down above first. With every request
    // refused, the first chunk cannot be had and init returns 0.
    EXPECT_EQ(jx_mem_init(&mem_config), 0);
    ASSERT_EQ(g_shown_boxes.size(), 1u);
    EXPECT_EQ(g_shown_boxes[0].text, "HEAP INIT FAILED");
    EXPECT_EQ(g_shown_boxes[0].type, 0u);
    jx_mem_debug_set_alloc_hook(nullptr);
    // Not initialised: calls pass to the C library.
    void *p = jx_mem_malloc(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jx_mem_get_used(), 0u);
    EXPECT_EQ(jx_mem_free(p), 0);
}

TEST_P(ManagerTest, CallsPassToTheCLibraryBeforeInitAndAfterDeinit) {
    void *heap_block = jx_mem_malloc(100);
    std::memset(heap_block, 1, 100);
    void *kept = jx_mem_malloc(50);
    // Returns 0 because two blocks are still live; the debug flag is 0, so no box appears.
    EXPECT_EQ(jx_mem_deinit(), 0);

    // After deinit: the C library, no counting.
    void *p = jx_mem_malloc(40);
    ASSERT_NE(p, nullptr);
    std::memset(p, 2, 40);
    p = jx_mem_realloc(p, 4000);
    ASSERT_NE(p, nullptr);
    // Byte 39 is the last one written before the resize, so it shows that all of the old contents
    // came along.
    EXPECT_EQ(static_cast<uint8_t *>(p)[39], 2);
    void *z = jx_mem_calloc(10, 10);
    EXPECT_EQ(static_cast<uint8_t *>(z)[99], 0);
    // The two leaked blocks keep their sizes and records in the count, 150 bytes plus 2 * REC, but
    // not their list nodes. The calls made since then add nothing.
    EXPECT_EQ(jx_mem_get_used(), uint32_t(100 + 50 + 2 * REC)) << "the counters stay as deinit left them";
    EXPECT_EQ(jx_mem_free(p), 0);
    EXPECT_EQ(jx_mem_free(z), 0);

    // A pointer of the former heap is left alone (the C library never saw it).
    g_shown_boxes.clear();
    EXPECT_EQ(jx_mem_free(heap_block), 0);
    // A block of the ended session can be neither released nor resized: both calls leave it alone
    // without a box, and the resize returns null instead of a new block.
    EXPECT_EQ(jx_mem_realloc(kept, 80), nullptr);
    EXPECT_TRUE(g_shown_boxes.empty());

    // Before init: the same.
    start(0, 0x10000);
    jx_mem_deinit();
    void *q = jx_mem_malloc(16);
    EXPECT_EQ(jx_mem_free(q), 0);
    // Init works again after deinit and starts the count from 0.
    ASSERT_EQ(jx_mem_init(&mem_config), 1);
    EXPECT_EQ(jx_mem_get_used(), 0u);
}

// A statistics writer that allocates, as the INI writer does: its blocks must
// come from the C library, since the tracking list is gone by then.
void allocating_writer(const char *section, const char *key, int32_t value) {
    char *line = static_cast<char *>(jx_mem_malloc(64));
    std::snprintf(line, 64, "%s.%s=%d", section, key, value);
    g_stat_lines.push_back({section, key, value});
    jx_mem_free(line);
}

TEST_P(ManagerTest, TheStatisticsWriterMayAllocate) {
    // Replaces the recorder that start installed, so it has to be set after the fixture's set-up.
    // The count of 0 at the end shows that the eight buffers were never added to it.
    jx_mem_set_stat_writer(allocating_writer);
    jx_mem_free(jx_mem_malloc(10));
    EXPECT_EQ(jx_mem_deinit(), 1);
    EXPECT_EQ(g_stat_lines.size(), 8u);
    EXPECT_EQ(jx_mem_get_used(), 0u);
}

TEST_F(ManagerHeapTest, PhysicalMemoryIsSaturatedAt2147483647) {
    JX_MEM_STATS s = mem_stats();
    // The statistics are written as int32_t, where a larger value would turn negative: 3 GB is
    // 0xC0000000.
    EXPECT_LE(s.total_ram, 2147483647u);
    EXPECT_LE(s.free_ram, s.total_ram);
}

#if defined(__SANITIZE_ADDRESS__)
void overrun_a_passed_through_block() {
    JX_MODULE_CONFIG flags = {0};
    JX_MEM_CONFIG config = {0, 0};
    start_passed_through(&flags, &config);
    // Volatile keeps the compiler from dropping a store that nothing reads. Passed through, the
    // block is a C library allocation of exactly 10 bytes, so p[10] is the first byte behind it.
    volatile char *p = static_cast<char *>(jx_mem_malloc(10));
    p[10] = 1;
}

TEST(MemPassThroughSanitizer, AnOverrunOfAPassedThroughBlockIsCaught) {
    // The overrun runs in a child process, so neither its abort nor the session it started affects
    // later tests. The text must appear in the child's error output.
    EXPECT_DEATH(overrun_a_passed_through_block(), "heap-buffer-overflow");
}
#endif

}  // namespace
