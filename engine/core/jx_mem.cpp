// Tracked memory manager: the private heap, the tracking table and the counters.
#include "engine/core/jx_mem.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem_debug.h"
#include "engine/core/jx_message.h"
#include "platform/plat_system.h"

uint32_t g_mem_untracked_size = 0;

namespace {

constexpr uint32_t chunk_magic = 0x27EFCDABu;
constexpr uint32_t block_in_use = 0x12EFCDABu;
constexpr uint32_t block_free = 0xFFEFCDABu;
constexpr uint32_t H = JX_MEM_BLOCK_HEADER_SIZE;
constexpr int32_t ram_saturation = 2147483647;
// The largest request whose rounded size and chunk capacity still fit 32 bits.
constexpr uint64_t max_request = (0xFFFFFFFFull - H) & ~uint64_t(JX_MEM_GRANULE - 1);

enum MEM_CODE {
    MEM_FREE_NULL = 0,
    MEM_MALLOC_FAILED = 1,
    MEM_NO_RECORD = 2,
    MEM_CALLOC_FAILED = 3,
    MEM_REALLOC_UNKNOWN = 4,
    MEM_NAME_NULL = 6,
    MEM_NAME_UNKNOWN = 7,
    MEM_GROWING = 8,
    MEM_INVALID_BLOCK = 9,
    MEM_REALLOC_FAILED = 10,
};

const char *const mem_messages[] = {
    "Tried to free a NULL pointer!",
    "malloc() failed!",
    "JX INTERNAL ERROR:  couldn't malloc JX_MEM_ELE",
    "calloc failed!",
    "passed a non NULL pointer to realloc which wasn't allocated by the jx_mem module!",
    "Tried to malloc a zero length buffer",
    "Tried to name a NULL Pointer",
    "Tried to name a pointer that wasn't allocated with jx_mem_malloc",
    "Not enough heap. Allocating another buffer",
    "HEAP Error: Not a valid memory block",
    "realloc failed!",
    "Too many jx_mem_align_pop!",
    nullptr,
};

struct JX_HEAP_BLOCK;
struct JX_HEAP_CHUNK;

// The tracking record of one block. `slot` is its entry in the tracking
// table, so that a release drops it without a search and without touching any
// other block's record.
struct JX_MEM_ELE {
    void *ptr;
    uint32_t size;      // as requested
    uint32_t slot;      // its entry in the tracking table
    char *name;         // untracked copy, or NULL
    uint64_t sequence;  // allocation order, the order of the leak report
    void *unused;
};
static_assert(sizeof(JX_MEM_ELE) == JX_MEM_RECORD_SIZE);

struct JX_HEAP_CHUNK {
    uint32_t magic;
    uint32_t set_up;    // 1 once the chunk is set up
    uint32_t capacity;  // bytes of the block area
    uint32_t sequence;  // creation order: the best-fit search order
    JX_HEAP_BLOCK *first;
    void *unused;  // keeps the header's size, which is part of the interface
    JX_HEAP_CHUNK *next;
    JX_HEAP_CHUNK *prev;
    uint8_t reserved[16];
};
static_assert(sizeof(JX_HEAP_CHUNK) == JX_MEM_CHUNK_HEADER_SIZE);

struct JX_HEAP_BLOCK {
    uint32_t magic;  // block_in_use or block_free
    uint32_t size;   // payload bytes, a multiple of the granule
    uint8_t *payload;
    JX_MEM_ELE *record;  // in use: its tracking record, NULL when untracked
    JX_HEAP_CHUNK *chunk;
    JX_HEAP_BLOCK *next;  // physical neighbours
    JX_HEAP_BLOCK *prev;
    uint32_t fit_node;  // free: its node in the best-fit index
    // 1 while the physical predecessor is free, so that a release reads that
    // neighbour's header only when it merges with it.
    uint32_t prev_free;
    // Unused; they keep the header's size, which is part of the interface.
    void *unused[2];
    JX_HEAP_BLOCK *self;  // right in front of the payload
};
static_assert(sizeof(JX_HEAP_BLOCK) == JX_MEM_BLOCK_HEADER_SIZE);
static_assert(JX_MEM_BLOCK_HEADER_SIZE % JX_MEM_GRANULE == 0);
static_assert(JX_MEM_CHUNK_HEADER_SIZE % JX_MEM_GRANULE == 0);

struct CHUNK_RANGE {
    uintptr_t begin;  // the chunk as taken from the C library
    uintptr_t end;
    JX_HEAP_CHUNK *chunk;  // NULL for a released chunk
};

constexpr uint32_t bin_count = 4096;  // exact-size bins: sizes below 64 KB
constexpr uint64_t bin_limit = uint64_t(bin_count) * JX_MEM_GRANULE;
static_assert(bin_count == 64 * 64, "two bitmap levels of 64 bits");

#ifdef JX_MEM_PASSTHROUGH
constexpr int passthrough_default = 1;
#else
constexpr int passthrough_default = 0;
#endif

struct MEM_STATE {
    int initialised;
    int passthrough;                               // this session's blocks come from the C library
    int passthrough_choice = passthrough_default;  // for the next init
    JX_MEM_CONFIG *config;
    int32_t module = -1;  // id in the error registry
    JX_LIST *list;        // the tracking list's header: made at init, released at deinit

    JX_HEAP_CHUNK *root;
    JX_HEAP_CHUNK *last_chunk;
    uint32_t next_sequence;
    // Best-fit index of the free blocks: one treap per exact size below
    // bin_limit, one for every larger size (their root nodes), and a bitmap of
    // the non-empty bins.
    uint32_t bins[bin_count + 1];
    uint32_t block_count;  // blocks of every chunk, free or in use
    uint64_t bin_bits[bin_count / 64];
    uint64_t bin_summary;  // bit w: bin_bits[w] is not 0

    uint32_t tracked;  // signed in meaning; wraps as the 32-bit original
    uint32_t tracked_peak;
    int32_t live;
    int32_t live_peak;
    uint32_t heap_used;
    uint32_t heap_used_peak;
    uint32_t heap_free;
    uint32_t chunk_count;
    uint32_t total_ram;
    uint32_t free_ram;

    JX_MEM_STAT_WRITER stat_writer;
    JX_MEM_ALLOC_HOOK alloc_hook;
};

MEM_STATE S;

// Guards everything above, g_mem_untracked_size and the containers below. It is
// re-entrant because the operations call each other (free releases names,
// realloc calls malloc, the list module's node operations call both). One
// atomic word with the holder's thread tag: a free lock is taken by one
// compare-exchange, the holder only counts, and a waiter sleeps on the word
// (`waiting` tells the holder to wake it) instead of spinning.
struct MEM_LOCK {
    std::atomic<uintptr_t> owner{0};   // the holder's thread tag, 0 when free
    std::atomic<uint32_t> waiting{0};  // threads asleep on `owner`
    uint32_t depth = 0;                // entries of the holder

