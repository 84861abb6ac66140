// Engine strings: NUL-terminated 8-bit texts in tracked heap blocks.
//
// Reports follow the error module's convention under the config given to
// jx_string_init (String 0 no memory, 1 length over 16 bits, 2 destroying NULL,
// 3 a NULL string).
#pragma once
#include <cstdint>
#include "engine/core/jx_module.h"

int jx_string_init(JX_MODULE_CONFIG *config);  // registers "String"; 1
int jx_string_deinit();                        // 1
// Stores in *result a heap copy of `length` bytes of `source` with a terminator
// at index `length` (bytes past the source's terminator are zeros); length 0
// copies the whole source (length becomes its strlen + 1). Returns 1; 0 with
// *result NULL for length 0 with a NULL source (no report), a length over
// 65535 (String 1) or no memory (String 0). A NULL source with a length gives
// an empty text in a block of length + 1 bytes.
int jx_string_create(char **result, const char *source, uint32_t length);
// Releases a string made by jx_string_create; 1, or 0 for NULL (String 2).
int jx_string_destroy(char *string);
// Copies source with its terminator into dest (NULL either: String 3, no copy).
void jx_string_copy(char *dest, const char *source);
// Bytes before the terminator (NULL: String 3, 0).
uint32_t jx_string_length(const char *string);
// Removes trailing, then leading blanks (32 only; tabs stay) in place
// (NULL: String 3).
void jx_string_trim(char *string);
