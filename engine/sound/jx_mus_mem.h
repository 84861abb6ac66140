// Music memory: the block pool and the array sets of the module player and the
// S3M loader.
//
// A JX_POOL is a chain of pages that remember up to 16 aligned heap blocks
// each, so that a whole song or a whole set of player tables can be found and
// released again. Every slot has a temporary bit: a set-up allocates all of its
// blocks temporary, frees them in one call when a step fails
// (jx_pool_free_temporary) and makes them permanent when it succeeds
// (jx_pool_clear_temporary). Pages are only added, never removed, until the
// pool is destroyed. The pool has no lock: the engine heap below it has one.
//
// A JX_ARRAY_SET describes arrays of one to three dimensions that share their
// first dimension (the rows) and live together in one pool block of alignment
// 8, laid out in entry order, each aligned to its element size. The player's
// per-channel, per-voice and global-queue tables are such sets, so growing the
// voice queues is one block per set. Count pairs {now, old} may be shared by
// several entries and sets: `now` is the count wanted, `old` the count the
// block was made for.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int JX_POOL_SLOTS = 16;

struct JX_POOL {
    void *raw[JX_POOL_SLOTS];      // as the heap returned them; null = slot free
    void *aligned[JX_POOL_SLOTS];  // rounded up to the alignment asked for
    uint16_t temporary;            // bit i: slot i's block was allocated temporary
    JX_POOL *next;                 // next page, null at the end
};

// Where the pool takes its memory. The default is the engine heap
// (jx_mem_malloc, jx_mem_calloc, jx_mem_free); tests install a heap that fails
// the n-th allocation or returns odd addresses. Passing null restores it.
struct JX_POOL_HEAP {
    void *(*malloc)(size_t size);
    void *(*calloc)(size_t count, size_t size);
    void (*free)(void *ptr);
};
void jx_pool_set_heap(const JX_POOL_HEAP *heap);

JX_POOL *jx_pool_create();
// An aligned block or null. Alignment is a power of two (0 counts as 1);
// sizes that would wrap with the alignment rounding are refused.
void *jx_pool_alloc(JX_POOL *pool, size_t size, size_t alignment, int temporary);
// 1 when the block was found and freed; 0 for null or a block not in the pool.
int jx_pool_free(JX_POOL *pool, void *block);
void jx_pool_free_temporary(JX_POOL *pool);
void jx_pool_clear_temporary(JX_POOL *pool);
// 1 when the pool held no block and its pages were freed; 0 (nothing freed)
// for null or while any block is held.
int jx_pool_destroy(JX_POOL *pool);
// Live blocks and pages of a pool (tests and leak reports).
int jx_pool_block_count(const JX_POOL *pool);
int jx_pool_page_count(const JX_POOL *pool);

struct JX_COUNT {
    uint32_t now;  // the count wanted
    uint32_t old;  // the count the set's block was made for
};

// One array of a set: kind 1 has rows elements, kind 2 rows x d1, kind 3
// rows x d1 x d2, row-major. `size` is the element size (1, 2 or 4; also its
// alignment). `array` points at the caller's pointer variable.
struct JX_ARRAY_ENTRY {
    uint8_t kind;
    uint8_t size;
    JX_COUNT *d1;
    JX_COUNT *d2;
    void **array;
};

struct JX_ARRAY_SET {
    JX_COUNT *rows;
    const JX_ARRAY_ENTRY *entries;
    uint32_t entry_count;
};

// The block size for the "now" counts; SIZE_MAX when a product overflows.
size_t jx_arrays_size(const JX_ARRAY_SET *set);
// The first non-null array pointer in entry order, null when none.
void *jx_arrays_block(const JX_ARRAY_SET *set);
// 0 ok, 1 out of memory (the set unchanged).
int jx_arrays_alloc(const JX_ARRAY_SET *set, JX_POOL *pool, int temporary);
void jx_arrays_free(const JX_ARRAY_SET *set, JX_POOL *pool);
// Reshapes to the "now" counts keeping what both shapes hold; new elements
// are zero. 0 ok, 1 out of memory (the set and its contents unchanged).
int jx_arrays_resize(const JX_ARRAY_SET *set, JX_POOL *pool, int temporary);
void jx_arrays_clear(const JX_ARRAY_SET *set);

// The player's callbacks (installed into the player by the sound manager).
// Allocation and free go to the engine heap. The random callback has its own
// 15-bit generator, used only on the thread that plays music (the C library's
// rand is 31-bit and serves the main thread): three draws r1, r2, r3 give
// ((r1 x 4 + r2) x 32768 + r3) kept to 32 bits.
void *jx_snd_player_alloc(uint32_t size, void **raw, void **aligned);
void jx_snd_player_free(void *raw);
uint32_t jx_snd_player_random(uint32_t *value);
// The private generator's draw (0..32767) and seed; the seed is 1 at start.
uint32_t jx_snd_player_rand15();
void jx_snd_player_seed(uint32_t seed);
