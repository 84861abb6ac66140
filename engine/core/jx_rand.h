// The engine's random numbers.
#pragma once
#include <cstdint>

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
