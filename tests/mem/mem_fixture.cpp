/*
 * Brings the memory manager to a known state for a test and records what it reports. Two callbacks
 * append message boxes and statistics to global vectors, which the tests read and each start
 * empties. The error and list modules are started before the memory manager. The helpers for
 * untracked blocks set g_mem_untracked_size only while they hold the memory lock, and
 * fill_free_blocks uses them to occupy what free_blocks lists.
 */
#include "mem_fixture.h"

std::vector<SHOWN_BOX> g_shown_boxes;
std::vector<STAT_LINE> g_stat_lines;

namespace {

int record_box(const char *text, const char *caption, uint32_t type) {
    g_shown_boxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "(null)", type});
    return 1;
}

void record_stat(const char *section, const char *key, int32_t value) { g_stat_lines.push_back({section, key, value}); }

}  // namespace

void MemTest::start(uint32_t debug, uint32_t heap_size) {
    // Tests also call start in mid-test, so a running session is ended first, before the vectors
    // are cleared, which keeps its boxes and statistics out of the new records.
    jx_mem_deinit();
    jx_message_set_handler(record_box);
    jx_mem_set_stat_writer(record_stat);
    jx_mem_debug_set_alloc_hook(nullptr);
    g_shown_boxes.clear();
    g_stat_lines.clear();
    error_config.debug = 0;
    jx_error_init(&error_config);
    jx_list_init(&list_config);
    mem_config = {debug, heap_size};
    jx_mem_debug_set_passthrough(passthrough());
    ASSERT_EQ(jx_mem_init(&mem_config), 1);
    ASSERT_EQ(jx_mem_debug_passthrough(), passthrough());
}

void MemTest::TearDown() {
    jx_mem_debug_set_alloc_hook(nullptr);
    jx_mem_deinit();
    jx_mem_set_stat_writer(nullptr);
    jx_message_set_handler(nullptr);
}

void *untracked_malloc(uint32_t size) {
    jx_mem_lock();
    // Zero here means that blocks are tracked, so a request of 0 bytes is announced as 1 to stay
    // untracked.
    g_mem_untracked_size = size != 0 ? size : 1;
    void *p = jx_mem_malloc(size);
    g_mem_untracked_size = 0;
    jx_mem_unlock();
    return p;
}

void untracked_free(void *p, uint32_t size) {
    jx_mem_lock();
    g_mem_untracked_size = size != 0 ? size : 1;
    jx_mem_free(p);
    g_mem_untracked_size = 0;
    jx_mem_unlock();
}

JX_MEM_STATS mem_stats() {
    JX_MEM_STATS s;
    jx_mem_debug_stats(&s);
    return s;
}

std::vector<std::pair<void *, uint32_t>> free_blocks() {
    // The first call, without buffers, only gives the count that sizes the two arrays; the second
    // fills them.
    int n = jx_mem_debug_free_blocks(nullptr, nullptr, 0);
    std::vector<void *> p(n);
    std::vector<uint32_t> s(n);
    jx_mem_debug_free_blocks(p.data(), s.data(), n);
    std::vector<std::pair<void *, uint32_t>> out;
    for (int i = 0; i < n; i++) out.push_back({p[i], s[i]});
    return out;
}

std::vector<std::pair<void *, uint32_t>> fill_free_blocks() {
    std::vector<std::pair<void *, uint32_t>> taken;
    for (auto &[p, size] : free_blocks()) {
        void *q = untracked_malloc(size);
        // A request of exactly the free size fits best, and among equal sizes the first in search
        // order wins, so each request must get the block just listed.
        EXPECT_EQ(q, p);
        taken.push_back({q, size});
    }
    EXPECT_TRUE(free_blocks().empty());
    return taken;
}

int boxes_with_text(const std::string &text) {
    int n = 0;
    for (const SHOWN_BOX &b : g_shown_boxes) n += b.text == text;
    return n;
}
