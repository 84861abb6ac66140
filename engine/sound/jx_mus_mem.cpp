// Music memory: block pool, array sets and the player's callbacks.
#include "engine/sound/jx_mus_mem.h"

#include <cstring>

#include "engine/core/jx_mem.h"

namespace {

// Hands out memory blocks from a chain of slot pages and lays out groups of arrays inside one such
// block. The pool takes raw memory through a replaceable heap table, aligns it and tracks each
// block by slot, with a bit that marks it temporary. The array-set functions measure the "now"
// counts, get a zeroed block, point the arrays into it, then set the "old" counts to match, so
// "old" describes the block held and "now" the shape wanted. The player callbacks at the end
// bypass the pool and call the engine allocator directly, beside a per-thread random generator.
void *heap_malloc(size_t size) { return size > UINT32_MAX ? nullptr : jx_mem_malloc(static_cast<uint32_t>(size)); }

// The engine allocator takes 32-bit sizes, so a larger value is refused here; the cast would
// otherwise cut 2^32 + 16 down to 16 and return a block that is far too small.
void *heap_calloc(size_t count, size_t size) {
    if (count > UINT32_MAX || size > UINT32_MAX) return nullptr;
    return jx_mem_calloc(static_cast<uint32_t>(count), static_cast<uint32_t>(size));
}

void heap_free(void *ptr) { jx_mem_free(ptr); }

const JX_POOL_HEAP engine_heap = {
    .malloc = heap_malloc,
    .calloc = heap_calloc,
    .free = heap_free,
};

const JX_POOL_HEAP *pool_heap = &engine_heap;

// A page with a free slot, and the slot; null when every page is full.
JX_POOL *find_free_slot(JX_POOL *pool, int *slot) {
    // A null raw pointer is what marks a slot as free, so slots released in earlier pages are
    // reused before the chain grows.
    for (JX_POOL *page = pool; page; page = page->next)
        for (int i = 0; i < JX_POOL_SLOTS; i++)
            if (!page->raw[i]) {
                *slot = i;
                return page;
            }
    return nullptr;
}

// The page itself stays in the chain, even when its last slot empties, until jx_pool_destroy.
void release_slot(JX_POOL *page, int i) {
    pool_heap->free(page->raw[i]);
    page->raw[i] = nullptr;
    page->aligned[i] = nullptr;
    page->temporary = static_cast<uint16_t>(page->temporary & ~(1u << i));
}

// a x b, or SIZE_MAX when it overflows.
size_t mul_size(size_t a, size_t b) {
    // SIZE_MAX doubles as the overflow mark, which jx_arrays_size tests for. Dividing avoids doing
    // the multiplication that would wrap.
    if (a != 0 && b > SIZE_MAX / a) return SIZE_MAX;
    return a * b;
}

// Next multiple of size at or above offset: offset 5 with size 4 gives 8 / 4 * 4 = 8. The size
// must not be zero.
size_t round_up(size_t offset, size_t size) { return (offset + size - 1) / size * size; }

size_t entry_elements(const JX_ARRAY_SET *set, const JX_ARRAY_ENTRY &e, int use_old) {
    size_t n = use_old ? set->rows->old : set->rows->now;
    if (e.kind >= 2) n = mul_size(n, use_old ? e.d1->old : e.d1->now);
    if (e.kind >= 3) n = mul_size(n, use_old ? e.d2->old : e.d2->now);
    return n;
}

// Places every array of the set inside `block` for its "now" counts and marks
// those counts as the block's.
void place_arrays(const JX_ARRAY_SET *set, uint8_t *block) {
    // This walk must give the same offsets as jx_arrays_size and the copy loop in
    // jx_arrays_resize. It has no overflow checks because the callers have already had the total
    // size accepted.
    size_t offset = 0;
    for (uint32_t k = 0; k < set->entry_count; k++) {
        const JX_ARRAY_ENTRY &e = set->entries[k];
        offset = round_up(offset, e.size);
        *e.array = block ? block + offset : nullptr;
        offset += e.size * entry_elements(set, e, 0);
    }
}

// Run this only after all copying is done, since the old counts are the sole record of the
// previous layout.
void mark_counts_current(const JX_ARRAY_SET *set) {
    set->rows->old = set->rows->now;
    for (uint32_t k = 0; k < set->entry_count; k++) {
        const JX_ARRAY_ENTRY &e = set->entries[k];
        if (e.kind >= 2) e.d1->old = e.d1->now;
        if (e.kind >= 3) e.d2->old = e.d2->now;
    }
}

// Copies what the old and the new shape of one entry share.
void copy_entry(const JX_ARRAY_SET *set, const JX_ARRAY_ENTRY &e, const uint8_t *from, uint8_t *to) {
    if (!from || !to) return;
    const size_t rows = set->rows->old < set->rows->now ? set->rows->old : set->rows->now;
    const size_t size = e.size;
    if (e.kind == 1) {
        std::memcpy(to, from, rows * size);
        return;
    }
    const size_t d1_old = e.d1->old, d1_new = e.d1->now;
    const size_t d1 = d1_old < d1_new ? d1_old : d1_new;
    if (e.kind == 2) {
        // Rows are copied singly because their stride changes. With d1 going from 4 to 6, row 1
        // moves from element 4 to element 6 and four elements are copied; the last two keep the
        // zeros of the new block.
        for (size_t r = 0; r < rows; r++) std::memcpy(to + r * d1_new * size, from + r * d1_old * size, d1 * size);
        return;
    }
    const size_t d2_old = e.d2->old, d2_new = e.d2->now;
    const size_t d2 = d2_old < d2_new ? d2_old : d2_new;
    // Both strides may change here. With d1 from 2 to 3 and d2 from 4 to 5, the run at r = 1, i =
    // 1 moves from element 12 to element 20.
    for (size_t r = 0; r < rows; r++)
        for (size_t i = 0; i < d1; i++)
            std::memcpy(to + (r * d1_new + i) * d2_new * size, from + (r * d1_old + i) * d2_old * size, d2 * size);
}

// A zeroed block for the set's "now" counts (none for size 0); 1 when the
// size overflows or the pool has no block.
int zeroed_block(const JX_ARRAY_SET *set, JX_POOL *pool, int temporary, uint8_t **block) {
    const size_t size = jx_arrays_size(set);
    *block = nullptr;
    if (size == SIZE_MAX) return 1;
    // An empty set is a success with a null block, which makes the callers set every array pointer
    // to null.
    if (size == 0) return 0;
    *block = static_cast<uint8_t *>(jx_pool_alloc(pool, size, 8, temporary));
    if (!*block) return 1;
    std::memset(*block, 0, size);
    return 0;
}

// The player's private generator: the classic 15-bit linear congruential
// draw, one state per thread so that the main thread's sequence is never
// disturbed by the timer thread.
thread_local uint32_t player_rand_state = 1;

}  // namespace