    static uintptr_t me() {
        static thread_local uint8_t tag;
        return reinterpret_cast<uintptr_t>(&tag);
    }
    void lock() {
        uintptr_t self = me();
        uintptr_t seen = 0;
        if (owner.compare_exchange_strong(seen, self, std::memory_order_acquire, std::memory_order_relaxed)) {
            depth = 1;
            return;
        }
        // Only this thread ever stores its own tag, so this tells whether it
        // already holds the lock, whatever the others do meanwhile.
        if (seen == self) {
            depth++;
            return;
        }
        // Sequentially consistent with unlock's store and load, so that either
        // the holder sees this waiter or this waiter sees the lock released.
        waiting.fetch_add(1, std::memory_order_seq_cst);
        for (;;) {
            owner.wait(seen, std::memory_order_seq_cst);
            seen = 0;
            if (owner.compare_exchange_strong(seen, self, std::memory_order_acquire, std::memory_order_relaxed)) break;
        }
        waiting.fetch_sub(1, std::memory_order_relaxed);
        depth = 1;
    }
    void unlock() {
        if (--depth != 0) return;
        owner.store(0, std::memory_order_seq_cst);  // release, and ordered before reading `waiting`
        if (waiting.load(std::memory_order_seq_cst) != 0) owner.notify_all();
    }
};
MEM_LOCK mem_lock;

// Containers in C library memory, made on first use and never destroyed, so
// that they outlive every static destructor that may still release a block,
// and so that the memory they reserve stays reachable to the end.
template <typename T>
T &lasting() {
    static T *made = new T;
    return *made;
}

// Live chunks and chunks retired at deinit, sorted by address. The retired ones
// let a free after deinit recognise a former heap pointer instead of handing
// it to the C library.
auto &chunk_ranges = lasting<std::vector<CHUNK_RANGE>>;
// Their beginnings alone, densely, for the search of every release.
auto &chunk_begins = lasting<std::vector<uintptr_t>>;
// Passed-through session: every live block, with its record (NULL when
// untracked); and the blocks retired at deinit.
auto &pass_blocks = lasting<std::unordered_map<void *, JX_MEM_ELE *>>;
auto &pass_former = lasting<std::unordered_set<void *>>;

using LOCK = std::lock_guard<MEM_LOCK>;

void raise(int code) {
    JX_MODULE_CONFIG flags = {S.config != nullptr ? S.config->debug : 0};
    jx_error_raise(&flags, S.module, code);
}

int debug_shown() { return (S.config != nullptr && S.config->debug != 0) || g_error_show_all != 0; }

int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }

void note_tracked_peak() {
    if (as_signed(S.tracked) > as_signed(S.tracked_peak)) S.tracked_peak = S.tracked;
}

void note_heap_peak() {
    if (S.heap_used > S.heap_used_peak) S.heap_used_peak = S.heap_used;
}

void *c_alloc(size_t bytes) {
    if (S.alloc_hook != nullptr && S.alloc_hook(bytes) == 0) return nullptr;
    return std::malloc(bytes != 0 ? bytes : 1);
}

void *c_realloc(void *ptr, size_t bytes) {
    if (S.alloc_hook != nullptr && S.alloc_hook(bytes) == 0) return nullptr;
    return std::realloc(ptr, bytes != 0 ? bytes : 1);
}

// ---------------------------------------------------------------------------
// Best-fit index of the free blocks. The search order among blocks of one
// size is their chunk's creation order, then their address (`order`), so that
// the first block of the smallest fitting size is exactly the block that a
// search of every free list in chunk and address order would find first.
//
// - Below bin_limit, one bin per exact size: all its blocks are equal in size,
//   so a bin only needs its first block in order, which a pairing heap keeps
//   at its root: adding a block and removing one that is not the first cost a
//   few links, and taking the first one re-pairs its children (amortized
//   logarithmic). A bitmap of the non-empty bins finds the smallest one.
// - From bin_limit on, one treap ordered by (size, order), searched by size.
//
// The nodes are not the blocks' headers but entries of one dense array
// (index 0 is "none"), so that a walk stays in the cache instead of missing at
// every free block it passes; a free block's header names its node. A node is
// needed only for a free block, and there are never more free blocks than
// blocks, so the array keeps room for one node per block: it grows
// (fit_reserve) before an operation that adds a block, which may fail, and a
// release, which never adds one, never needs memory.

struct FIT_NODE {
    uint64_t order;  // chunk sequence << 32 | granule offset of the header in its chunk
    JX_HEAP_BLOCK *block;
    uint32_t size;
    uint32_t left;   // treap: left child; bin: first child
    uint32_t right;  // treap: right child; bin: next sibling; unused node: the next unused one
    uint32_t up;     // treap: heap priority; bin: previous sibling, or the parent of a first child
};
static_assert(sizeof(FIT_NODE) == 32);

struct FIT_POOL {
    FIT_NODE *nodes;    // C-library memory, kept across sessions
    uint32_t capacity;  // nodes, the "none" entry included
    uint32_t unused;    // first unused node (chained through `right`), 0 when none
    uint32_t made;      // nodes handed out at least once (the array's prefix)
};
FIT_POOL fit_pool;

constexpr uint32_t fit_initial_capacity = 1024;

