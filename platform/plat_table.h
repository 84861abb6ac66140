// Platform: the check that a concern's table is complete.
//
// Every concern is a record that holds function pointers only. A table is
// complete when no entry is NULL; the accessors' _use functions refuse any
// other, so that callers never test an entry before calling it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// 1 when every entry of the function-pointer record `table` is set; 0 for a
// NULL table or any NULL entry. T must hold function pointers and nothing else.
template <typename T>
inline int jx_plat_table_complete(const T *table)
{
    using ENTRY = void (*)();
    static_assert(sizeof(T) % sizeof(ENTRY) == 0, "a concern table holds function pointers only");
    if (table == nullptr) return 0;
    for (size_t offset = 0; offset < sizeof(T); offset += sizeof(ENTRY)) {
        ENTRY entry;
        std::memcpy(&entry, reinterpret_cast<const unsigned char *>(table) + offset, sizeof entry);
        if (entry == nullptr) return 0;
    }
    return 1;
}
