// The OpenGL back end's heap wrappers, also used by the game's particle
// system: blocks of the engine heap whose failure is fatal.
//
// `file` and `line` are the caller's (__FILE__, __LINE__); they appear only in
// the failure message "gen_mem_malloc (%s %i): cant allocate enough memory for
// %s" given to gen_error, which ends the program. Main thread only.
#pragma once
#include <cstdint>

// A block of `size` bytes named `name` (its debug name), never NULL.
void *gen_mem_malloc(const char *file, int line, uint32_t size, const char *name);
// Releases a block (NULL is ignored).
void gen_mem_free(const char *file, int line, void *block);
// Resizes an array of *count elements of `element_size` bytes to `new_count`;
// the grown part is zeroed; *count becomes new_count. Equal counts return the
// block unchanged. A failed resize (or a size past 32 bits) is fatal.
void *gen_mem_realloc(const char *file, int line, void *block, uint32_t *count, uint32_t new_count,
                      uint32_t element_size, const char *name);
