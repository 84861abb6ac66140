// The engine's Park-Miller random generator (see jx_rand.h).
#include "engine/core/jx_rand.h"

namespace {

// The generator's state; it starts at 1 on every run.
uint32_t rand_state = 1;

}  // namespace

// Park-Miller minimal standard generator, state = 16807 x state mod (2^31 - 1),
// by Carta's method in 32-bit unsigned arithmetic.
int32_t jx_rand() {
    uint32_t lo = 16807u * (rand_state & 0xFFFFu);
    const uint32_t hi = 16807u * (rand_state >> 16);
    lo += (hi & 0x7FFFu) << 16;
    if (lo > 0x7FFFFFFFu) lo = (lo & 0x7FFFFFFFu) + 1;
    lo += hi >> 15;
    if (lo > 0x7FFFFFFFu) lo = (lo & 0x7FFFFFFFu) + 1;
    rand_state = lo;
    return static_cast<int32_t>(lo);
}

int32_t jx_rand_range(uint32_t n) {
    if (n == 0) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(jx_rand()) % n);
}

// A seed whose low 31 bits are 0 (0x80000000) or 2^31 - 1 is a fixed point of
// the generator: it then returns that value for ever. Callers rely on seeding
// as it has always been, so such seeds are kept.
void jx_rand_seed(int32_t seed) { rand_state = seed == 0 ? 1u : (static_cast<uint32_t>(seed) & 0x7FFFFFFFu); }

int32_t jx_rand_get_seed() { return static_cast<int32_t>(rand_state); }