uint32_t fit_priority(const JX_HEAP_BLOCK *b) {
    uint64_t x = reinterpret_cast<uintptr_t>(b);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

uint64_t fit_order(const JX_HEAP_BLOCK *b) {
    uintptr_t offset = reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(b->chunk + 1);
    return uint64_t(b->chunk->sequence) << 32 | (offset / JX_MEM_GRANULE);
}

FIT_NODE &node(uint32_t i) { return fit_pool.nodes[i]; }

bool fit_less(uint32_t a, uint32_t b) {
    const FIT_NODE &x = node(a), &y = node(b);
    return x.size != y.size ? x.size < y.size : x.order < y.order;
}

// Room for `blocks` nodes besides the unused entry 0; 0 when the C library
// has no memory for it.
int fit_reserve(uint64_t blocks) {
    if (blocks < fit_pool.capacity) return 1;
    uint64_t grown = std::max<uint64_t>({blocks + 1, uint64_t(fit_pool.capacity) * 2, fit_initial_capacity});
    if (grown > UINT32_MAX) return 0;
    void *moved = std::realloc(fit_pool.nodes, grown * sizeof(FIT_NODE));
    if (moved == nullptr) return 0;
    fit_pool.nodes = static_cast<FIT_NODE *>(moved);
    fit_pool.capacity = static_cast<uint32_t>(grown);
    return 1;
}

uint32_t fit_node_take(JX_HEAP_BLOCK *b) {
    uint32_t i = fit_pool.unused;
    if (i != 0)
        fit_pool.unused = node(i).right;
    else
        i = ++fit_pool.made;  // fit_reserve keeps room for it
    node(i) = FIT_NODE{fit_order(b), b, b->size, 0, 0, 0};
    b->fit_node = i;
    return i;
}

void fit_node_give_back(uint32_t i) {
    node(i).block = nullptr;
    node(i).right = fit_pool.unused;
    fit_pool.unused = i;
}

// --- The treap of the large sizes (priority in `up`).

// Splits tree t into the nodes before x and the nodes after it.
void treap_split(uint32_t t, uint32_t x, uint32_t *left, uint32_t *right) {
    while (t != 0) {
        if (fit_less(t, x)) {
            *left = t;
            left = &node(t).right;
            t = node(t).right;
        } else {
            *right = t;
            right = &node(t).left;
            t = node(t).left;
        }
    }
    *left = *right = 0;
}

uint32_t treap_join(uint32_t a, uint32_t b) {
    uint32_t root = 0;
    uint32_t *link = &root;
    while (a != 0 && b != 0) {
        if (node(a).up > node(b).up) {
            *link = a;
            link = &node(a).right;
            a = node(a).right;
        } else {
            *link = b;
            link = &node(b).left;
            b = node(b).left;
        }
    }
    *link = a != 0 ? a : b;
    return root;
}

void treap_insert(uint32_t *link, uint32_t x) {
    uint32_t priority = node(x).up = fit_priority(node(x).block);
    while (*link != 0 && node(*link).up >= priority) link = fit_less(x, *link) ? &node(*link).left : &node(*link).right;
    treap_split(*link, x, &node(x).left, &node(x).right);
    *link = x;
}

void treap_erase(uint32_t *link, uint32_t x) {
    while (*link != x) link = fit_less(x, *link) ? &node(*link).left : &node(*link).right;
    *link = treap_join(node(x).left, node(x).right);
}

// --- The pairing heaps of the bins (all nodes of a bin have one size).

// Two heap roots as one: the later in order becomes the first child of the other.
uint32_t pair_meld(uint32_t a, uint32_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    if (node(b).order < node(a).order) std::swap(a, b);
    FIT_NODE &top = node(a);
    FIT_NODE &under = node(b);
    under.up = a;
    under.right = top.left;
    if (top.left != 0) node(top.left).up = b;
    top.left = b;
    return a;
}

// The sibling list that starts at `first` as one heap: melded in pairs from
// the left, then the pairs from the right.
uint32_t pair_combine(uint32_t first) {
    uint32_t pairs = 0;  // the melded pairs, last first, chained through `right`
    while (first != 0) {
        uint32_t a = first;
        uint32_t b = node(a).right;
        first = b != 0 ? node(b).right : 0;
        node(a).right = node(a).up = 0;
        if (b != 0) {
            node(b).right = node(b).up = 0;
            a = pair_meld(a, b);
        }
        node(a).right = pairs;
        pairs = a;
    }
    uint32_t root = 0;
    while (pairs != 0) {
        uint32_t next = node(pairs).right;
        node(pairs).right = 0;
        root = pair_meld(pairs, root);
        pairs = next;
    }
    return root;
}

void pair_insert(uint32_t *root, uint32_t x) { *root = pair_meld(*root, x); }

void pair_erase(uint32_t *root, uint32_t x) {
    FIT_NODE &n = node(x);
    uint32_t children = pair_combine(n.left);
    if (x == *root) {
        *root = children;
        return;
    }
    FIT_NODE &before = node(n.up);
    if (before.left == x)
        before.left = n.right;
    else
        before.right = n.right;
    if (n.right != 0) node(n.right).up = n.up;
    *root = pair_meld(*root, children);
}

// --- The index.

uint32_t bin_of(uint32_t size) { return size < bin_limit ? size / JX_MEM_GRANULE : bin_count; }

void fit_insert(JX_HEAP_BLOCK *b) {
    uint32_t k = bin_of(b->size);
    uint32_t x = fit_node_take(b);
    if (k == bin_count) {
        treap_insert(&S.bins[k], x);
        return;
    }
    pair_insert(&S.bins[k], x);
    S.bin_bits[k / 64] |= uint64_t(1) << (k % 64);
    S.bin_summary |= uint64_t(1) << (k / 64);
}

void fit_erase(JX_HEAP_BLOCK *b) {
    uint32_t k = bin_of(b->size);
    uint32_t x = b->fit_node;
    if (k == bin_count) {
        treap_erase(&S.bins[k], x);
    } else {
        pair_erase(&S.bins[k], x);
        if (S.bins[k] == 0) {
            S.bin_bits[k / 64] &= ~(uint64_t(1) << (k % 64));
            if (S.bin_bits[k / 64] == 0) S.bin_summary &= ~(uint64_t(1) << (k / 64));
        }
    }
    fit_node_give_back(x);
    b->fit_node = 0;
}

void fit_reset() {
    std::memset(S.bins, 0, sizeof S.bins);
    std::memset(S.bin_bits, 0, sizeof S.bin_bits);
    S.bin_summary = 0;
    fit_pool.unused = 0;
    fit_pool.made = 0;
}

JX_HEAP_BLOCK *tree_lower_bound(uint32_t t, uint64_t size) {
    JX_HEAP_BLOCK *found = nullptr;
    while (t != 0) {
        if (node(t).size >= size) {
            found = node(t).block;
            t = node(t).left;
        } else {
            t = node(t).right;
        }
    }
    return found;
}

// The first free block (in search order) of the smallest size >= size.
JX_HEAP_BLOCK *fit_lower_bound(uint64_t size) {
    if (size >= bin_limit) return tree_lower_bound(S.bins[bin_count], size);
    uint32_t k = static_cast<uint32_t>((size + JX_MEM_GRANULE - 1) / JX_MEM_GRANULE);
    if (k < bin_count) {
        uint32_t w = k / 64;
        uint64_t bits = S.bin_bits[w] & (~uint64_t(0) << (k % 64));
        if (bits != 0) return node(S.bins[w * 64 + std::countr_zero(bits)]).block;
        uint64_t words = w + 1 < 64 ? S.bin_summary & (~uint64_t(0) << (w + 1)) : 0;
        if (words != 0) {
            uint32_t w2 = std::countr_zero(words);
            return node(S.bins[w2 * 64 + std::countr_zero(S.bin_bits[w2])]).block;
        }
    }
    return tree_lower_bound(S.bins[bin_count], 0);
}

// ---------------------------------------------------------------------------
// The private heap.

uint8_t *area_begin(JX_HEAP_CHUNK *c) { return reinterpret_cast<uint8_t *>(c) + JX_MEM_CHUNK_HEADER_SIZE; }
uint8_t *area_end(JX_HEAP_CHUNK *c) { return area_begin(c) + c->capacity; }

// Rounds a request up to the granule; 0 when it cannot be served at all.
int round_request(uint32_t size, uint32_t *rounded) {
    uint64_t r = (uint64_t(size) + JX_MEM_GRANULE - 1) & ~uint64_t(JX_MEM_GRANULE - 1);
    if (r == 0) r = JX_MEM_GRANULE;  // a block of its own, so that every payload is distinct
    if (r > max_request) return 0;
    *rounded = static_cast<uint32_t>(r);
    return 1;
}

JX_HEAP_BLOCK *make_header(uint8_t *at, uint32_t size, JX_HEAP_CHUNK *chunk, uint32_t magic) {
    auto *b = new (at) JX_HEAP_BLOCK{};
    b->magic = magic;
    b->size = size;
    b->payload = at + H;
    b->chunk = chunk;
    b->self = b;
    return b;
}

void forget_header(JX_HEAP_BLOCK *b) {
    b->magic = 0;
    b->self = nullptr;
}

void physical_insert_after(JX_HEAP_BLOCK *b, JX_HEAP_BLOCK *n) {
    n->prev = b;
    n->next = b->next;
    if (b->next != nullptr) b->next->prev = n;
    b->next = n;
}

void physical_unlink(JX_HEAP_BLOCK *b) {
    if (b->prev != nullptr) b->prev->next = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
}

void ranges_changed() {
    chunk_begins().clear();
    for (const CHUNK_RANGE &r : chunk_ranges()) chunk_begins().push_back(r.begin);
}

void range_insert(const CHUNK_RANGE &r) {
    auto at = std::lower_bound(chunk_ranges().begin(), chunk_ranges().end(), r.begin,
                               [](const CHUNK_RANGE &x, uintptr_t v) { return x.begin < v; });
    chunk_ranges().insert(at, r);
    ranges_changed();
}

// The range (live or released) that holds an address, or NULL: the last range
// that begins at or before it, found by a search without branches.
CHUNK_RANGE *range_of(const void *p) {
    const std::vector<uintptr_t> &begins = chunk_begins();
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    size_t n = begins.size();
    if (n == 0 || a < begins[0]) return nullptr;
    const uintptr_t *at = begins.data();
    while (n > 1) {
        size_t half = n / 2;
        at += at[half] <= a ? half : 0;
        n -= half;
    }
    CHUNK_RANGE *range = &chunk_ranges()[at - begins.data()];
    return a < range->end ? range : nullptr;
}

int chunk_add(uint32_t capacity) {
    if (!fit_reserve(uint64_t(S.block_count) + 1)) return 0;
    auto *c = static_cast<JX_HEAP_CHUNK *>(c_alloc(size_t(capacity) + JX_MEM_CHUNK_HEADER_SIZE));
    if (c == nullptr) return 0;
    new (c) JX_HEAP_CHUNK{};
    c->magic = chunk_magic;
    c->capacity = capacity;
    c->sequence = S.next_sequence++;
    JX_HEAP_BLOCK *b = make_header(area_begin(c), capacity - H, c, block_free);
    c->first = b;
    c->prev = S.last_chunk;
    if (S.last_chunk != nullptr)
        S.last_chunk->next = c;
    else
        S.root = c;
    S.last_chunk = c;
    c->set_up = 1;
    fit_insert(b);
    uintptr_t begin = reinterpret_cast<uintptr_t>(c);
    range_insert({begin, begin + JX_MEM_CHUNK_HEADER_SIZE + capacity, c});
    S.heap_free += capacity - H;
    S.heap_used += H;
    S.chunk_count++;
    S.block_count++;
    note_heap_peak();
    return 1;
}

JX_HEAP_BLOCK *best_fit(uint32_t r) {
    JX_HEAP_BLOCK *b = fit_lower_bound(r);
    // The smallest size at least r: exact, or splittable and then also the
    // smallest splittable one.
    if (b == nullptr || b->size == r || b->size > uint64_t(r) + H) return b;
    JX_HEAP_BLOCK *splittable = fit_lower_bound(uint64_t(r) + H + 1);
    if (splittable != nullptr) return splittable;
    return b;  // slack 1 to H: taken whole
}

void *heap_take(JX_HEAP_BLOCK *b, uint32_t r) {
    fit_erase(b);
    if (b->size > uint64_t(r) + H) {
        JX_HEAP_BLOCK *rest = make_header(b->payload + r, b->size - r - H, b->chunk, block_free);
        physical_insert_after(b, rest);
        fit_insert(rest);
        b->size = r;
        S.block_count++;
        S.heap_used += r + H;
        S.heap_free -= r + H;
    } else {
        S.heap_used += b->size;
        S.heap_free -= b->size;
        if (b->next != nullptr) b->next->prev_free = 0;
    }
    b->magic = block_in_use;
    b->record = nullptr;
    note_heap_peak();
    return b->payload;
}

void *heap_alloc(uint32_t size) {
    uint32_t r;
    if (!round_request(size, &r) || !fit_reserve(uint64_t(S.block_count) + 1)) return nullptr;
    JX_HEAP_BLOCK *b = best_fit(r);
    if (b == nullptr) {
        raise(MEM_GROWING);
        if (!chunk_add(std::max(r, JX_MEM_MIN_GROWTH) + H)) return nullptr;
        b = best_fit(r);
        if (b == nullptr) return nullptr;
    }
    return heap_take(b, r);
}

// Merges the free block n, the physical successor of b, into b.
void absorb_next(JX_HEAP_BLOCK *b, JX_HEAP_BLOCK *n) {
    fit_erase(n);
    physical_unlink(n);
    b->size += n->size + H;
    forget_header(n);
    if (b->next != nullptr) b->next->prev_free = b->magic == block_free;
    S.block_count--;
}

void heap_release(JX_HEAP_BLOCK *b) {
    S.heap_used -= b->size;
    S.heap_free += b->size;
    b->magic = block_free;
    b->record = nullptr;
    // A release touches only the block, its successor (and its predecessor
    // when that is free) and the best-fit index.
    JX_HEAP_BLOCK *cur = b;
    if (b->prev_free) {
        JX_HEAP_BLOCK *f = b->prev;
        fit_erase(f);
        physical_unlink(b);
        f->size += b->size + H;
        forget_header(b);
        S.block_count--;
        S.heap_free += H;
        S.heap_used -= H;
        cur = f;
    }
    JX_HEAP_BLOCK *n = cur->next;
    if (n != nullptr && n->magic == block_free) {
        absorb_next(cur, n);
        S.heap_free += H;
        S.heap_used -= H;
    } else if (n != nullptr) {
        n->prev_free = 1;
    }
    fit_insert(cur);
}

// Cuts the payload of b beyond r bytes into a block of its own and releases it.
void cut_tail(JX_HEAP_BLOCK *b, uint32_t r) {
    JX_HEAP_BLOCK *t = make_header(b->payload + r, b->size - r - H, b->chunk, block_in_use);
    physical_insert_after(b, t);
    b->size = r;
    S.block_count++;
    heap_release(t);
}

void *heap_resize(JX_HEAP_BLOCK *b, uint32_t size) {
    uint32_t r;
    if (!round_request(size, &r)) return nullptr;
    uint32_t s = b->size;
    if (r == s) return b->payload;
    if (r < s) {
        // Without room for the tail's node (the C library is out of memory)
        // the block stays whole, which is still a block of the new size.
        if (s > uint64_t(r) + H && fit_reserve(uint64_t(S.block_count) + 1)) cut_tail(b, r);
        return b->payload;
    }
    JX_HEAP_BLOCK *n = b->next;
    if (n != nullptr && n->magic == block_free && r <= uint64_t(s) + n->size + H) {
        S.heap_free -= n->size;
        S.heap_used += n->size;
        absorb_next(b, n);  // frees the node that the tail's block takes
        if (b->size > uint64_t(r) + H) cut_tail(b, r);
        note_heap_peak();
        return b->payload;
    }
    auto *moved = static_cast<uint8_t *>(heap_alloc(size));
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, b->payload, std::min(size, s));
    heap_release(b);
    return moved;
}

