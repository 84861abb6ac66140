// Tracked memory manager.
//
// All memory of the engine and the game comes from here: a private heap of
// large chunks carved by best fit, split and coalesced, and a tracking table
// recording every live block with its size, optional debug name and place in
// allocation order (the leak report's order). Every operation runs under one
// process-wide re-entrant lock, so the timer thread may allocate while music
// plays. Before jx_mem_init and after
// jx_mem_deinit every call passes to the C library. The former heap's memory
// stays reserved until the next jx_mem_init (at exit: until the process ends),
// so that a pointer into it given to jx_mem_free does nothing.
//
// Layout of a chunk taken from the C library (64-bit sizes):
//
//   | chunk header 64 | block header 80 | payload ... | block header 80 | payload ... |
//                      <----------------- capacity (multiple of 16) ----------------->
//
// Payload sizes are rounded up to the 16-byte granule and every header is a
// multiple of it, so every payload is 16-aligned, as malloc's are. A block
// header ends with a pointer to itself, right in front of the payload. A
// tracked block is one heap block whose payload starts with the bookkeeping
// (the record, JX_MEM_BOOKKEEPING_SIZE, ending with the same pointer to the
// header), followed by the caller's bytes:
//
//   | block header 80 | record, header pointer 48 | caller's payload ... |
//
// Accounting (H = JX_MEM_BLOCK_HEADER_SIZE):
// - a free block is split when its slack (size - request) is greater than H;
// - two merged neighbours become one block of both payloads plus H;
// - heap used counts H for every block plus the payloads of blocks in use;
// - the tracked bytes count each live block's requested size plus
//   JX_MEM_RECORD_SIZE for its record and JX_MEM_LIST_NODE_SIZE for the node
//   that a tracking list of them would take, plus the untracked sizes
//   (g_mem_untracked_size).
//
// Best fit over all chunks: an exact fit first; else the block with the
// smallest slack among those with slack greater than H (split); else the one
// with the smallest slack; equal slack goes to the first in chunk creation and
// address order. An index of the free blocks finds it without a walk: one
// pairing heap per exact size below 64 KB (its first block in that order at the
// root, so adding and removing cost a few links) with a bitmap of the non-empty
// sizes, and one treap for the larger sizes. Its nodes live in one dense array
// beside the heap, not in the free blocks, so that its walks stay in the cache.
// It is the only record of which blocks are free: no free list per chunk, whose
// upkeep cost every release and split two cache misses at its neighbours. The
// tracking table is dense too: a record knows its entry, so a release drops it
// without a search and without touching any other block (a list of records in
// allocation order cost every release two misses at its neighbours there).
// bench_mem measures the whole against glibc's malloc and free on the same
// pattern of sizes and releases: 1.3-1.6 times on a busy machine (load 9-16 on
// 15 cores), where the former heap (binary-tree nodes in the free blocks, a
// linked tracking list, 80 bytes of bookkeeping) was 2.1-2.9 times. What is
// left is mostly the cache misses at the headers, which a loaded machine
// makes dearer: 128 bytes of header and bookkeeping span two or three cache
// lines, where glibc's 16-byte header shares the payload's first.
//
// Built with JX_MEM_PASSTHROUGH (the sanitizer preset), every block comes from
// the C library instead, so that AddressSanitizer sees overruns; the tracking
// list and the counters are kept, the heap counters stay 0. The build option
// only sets the default: jx_mem_debug_set_passthrough (jx_mem_debug.h) chooses
// per session, so the private heap's own tests run in every build.
#pragma once
#include <cstdint>
#include "engine/core/jx_list.h"
#include "engine/core/jx_module.h"

struct JX_MEM_CONFIG {
    uint32_t debug;      // word 0: debug flag
    uint32_t heap_size;  // first chunk in bytes; 0 means 5 MB
};

inline constexpr uint32_t JX_MEM_GRANULE = 16;  // sizes round up to this
inline constexpr uint32_t JX_MEM_CHUNK_HEADER_SIZE = 64;
inline constexpr uint32_t JX_MEM_BLOCK_HEADER_SIZE = 80;
inline constexpr uint32_t JX_MEM_RECORD_SIZE = 40;  // one tracking record
// A tracked block's bookkeeping (its record and its tracking-list node), kept
// in front of its payload inside the same heap block.
inline constexpr uint32_t JX_MEM_BOOKKEEPING_SIZE = 48;
inline constexpr uint32_t JX_MEM_DEFAULT_HEAP_SIZE = 0x500000;
inline constexpr uint32_t JX_MEM_MIN_GROWTH = 0x100000;  // growth by at least 1 MB
// The untracked sizes the list module gives for its own header and node
// (g_mem_untracked_size): the records' sizes on this platform.
inline constexpr uint32_t JX_MEM_LIST_HEADER_SIZE = sizeof(JX_LIST);
inline constexpr uint32_t JX_MEM_LIST_NODE_SIZE = sizeof(JX_LIST_NODE);

// When non-zero, the next jx_mem_malloc makes no tracking record and the next
// jx_mem_free does not look for a tracking record; the tracked-byte counter still
// moves by this value. The list module sets it around its headers and nodes,
// holding jx_mem_lock, and resets it to 0 after.
extern uint32_t g_mem_untracked_size;

// Makes the first chunk and the tracking list's header (a JX_LIST from the C
// library, which jx_mem_free recognises); 1, or 0 ("HEAP INIT FAILED").
int jx_mem_init(JX_MEM_CONFIG *config);
// Reports leaks, writes the [System] statistics, returns the chunks; 1 when the
// tracked bytes are exactly 0 at the end, else 0.
int jx_mem_deinit();
// A payload of `size` bytes, or NULL (Memory 1 or 2).
void *jx_mem_malloc(uint32_t size);
// A zero-filled payload of count x size bytes, or NULL (Memory 2 or 3; 3 also
// when count x size does not fit 32 bits).
void *jx_mem_calloc(uint32_t count, uint32_t size);
// The block resized (maybe moved), or NULL (Memory 10); on failure the old
// block, its record and the counters stay as they were. An unknown pointer
// gives Memory 4 and a new block of `size` bytes.
void *jx_mem_realloc(void *ptr, uint32_t size);
// Releases a block; 1 for NULL (Memory 0), otherwise 0. A pointer that is not a
// live heap block is left alone (Memory 9).
int jx_mem_free(void *ptr);
// Gives a block a debug name; 1 when found and named, else 0.
int jx_mem_name(void *ptr, const char *name);
// The tracked-byte counter (live requested sizes plus record overheads).
uint32_t jx_mem_get_used();
// The manager's re-entrant lock. The list module holds it around its untracked
// header and node operations, which set g_mem_untracked_size.
void jx_mem_lock();
void jx_mem_unlock();
void jx_mem_set(void *dest, int value, uint32_t count);
void jx_mem_copy(void *dest, const void *src, uint32_t count);

// The [System] statistics are written through this seam at deinit, in order:
// TotalRAM, FreeRAM, UsedRAM, MaxNumberAlloc, NumberAlloc, TotalSizeHeap,
// MaxUsedHeap, UsedHeap. The files module connects it to its INI writer; with
// no writer (NULL, the default) nothing is written. The writer runs after the
// tracking list is gone, so its own allocations come from the C library.
using JX_MEM_STAT_WRITER = void (*)(const char *section, const char *key, int32_t value);
void jx_mem_set_stat_writer(JX_MEM_STAT_WRITER writer);
