// The game program's own resource data: its string table.
#pragma once
#include <cstddef>

inline constexpr int STRING_PACK_NAME = 101;  // the data pack's file name

// Copies string `id` of the string table into `out` (cut to size - 1
// characters, always terminated); returns its length, or 0 when the table has
// no such string.
int Load_Resource_String(int id, char *out, size_t size);
