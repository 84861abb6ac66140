// libFuzzer entry for the palette file reader: each input becomes "input.pal"
// of the private folder and is read with jx_pal_load, then freed.
#include <cstddef>
#include <cstdint>

#include "engine/bitmap/jx_palette.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!jx_fuzz_ready() || !jx_fuzz_write("input.pal", data, size)) return 0;
    if (JX_PALETTE *p = jx_pal_load("input.pal")) jx_pal_free(p);
    return 0;
}
