// Tracked memory manager: the private heap, the tracking list and the counters.
#include "engine/core/jx_mem.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// The tracking record of one block. `node` and `prev_node` place it in the
// tracking list, so that a release unlinks it without searching the list.
struct JX_MEM_ELE {
    void *ptr;
    uint32_t size;            // as requested
    char *name;               // untracked copy, or NULL
    JX_LIST_NODE *node;       // its node in the tracking list
    JX_LIST_NODE *prev_node;  // the node before it, or NULL at the head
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
    union {
        JX_MEM_ELE *record;       // in use: its tracking record, NULL when untracked
        JX_HEAP_BLOCK *fit_left;  // free: best-fit index
    };
    JX_HEAP_CHUNK *chunk;
    JX_HEAP_BLOCK *next;  // physical neighbours
    JX_HEAP_BLOCK *prev;
    // Unused (the best-fit index is the only list of the free blocks: a list
    // per chunk cost a release or a split two more cache misses at its
    // neighbours); they keep the header's size, part of the interface.
    JX_HEAP_BLOCK *unused[2];
    JX_HEAP_BLOCK *fit_right;  // free: best-fit index
    JX_HEAP_BLOCK *self;       // right in front of the payload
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
    JX_LIST *list;        // the tracking list
    JX_LIST_NODE *tail;   // its last node

