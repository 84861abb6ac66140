// Heap blocks of the OpenGL back end: the engine heap, with fatal failures.
#include "engine/gl/gen_mem.h"

#include <cstring>

#include "engine/core/jx_mem.h"
#include "engine/gl/gen_info.h"

namespace {
// Passes allocation, resizing and release on to the engine heap and turns a failed request into a
// fatal error. Both allocating paths end in this helper, whose gen_error call exits the program;
// its text says gen_mem_malloc even when a resize failed.
[[noreturn]] void out_of_memory(const char *file, int line, const char *name) {
    gen_error("gen_mem_malloc (%s %i): cant allocate enough memory for %s", file ? file : "", line, name ? name : "");
}
}  // namespace

void *gen_mem_malloc(const char *file, int line, uint32_t size, const char *name) {
    void *block = jx_mem_malloc(size);
    if (!block) out_of_memory(file, line, name);
    if (name) jx_mem_name(block, name);
    return block;
}

void gen_mem_free(const char *, int, void *block) {
    if (block) jx_mem_free(block);
}

void *gen_mem_realloc(const char *file, int line, void *block, uint32_t *count, uint32_t new_count,
                      uint32_t element_size, const char *name) {
    // A NULL count stands for 0 old elements, so the whole result is then zeroed.
    uint32_t old_count = count ? *count : 0;
    if (new_count == old_count) return block;
    // Widened before multiplying: 70000 elements of 70000 bytes make 4900000000, which 32 bits
    // would wrap to 605032704.
    uint64_t bytes = uint64_t{new_count} * element_size;
    if (bytes > UINT32_MAX) out_of_memory(file, line, name);
    void *grown =
        block ? jx_mem_realloc(block, static_cast<uint32_t>(bytes)) : jx_mem_malloc(static_cast<uint32_t>(bytes));
    // NULL is accepted for zero bytes, so shrinking to 0 elements is not fatal.
    if (!grown && bytes) out_of_memory(file, line, name);
    if (new_count > old_count)
        std::memset(static_cast<uint8_t *>(grown) + uint64_t{old_count} * element_size, 0,
                    (uint64_t{new_count} - old_count) * element_size);
    if (count) *count = new_count;
    return grown;
}
