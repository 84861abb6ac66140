// Platform: the check that a concern's table is complete, and the choice of
// the table a concern runs on.
//
// Every concern is a record that holds function pointers only. A table is
// complete when no entry is NULL; the accessors' _use functions refuse any
// other, so that callers never test an entry before calling it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// 1 when every entry of the function-pointer record `table` is set; 0 for a
// NULL table or any NULL entry. T must hold function pointers and nothing else.
template <typename T>
inline int jx_plat_table_complete(const T *table) {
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

// What every concern's _use function does: installs `table` in `current`, or
// the concern's `real` table for NULL, and returns the table it replaces; an
// incomplete table is refused with NULL and changes nothing. The exchange
// publishes the table to the threads that read `current` with acquire.
template <typename T>
inline const T *jx_plat_table_use(std::atomic<const T *> *current, const T *real, const T *table) {
    if (table == nullptr) table = real;
    if (!jx_plat_table_complete(table)) return nullptr;
    return current->exchange(table, std::memory_order_acq_rel);
}