    JX_HEAP_CHUNK *root;
    JX_HEAP_CHUNK *last_chunk;
    uint32_t next_sequence;
    // Best-fit index of the free blocks: one treap per exact size below
    // bin_limit, one for every larger size, and a bitmap of the non-empty bins.
    JX_HEAP_BLOCK *bins[bin_count + 1];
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
// realloc calls malloc, the tracking list's node operations call both).
std::recursive_mutex mem_lock;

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
// Passed-through session: every live block, with its record (NULL when
// untracked); and the blocks retired at deinit.
auto &pass_blocks = lasting<std::unordered_map<void *, JX_MEM_ELE *>>;
auto &pass_former = lasting<std::unordered_set<void *>>;

using LOCK = std::lock_guard<std::recursive_mutex>;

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
// Best-fit index: a treap of the free blocks ordered by (size, chunk creation
// order, address), so that its first block of at least a size is exactly the
// block that a search of every free list in chunk and address order would find
// first among the blocks of that smallest size. Priorities come from a hash of
// the address, so the links are the only storage it needs.

uint64_t fit_priority(const JX_HEAP_BLOCK *b) {
    uint64_t x = reinterpret_cast<uintptr_t>(b);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

bool fit_less(const JX_HEAP_BLOCK *a, const JX_HEAP_BLOCK *b) {
    if (a->size != b->size) return a->size < b->size;
    if (a->chunk != b->chunk) return a->chunk->sequence < b->chunk->sequence;
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// Splits t into the blocks before x and the blocks after it.
void fit_split(JX_HEAP_BLOCK *t, const JX_HEAP_BLOCK *x, JX_HEAP_BLOCK **left, JX_HEAP_BLOCK **right) {
    if (t == nullptr) {
        *left = *right = nullptr;
    } else if (fit_less(t, x)) {
        fit_split(t->fit_right, x, &t->fit_right, right);
        *left = t;
    } else {
        fit_split(t->fit_left, x, left, &t->fit_left);
        *right = t;
    }
}

JX_HEAP_BLOCK *fit_join(JX_HEAP_BLOCK *a, JX_HEAP_BLOCK *b) {
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    if (fit_priority(a) > fit_priority(b)) {
        a->fit_right = fit_join(a->fit_right, b);
        return a;
    }
    b->fit_left = fit_join(a, b->fit_left);
    return b;
}

JX_HEAP_BLOCK *fit_insert_at(JX_HEAP_BLOCK *t, JX_HEAP_BLOCK *x) {
    if (t == nullptr) return x;
    if (fit_priority(x) > fit_priority(t)) {
        fit_split(t, x, &x->fit_left, &x->fit_right);
        return x;
    }
    if (fit_less(x, t))
        t->fit_left = fit_insert_at(t->fit_left, x);
    else
        t->fit_right = fit_insert_at(t->fit_right, x);
    return t;
}

JX_HEAP_BLOCK *fit_erase_at(JX_HEAP_BLOCK *t, JX_HEAP_BLOCK *x) {
    if (t == nullptr) return nullptr;
    if (t == x) return fit_join(t->fit_left, t->fit_right);
    if (fit_less(x, t))
        t->fit_left = fit_erase_at(t->fit_left, x);
    else
        t->fit_right = fit_erase_at(t->fit_right, x);
    return t;
}

uint32_t bin_of(uint32_t size) { return size < bin_limit ? size / JX_MEM_GRANULE : bin_count; }

void fit_insert(JX_HEAP_BLOCK *b) {
    uint32_t k = bin_of(b->size);
    b->fit_left = b->fit_right = nullptr;
    S.bins[k] = fit_insert_at(S.bins[k], b);
    if (k < bin_count) {
        S.bin_bits[k / 64] |= uint64_t(1) << (k % 64);
        S.bin_summary |= uint64_t(1) << (k / 64);
    }
}

void fit_erase(JX_HEAP_BLOCK *b) {
    uint32_t k = bin_of(b->size);
    S.bins[k] = fit_erase_at(S.bins[k], b);
    b->fit_left = b->fit_right = nullptr;
    if (k < bin_count && S.bins[k] == nullptr) {
        S.bin_bits[k / 64] &= ~(uint64_t(1) << (k % 64));
        if (S.bin_bits[k / 64] == 0) S.bin_summary &= ~(uint64_t(1) << (k / 64));
    }
}

void fit_reset() {
    std::memset(S.bins, 0, sizeof S.bins);
    std::memset(S.bin_bits, 0, sizeof S.bin_bits);
    S.bin_summary = 0;
}

JX_HEAP_BLOCK *leftmost(JX_HEAP_BLOCK *t) {
    while (t != nullptr && t->fit_left != nullptr) t = t->fit_left;
    return t;
}

JX_HEAP_BLOCK *tree_lower_bound(JX_HEAP_BLOCK *t, uint64_t size) {
    JX_HEAP_BLOCK *found = nullptr;
    while (t != nullptr) {
        if (t->size >= size) {
            found = t;
            t = t->fit_left;
        } else {
            t = t->fit_right;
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
        if (bits != 0) return leftmost(S.bins[w * 64 + std::countr_zero(bits)]);
        uint64_t words = w + 1 < 64 ? S.bin_summary & (~uint64_t(0) << (w + 1)) : 0;
        if (words != 0) {
            uint32_t w2 = std::countr_zero(words);
            return leftmost(S.bins[w2 * 64 + std::countr_zero(S.bin_bits[w2])]);
        }
    }
    return leftmost(S.bins[bin_count]);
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

void range_insert(const CHUNK_RANGE &r) {
    auto at = std::lower_bound(chunk_ranges().begin(), chunk_ranges().end(), r.begin,
                               [](const CHUNK_RANGE &x, uintptr_t v) { return x.begin < v; });
    chunk_ranges().insert(at, r);
}

// The range (live or released) that holds an address, or NULL.
CHUNK_RANGE *range_of(const void *p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    auto at = std::upper_bound(chunk_ranges().begin(), chunk_ranges().end(), a,
                               [](uintptr_t v, const CHUNK_RANGE &x) { return v < x.begin; });
    if (at == chunk_ranges().begin()) return nullptr;
    --at;
    return a < at->end ? &*at : nullptr;
}

int chunk_add(uint32_t capacity) {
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
    note_heap_peak();
    return 1;
}

JX_HEAP_BLOCK *best_fit(uint32_t r) {
    JX_HEAP_BLOCK *b = fit_lower_bound(r);
    if (b == nullptr || b->size == r) return b;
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
        S.heap_used += r + H;
        S.heap_free -= r + H;
    } else {
        S.heap_used += b->size;
        S.heap_free -= b->size;
    }
    b->magic = block_in_use;
    b->record = nullptr;
    b->fit_right = nullptr;
    note_heap_peak();
    return b->payload;
}

void *heap_alloc(uint32_t size) {
    uint32_t r;
    if (!round_request(size, &r)) return nullptr;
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
}

void heap_release(JX_HEAP_BLOCK *b) {
    S.heap_used -= b->size;
    S.heap_free += b->size;
    b->magic = block_free;
    b->record = nullptr;
    b->fit_right = nullptr;
    // A release touches only the block, its two neighbours and the best-fit
    // index.
    JX_HEAP_BLOCK *f = b->prev;
    JX_HEAP_BLOCK *cur = b;
    if (f != nullptr && f->magic == block_free) {
        fit_erase(f);
        physical_unlink(b);
        f->size += b->size + H;
        forget_header(b);
        S.heap_free += H;
        S.heap_used -= H;
        cur = f;
    }
    JX_HEAP_BLOCK *n = cur->next;
    if (n != nullptr && n->magic == block_free) {
        absorb_next(cur, n);
        S.heap_free += H;
        S.heap_used -= H;
    }
    fit_insert(cur);
}

// Cuts the payload of b beyond r bytes into a block of its own and releases it.
void cut_tail(JX_HEAP_BLOCK *b, uint32_t r) {
    JX_HEAP_BLOCK *t = make_header(b->payload + r, b->size - r - H, b->chunk, block_in_use);
    physical_insert_after(b, t);
    b->size = r;
    heap_release(t);
}

void *heap_resize(JX_HEAP_BLOCK *b, uint32_t size) {
    uint32_t r;
    if (!round_request(size, &r)) return nullptr;
    uint32_t s = b->size;
    if (r == s) return b->payload;
    if (r < s) {
        if (s > uint64_t(r) + H) cut_tail(b, r);
        return b->payload;
    }
    JX_HEAP_BLOCK *n = b->next;
    if (n != nullptr && n->magic == block_free && r <= uint64_t(s) + n->size + H) {
        S.heap_free -= n->size;
        S.heap_used += n->size;
        absorb_next(b, n);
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
    fit_reset();
}

// Returns the memory of a former session to the C library.
void release_retired() {
    for (const CHUNK_RANGE &r : chunk_ranges())
        if (r.chunk == nullptr) std::free(reinterpret_cast<void *>(r.begin));
    std::erase_if(chunk_ranges(), [](const CHUNK_RANGE &r) { return r.chunk == nullptr; });
}

// ---------------------------------------------------------------------------
// Blocks of the session: from the private heap or passed to the C library.
//
// A bare block is only a payload (names, untracked blocks of the list module).
// A tracked block carries its bookkeeping, the tracking record and its list
// node, in one JX_MEM_BOOK: on the heap in front of the payload inside the
// same heap block, so that a tracked allocation is one heap operation; passed
// through, in a C block of its own, so that the payload is exactly what the
// caller asked for and AddressSanitizer guards both of its ends.

struct JX_MEM_BOOK {
    JX_MEM_ELE record;
    JX_LIST_NODE node;
    void *reserved;
    JX_HEAP_BLOCK *self;  // on the heap: the header, right in front of the payload
};
static_assert(sizeof(JX_MEM_BOOK) == JX_MEM_BOOKKEEPING_SIZE);
static_assert(offsetof(JX_MEM_BOOK, record) == 0);

constexpr uint32_t B = JX_MEM_BOOKKEEPING_SIZE;

JX_MEM_BOOK *book_of(JX_MEM_ELE *record) { return reinterpret_cast<JX_MEM_BOOK *>(record); }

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
    JX_HEAP_BLOCK *b;
    std::memcpy(&b, static_cast<const uint8_t *>(p) - sizeof b, sizeof b);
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
// The tracking list. Its nodes are linked and unlinked here, as the list
// module would, but through the records' back links, so that neither
// appending nor removing walks the list. A node lives in its record's
// bookkeeping; the tracked bytes count it as the list module's untracked node.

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

// Keeps the list's own tail pointer right when its header has one.
template <typename LIST>
void set_list_tail(LIST *list, JX_LIST_NODE *tail) {
    if constexpr (requires { list->tail; }) list->tail = tail;
}

void tracking_append(JX_MEM_ELE *record) {
    JX_LIST_NODE *node = &book_of(record)->node;
    node->owns_data = 0;
    node->data = record;
    node->next = nullptr;
    record->node = node;
    record->prev_node = S.tail;
    if (S.tail != nullptr)
        S.tail->next = node;
    else
        S.list->head = node;
    S.tail = node;
    set_list_tail(S.list, node);
    S.list->count++;
    S.tracked += JX_MEM_LIST_NODE_SIZE;
}

void tracking_unlink(JX_MEM_ELE *record) {
    JX_LIST_NODE *node = record->node;
    JX_LIST_NODE *prev = record->prev_node;
    if (prev != nullptr)
        prev->next = node->next;
    else
        S.list->head = node->next;
    if (node->next != nullptr)
        static_cast<JX_MEM_ELE *>(node->next->data)->prev_node = prev;
    else
        S.tail = prev;
    set_list_tail(S.list, S.tail);
    if (S.list->iterator == node) S.list->iterator = node->next;
    S.list->count--;
    S.tracked -= JX_MEM_LIST_NODE_SIZE;
}

// After its bookkeeping was copied elsewhere (a moved block), points the list
// and the record's node at the copy.
void tracking_moved(JX_MEM_ELE *record, JX_LIST_NODE *old_node) {
    JX_LIST_NODE *node = &book_of(record)->node;
    record->node = node;
    node->data = record;
    if (record->prev_node != nullptr)
        record->prev_node->next = node;
    else
        S.list->head = node;
    if (node->next != nullptr)
        static_cast<JX_MEM_ELE *>(node->next->data)->prev_node = node;
    else
        S.tail = node;
    set_list_tail(S.list, S.tail);
    if (S.list->iterator == old_node) S.list->iterator = node;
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
    book->record = JX_MEM_ELE{p, size, nullptr, nullptr, nullptr};
    book->reserved = nullptr;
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
        JX_LIST_NODE *old_node = record->node;
        auto *bp = static_cast<uint8_t *>(heap_resize(header_of_book(record), tracked_bytes(size)));
        if (bp == nullptr) return nullptr;
        if (bp != reinterpret_cast<uint8_t *>(record)) {
            auto *book = reinterpret_cast<JX_MEM_BOOK *>(bp);
            record = &book->record;
            book->self = header_of_book(record);
            book->self->record = record;
            record->ptr = bp + B;
            tracking_moved(record, old_node);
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
    S.tail = nullptr;
    return 1;
}

int jx_mem_deinit() {
    LOCK hold(mem_lock);
    if (!S.initialised) return 1;
    if (debug_shown()) {
        for (JX_LIST_NODE *n = S.list->head; n != nullptr; n = n->next) {
            auto *record = static_cast<JX_MEM_ELE *>(n->data);
            char text[JX_ERROR_DETAIL_SIZE];
            std::snprintf(text, sizeof text, "Pointer not freed before exit! Name: '%s' Size: '%d'",
                          record->name != nullptr ? record->name : "", as_signed(record->size));
            jx_dsp_message(text, "Memory Info", 0);
        }
    }
    // The nodes live in the bookkeeping of the blocks left: unlink them here,
    // as the list's clear would release them, and let the list go.
    while (S.list->head != nullptr) tracking_unlink(static_cast<JX_MEM_ELE *>(S.list->head->data));
    jx_list_destroy(S.list);
    S.list = nullptr;
    S.tail = nullptr;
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

// In-order walk of the best-fit index: sorted, and every node a free block.
int check_fit(JX_HEAP_BLOCK *t, uint32_t bin, const JX_HEAP_BLOCK **last, uint64_t *count, int depth, char *why,
              size_t n) {
    if (t == nullptr) return 1;
    if (depth > 200) return fault(why, n, "best-fit index too deep");
    if (!check_fit(t->fit_left, bin, last, count, depth + 1, why, n)) return 0;
    if (t->magic != block_free || t->self != t)
        return fault(why, n, "best-fit index holds a block that is not free (%p)", static_cast<void *>(t));
    if (bin_of(t->size) != bin)
        return fault(why, n, "block %p of size %u is in bin %u", static_cast<void *>(t), t->size, bin);
    if (*last != nullptr && !fit_less(*last, t))
        return fault(why, n, "best-fit index out of order at %p", static_cast<void *>(t));
    *last = t;
    ++*count;
    return check_fit(t->fit_right, bin, last, count, depth + 1, why, n);
}

int check_heap(char *why, size_t n) {
    uint64_t used = 0;
    uint64_t free_bytes = 0;
    uint64_t free_count = 0;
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
            if (b->size % JX_MEM_GRANULE != 0)
                return fault(why, n, "block %p: size %u not a multiple of the granule", static_cast<void *>(b),
                             b->size);
            used += H;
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
        const JX_HEAP_BLOCK *last = nullptr;
        if (!check_fit(S.bins[k], k, &last, &indexed, 0, why, n)) return 0;
        if (k < bin_count && ((S.bin_bits[k / 64] >> (k % 64)) & 1) != (S.bins[k] != nullptr))
            return fault(why, n, "bin %u: bitmap disagrees", k);
    }
    for (uint32_t w = 0; w < bin_count / 64; w++)
        if (((S.bin_summary >> w) & 1) != (S.bin_bits[w] != 0))
            return fault(why, n, "bin summary disagrees at word %u", w);
    if (indexed != free_count)
        return fault(why, n, "best-fit index holds %llu blocks, the heap %llu free ones",
                     static_cast<unsigned long long>(indexed), static_cast<unsigned long long>(free_count));
    if (chunks != S.chunk_count || uint32_t(used) != S.heap_used || uint32_t(free_bytes) != S.heap_free)
        return fault(why, n, "counters: chunks %u/%u, used %u/%u, free %u/%u", S.chunk_count, chunks, S.heap_used,
                     uint32_t(used), S.heap_free, uint32_t(free_bytes));
    return 1;
}

int check_tracking(int exact, char *why, size_t n) {
    if (S.list == nullptr) return 1;
    uint32_t count = 0;
    uint64_t expected = 0;
    JX_LIST_NODE *prev = nullptr;
    for (JX_LIST_NODE *node = S.list->head; node != nullptr; prev = node, node = node->next) {
        count++;
        auto *record = static_cast<JX_MEM_ELE *>(node->data);
        JX_MEM_ELE *found = nullptr;
        if (record->node != node || record->prev_node != prev)
            return fault(why, n, "record %u: back links do not match the list", count);
        if (!block_lookup(record->ptr, &found) || found != record)
            return fault(why, n, "record %u: its block is not live or not indexed to it", count);
        expected += record->size + JX_MEM_RECORD_SIZE + JX_MEM_LIST_NODE_SIZE;
        if (record->name != nullptr) expected += std::strlen(record->name) + 1;
    }
    if (prev != S.tail || count != S.list->count) return fault(why, n, "tracking list: tail or count stale");
    if (exact && (uint32_t(expected) != S.tracked || int32_t(count) != S.live))
        return fault(why, n, "tracked bytes %u (expected %u), live %d (list %u)", S.tracked, uint32_t(expected), S.live,
                     count);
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