// Deinit's end of the heap: the chunk headers are zeroed and the memory stays
// reserved (its ranges are remembered) until the next init, so that a pointer
// into the former heap can never be taken for a block of the C library, which
// would otherwise soon reuse those addresses.
void heap_retire() {
    for (JX_HEAP_CHUNK *c = S.root; c != nullptr;) {
        JX_HEAP_CHUNK *next = c->next;
        std::memset(static_cast<void *>(c), 0, JX_MEM_CHUNK_HEADER_SIZE);
        c = next;
    }
    for (CHUNK_RANGE &r : chunk_ranges()) r.chunk = nullptr;
    S.root = S.last_chunk = nullptr;
    S.block_count = 0;
    fit_reset();
}

// Returns the memory of a former session to the C library.
void release_retired() {
    for (const CHUNK_RANGE &r : chunk_ranges())
        if (r.chunk == nullptr) std::free(reinterpret_cast<void *>(r.begin));
    std::erase_if(chunk_ranges(), [](const CHUNK_RANGE &r) { return r.chunk == nullptr; });
    ranges_changed();
}

// ---------------------------------------------------------------------------
// Blocks of the session: from the private heap or passed to the C library.
//
// A bare block is only a payload (names, untracked blocks of the list module).
// A tracked block carries its bookkeeping, the tracking record and the header
// pointer, in one JX_MEM_BOOK: on the heap in front of the payload inside the
// same heap block, so that a tracked allocation is one heap operation; passed
// through, in a C block of its own, so that the payload is exactly what the
// caller asked for and AddressSanitizer guards both of its ends.

struct JX_MEM_BOOK {
    JX_MEM_ELE record;
    JX_HEAP_BLOCK *self;  // on the heap: the header, right in front of the payload
};
static_assert(sizeof(JX_MEM_BOOK) == JX_MEM_BOOKKEEPING_SIZE);
static_assert(offsetof(JX_MEM_BOOK, record) == 0);

constexpr uint32_t B = JX_MEM_BOOKKEEPING_SIZE;

JX_MEM_BOOK *book_of(JX_MEM_ELE *record) { return reinterpret_cast<JX_MEM_BOOK *>(record); }

