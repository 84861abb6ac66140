// Tracked memory manager.
//
// All memory of the engine and the game comes from here: a private heap of
// large chunks carved by best fit, split and coalesced, and a tracking list
// (a JX_LIST) recording every live block with its size and optional debug
// name. Every operation runs under one process-wide re-entrant lock, so the
// timer thread may allocate while music plays. Before jx_mem_init and after
// jx_mem_deinit every call passes to the C library.
#pragma once
#include <cstdint>
#include "engine/core/jx_module.h"

struct JX_MEM_CONFIG {
    uint32_t debug;       // word 0: debug flag
    uint32_t heap_size;   // first chunk in bytes; 0 means 5 MB
};

// When non-zero, the next jx_mem_malloc makes no tracking record and the next
// jx_mem_free does not search the tracking list; the tracked-byte counter still
// moves by this value. The list module sets it around its headers and nodes.
extern uint32_t g_mem_untracked_size;

// Makes the first chunk and the tracking list; 1, or 0 ("HEAP INIT FAILED").
int jx_mem_init(JX_MEM_CONFIG *config);
// Reports leaks, writes the [System] statistics, returns the chunks; 1 when the
// tracked bytes are exactly 0 at the end, else 0.
int jx_mem_deinit();
// A payload of `size` bytes, or NULL (Memory 1 or 2).
void *jx_mem_malloc(uint32_t size);
// A zero-filled payload of count x size bytes, or NULL (Memory 2 or 3).
void *jx_mem_calloc(uint32_t count, uint32_t size);
// The block resized (maybe moved), or NULL; on failure the old block stays.
void *jx_mem_realloc(void *ptr, uint32_t size);
// Releases a block; 1 for NULL (Memory 0), otherwise 0.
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
// MaxUsedHeap, UsedHeap. The files module connects it to its INI writer.
using JX_MEM_STAT_WRITER = void (*)(const char *section, const char *key, int32_t value);
void jx_mem_set_stat_writer(JX_MEM_STAT_WRITER writer);