// Blocks and pages are freed through whichever heap is current, so switch only while no pool holds
// memory from the previous one. Null restores the engine heap.
void jx_pool_set_heap(const JX_POOL_HEAP *heap) { pool_heap = heap ? heap : &engine_heap; }

JX_POOL *jx_pool_create() { return static_cast<JX_POOL *>(pool_heap->calloc(1, sizeof(JX_POOL))); }

void *jx_pool_alloc(JX_POOL *pool, size_t size, size_t alignment, int temporary) {
    if (!pool) return nullptr;
    if (alignment == 0) alignment = 1;
    // Alignment must be a power of two for the mask below to work, and the size limit keeps size +
    // alignment - 1 from wrapping.
    if ((alignment & (alignment - 1)) != 0 || size > SIZE_MAX - alignment) return nullptr;
    int slot = 0;
    JX_POOL *page = find_free_slot(pool, &slot);
    if (!page) {
        JX_POOL *last = pool;
        while (last->next) last = last->next;
        page = static_cast<JX_POOL *>(pool_heap->calloc(1, sizeof(JX_POOL)));
        if (!page) return nullptr;
        // The page is linked before the block is obtained; if that allocation fails, the empty
        // page remains and serves a later call.
        last->next = page;
        slot = 0;
    }
    void *raw = pool_heap->malloc(size + alignment - 1);
    if (!raw) return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    // With alignment 8, address 0x1003 becomes 0x100A & ~7 = 0x1008. The extra alignment - 1 bytes
    // requested above leave room for this shift.
    const uintptr_t aligned = (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    page->raw[slot] = raw;
    page->aligned[slot] = static_cast<uint8_t *>(raw) + (aligned - address);
    // Only bit 0 of the argument counts, so a value of 2 gives a permanent block.
    if (temporary & 1)
        page->temporary = static_cast<uint16_t>(page->temporary | (1u << slot));
    else
        page->temporary = static_cast<uint16_t>(page->temporary & ~(1u << slot));
    return page->aligned[slot];
}

// Takes the aligned pointer that jx_pool_alloc returned. Returns 1 when it was found and freed, 0
// for null or a block this pool does not hold.
int jx_pool_free(JX_POOL *pool, void *block) {
    if (!block) return 0;
    for (JX_POOL *page = pool; page; page = page->next)
        for (int i = 0; i < JX_POOL_SLOTS; i++)
            if (page->raw[i] && page->aligned[i] == block) {
                release_slot(page, i);
                return 1;
            }
    return 0;
}

void jx_pool_free_temporary(JX_POOL *pool) {
    for (JX_POOL *page = pool; page; page = page->next)
        for (int i = 0; i < JX_POOL_SLOTS; i++)
            if (page->raw[i] && (page->temporary & (1u << i))) release_slot(page, i);
}

// Frees nothing: blocks that were temporary become permanent and survive the next
// jx_pool_free_temporary.
void jx_pool_clear_temporary(JX_POOL *pool) {
    for (JX_POOL *page = pool; page; page = page->next) page->temporary = 0;
}

int jx_pool_destroy(JX_POOL *pool) {
    // A pool that still holds blocks is left untouched and 0 is returned, so free them all first.
    if (!pool || jx_pool_block_count(pool) != 0) return 0;
    while (pool) {
        JX_POOL *next = pool->next;
        pool_heap->free(pool);
        pool = next;
    }
    return 1;
}

int jx_pool_block_count(const JX_POOL *pool) {
    int n = 0;
    for (const JX_POOL *page = pool; page; page = page->next)
        for (int i = 0; i < JX_POOL_SLOTS; i++) n += page->raw[i] != nullptr;
    return n;
}

int jx_pool_page_count(const JX_POOL *pool) {
    int n = 0;
    for (const JX_POOL *page = pool; page; page = page->next) n++;
    return n;
}

size_t jx_arrays_size(const JX_ARRAY_SET *set) {
    size_t offset = 0;
    for (uint32_t k = 0; k < set->entry_count; k++) {
        const JX_ARRAY_ENTRY &e = set->entries[k];
        const size_t bytes = mul_size(entry_elements(set, e, 0), e.size);
        // The second test protects the addition inside round_up, before the offset is aligned.
        if (bytes == SIZE_MAX || offset > SIZE_MAX - e.size) return SIZE_MAX;
        // Padding counts toward the total: three 1-byte elements followed by two 4-byte ones give
        // 3, rounded to 4, plus 8, so 12.
        offset = round_up(offset, e.size);
        if (bytes > SIZE_MAX - offset) return SIZE_MAX;
        offset += bytes;
    }
    return offset;
}

void *jx_arrays_block(const JX_ARRAY_SET *set) {
    // The first entry sits at offset 0, so its pointer is also the start of the block, the address
    // jx_pool_free needs.
    for (uint32_t k = 0; k < set->entry_count; k++)
        if (*set->entries[k].array) return *set->entries[k].array;
    return nullptr;
}

// Overwrites the array pointers without freeing what they held, so use jx_arrays_resize on a set
// that already has a block. On failure it returns 1 with pointers and counts unchanged.
int jx_arrays_alloc(const JX_ARRAY_SET *set, JX_POOL *pool, int temporary) {
    uint8_t *block = nullptr;
    if (zeroed_block(set, pool, temporary, &block)) return 1;
    place_arrays(set, block);
    mark_counts_current(set);
    return 0;
}

void jx_arrays_free(const JX_ARRAY_SET *set, JX_POOL *pool) {
    jx_pool_free(pool, jx_arrays_block(set));
    // Zeroed old counts tell a later resize that there is nothing to copy; the "now" counts keep
    // the requested shape.
    set->rows->old = 0;
    for (uint32_t k = 0; k < set->entry_count; k++) {
        const JX_ARRAY_ENTRY &e = set->entries[k];
        *e.array = nullptr;
        if (e.kind >= 2) e.d1->old = 0;
        if (e.kind >= 3) e.d2->old = 0;
    }
}

int jx_arrays_resize(const JX_ARRAY_SET *set, JX_POOL *pool, int temporary) {
    uint8_t *block = nullptr;
    if (zeroed_block(set, pool, temporary, &block)) return 1;
    // Fetched before place_arrays overwrites the pointers. The old block stays allocated until the
    // copies are finished, and a failure above leaves the set as it was.
    void *old_block = jx_arrays_block(set);
    // Every entry is copied with the old counts still in place (a count pair
    // may be shared by several entries), then all counts are marked current.
    size_t offset = 0;
    for (uint32_t k = 0; k < set->entry_count; k++) {
        const JX_ARRAY_ENTRY &e = set->entries[k];
        offset = round_up(offset, e.size);
        uint8_t *to = block ? block + offset : nullptr;
        copy_entry(set, e, static_cast<const uint8_t *>(*e.array), to);
        offset += e.size * entry_elements(set, e, 0);
    }
    place_arrays(set, block);
    mark_counts_current(set);
    if (old_block) jx_pool_free(pool, old_block);
    return 0;
}

void jx_arrays_clear(const JX_ARRAY_SET *set) {
    void *block = jx_arrays_block(set);
    const size_t size = jx_arrays_size(set);
    if (block && size != 0 && size != SIZE_MAX) std::memset(block, 0, size);
}

void *jx_snd_player_alloc(uint32_t size, void **raw, void **aligned) {
    void *block = jx_mem_malloc(size);
    if (raw) *raw = block;
    if (aligned) *aligned = block;
    return block;
}

void jx_snd_player_free(void *raw) { jx_mem_free(raw); }

uint32_t jx_snd_player_rand15() {
    // The multiplication wraps modulo 2^32 by design of the generator. From state 1 the new state
    // is 1103527590, and its upper bits give a draw of 16838.
    player_rand_state = player_rand_state * 1103515245u + 12345u;
    return (player_rand_state >> 16) & 0x7FFFu;
}

// Affects the calling thread only; every other thread keeps its own state, which starts at 1.
void jx_snd_player_seed(uint32_t seed) { player_rand_state = seed; }

uint32_t jx_snd_player_random(uint32_t *value) {
    // Separate statements fix the order of the draws, which a single expression would not. Draws
    // of 1, 2 and 3 give (4 + 2) * 32768 + 3 = 196611, and larger results wrap to 32 bits.
    const uint32_t r1 = jx_snd_player_rand15();
    const uint32_t r2 = jx_snd_player_rand15();
    const uint32_t r3 = jx_snd_player_rand15();
    const uint32_t r = (r1 * 4u + r2) * 32768u + r3;
    if (value) *value = r;
    return r;
}
