// Lists and strings on the real heap: what the memory manager counts for them,
// and the one untracked-size flag shared with the timer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"

namespace {

// Runs lists and strings on the real memory manager and checks its used-byte count after each
// step. List headers and nodes are counted at fixed untracked sizes, while strings are tracked
// blocks that also pay for a record and a list node. SetUp starts error, list, memory and string
// in that order and TearDown stops them in reverse, because the manager's own records sit in
// lists. Tests compare against a starting count and must free what they take, or stopping the
// manager fails.
struct HeapUsers : testing::Test {
    void SetUp() override {
        jx_error_init(&error_config);
        jx_list_init(&list_config);
        ASSERT_EQ(jx_mem_init(&mem_config), 1);
        jx_string_init(&string_config);
    }
    void TearDown() override {
        jx_string_deinit();
        EXPECT_EQ(jx_mem_deinit(), 1);  // nothing left behind
        jx_list_deinit();
        jx_error_deinit();
    }
    JX_MODULE_CONFIG error_config{0}, list_config{0}, string_config{0};
    JX_MEM_CONFIG mem_config{0, 0};
};

// Only the addresses matter here; the lists store them as data pointers.
int items[4];

}  // namespace

TEST_F(HeapUsers, ListHeadersAndNodesCountTheirUntrackedSizes) {
    // Taken as a baseline because the count need not be zero once the modules are running.
    const uint32_t before = jx_mem_get_used();
    JX_LIST *list = nullptr;
    ASSERT_EQ(jx_list_create(&list), 1);
    EXPECT_EQ(jx_mem_get_used(), before + JX_MEM_LIST_HEADER_SIZE);
    for (int &item : items) ASSERT_EQ(jx_list_add(list, &item), 1);
    EXPECT_EQ(jx_mem_get_used(), before + JX_MEM_LIST_HEADER_SIZE + 4 * JX_MEM_LIST_NODE_SIZE);
    ASSERT_EQ(jx_list_remove(list, &items[2]), 1);
    EXPECT_EQ(jx_mem_get_used(), before + JX_MEM_LIST_HEADER_SIZE + 3 * JX_MEM_LIST_NODE_SIZE);
    ASSERT_EQ(jx_list_clear(list), 1);
    EXPECT_EQ(jx_mem_get_used(), before + JX_MEM_LIST_HEADER_SIZE);
    // Puts one node back, so that destroying the list has to give up a node as well as the header.
    jx_list_add(list, &items[0]);
    ASSERT_EQ(jx_list_destroy(list), 1);
    EXPECT_EQ(jx_mem_get_used(), before);
    // The size announced for an untracked allocation must be back at zero, or the next ordinary
    // block could be mistaken for one.
    EXPECT_EQ(g_mem_untracked_size, 0u);
}

TEST_F(HeapUsers, StringsAreTrackedBlocksOfLengthPlusOne) {
    const uint32_t before = jx_mem_get_used();
    char *string = nullptr;
    ASSERT_EQ(jx_string_create(&string, "abc", 0), 1);  // 4 + 1 bytes
    // A tracked block costs its size, its record and the record's list node.
    EXPECT_EQ(jx_mem_get_used(), before + 5 + JX_MEM_RECORD_SIZE + JX_MEM_LIST_NODE_SIZE);
    EXPECT_STREQ(string, "abc");
    EXPECT_EQ(jx_string_destroy(string), 1);
    EXPECT_EQ(jx_mem_get_used(), before);
}

TEST_F(HeapUsers, ListsMadeOnOneThreadNeverTurnAnotherThreadsBlocksUntracked) {
    const uint32_t before = jx_mem_get_used();
    std::atomic<bool> failed{false};
    // Allocates tracked blocks while the main thread makes untracked ones. A block caught by the
    // other thread's flag would show up as a failed free or a wrong final count.
    std::thread timer([&] {
        for (int i = 0; i < 20000; ++i) {
            void *block = jx_mem_malloc(48);
            // jx_mem_free answers 0 on success, unlike the list calls, which answer 1.
            if (block == nullptr || jx_mem_free(block) != 0) failed = true;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        JX_LIST *list = nullptr;
        ASSERT_EQ(jx_list_create(&list), 1);
        for (int &item : items) jx_list_add(list, &item);
        jx_list_remove(list, &items[1]);
        jx_list_destroy(list);
    }
    // The count is comparable only after the other thread has freed its last block.
    timer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(jx_mem_get_used(), before);
}