// A word of type T at an address that may hold anything.
template <typename T>
T peek(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The in-use block that p is the payload of, bare or tracked, or NULL.
// Addresses are compared before anything is read, so a foreign pointer is
// never dereferenced: p must lie inside a chunk's block area, and the word in
// front of it must lead to a header inside the same chunk.
JX_HEAP_BLOCK *heap_find(const void *p) {
    CHUNK_RANGE *range = range_of(p);
    if (range == nullptr || range->chunk == nullptr) return nullptr;
    JX_HEAP_CHUNK *c = range->chunk;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t begin = reinterpret_cast<uintptr_t>(area_begin(c));
    uintptr_t end = reinterpret_cast<uintptr_t>(area_end(c));
    if (a < begin + H || a >= end || (a - begin) % JX_MEM_GRANULE != 0) return nullptr;
    const auto *q = static_cast<const uint8_t *>(p);
    auto *b = peek<JX_HEAP_BLOCK *>(q - sizeof(JX_HEAP_BLOCK *));
    const uint8_t *tracked = q - B - H;
    if (a >= begin + H + B && reinterpret_cast<const uint8_t *>(b) == tracked) {
        // Most releases are of tracked blocks, whose header lies B + H in front
        // of the payload. Its words are read at that address (not through the
        // word just loaded), so that the processor, predicting this branch,
        // reads them while the word in front of p is still on its way: the two
        // cache misses overlap instead of following each other.
        auto self = peek<JX_HEAP_BLOCK *>(tracked + offsetof(JX_HEAP_BLOCK, self));
        auto magic = peek<uint32_t>(tracked + offsetof(JX_HEAP_BLOCK, magic));
        auto chunk = peek<JX_HEAP_CHUNK *>(tracked + offsetof(JX_HEAP_BLOCK, chunk));
        auto record = peek<uint8_t *>(tracked + offsetof(JX_HEAP_BLOCK, record));
        auto payload = peek<uint8_t *>(tracked + offsetof(JX_HEAP_BLOCK, payload));
        return self == b && magic == block_in_use && chunk == c && record == payload && payload + B == q ? b : nullptr;
    }
    uintptr_t h = reinterpret_cast<uintptr_t>(b);
    if (h < begin || h > end - H || (h - begin) % JX_MEM_GRANULE != 0) return nullptr;
    if (b->self != b || b->magic != block_in_use || b->chunk != c) return nullptr;
    if (b->record == nullptr) return b->payload == p ? b : nullptr;
    if (b->record != reinterpret_cast<JX_MEM_ELE *>(b->payload) || b->payload + B != p) return nullptr;
    return b;
}

JX_HEAP_BLOCK *header_of_book(JX_MEM_ELE *record) {
    return reinterpret_cast<JX_HEAP_BLOCK *>(reinterpret_cast<uint8_t *>(record) - H);
}

void *bare_alloc(uint32_t size) {
    if (!S.passthrough) return heap_alloc(size);
    void *p = c_alloc(size);
    if (p != nullptr) pass_blocks()[p] = nullptr;
    return p;
}

// 1 when p is a live block of the session, with its record (NULL: bare).
int block_lookup(void *p, JX_MEM_ELE **record) {
    if (S.passthrough) {
        auto at = pass_blocks().find(p);
        if (at == pass_blocks().end()) return 0;
        *record = at->second;
        return 1;
    }
    JX_HEAP_BLOCK *b = heap_find(p);
    if (b == nullptr) return 0;
    *record = b->record;
    return 1;
}

// Releases the memory of a live block (its bookkeeping included).
void block_release_found(void *p, JX_MEM_ELE *record) {
    if (S.passthrough) {
        pass_blocks().erase(p);
        std::free(p);
        std::free(record);
    } else {
        heap_release(record != nullptr ? header_of_book(record) : heap_find(p));
    }
}

// Releases a bare block; 0 (Memory 9) when p is no live block.
int bare_release(void *p) {
    JX_MEM_ELE *record = nullptr;
    if (!block_lookup(p, &record)) {
        raise(MEM_INVALID_BLOCK);
        return 0;
    }
    block_release_found(p, record);
    return 1;
}

// ---------------------------------------------------------------------------
// Tracking: the untracked blocks (names) and the table of the records. The
// tracked bytes still count a list node per record, as a list of them would.

void *untracked_alloc(uint32_t size) {
    void *p = bare_alloc(size);
    if (p != nullptr) {
        S.tracked += size;
        note_tracked_peak();
    }
    return p;
}

void untracked_release(void *p, uint32_t size) {
    if (bare_release(p)) S.tracked -= size;
}

// The tracking table: an entry per live tracked block, holding its record;
// the unused entries are chained through their own words (index + 1, shifted
// up one bit, with the low bit set, which a record's address never has).
// Appending and dropping touch the table and the record only: the table is
// dense and stays in the cache, where the neighbours of a list node in
// allocation order are two random blocks of the heap. The leak report sorts
// the records left by their allocation sequence.
struct TRACK_TABLE {
    uintptr_t *entries;  // C-library memory, kept across sessions
    uint32_t capacity;
    uint32_t used;    // entries handed out at least once (a prefix)
    uint32_t unused;  // first unused entry + 1, or 0 when none
    uint64_t next_sequence;
};
TRACK_TABLE track;

constexpr uint32_t track_initial_capacity = 1024;

void tracking_reset() {
    track.used = 0;
    track.unused = 0;
    track.next_sequence = 0;
}

// Room for one more record; 0 when the C library has no memory for it.
int tracking_reserve() {
    if (track.unused != 0 || track.used < track.capacity) return 1;
    uint64_t grown = std::max<uint64_t>(uint64_t(track.capacity) * 2, track_initial_capacity);
    if (grown > UINT32_MAX / 2) return 0;
    void *moved = std::realloc(track.entries, grown * sizeof(uintptr_t));
    if (moved == nullptr) return 0;
    track.entries = static_cast<uintptr_t *>(moved);
    track.capacity = static_cast<uint32_t>(grown);
    return 1;
}

JX_MEM_ELE *tracking_entry(uint32_t i) {
    uintptr_t e = track.entries[i];
    return (e & 1) != 0 ? nullptr : reinterpret_cast<JX_MEM_ELE *>(e);
}

// Records a new block (tracking_reserve made room for it).
void tracking_append(JX_MEM_ELE *record) {
    uint32_t i;
    if (track.unused != 0) {
        i = track.unused - 1;
        track.unused = static_cast<uint32_t>(track.entries[i] >> 1);
    } else {
        i = track.used++;
    }
    track.entries[i] = reinterpret_cast<uintptr_t>(record);
    record->slot = i;
    record->sequence = track.next_sequence++;
    S.tracked += JX_MEM_LIST_NODE_SIZE;
}

void tracking_unlink(JX_MEM_ELE *record) {
    uint32_t i = record->slot;
    track.entries[i] = uintptr_t(track.unused) << 1 | 1;
    track.unused = i + 1;
    S.tracked -= JX_MEM_LIST_NODE_SIZE;
}

// After a record was copied elsewhere (a moved block), points its entry at the
// copy.
void tracking_moved(JX_MEM_ELE *record) { track.entries[record->slot] = reinterpret_cast<uintptr_t>(record); }

// The live records in allocation order.
std::vector<JX_MEM_ELE *> tracking_records() {
    std::vector<JX_MEM_ELE *> records;
    for (uint32_t i = 0; i < track.used; i++)
        if (JX_MEM_ELE *record = tracking_entry(i)) records.push_back(record);
    std::sort(records.begin(), records.end(),
              [](const JX_MEM_ELE *a, const JX_MEM_ELE *b) { return a->sequence < b->sequence; });
    return records;
}

void name_release(JX_MEM_ELE *record) {
    if (record->name != nullptr) {
        untracked_release(record->name, static_cast<uint32_t>(std::strlen(record->name)) + 1);
        record->name = nullptr;
    }
}

// The heap block of a tracked payload: its bookkeeping, then at least one
// byte, so that even an empty payload lies inside its chunk and apart from the
// next block.
uint32_t tracked_bytes(uint32_t size) { return (size != 0 ? size : 1) + B; }

// A tracked block of `size` bytes; `failure_code` is what a missing block
// reports (Memory 1 or 3).
void *tracked_alloc(uint32_t size, int failure_code) {
    JX_MEM_BOOK *book;
    void *p;
    if (!tracking_reserve()) {
        raise(MEM_NO_RECORD);
        return nullptr;
    }
    if (S.passthrough) {
        book = static_cast<JX_MEM_BOOK *>(c_alloc(B));
        if (book == nullptr) {
            raise(MEM_NO_RECORD);
            return nullptr;
        }
        p = c_alloc(size);
        if (p != nullptr)
            pass_blocks()[p] = &book->record;
        else
            std::free(book);
    } else {
        auto *bp = size <= max_request - B ? static_cast<uint8_t *>(heap_alloc(tracked_bytes(size))) : nullptr;
        book = reinterpret_cast<JX_MEM_BOOK *>(bp);
        p = bp != nullptr ? bp + B : nullptr;
    }
    if (p == nullptr) {
        if (failure_code == MEM_MALLOC_FAILED)
            jx_error_set_detail("Heap Size = %d, Buffer Size = %d", as_signed(S.tracked), as_signed(size));
        raise(failure_code);
        return nullptr;
    }
    book->record = JX_MEM_ELE{p, size, 0, nullptr, 0, nullptr};
    book->self = nullptr;
    if (!S.passthrough) {
        book->self = header_of_book(&book->record);
        book->self->record = &book->record;
    }
    tracking_append(&book->record);
    S.tracked += size + JX_MEM_RECORD_SIZE;
    S.live++;
    note_tracked_peak();
    return p;
}

void tracked_release(JX_MEM_ELE *record) {
    name_release(record);
    S.tracked -= record->size + JX_MEM_RECORD_SIZE;
    tracking_unlink(record);
    block_release_found(record->ptr, record);
}

// Resizes a tracked block; its (maybe moved) record, or NULL when it cannot
// (the block, its record and the counters are then unchanged).
JX_MEM_ELE *tracked_resize(JX_MEM_ELE *record, uint32_t size) {
    if (S.passthrough) {
        void *p = record->ptr;
        pass_blocks().erase(p);
        void *q = c_realloc(p, size);
        pass_blocks()[q != nullptr ? q : p] = record;
        if (q == nullptr) return nullptr;
        record->ptr = q;
    } else {
        if (size > max_request - B) return nullptr;
        auto *bp = static_cast<uint8_t *>(heap_resize(header_of_book(record), tracked_bytes(size)));
        if (bp == nullptr) return nullptr;
        if (bp != reinterpret_cast<uint8_t *>(record)) {
            auto *book = reinterpret_cast<JX_MEM_BOOK *>(bp);
            record = &book->record;
            book->self = header_of_book(record);
            book->self->record = record;
            record->ptr = bp + B;
            tracking_moved(record);
        }
    }
    S.tracked += size - record->size;
    record->size = size;
    note_tracked_peak();
    return record;
}

// Whether p lies in a chunk of this or a former session: such a pointer must
// never reach the C library's free.
int former_heap_pointer(void *p) {
    return range_of(p) != nullptr || pass_blocks().count(p) != 0 || pass_former().count(p) != 0;
}

// Deinit's end of a passed-through session: the blocks still alive stay
// reserved until the next init, as the chunks do.
void retire_passed_blocks() {
    for (auto &[p, record] : pass_blocks()) {
        pass_former().insert(p);
        if (record != nullptr) pass_former().insert(record);
    }
    pass_blocks().clear();
}

void release_retired_passed_blocks() {
    for (void *p : pass_former()) std::free(p);
    pass_former().clear();
}

void write_stat(const char *key, int64_t value) {
    if (S.stat_writer != nullptr)
        S.stat_writer("System", key, static_cast<int32_t>(std::min<int64_t>(value, ram_saturation)));
}

void write_statistics() {
    write_stat("TotalRAM", S.total_ram);
    write_stat("FreeRAM", S.free_ram);
    write_stat("UsedRAM", as_signed(S.tracked_peak));
    write_stat("MaxNumberAlloc", S.live_peak);
    write_stat("NumberAlloc", S.live);
    write_stat("TotalSizeHeap", S.heap_free);
    write_stat("MaxUsedHeap", S.heap_used_peak);
    write_stat("UsedHeap", uint32_t(S.heap_used - H * S.chunk_count));
}

uint32_t saturate_ram(uint64_t bytes) { return static_cast<uint32_t>(std::min<uint64_t>(bytes, ram_saturation)); }

}  // namespace

