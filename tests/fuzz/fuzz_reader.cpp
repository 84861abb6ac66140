// libFuzzer entry for one picture reader (chosen at build time by
// JX_FUZZ_READER_pcx, _tga or _png): each input is written as a bare-named
// file of the private folder (fuzz_support.h) and read back through the
// reader with the palette option, then freed. Refusal messages are swallowed.
#include <cstddef>
#include <cstdint>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_png.h"
#include "fuzz/fuzz_support.h"

namespace {

// Inputs that declare more than this many pixels are passed over: the readers
// accept pictures up to 32767 x 32767 (their size checks have unit tests),
// and zero-filling gigabytes would only slow the search down.
constexpr uint64_t MAX_PIXELS = 1u << 20;

[[maybe_unused]] uint64_t le16(const uint8_t *p) { return p[0] | p[1] << 8; }
[[maybe_unused]] uint64_t be32(const uint8_t *p) { return uint64_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

#if defined(JX_FUZZ_READER_pcx)
const char *const NAME = "input.pcx";
int read_picture(JX_BITMAP *b) { return jx_bit_load_pcx(b, NAME, JX_BIT_LOAD_PALETTE); }
uint64_t declared_pixels(const uint8_t *d, size_t n) { return n < 12 ? 0 : (le16(d + 8) + 1) * (le16(d + 10) + 1); }
#elif defined(JX_FUZZ_READER_tga)
const char *const NAME = "input.tga";
int read_picture(JX_BITMAP *b) { return jx_bit_load_tga(b, NAME, JX_BIT_LOAD_PALETTE); }
uint64_t declared_pixels(const uint8_t *d, size_t n) { return n < 16 ? 0 : le16(d + 12) * le16(d + 14); }
#else
const char *const NAME = "input.png";
int read_picture(JX_BITMAP *b) { return jx_png_load(b, NAME, JX_BIT_LOAD_PALETTE); }
uint64_t declared_pixels(const uint8_t *d, size_t n) { return n < 24 ? 0 : be32(d + 16) * be32(d + 20); }
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!jx_fuzz_ready() || declared_pixels(data, size) > MAX_PIXELS || !jx_fuzz_write(NAME, data, size)) return 0;
    JX_BITMAP b{};
    if (read_picture(&b)) jx_bit_free(&b);
    return 0;
}
