// Memory manager: introspection for tests and benchmarks.
//
// Nothing in the engine or the game calls these; they let a test see the
// counters, walk the free blocks, verify every invariant of the heap, choose
// between the private heap and the C library, and make the manager's C
// allocations fail.
#pragma once
#include <cstddef>
#include <cstdint>

struct JX_MEM_STATS {
    uint32_t tracked_bytes;  // jx_mem_get_used (signed in meaning)
    uint32_t tracked_peak;
    int32_t live_count;  // tracked blocks alive
    int32_t live_peak;
    uint32_t heap_used;  // a header per block plus the payloads in use
    uint32_t heap_used_peak;
    uint32_t heap_free;  // payloads of free blocks
    uint32_t chunk_count;
    uint32_t total_ram;  // physical memory at init, saturated at 2147483647
    uint32_t free_ram;
};

// Copies the counters (all 0 before the first init).
void jx_mem_debug_stats(JX_MEM_STATS *stats);

// Verifies every invariant: each chunk is tiled exactly by its blocks, the
// physical links agree, no two free blocks are neighbours, the best-fit index
// holds exactly the free blocks in its order (heap and tree order, each node
// naming its block), the tracking table and the records agree, and the heap
// counters equal sums computed afresh. With `exact_tracking`, also that the
// tracked bytes and the live count are what the tracking table alone
// explains (true while no other list or untracked block is alive). Returns 1,
// or 0 with the first fault described in `why`.
int jx_mem_debug_check(int exact_tracking, char *why, size_t why_size);

// Writes the free blocks in best-fit search order (chunk by chunk, each in
// address order): payload address and size. Returns how many there are, which
// may exceed `max` (only `max` are written).
int jx_mem_debug_free_blocks(void **payloads, uint32_t *sizes, int max);

// The debug name of a tracked block, or NULL.
const char *jx_mem_debug_name(void *ptr);

// Chooses for the next jx_mem_init whether every block comes from the C library
// (1) or from the private heap (0). The default is the build's
// JX_MEM_PASSTHROUGH. Ignored while the manager is initialised.
void jx_mem_debug_set_passthrough(int on);
int jx_mem_debug_passthrough();

// Called before each C-library allocation the manager makes (chunks, and
// blocks passed through); returning 0 makes that allocation fail. NULL removes
// the hook.
using JX_MEM_ALLOC_HOOK = int (*)(size_t bytes);
void jx_mem_debug_set_alloc_hook(JX_MEM_ALLOC_HOOK hook);
