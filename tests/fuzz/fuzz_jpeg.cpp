// libFuzzer entry for the JPEG reader: each input is decoded from memory by
// jx_jpg_decode (the second half of jx_jpg_load) and the picture freed.
#include <cstddef>
#include <cstdint>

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
    JX_BITMAP b{};
    if (jx_jpg_decode(&b, data, size)) jx_bit_free(&b);
    return 0;
}
