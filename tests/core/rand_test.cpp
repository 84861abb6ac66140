// The Park-Miller generator against its published values and its seeding rules.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/jx_rand.h"

namespace {

// (16807 x state) mod (2^31 - 1) in 64-bit arithmetic: the definition itself,
// against which the 32-bit method is checked.
uint32_t reference_next(uint32_t state) { return static_cast<uint32_t>((16807ull * state) % 2147483647ull); }

}  // namespace

TEST(Rand, FirstValuesAndTheTenThousandthFromStateOne) {
    jx_rand_seed(1);
    const int32_t first[] = {16807, 282475249, 1622650073, 984943658, 1144108930};
    for (int32_t expected : first) EXPECT_EQ(jx_rand(), expected);
    jx_rand_seed(1);
    int32_t value = 0;
    for (int i = 0; i < 10000; ++i) value = jx_rand();
    EXPECT_EQ(value, 1043618065);  // Park and Miller's published check value
}

TEST(Rand, StartsFromStateOne) {
    // The first draw of a fresh process (ctest runs each case on its own).
    EXPECT_EQ(jx_rand_get_seed(), 1);
}

TEST(Rand, CartasMethodAgreesWithTheDefinition) {
    uint64_t walk = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        walk = walk * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t state = 1 + static_cast<uint32_t>((walk >> 33) % 2147483646u);
        jx_rand_seed(static_cast<int32_t>(state));
        ASSERT_EQ(static_cast<uint32_t>(jx_rand()), reference_next(state)) << "state " << state;
    }
    for (uint32_t state : {1u, 2u, 0xFFFFu, 0x10000u, 127773u, 2147483646u}) {
        jx_rand_seed(static_cast<int32_t>(state));
        EXPECT_EQ(static_cast<uint32_t>(jx_rand()), reference_next(state)) << "state " << state;
    }
}

TEST(Rand, RangeOfZeroDrawsNothing) {
    jx_rand_seed(1234);
    EXPECT_EQ(jx_rand_range(0), 0);
    EXPECT_EQ(jx_rand_get_seed(), 1234);
    EXPECT_EQ(jx_rand_range(10), static_cast<int32_t>(reference_next(1234) % 10));
    EXPECT_EQ(jx_rand_get_seed(), static_cast<int32_t>(reference_next(1234)));
    jx_rand_seed(1);
    EXPECT_EQ(jx_rand_range(0xFFFFFFFFu), 16807);
}

TEST(Rand, SeedingRules) {
    struct CASE {
        int32_t seed;
        int32_t state;
    };
    const CASE cases[] = {
        {0, 1},
        {1, 1},
        {-1, 0x7FFFFFFF},
        {static_cast<int32_t>(0x80000000u), 0},
        {static_cast<int32_t>(0x80000005u), 5},
        {0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.seed);
        jx_rand_seed(c.seed);
        EXPECT_EQ(jx_rand_get_seed(), c.state);
    }

    jx_rand_seed(0);
    const int32_t from_zero[3] = {jx_rand(), jx_rand(), jx_rand()};
    jx_rand_seed(1);
    for (int32_t v : from_zero) EXPECT_EQ(jx_rand(), v);
}

TEST(Rand, SeedsThatStickStayStuck) {
    // Kept as they always were: a state of 0 or 2^31 - 1 maps to itself.
    jx_rand_seed(static_cast<int32_t>(0x80000000u));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(jx_rand(), 0);
    jx_rand_seed(0x7FFFFFFF);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(jx_rand(), 2147483647);
}

TEST(Rand, ASavedStateGivesAStreamOfItsOwn) {
    jx_rand_seed(1);
    const int32_t game_first = jx_rand();
    const int32_t saved = jx_rand_get_seed();
    jx_rand_seed(777);  // the sound effects' own stream
    jx_rand();
    jx_rand_seed(saved);
    EXPECT_EQ(game_first, 16807);
    EXPECT_EQ(jx_rand(), 282475249);
}
