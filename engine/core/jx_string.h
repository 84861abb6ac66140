// Engine strings (NUL-terminated 8-bit texts in tracked heap blocks) and the
// engine's Park-Miller random generator.
//
// Reports follow the error module's convention under the config given to
// jx_string_init (String 0 no memory, 1 length over 16 bits, 2 destroying NULL,
// 3 a NULL string).
#pragma once
#include <cstdint>
#include "engine/core/jx_module.h"

int jx_string_init(JX_MODULE_CONFIG *config);   // registers "String"; 1
int jx_string_deinit();                         // 1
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

// Park-Miller minimal standard generator (16807 x state mod 2^31 - 1), state
// initially 1; one process-wide stream, used on the main thread only.
// The next value: 1 to 2147483646 for a state in that range.
int32_t jx_rand();
// jx_rand() modulo n; 0 for n == 0, drawing nothing.
int32_t jx_rand_range(uint32_t n);
// 0 sets the state to 1; any other seed sets it to the seed's low 31 bits
// (0x80000000 and 0x7FFFFFFF then stick at 0 and 2147483647).
void jx_rand_seed(int32_t seed);
// The current state (save it to keep a stream of one's own, put it back with
// jx_rand_seed).
int32_t jx_rand_get_seed();
