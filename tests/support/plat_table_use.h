// The _use contract that every platform concern keeps, checked the same way
// for each: an incomplete table is refused and changes nothing; a complete one
// is installed and the one it replaced is returned; NULL brings back the real
// table.
#pragma once
#include <gtest/gtest.h>

// `get` and `use` are the concern's accessor and _use function; `incomplete`
// lacks an entry, `other` is a complete table that is not the real one. The
// real table is current before and after.
template <typename T>
void jx_expect_plat_use_contract(const T *(*get)(), const T *(*use)(const T *), const T &incomplete, const T *other) {
    const T *real = get();
    EXPECT_EQ(use(&incomplete), nullptr);
    EXPECT_EQ(get(), real);
    EXPECT_EQ(use(other), real);
    EXPECT_EQ(get(), other);
    EXPECT_EQ(use(nullptr), other);
    EXPECT_EQ(get(), real);
}