// ---------------------------------------------------------------------------

int jx_mem_init(JX_MEM_CONFIG *config) {
    LOCK hold(mem_lock);
    if (S.initialised) return 1;
    uint64_t total = 0;
    uint64_t available = 0;
    jx_plat_system()->physical_memory(&total, &available);
    S.total_ram = saturate_ram(total);
    S.free_ram = saturate_ram(available);
    S.config = config;
    S.module = jx_error_add_module("Memory", mem_messages);
    S.passthrough = S.passthrough_choice;
    S.tracked = S.tracked_peak = 0;
    S.live = S.live_peak = 0;
    S.heap_used = S.heap_used_peak = S.heap_free = S.chunk_count = 0;
    S.next_sequence = 0;
    S.block_count = 0;
    fit_reset();
    release_retired();
    release_retired_passed_blocks();
    S.initialised = 1;
    if (!S.passthrough) {
        uint32_t size = config != nullptr && config->heap_size != 0 ? config->heap_size : JX_MEM_DEFAULT_HEAP_SIZE;
        uint32_t capacity;
        if (!round_request(size, &capacity) || capacity < H + JX_MEM_GRANULE || !chunk_add(capacity)) {
            S.initialised = 0;
            jx_dsp_message("HEAP INIT FAILED", nullptr, 0);
            return 0;
        }
    }
    // The list's header comes from the C library: no tracking list exists yet.
    JX_LIST *list = nullptr;
    if (!jx_list_create(&list)) {
        heap_retire();
        release_retired();
        S.initialised = 0;
        return 0;
    }
    S.list = list;
    tracking_reset();
    return 1;
}

int jx_mem_deinit() {
    LOCK hold(mem_lock);
    if (!S.initialised) return 1;
    std::vector<JX_MEM_ELE *> left_over = tracking_records();
    if (debug_shown()) {
        for (JX_MEM_ELE *record : left_over) {
            char text[JX_ERROR_DETAIL_SIZE];
            std::snprintf(text, sizeof text, "Pointer not freed before exit! Name: '%s' Size: '%d'",
                          record->name != nullptr ? record->name : "", as_signed(record->size));
            jx_dsp_message(text, "Memory Info", 0);
        }
    }
    // The records live in the bookkeeping of the blocks left: drop them here,
    // as the clear of a list would release its nodes, and let the list go.
    for (JX_MEM_ELE *record : left_over) tracking_unlink(record);
    tracking_reset();
    jx_list_destroy(S.list);
    S.list = nullptr;
    write_statistics();
    heap_retire();
    retire_passed_blocks();
    S.initialised = 0;
    int32_t left = as_signed(S.tracked);
    if (left == 0) return 1;
    if (debug_shown()) {
        char text[128];
        if (left > 0)
            std::snprintf(text, sizeof text, "Memory not all freed: %ld bytes left", long(left));
        else
            std::snprintf(text, sizeof text, "More memory freed with jx_mem than allocated: %ld bytes", long(left));
        jx_error(text);
    }
    return 0;
}

void *jx_mem_malloc(uint32_t size) {
    LOCK hold(mem_lock);
    if (S.list == nullptr) return c_alloc(size);
    if (g_mem_untracked_size != 0) {
        void *p = bare_alloc(size);
        if (p != nullptr) {
            S.tracked += g_mem_untracked_size;
            note_tracked_peak();
        }
        return p;
    }
    void *p = tracked_alloc(size, MEM_MALLOC_FAILED);
    if (p != nullptr && S.live > S.live_peak) S.live_peak = S.live;
    return p;
}

