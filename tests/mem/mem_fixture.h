// Shared set-up of the memory manager's tests: the error registry and the list
// module started as at start-up, a recorder of every message box, a recorder
// of the [System] statistics, and helpers for untracked blocks (which make no
// tracking record, so that a test can lay out the heap block by block).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_mem_debug.h"
#include "engine/core/jx_message.h"

struct SHOWN_BOX {
    std::string text;
    std::string caption;
    uint32_t type;
};

struct STAT_LINE {
    std::string section;
    std::string key;
    int32_t value;
};

extern std::vector<SHOWN_BOX> g_shown_boxes;
extern std::vector<STAT_LINE> g_stat_lines;

// Starts error, list and memory modules; `passthrough` chooses the back end.
class MemTest : public ::testing::Test {
protected:
    void SetUp() override { start(0, 0x10000); }
    void TearDown() override;
    // (Re)starts the modules with a debug flag and a first heap size.
    void start(uint32_t debug, uint32_t heap_size);
    virtual int passthrough() const { return 0; }

    JX_MODULE_CONFIG error_config = {0};
    JX_MODULE_CONFIG list_config = {0};
    JX_MEM_CONFIG mem_config = {0, 0};
};

// MemTest whose parameter chooses the back end: each suite runs once on the
// private heap (Heap/...) and once passed through (PassThrough/...), as
// JX_MEM_ON_BOTH_BACK_ENDS instantiates it.
class MemBothTest : public MemTest, public ::testing::WithParamInterface<int> {
protected:
    int passthrough() const override { return GetParam(); }
};

#define JX_MEM_ON_BOTH_BACK_ENDS(suite)                          \
    INSTANTIATE_TEST_SUITE_P(Heap, suite, ::testing::Values(0)); \
    INSTANTIATE_TEST_SUITE_P(PassThrough, suite, ::testing::Values(1))

// The invariant checker as a gtest assertion.
#define EXPECT_HEAP_OK(exact)                                                \
    do {                                                                     \
        char why_[256];                                                      \
        EXPECT_TRUE(jx_mem_debug_check((exact), why_, sizeof why_)) << why_; \
    } while (0)

void *untracked_malloc(uint32_t size);
void untracked_free(void *p, uint32_t size);
JX_MEM_STATS mem_stats();
// The free blocks as (payload, size) pairs, in search order.
std::vector<std::pair<void *, uint32_t>> free_blocks();
// Allocates the remaining free blocks whole, so that only the blocks a test
// frees afterwards are free; returns them for untracked_free.
std::vector<std::pair<void *, uint32_t>> fill_free_blocks();
// Boxes whose text equals `text`.
int boxes_with_text(const std::string &text);
