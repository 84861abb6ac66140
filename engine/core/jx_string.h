// Engine strings (NUL-terminated 8-bit texts in tracked heap blocks) and the
// engine's Park-Miller random generator.
#pragma once
#include <cstdint>
#include "engine/core/jx_module.h"

int jx_string_init(JX_MODULE_CONFIG *config);   // registers "String"; 1
int jx_string_deinit();
// Heap copy of `length` bytes of `source` (0: its whole length + 1); 1, or 0.
int jx_string_create(char **result, const char *source, uint32_t length);
int jx_string_destroy(char *string);
void jx_string_copy(char *dest, const char *source);
uint32_t jx_string_length(const char *string);
void jx_string_trim(char *string);

// Park-Miller minimal standard generator, state initially 1.
int32_t jx_rand();
int32_t jx_rand_range(uint32_t n);
void jx_rand_seed(int32_t seed);
int32_t jx_rand_get_seed();
