#include "music/test_heap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/sound/jx_mus_mem.h"

namespace {

int live, allocations, fail_after = -1;
bool odd;

// An odd address is made by allocating one byte more and handing out the
// second byte.
void *take(size_t size, bool may_be_odd) {
    if (fail_after == 0) return nullptr;
    if (fail_after > 0) fail_after--;
    uint8_t *raw = static_cast<uint8_t *>(std::malloc(size + 1));
    if (!raw) return nullptr;
    live++;
    allocations++;
    return odd && may_be_odd ? raw + 1 : raw;
}

void *heap_malloc(size_t size) { return take(size, true); }

void *heap_calloc(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    // Pages (the pool's own records) stay aligned, as any heap's are.
    void *p = take(count * size, false);
    if (p) std::memset(p, 0, count * size);
    return p;
}

void heap_free(void *p) {
    if (!p) return;
    live--;
    uint8_t *b = static_cast<uint8_t *>(p);
    // Blocks handed out odd start one byte after the real block.
    std::free(reinterpret_cast<uintptr_t>(b) & 1 ? b - 1 : b);
}

const JX_POOL_HEAP heap = {.malloc = heap_malloc, .calloc = heap_calloc, .free = heap_free};

}  // namespace

void test_heap_install() {
    live = allocations = 0;
    fail_after = -1;
    odd = false;
    jx_pool_set_heap(&heap);
}

void test_heap_remove() { jx_pool_set_heap(nullptr); }

void test_heap_fail_after(int n) { fail_after = n; }

void test_heap_odd_addresses(bool on) { odd = on; }

int test_heap_live() { return live; }

int test_heap_allocations() { return allocations; }