void *jx_mem_calloc(uint32_t count, uint32_t size) {
    LOCK hold(mem_lock);
    if (S.list == nullptr) {
        if (count != 0 && size > UINT32_MAX / count) return nullptr;
        void *p = c_alloc(size_t(count) * size);
        if (p != nullptr) std::memset(p, 0, size_t(count) * size);
        return p;
    }
    if (count != 0 && size > UINT32_MAX / count) {
        raise(MEM_CALLOC_FAILED);
        return nullptr;
    }
    uint32_t bytes = count * size;
    void *p = tracked_alloc(bytes, MEM_CALLOC_FAILED);
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

void *jx_mem_realloc(void *ptr, uint32_t size) {
    LOCK hold(mem_lock);
    if (S.list == nullptr) {
        if (ptr != nullptr && former_heap_pointer(ptr))
            return nullptr;  // its memory is gone or still the heap's: never the C library's
        return c_realloc(ptr, size);
    }
    if (ptr == nullptr) return jx_mem_malloc(size);
    JX_MEM_ELE *record = nullptr;
    if (!block_lookup(ptr, &record) || record == nullptr) {
        raise(MEM_REALLOC_UNKNOWN);
        return jx_mem_malloc(size);
    }
    record = tracked_resize(record, size);
    if (record == nullptr) {
        if (size != 0) raise(MEM_REALLOC_FAILED);
        return nullptr;
    }
    return record->ptr;
}

int jx_mem_free(void *ptr) {
    LOCK hold(mem_lock);
    if (S.list == nullptr || ptr == S.list) {
        if (ptr != nullptr && (ptr == S.list || !former_heap_pointer(ptr))) std::free(ptr);
        return 0;
    }
    if (ptr == nullptr) {
        raise(MEM_FREE_NULL);
        return 1;
    }
    JX_MEM_ELE *record = nullptr;
    int found = block_lookup(ptr, &record);
    if (g_mem_untracked_size != 0) {
        if (!found) {
            raise(MEM_INVALID_BLOCK);
            return 0;
        }
        if (record != nullptr) {
            // A tracked block released as untracked: its record and name go with
            // the memory, but stay counted, as a record left behind would be.
            if (record->name != nullptr) bare_release(record->name);
            tracking_unlink(record);
        }
        block_release_found(ptr, record);
        S.tracked -= g_mem_untracked_size;
        return 0;
    }
    if (!found) {
        raise(MEM_INVALID_BLOCK);
        jx_error("Warning, did not add with jx_malloc()");
        return 0;
    }
    if (record != nullptr)
        tracked_release(record);
    else
        block_release_found(ptr, nullptr);
    S.live--;
    if (record == nullptr) jx_error("Warning, did not add with jx_malloc()");
    return 0;
}

int jx_mem_name(void *ptr, const char *name) {
    LOCK hold(mem_lock);
    if (name == nullptr || S.list == nullptr) return 0;
    if (ptr == nullptr) {
        raise(MEM_NAME_NULL);
        return 0;
    }
    JX_MEM_ELE *record = nullptr;
    if (!block_lookup(ptr, &record) || record == nullptr) {
        jx_error_set_detail("Name: %s", name);
        raise(MEM_NAME_UNKNOWN);
        return 0;
    }
    static constexpr char renamed[] = "%s (Previously known as %s)";
    size_t length = std::strlen(name);
    if (record->name != nullptr) length += std::strlen(record->name) + sizeof renamed - 5;
    if (length >= max_request) {
        raise(MEM_MALLOC_FAILED);
        return 0;
    }
    uint32_t bytes = static_cast<uint32_t>(length) + 1;
    auto *copy = static_cast<char *>(untracked_alloc(bytes));
    if (copy == nullptr) {
        jx_error_set_detail("Heap Size = %d, Buffer Size = %d", as_signed(S.tracked), as_signed(bytes));
        raise(MEM_MALLOC_FAILED);
        return 0;
    }
    if (record->name != nullptr)
        std::snprintf(copy, bytes, renamed, name, record->name);
    else
        std::memcpy(copy, name, bytes);
    name_release(record);
    record->name = copy;
    return 1;
}

uint32_t jx_mem_get_used() {
    LOCK hold(mem_lock);
    return S.tracked;
}

void jx_mem_lock() { mem_lock.lock(); }
void jx_mem_unlock() { mem_lock.unlock(); }

void jx_mem_set(void *dest, int value, uint32_t count) {
    if (count != 0) std::memset(dest, value, count);
}

void jx_mem_copy(void *dest, const void *src, uint32_t count) {
    if (count != 0) std::memmove(dest, src, count);
}

void jx_mem_set_stat_writer(JX_MEM_STAT_WRITER writer) {
    LOCK hold(mem_lock);
    S.stat_writer = writer;
}

// ---------------------------------------------------------------------------
// Introspection for tests.

void jx_mem_debug_stats(JX_MEM_STATS *stats) {
    LOCK hold(mem_lock);
    *stats = JX_MEM_STATS{S.tracked,        S.tracked_peak, S.live,        S.live_peak, S.heap_used,
                          S.heap_used_peak, S.heap_free,    S.chunk_count, S.total_ram, S.free_ram};
}

namespace {

int fault(char *why, size_t why_size, const char *format, ...) __attribute__((format(printf, 3, 4)));

int fault(char *why, size_t why_size, const char *format, ...) {
    if (why != nullptr && why_size != 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(why, why_size, format, args);
        va_end(args);
    }
    return 0;
}

// A node of the best-fit index: the node of a free block that names it, with
// its size and place, in the right bin.
int check_fit_node(uint32_t t, uint32_t bin, char *why, size_t n) {
    if (t > fit_pool.made) return fault(why, n, "best-fit node %u was never handed out", t);
    const FIT_NODE &x = node(t);
    JX_HEAP_BLOCK *b = x.block;
    if (b == nullptr || b->magic != block_free || b->self != b || b->fit_node != t)
        return fault(why, n, "best-fit node %u does not name a free block that names it", t);
    if (x.size != b->size || x.order != fit_order(b))
        return fault(why, n, "best-fit node %u: size or place differs from its block %p", t, static_cast<void *>(b));
    if (bin_of(b->size) != bin)
        return fault(why, n, "block %p of size %u is in bin %u", static_cast<void *>(b), b->size, bin);
    return 1;
}

// In-order walk of the treap: sorted and heap-ordered.
int check_treap(uint32_t t, uint32_t *last, uint64_t *count, int depth, char *why, size_t n) {
    if (t == 0) return 1;
    if (depth > 200) return fault(why, n, "best-fit tree too deep");
    const FIT_NODE &x = node(t);
    if (!check_treap(x.left, last, count, depth + 1, why, n)) return 0;
    if (!check_fit_node(t, bin_count, why, n)) return 0;
    if (*last != 0 && !fit_less(*last, t)) return fault(why, n, "best-fit tree out of order at node %u", t);
    if ((x.left != 0 && node(x.left).up > x.up) || (x.right != 0 && node(x.right).up > x.up))
        return fault(why, n, "best-fit node %u: heap order broken", t);
    *last = t;
    ++*count;
    return check_treap(x.right, last, count, depth + 1, why, n);
}

// A bin's pairing heap: every child after its parent in order, and every
// node's back link to its previous sibling or (first child) its parent.
int check_bin(uint32_t bin, uint64_t *count, char *why, size_t n) {
    uint32_t root = S.bins[bin];
    if (root == 0) return 1;
    if (node(root).up != 0 || node(root).right != 0) return fault(why, n, "bin %u: its root has links", bin);
    std::vector<uint32_t> pending{root};
    uint64_t seen = 0;
    while (!pending.empty()) {
        uint32_t t = pending.back();
        pending.pop_back();
        if (!check_fit_node(t, bin, why, n)) return 0;
        if (++seen > fit_pool.made) return fault(why, n, "bin %u: a cycle", bin);
        uint32_t back = t;
        for (uint32_t c = node(t).left; c != 0; back = c, c = node(c).right) {
            if (c > fit_pool.made) return fault(why, n, "bin %u: node %u was never handed out", bin, c);
            if (node(c).up != back) return fault(why, n, "bin %u: node %u has a wrong back link", bin, c);
            if (node(c).order <= node(t).order) return fault(why, n, "bin %u: node %u before its parent", bin, c);
            pending.push_back(c);
        }
    }
    *count += seen;
    return 1;
}

int check_heap(char *why, size_t n) {
    uint64_t used = 0;
    uint64_t free_bytes = 0;
    uint64_t free_count = 0;
    uint64_t blocks = 0;
    uint32_t chunks = 0;
    JX_HEAP_CHUNK *prev_chunk = nullptr;
    for (JX_HEAP_CHUNK *c = S.root; c != nullptr; prev_chunk = c, c = c->next) {
        chunks++;
        if (c->magic != chunk_magic || c->set_up != 1 || c->prev != prev_chunk)
            return fault(why, n, "chunk %u: bad header", chunks);
        CHUNK_RANGE *range = range_of(c);
        if (range == nullptr || range->chunk != c) return fault(why, n, "chunk %u: not in the address index", chunks);
        uint8_t *at = area_begin(c);
        JX_HEAP_BLOCK *prev = nullptr;
        if (c->first != reinterpret_cast<JX_HEAP_BLOCK *>(at))
            return fault(why, n, "chunk %u: first block misplaced", chunks);
        for (JX_HEAP_BLOCK *b = c->first; b != nullptr; prev = b, b = b->next) {
            if (reinterpret_cast<uint8_t *>(b) != at)
                return fault(why, n, "chunk %u: blocks do not tile (gap or overlap at %p)", chunks,
                             static_cast<void *>(b));
            if (b->self != b || b->payload != at + H || b->chunk != c || b->prev != prev)
                return fault(why, n, "block %p: bad header links", static_cast<void *>(b));
            if (b->prev_free != uint32_t(prev != nullptr && prev->magic == block_free))
                return fault(why, n, "block %p: its mark of a free predecessor is stale", static_cast<void *>(b));
            if (b->size % JX_MEM_GRANULE != 0)
                return fault(why, n, "block %p: size %u not a multiple of the granule", static_cast<void *>(b),
                             b->size);
            used += H;
            blocks++;
            if (b->magic == block_free) {
                if (prev != nullptr && prev->magic == block_free)
                    return fault(why, n, "block %p: two free neighbours", static_cast<void *>(b));
                free_bytes += b->size;
                free_count++;
            } else if (b->magic == block_in_use) {
                if (b->record != nullptr && (b->record != reinterpret_cast<JX_MEM_ELE *>(b->payload) || b->size < B ||
                                             book_of(b->record)->self != b || b->record->ptr != b->payload + B))
                    return fault(why, n, "block %p: bad bookkeeping", static_cast<void *>(b));
                used += b->size;
            } else {
                return fault(why, n, "block %p: bad magic %08x", static_cast<void *>(b), b->magic);
            }
            at = b->payload + b->size;
            if (at > area_end(c)) return fault(why, n, "chunk %u: blocks run past its end", chunks);
        }
        if (at != area_end(c)) return fault(why, n, "chunk %u: blocks do not reach its end", chunks);
    }
    if (prev_chunk != S.last_chunk) return fault(why, n, "last chunk pointer is stale");
    uint64_t indexed = 0;
    for (uint32_t k = 0; k <= bin_count; k++) {
        uint32_t last = 0;
        if (!(k == bin_count ? check_treap(S.bins[k], &last, &indexed, 0, why, n) : check_bin(k, &indexed, why, n)))
            return 0;
        if (k < bin_count && ((S.bin_bits[k / 64] >> (k % 64)) & 1) != (S.bins[k] != 0))
            return fault(why, n, "bin %u: bitmap disagrees", k);
    }
    for (uint32_t w = 0; w < bin_count / 64; w++)
        if (((S.bin_summary >> w) & 1) != (S.bin_bits[w] != 0))
            return fault(why, n, "bin summary disagrees at word %u", w);
    if (indexed != free_count)
        return fault(why, n, "best-fit index holds %llu blocks, the heap %llu free ones",
                     static_cast<unsigned long long>(indexed), static_cast<unsigned long long>(free_count));
    if (blocks != S.block_count || (blocks != 0 && blocks >= fit_pool.capacity))
        return fault(why, n, "block count %u (walked %llu), best-fit room %u", S.block_count,
                     static_cast<unsigned long long>(blocks), fit_pool.capacity);
    if (chunks != S.chunk_count || uint32_t(used) != S.heap_used || uint32_t(free_bytes) != S.heap_free)
        return fault(why, n, "counters: chunks %u/%u, used %u/%u, free %u/%u", S.chunk_count, chunks, S.heap_used,
                     uint32_t(used), S.heap_free, uint32_t(free_bytes));
    return 1;
}

int check_tracking(int exact, char *why, size_t n) {
    if (S.list == nullptr) return 1;
    uint32_t count = 0;
    uint64_t expected = 0;
    for (uint32_t i = 0; i < track.used; i++) {
        JX_MEM_ELE *record = tracking_entry(i);
        if (record == nullptr) continue;
        count++;
        JX_MEM_ELE *found = nullptr;
        if (record->slot != i) return fault(why, n, "record %u: its entry is %u", i, record->slot);
        if (!block_lookup(record->ptr, &found) || found != record)
            return fault(why, n, "record %u: its block is not live or not indexed to it", i);
        expected += record->size + JX_MEM_RECORD_SIZE + JX_MEM_LIST_NODE_SIZE;
        if (record->name != nullptr) expected += std::strlen(record->name) + 1;
    }
    uint32_t unused = 0;
    for (uint32_t e = track.unused; e != 0; e = static_cast<uint32_t>(track.entries[e - 1] >> 1)) {
        if (e > track.used || (track.entries[e - 1] & 1) == 0 || ++unused > track.used)
            return fault(why, n, "tracking table: chain of unused entries broken at %u", e - 1);
    }
    if (count + unused != track.used)
        return fault(why, n, "tracking table: %u entries lost", track.used - count - unused);
    if (exact && (uint32_t(expected) != S.tracked || int32_t(count) != S.live))
        return fault(why, n, "tracked bytes %u (expected %u), live %d (table %u)", S.tracked, uint32_t(expected),
                     S.live, count);
    return 1;
}

}  // namespace

int jx_mem_debug_check(int exact_tracking, char *why, size_t why_size) {
    LOCK hold(mem_lock);
    if (why != nullptr && why_size != 0) why[0] = 0;
    if (!S.initialised) return 1;
    if (!S.passthrough && !check_heap(why, why_size)) return 0;
    return check_tracking(exact_tracking, why, why_size);
}

int jx_mem_debug_free_blocks(void **payloads, uint32_t *sizes, int max) {
    LOCK hold(mem_lock);
    int count = 0;
    if (!S.initialised || S.passthrough) return 0;
    std::vector<JX_HEAP_BLOCK *> blocks;
    for (JX_HEAP_CHUNK *c = S.root; c != nullptr; c = c->next)
        for (JX_HEAP_BLOCK *b = c->first; b != nullptr; b = b->next)
            if (b->magic == block_free) blocks.push_back(b);
    std::sort(blocks.begin(), blocks.end(), [](const JX_HEAP_BLOCK *a, const JX_HEAP_BLOCK *b) {
        if (a->chunk != b->chunk) return a->chunk->sequence < b->chunk->sequence;
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
    for (JX_HEAP_BLOCK *b : blocks) {
        if (count < max) {
            payloads[count] = b->payload;
            sizes[count] = b->size;
        }
        count++;
    }
    return count;
}

const char *jx_mem_debug_name(void *ptr) {
    LOCK hold(mem_lock);
    JX_MEM_ELE *record = nullptr;
    if (S.list == nullptr || !block_lookup(ptr, &record) || record == nullptr) return nullptr;
    return record->name;
}

void jx_mem_debug_set_passthrough(int on) {
    LOCK hold(mem_lock);
    if (!S.initialised) S.passthrough_choice = on != 0;
}

int jx_mem_debug_passthrough() {
    LOCK hold(mem_lock);
    return S.initialised ? S.passthrough : S.passthrough_choice;
}

void jx_mem_debug_set_alloc_hook(JX_MEM_ALLOC_HOOK hook) {
    LOCK hold(mem_lock);
    S.alloc_hook = hook;
}
