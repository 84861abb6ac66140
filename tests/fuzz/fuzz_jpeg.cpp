// libFuzzer entry for the JPEG reader: each input is decoded from memory by
// jx_jpg_decode (the second half of jx_jpg_load) and the picture freed. It
// is decoded at every level of fast paths the processor has, which must
// agree with the plain path in the result and every byte (a trap if not).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_jpg.h"

namespace {

// Inputs with a frame header of more than this many pixels are passed over:
// the reader accepts pictures up to 32767 x 32767 (its size checks have unit
// tests), and zero-filling gigabytes would only slow the search down. Every
// FF C0 is taken for one, wherever it stands.
constexpr uint64_t MAX_PIXELS = 1u << 20;

uint64_t largest_frame(const uint8_t *d, size_t n) {
    uint64_t largest = 0;
    for (size_t i = 0; i + 9 <= n; i++)
        if (d[i] == 0xFF && d[i + 1] == 0xC0) {
            uint64_t h = uint64_t{d[i + 5]} << 8 | d[i + 6], w = uint64_t{d[i + 7]} << 8 | d[i + 8];
            if (w * h > largest) largest = w * h;
        }
    return largest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (largest_frame(data, size) > MAX_PIXELS) return 0;
    static const int best = jx_jpg_set_fast_paths(99);
    jx_jpg_set_fast_paths(0);
    JX_BITMAP plain{};
    int plain_ok = jx_jpg_decode(&plain, data, size);
    for (int level = 1; level <= best; level++) {
        jx_jpg_set_fast_paths(level);
        JX_BITMAP b{};
        int ok = jx_jpg_decode(&b, data, size);
        if (ok != plain_ok ||
            (ok && (b.w != plain.w || b.h != plain.h ||
                    memcmp(b.pixels, plain.pixels, static_cast<size_t>(b.w) * static_cast<size_t>(b.h) * 3) != 0)))
            __builtin_trap();
        if (ok) jx_bit_free(&b);
    }
    if (plain_ok) jx_bit_free(&plain);
    return 0;
}
