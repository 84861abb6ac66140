// Baseline JPEG reader.
#include "engine/bitmap/jx_jpg.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define JX_JPG_AVX2 1  // a transform for processors with AVX2, chosen at run time
#endif

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"

namespace {

constexpr int MAX_COMPONENTS = 3;
constexpr int QUANT_TABLES = 3;
constexpr int HUFFMAN_TABLES = 4;  // of each class
constexpr int MAX_SAMPLING = 4;
constexpr int FAST_BITS = 9;  // Huffman codes up to this long are found in one look-up
constexpr int MAX_DC_CATEGORY = 15;
constexpr int32_t MAX_DC_VALUE = 32767;  // what a 16-bit coefficient holds
constexpr int64_t ROUNDING_BIAS = 4096;  // added to the scaled DC term, which reaches the output / 8:
                                         // half a level, so that the final >> 10 rounds

// Marker codes (the byte after FF).
constexpr uint8_t SOF0 = 0xC0, DHT = 0xC4, RST0 = 0xD0, RST7 = 0xD7, SOI = 0xD8, EOI = 0xD9, SOS = 0xDA, DQT = 0xDB,
                  DRI = 0xDD, TEM = 0x01;

// Natural (row-major) position of each zig-zag index (T.81 figure A.6).
constexpr uint8_t natural_of[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A Huffman table, decoded per code length (T.81 Annex F.2.2.3) behind a
// look-up of the codes up to FAST_BITS long.
struct JPG_HUFFMAN {
    int defined;
    int count;  // symbols held
    uint8_t symbols[256];
    int32_t maxcode[17];            // largest code of each length 1..16; -1: none of that length
    int32_t valptr[17];             // symbol index of a code of that length, minus the code
    uint16_t fast[1 << FAST_BITS];  // length << 8 | symbol; 0: the code is longer
    // A symbol with its extra bits, where code and bits fit FAST_BITS
    // together: value x 65536 + zero run x 256 + bits used; EOB and ZRL (a DC
    // category 0) with value 0; 0: not held (a longer code, other symbols
    // without bits, or too many extra bits).
    int32_t fast_ac[1 << FAST_BITS];
};

// The dequantisation table of one number, in zig-zag order, multiplied by
// 1024 and by the scale of its frequency pair.
struct JPG_QUANT {
    int defined;
    int64_t scaled[64];
    int32_t narrow[64];        // the same values where they fit 32 bits (others unused)
    int32_t narrow_limit[64];  // the largest coefficient whose product stays within the narrow bounds
};

struct JPG_COMPONENT {
    uint8_t h, v;       // sampling factors
    uint8_t quant;      // quantisation table number
    uint8_t dc, ac;     // Huffman table numbers, from the scan header
    int32_t predictor;  // DC value of the previous block
};

// The entropy-coded data and the bits taken from it, most significant first.
struct JPG_BITS {
    const uint8_t *data;
    size_t size;
    size_t pos;
    uint64_t buffer;  // the next `count` bits, from the top
    int count;
    int64_t padding;  // 0 bits fed in past the end of the data (at a marker or the end)
};

// The decoder state of one call.
struct JX_JPG_STATE {
    const uint8_t *data;
    size_t size;
    size_t pos;
    int have_frame;
    int scan_done;
    int32_t width, height;
    int components;
    int h_max, v_max;
    int32_t mcu_w, mcu_h;  // pixels
    uint32_t restart_interval;
    JPG_COMPONENT comp[MAX_COMPONENTS];
    JPG_QUANT quant[QUANT_TABLES];
    JPG_HUFFMAN dc[HUFFMAN_TABLES];
    JPG_HUFFMAN ac[HUFFMAN_TABLES];
    JPG_BITS bits;
    uint8_t *pixels;  // width x height x 3, red, green, blue
};

// The paths taken (jx_jpg_set_fast_paths): 0 plain only, 1 the narrow path
// with SSE2, 2 its transform with AVX2; -1 until the first decoding picks
// the best the processor has.
int fast_paths = -1;

int best_fast_paths() {
#if defined(__SSE2__)
#if defined(JX_JPG_AVX2)
    if (__builtin_cpu_supports("avx2")) return 2;
#endif
    return 1;
#else
    return 0;
#endif
}

uint32_t be16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// ---- tables ----

// The scale of frequency k that the fast butterfly leaves out (its output for
// frequency k is cos(k pi / 16) of the true one): 1 / cos(k pi / 16) in 2.14
// fixed point, 1 for k = 0.
constexpr int64_t frequency_scale[8] = {16384, 16705, 17734, 19705, 23170, 29490, 42813, 83982};

// The bounds within which the 32-bit transform gives the 64-bit one's
// results: with the scaled DC term (bias included) within 2^22 and every
// other value within 2^19, no sum or product of either pass leaves 31 bits
// (interval arithmetic through both passes: the largest is 0.71 x 2^31).
constexpr int32_t NARROW_DC = 1 << 22, NARROW_AC = 1 << 19;

// Each value x 1024 x the scales of its horizontal and vertical frequency.
void fold_quant(JPG_QUANT *q, const uint8_t *values) {
    for (int k = 0; k < 64; k++) {
        int64_t scale = frequency_scale[natural_of[k] % 8] * frequency_scale[natural_of[k] / 8];
        q->scaled[k] = (values[k] * 1024 * scale + (int64_t{1} << 27)) >> 28;
        int64_t bound = k == 0 ? NARROW_DC - ROUNDING_BIAS : NARROW_AC;
        int64_t limit = q->scaled[k] ? bound / q->scaled[k] : MAX_DC_VALUE;
        q->narrow_limit[k] = static_cast<int32_t>(std::min<int64_t>(limit, MAX_DC_VALUE));
        q->narrow[k] = static_cast<int32_t>(std::min<int64_t>(q->scaled[k], NARROW_DC));
    }
    q->defined = 1;
}

// DQT: 8-bit tables numbered 0..2.
int read_dqt(JX_JPG_STATE *s, const uint8_t *p, size_t n) {
    while (n >= 65) {
        uint8_t precision = p[0] >> 4, number = p[0] & 15;
        if (precision != 0 || number >= QUANT_TABLES) return 0;
        fold_quant(&s->quant[number], p + 1);
        p += 65;
        n -= 65;
    }
    return 1;
}

// The combined AC entries of one code of `length` bits whose look-up entries
// start at `first`: every continuation that holds all its extra bits.
void fill_fast_ac(JPG_HUFFMAN *t, int first, int length, uint8_t symbol) {
    int run = symbol >> 4, size = symbol & 15, used = length + size;
    if (size == 0 && (run == 0 || run == 15)) {  // EOB, ZRL (for DC: category 0), value 0
        std::fill(t->fast_ac + first, t->fast_ac + first + (1 << (FAST_BITS - length)), run * 256 + length);
        return;
    }
    if (size == 0 || used > FAST_BITS) return;
    for (int extra = 0; extra < 1 << size; extra++) {
        int value = extra < 1 << (size - 1) ? extra - (1 << size) + 1 : extra;
        int start = first + (extra << (FAST_BITS - used));
        std::fill(t->fast_ac + start, t->fast_ac + start + (1 << (FAST_BITS - used)), value * 65536 + run * 256 + used);
    }
}

// Builds the decoding table of the code counts and symbols; 0 when the
// counts sum above 256 or the canonical codes overflow their lengths.
int build_huffman(JPG_HUFFMAN *t, const uint8_t counts[16], const uint8_t *symbols, int total) {
    int32_t code = 0;
    int index = 0;
    memset(t->fast, 0, sizeof t->fast);
    memset(t->fast_ac, 0, sizeof t->fast_ac);
    for (int length = 1; length <= 16; length++) {
        int n = counts[length - 1];
        if (code + n > (1 << length)) return 0;
        t->valptr[length] = index - code;
        t->maxcode[length] = n ? code + n - 1 : -1;
        for (int i = 0; i < n && length <= FAST_BITS; i++) {
            int shift = FAST_BITS - length, first = (code + i) << shift;
            auto entry = static_cast<uint16_t>(length << 8 | symbols[index + i]);
            std::fill(t->fast + first, t->fast + first + (1 << shift), entry);
            fill_fast_ac(t, first, length, symbols[index + i]);
        }
        index += n;
        code += n;
        code <<= 1;
    }
    memcpy(t->symbols, symbols, static_cast<size_t>(total));
    t->count = total;
    t->defined = 1;
    return 1;
}

// DHT: class 0 (DC) or 1 (AC), numbers 0..3.
int read_dht(JX_JPG_STATE *s, const uint8_t *p, size_t n) {
    while (n > 0) {
        if (n < 17) return 0;
        uint8_t cls = p[0] >> 4, number = p[0] & 15;
        if (cls > 1 || number >= HUFFMAN_TABLES) return 0;
        int total = 0;
        for (int i = 0; i < 16; i++) total += p[1 + i];
        if (total > 256 || static_cast<size_t>(17 + total) > n) return 0;
        JPG_HUFFMAN *t = cls == 0 ? &s->dc[number] : &s->ac[number];
        if (!build_huffman(t, p + 1, p + 17, total)) return 0;
        p += 17 + total;
        n -= 17 + static_cast<size_t>(total);
    }
    return 1;
}

// SOF0: the frame. One component is read without sampling: its scan is
// non-interleaved, one block a unit.
int read_frame(JX_JPG_STATE *s, const uint8_t *p, size_t n) {
    if (s->have_frame || n < 6) return 0;
    s->height = static_cast<int32_t>(be16(p + 1));
    s->width = static_cast<int32_t>(be16(p + 3));
    s->components = p[5];
    if (s->width < 1 || s->width > JX_BIT_MAX_SIZE || s->height < 1 || s->height > JX_BIT_MAX_SIZE) return 0;
    if ((s->components != 1 && s->components != 3) || n < 6 + 3 * static_cast<size_t>(s->components)) return 0;
    s->h_max = s->v_max = 1;
    for (int c = 0; c < s->components; c++) {
        const uint8_t *q = p + 6 + 3 * c;
        JPG_COMPONENT &k = s->comp[c];
        k.h = q[1] >> 4;
        k.v = q[1] & 15;
        k.quant = q[2];
        if (k.h < 1 || k.h > MAX_SAMPLING || k.v < 1 || k.v > MAX_SAMPLING || k.quant >= QUANT_TABLES) return 0;
        if (s->components == 1) k.h = k.v = 1;
        s->h_max = std::max<int>(s->h_max, k.h);
        s->v_max = std::max<int>(s->v_max, k.v);
    }
    s->mcu_w = 8 * s->h_max;
    s->mcu_h = 8 * s->v_max;
    s->have_frame = 1;
    return 1;
}

// ---- bits ----

void bits_start(JPG_BITS *b, const uint8_t *data, size_t size, size_t pos) { *b = JPG_BITS{data, size, pos, 0, 0, 0}; }

// Tops the buffer up to at least 57 bits; stuffed FF 00 gives FF; at a marker
// or the end of the data 0 bits come in and the position stays. Eight bytes
// without FF among them are taken in one step.
void bits_fill(JPG_BITS *b) {
    if (b->pos + 8 <= b->size) {
        const uint8_t *p = b->data + b->pos;
        uint64_t word = 0;
        for (int i = 0; i < 8; i++) word = word << 8 | p[i];
        uint64_t inverted = ~word;
        if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {  // no FF byte
            int bytes = (64 - b->count) / 8;
            int unused = 64 - b->count - 8 * bytes;
            b->buffer |= (word >> b->count) & ~((uint64_t{1} << unused) - 1);
            b->pos += static_cast<size_t>(bytes);
            b->count += 8 * bytes;
            return;
        }
    }
    while (b->count <= 56) {
        uint64_t byte = 0;
        if (b->pos < b->size && b->data[b->pos] != 0xFF) {
            byte = b->data[b->pos++];
        } else if (b->pos + 1 < b->size && b->data[b->pos + 1] == 0x00) {
            byte = 0xFF;
            b->pos += 2;
        } else {
            b->padding += 8;
        }
        b->buffer |= byte << (56 - b->count);
        b->count += 8;
    }
}

// 1 when the decoder took bits that the data does not hold.
int bits_overrun(const JPG_BITS *b) { return b->padding > b->count; }

uint32_t bits_take(JPG_BITS *b, int n) {
    if (b->count < n) bits_fill(b);
    auto v = static_cast<uint32_t>(b->buffer >> (64 - n));
    b->buffer <<= n;
    b->count -= n;
    return v;
}

// An n-bit value with the EXTEND rule (a top bit of 0 makes it v - 2^n + 1); n = 0 gives 0.
int32_t bits_receive(JPG_BITS *b, int n) {
    if (n == 0) return 0;
    auto v = static_cast<int32_t>(bits_take(b, n));
    return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

// The symbol of a code longer than FAST_BITS at the top of `buffer`, with
// its length; -1 for a bit pattern that is no code.
int long_symbol(const JPG_HUFFMAN *t, uint64_t buffer, int *length) {
    auto code16 = static_cast<int32_t>(buffer >> 48);
    for (int n = FAST_BITS + 1; n <= 16; n++) {
        int32_t code = code16 >> (16 - n);
        if (code <= t->maxcode[n]) {
            int32_t index = t->valptr[n] + code;
            if (index < 0 || index >= t->count) return -1;
            *length = n;
            return t->symbols[index];
        }
    }
    return -1;
}

// The next symbol of table t, or -1 for a bit pattern that is no code.
int bits_symbol(JPG_BITS *b, const JPG_HUFFMAN *t) {
    if (b->count < 16) bits_fill(b);
    uint16_t entry = t->fast[b->buffer >> (64 - FAST_BITS)];
    if (entry) {
        b->buffer <<= entry >> 8;
        b->count -= entry >> 8;
        return entry & 0xFF;
    }
    int length = 0, symbol = long_symbol(t, b->buffer, &length);
    if (symbol >= 0) {
        b->buffer <<= length;
        b->count -= length;
    }
    return symbol;
}

// ---- blocks ----

// Decodes one block of component k into `block` (natural order, dequantised
// and scaled): 1 + the zig-zag index of its last coefficient, so 1 for a
// block of a DC term alone; 0 for damaged data.
int decode_block(JX_JPG_STATE *s, JPG_COMPONENT *k, int64_t block[64]) {
    JPG_BITS *b = &s->bits;
    const int64_t *q = s->quant[k->quant].scaled;
    memset(block, 0, 64 * sizeof block[0]);
    int category = bits_symbol(b, &s->dc[k->dc]);
    if (category < 0 || category > MAX_DC_CATEGORY) return 0;
    int32_t dc = k->predictor + bits_receive(b, category);
    if (dc < -MAX_DC_VALUE || dc > MAX_DC_VALUE) return 0;
    k->predictor = dc;
    block[0] = dc * q[0] + ROUNDING_BIAS;
    const JPG_HUFFMAN *ac = &s->ac[k->ac];
    int end = 1;
    for (int i = 1; i < 64;) {
        int rs = bits_symbol(b, ac);
        if (rs < 0) return 0;
        if (rs == 0x00) break;
        if (rs == 0xF0) {
            i += 16;
            if (i > 64) return 0;
            continue;
        }
        i += rs >> 4;
        if (i > 63) return 0;
        block[natural_of[i]] = bits_receive(b, rs & 15) * q[i];
        end = ++i;
    }
    return end;
}

// The bit reader of the narrow path, whose changing fields live in locals
// (registers) while an MCU decodes: `source` gives the data and receives
// the fields back (store) when the MCU is done or a block goes the plain way.
struct JPG_FAST_BITS {
    const JPG_BITS *source;
    uint64_t buffer;
    int count;
    size_t pos;
    int64_t padding;

    void load(const JPG_BITS *b) {
        buffer = b->buffer;
        count = b->count;
        pos = b->pos;
        padding = b->padding;
    }
    void store(JPG_BITS *b) const {
        b->buffer = buffer;
        b->count = count;
        b->pos = pos;
        b->padding = padding;
    }
    // At least 32 bits: eight bytes without FF in one step, else bits_fill.
    void top_up() {
        if (count >= 32) return;
        if (pos + 8 <= source->size) {
            uint64_t word;
            memcpy(&word, source->data + pos, 8);
            word = __builtin_bswap64(word);
            uint64_t inverted = ~word;
            if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {  // no FF byte
                int bytes = (63 - count) / 8;
                buffer |= (word & ~((uint64_t{1} << (64 - 8 * bytes)) - 1)) >> count;
                pos += static_cast<size_t>(bytes);
                count += 8 * bytes;
                return;
            }
        }
        JPG_BITS b{source->data, source->size, pos, buffer, count, padding};
        bits_fill(&b);
        load(&b);
    }
    void skip(int n) {
        buffer <<= n;
        count -= n;
    }
    // An n-bit value (n 1..16, held) with the EXTEND rule.
    int32_t receive(int n) {
        auto v = static_cast<int32_t>(buffer >> (64 - n));
        skip(n);
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
    // The next symbol of t (held), or -1 for a bit pattern that is no code.
    int symbol(const JPG_HUFFMAN *t) {
        uint16_t entry = t->fast[buffer >> (64 - FAST_BITS)];
        if (entry) {
            skip(entry >> 8);
            return entry & 0xFF;
        }
        int length = 0, rs = long_symbol(t, buffer, &length);
        if (rs >= 0) skip(length);
        return rs;
    }
};

// The same decoding on the narrow path: the block in 32-bit values (`block`
// all 0 on entry), through the combined symbol and value look-up. 0 when the
// block leaves the narrow bounds or anything is amiss: the caller then
// decodes it again on the plain path from the same bits (the predictor
// changes only on success), which also decides what is damaged.
inline int decode_block_narrow(JX_JPG_STATE *s, JPG_COMPONENT *k, JPG_FAST_BITS &b, int32_t block[64]) {
    const JPG_QUANT *q = &s->quant[k->quant];
    const JPG_HUFFMAN *dc_table = &s->dc[k->dc];
    b.top_up();
    int32_t entry = dc_table->fast_ac[b.buffer >> (64 - FAST_BITS)], difference;
    if (entry && !(entry & 0xFF00)) {  // a category and its bits (category 0: value 0)
        b.skip(entry & 0xFF);
        difference = entry >> 16;
    } else {
        int category = b.symbol(dc_table);
        if (category < 0 || category > MAX_DC_CATEGORY) return 0;
        difference = category ? b.receive(category) : 0;
    }
    int32_t dc = k->predictor + difference;
    if (dc < -q->narrow_limit[0] || dc > q->narrow_limit[0]) return 0;
    block[0] = dc * q->narrow[0] + static_cast<int32_t>(ROUNDING_BIAS);
    const JPG_HUFFMAN *ac = &s->ac[k->ac];
    int end = 1;
    for (int i = 1; i < 64;) {
        b.top_up();
        entry = ac->fast_ac[b.buffer >> (64 - FAST_BITS)];
        int32_t value = entry >> 16;
        if (value) {  // a zero run, a coefficient and its bits in one look-up
            b.skip(entry & 0xFF);
            i += (entry >> 8) & 0xFF;
        } else {
            int rs;
            if (entry) {  // EOB or ZRL
                b.skip(entry & 0xFF);
                rs = entry & 0xFF00 ? 0xF0 : 0x00;
            } else {
                rs = b.symbol(ac);
                if (rs < 0) return 0;
            }
            if (rs == 0x00) break;
            if (rs == 0xF0) {
                i += 16;
                if (i > 64) return 0;
                continue;
            }
            i += rs >> 4;
            value = rs & 15 ? b.receive(rs & 15) : 0;
        }
        if (i > 63 || value < -q->narrow_limit[i] || value > q->narrow_limit[i]) return 0;
        block[natural_of[i]] = value * q->narrow[i];
        end = ++i;
    }
    k->predictor = dc;
    return end;
}

// a x c, in each lane of a vector. It and the butterfly are always inlined,
// so GCC's note on passing 32-byte vectors without AVX (an ABI between
// separate objects) does not apply: only the AVX2 transform takes V8, and
// nothing of this file's namespace leaves it. GCC gives the note at the end
// of the file, where templates are instantiated, so it is off from here on.
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
template <typename T>
__attribute__((always_inline)) inline T times(const T &a, int32_t c) {
    return a * c;
}
#if defined(__SSE2__)
using V4 = int32_t __attribute__((vector_size(16)));

// SSE2 has no 32-bit lane multiply (what GCC builds instead of one is shifts
// and adds): two 32 x 32 -> 64-bit ones, whose low halves are the products.
template <>
__attribute__((always_inline)) inline V4 times(const V4 &a, int32_t c) {
    __m128i k = _mm_set1_epi32(c);
    __m128i even = _mm_mul_epu32(__m128i(a), k), odd = _mm_mul_epu32(_mm_srli_epi64(__m128i(a), 32), k);
    return V4(_mm_unpacklo_epi32(_mm_shuffle_epi32(even, 8), _mm_shuffle_epi32(odd, 8)));
}
#endif
#if defined(JX_JPG_AVX2)
using V8 = int32_t __attribute__((vector_size(32)));
#endif

// The fast butterfly on eight values v[0], v[stride], ... in place: 64-bit
// values on the plain path; on the narrow path vectors of 32-bit lanes (four
// or eight columns or rows at once, lane by lane), where within the narrow
// bounds every sum and product is the 64-bit one's.
template <int stride, typename T>
__attribute__((always_inline)) inline void idct_1d(T *v) {
    T c0 = v[0], a1 = v[stride] >> 2, a2 = v[2 * stride] >> 2, a3 = v[3 * stride] >> 2, a4 = v[4 * stride] >> 2,
      a5 = v[5 * stride] >> 2, a6 = v[6 * stride] >> 2, a7 = v[7 * stride] >> 2;
    T e = times(c0, 362) >> 10;
    T t = times((a1 - a7) + (a5 - a3), -391) >> 10;
    T p = (times(a5 - a3, -554) >> 10) + t;
    T q = (times(a1 - a7, 1337) >> 10) + t;
    T s0 = e + a4, s1 = e - a4;
    T m = times(a2 - a6, 724) >> 10;
    T n = m + a2 + a6;
    T u0 = s1 + m, u1 = s1 - m;
    T r = times((a1 + a7) - (a3 + a5), 724) >> 10;
    T w0 = s0 + n, w1 = s0 - n;
    T z = r + q;
    T y = q + a1 + a3 + a5 + a7;
    v[0] = y + w0;
    v[stride] = z + u0;
    v[2 * stride] = u1 + r - p;
    v[3 * stride] = w1 - p;
    v[4 * stride] = w1 + p;
    v[5 * stride] = u1 - (r - p);
    v[6 * stride] = u0 - z;
    v[7 * stride] = w0 - y;
}

// 1 when the seven values after v[0] (at `stride`) are 0: the butterfly then
// gives e = (362 x v[0]) >> 10 at every position.
template <int stride>
inline int only_first(const int64_t *v) {
    return !(v[stride] | v[2 * stride] | v[3 * stride] | v[4 * stride] | v[5 * stride] | v[6 * stride] | v[7 * stride]);
}

// 0..255 as it is, below 0 as 0, above 255 as 255.
uint8_t clamp_byte(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) <= 255 ? v : ~(v >> 63)); }

// Columns, then rows; each result (value >> 10) + 128, clamped, into rows of
// `stride` bytes. `end` is decode_block's result: a block of a DC term alone
// is one value.
void idct_block(int64_t block[64], int end, uint8_t *out, int32_t stride) {
    if (end == 1) {
        uint8_t value = clamp_byte((((362 * ((362 * block[0]) >> 10)) >> 10) >> 10) + 128);
        for (int y = 0; y < 8; y++) memset(out + y * stride, value, 8);
        return;
    }
    for (int x = 0; x < 8; x++) {
        if (only_first<8>(block + x)) {
            int64_t e = (362 * block[x]) >> 10;
            for (int y = 0; y < 8; y++) block[x + 8 * y] = e;
        } else {
            idct_1d<8>(block + x);
        }
    }
    for (int y = 0; y < 8; y++, out += stride) {
        int64_t *row = block + 8 * y;
        if (only_first<1>(row)) {
            memset(out, clamp_byte((((362 * row[0]) >> 10) >> 10) + 128), 8);
            continue;
        }
        idct_1d<1>(row);
        for (int x = 0; x < 8; x++) out[x] = clamp_byte((row[x] >> 10) + 128);
    }
}

#if defined(__SSE2__)
// ---- the narrow transform: the same butterfly in 32-bit lanes ----

inline void transpose_4x4(V4 *a, V4 *b, V4 *c, V4 *d) {
    __m128i t0 = _mm_unpacklo_epi32(__m128i(*a), __m128i(*b)), t1 = _mm_unpacklo_epi32(__m128i(*c), __m128i(*d));
    __m128i t2 = _mm_unpackhi_epi32(__m128i(*a), __m128i(*b)), t3 = _mm_unpackhi_epi32(__m128i(*c), __m128i(*d));
    *a = V4(_mm_unpacklo_epi64(t0, t1));
    *b = V4(_mm_unpackhi_epi64(t0, t1));
    *c = V4(_mm_unpacklo_epi64(t2, t3));
    *d = V4(_mm_unpackhi_epi64(t2, t3));
}

// idct_block on a block within the narrow bounds, which it leaves all 0:
// columns in the lanes of the eight rows (left and right halves), a
// transpose, rows in the lanes of the eight columns, then (value >> 10) + 128
// saturated to bytes (the same clamp) and transposed back into rows.
void idct_block_narrow(int32_t block[64], int end, uint8_t *out, int32_t stride) {
    if (end == 1) {
        int64_t dc = block[0];
        block[0] = 0;
        uint8_t value = clamp_byte((((362 * ((362 * dc) >> 10)) >> 10) >> 10) + 128);
        for (int y = 0; y < 8; y++) memset(out + y * stride, value, 8);
        return;
    }
    V4 left[8], right[8];
    auto *cells = reinterpret_cast<__m128i *>(block);
#pragma GCC unroll 8
    for (int y = 0; y < 8; y++) {
        left[y] = V4(_mm_loadu_si128(cells + 2 * y));
        right[y] = V4(_mm_loadu_si128(cells + 2 * y + 1));
        _mm_storeu_si128(cells + 2 * y, _mm_setzero_si128());
        _mm_storeu_si128(cells + 2 * y + 1, _mm_setzero_si128());
    }
    idct_1d<1>(left);
    idct_1d<1>(right);
    // top[x]: column x of rows 0..3, bottom[x]: of rows 4..7.
    V4 top[8] = {left[0], left[1], left[2], left[3], right[0], right[1], right[2], right[3]};
    V4 bottom[8] = {left[4], left[5], left[6], left[7], right[4], right[5], right[6], right[7]};
    transpose_4x4(&top[0], &top[1], &top[2], &top[3]);
    transpose_4x4(&top[4], &top[5], &top[6], &top[7]);
    transpose_4x4(&bottom[0], &bottom[1], &bottom[2], &bottom[3]);
    transpose_4x4(&bottom[4], &bottom[5], &bottom[6], &bottom[7]);
    idct_1d<1>(top);
    idct_1d<1>(bottom);
    __m128i column[8], half[8];
#pragma GCC unroll 8
    for (int x = 0; x < 8; x++)
        column[x] = _mm_packs_epi32(__m128i((top[x] >> 10) + 128), __m128i((bottom[x] >> 10) + 128));
#pragma GCC unroll 8
    for (int i = 0; i < 4; i++) {
        half[i] = _mm_unpacklo_epi16(column[2 * i], column[2 * i + 1]);
        half[i + 4] = _mm_unpackhi_epi16(column[2 * i], column[2 * i + 1]);
    }
    // half[0]: columns 0, 1 of rows 0..3 interleaved; half[1]: columns 2, 3; half[2], [3]: 4..7; half[4..7]: rows 4..7.
#pragma GCC unroll 8
    for (int h = 0; h < 8; h += 4) {
        __m128i b0 = _mm_unpacklo_epi32(half[h], half[h + 1]), b1 = _mm_unpackhi_epi32(half[h], half[h + 1]);
        __m128i b2 = _mm_unpacklo_epi32(half[h + 2], half[h + 3]), b3 = _mm_unpackhi_epi32(half[h + 2], half[h + 3]);
        __m128i rows01 = _mm_packus_epi16(_mm_unpacklo_epi64(b0, b2), _mm_unpackhi_epi64(b0, b2));
        __m128i rows23 = _mm_packus_epi16(_mm_unpacklo_epi64(b1, b3), _mm_unpackhi_epi64(b1, b3));
        uint8_t *row = out + h * stride;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row), rows01);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + stride), _mm_unpackhi_epi64(rows01, rows01));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + 2 * stride), rows23);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + 3 * stride), _mm_unpackhi_epi64(rows23, rows23));
    }
}

#if defined(JX_JPG_AVX2)
// Eight rows of eight 32-bit values become eight columns.
__attribute__((target("avx2"))) inline void transpose_8x8(V8 v[8]) {
    __m256i t[8], u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(__m256i(v[i]), __m256i(v[i + 1]));
        t[i + 1] = _mm256_unpackhi_epi32(__m256i(v[i]), __m256i(v[i + 1]));
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 4; i++) {
        v[i] = V8(_mm256_permute2x128_si256(u[i], u[i + 4], 0x20));
        v[i + 4] = V8(_mm256_permute2x128_si256(u[i], u[i + 4], 0x31));
    }
}

// idct_block_narrow with a row a vector: columns, a transpose, rows, a
// transpose back, then saturated to bytes.
__attribute__((target("avx2"))) void idct_block_narrow_avx2(int32_t block[64], int end, uint8_t *out, int32_t stride) {
    if (end == 1) return idct_block_narrow(block, end, out, stride);
    V8 v[8];
    auto *rows = reinterpret_cast<__m256i *>(block);
#pragma GCC unroll 8
    for (int y = 0; y < 8; y++) {
        v[y] = V8(_mm256_loadu_si256(rows + y));
        _mm256_storeu_si256(rows + y, _mm256_setzero_si256());
    }
    idct_1d<1>(v);
    transpose_8x8(v);
    idct_1d<1>(v);
#pragma GCC unroll 8
    for (int x = 0; x < 8; x++) v[x] = (v[x] >> 10) + 128;
    transpose_8x8(v);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
#pragma GCC unroll 8
    for (int y = 0; y < 8; y += 4) {
        // Within each 128-bit half: four bytes of rows y..y+3, left then right halves; reordered into rows.
        __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(__m256i(v[y]), __m256i(v[y + 1])),
                                            _mm256_packs_epi32(__m256i(v[y + 2]), __m256i(v[y + 3])));
        bytes = _mm256_permutevar8x32_epi32(bytes, order);
        __m128i low = _mm256_castsi256_si128(bytes), high = _mm256_extracti128_si256(bytes, 1);
        uint8_t *row = out + y * stride;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row), low);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + stride), _mm_unpackhi_epi64(low, low));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + 2 * stride), high);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + 3 * stride), _mm_unpackhi_epi64(high, high));
    }
}
#endif
#endif

// ---- MCUs ----

// The MCU picture: each component's blocks at the component's own
// resolution (plane c holds 8 H x 8 V samples, the blocks in row order), and
// for each pixel of the MCU the sample it takes, which repeats each sample
// over the pixels it covers: block (i, j) covers the columns from MCU width x
// i / H to MCU width x (i + 1) / H (rows alike), and a pixel k columns and l
// rows into that area takes the block's sample at column k x H / largest H,
// row l x V / largest V.
struct JPG_MCU {
    alignas(32) int32_t narrow[64];  // the block of the narrow path, all 0 between blocks
    uint8_t plane[MAX_COMPONENTS][64 * MAX_SAMPLING * MAX_SAMPLING];
    int32_t stride[MAX_COMPONENTS];                    // 8 H
    uint8_t column[MAX_COMPONENTS][8 * MAX_SAMPLING];  // plane column of each pixel column
    int32_t row[MAX_COMPONENTS][8 * MAX_SAMPLING];     // plane offset of each pixel row
};

// The sample positions of one component, along one axis: `out` gets, for
// each of the `mcu` pixels, the sample index (times `scale`).
template <typename T>
void sample_map(int factor, int largest, int32_t mcu, int32_t scale, T *out) {
    for (int i = 0; i < factor; i++) {
        int32_t first = mcu * i / factor, last = mcu * (i + 1) / factor;
        for (int32_t k = first; k < last; k++)
            out[k] = static_cast<T>((8 * i + (k - first) * factor / largest) * scale);
    }
}

void mcu_start(const JX_JPG_STATE *s, JPG_MCU *m) {
    for (int c = 0; c < s->components; c++) {
        const JPG_COMPONENT &k = s->comp[c];
        m->stride[c] = 8 * k.h;
        sample_map<uint8_t>(k.h, s->h_max, s->mcu_w, 1, m->column[c]);
        sample_map<int32_t>(k.v, s->v_max, s->mcu_h, m->stride[c], m->row[c]);
    }
}

// Clamps -512..767 to 0..255 with one look-up.
constexpr struct RANGE_TABLE {
    uint8_t v[1280];
    constexpr RANGE_TABLE() : v() {
        for (int i = 0; i < 1280; i++) v[i] = static_cast<uint8_t>(std::clamp(i - 512, 0, 255));
    }
} RANGE_LIMIT;
constexpr const uint8_t *limit = RANGE_LIMIT.v + 512;

// The chroma terms of the JFIF conversion in 16.16 fixed point, by sample value.
constexpr struct CHROMA_TABLES {
    int32_t red_cr[256], blue_cb[256], green_cb[256], green_cr[256];
    constexpr CHROMA_TABLES() : red_cr(), blue_cb(), green_cb(), green_cr() {
        for (int i = 0; i < 256; i++) {
            red_cr[i] = ((i - 128) * 91881) >> 16;
            blue_cb[i] = ((i - 128) * 116130) >> 16;
            green_cb[i] = i * 22554 - 8877568;
            green_cr[i] = i * 46802;
        }
    }
} CHROMA;

// One pixel: red = Y + (((Cr - 128) x 91881) >> 16), green = Y - ((Cb x
// 22554 + Cr x 46802 - 8877568) >> 16), blue = Y + (((Cb - 128) x 116130) >> 16).
inline void put_rgb(uint8_t *dst, int32_t luma, int32_t red, int32_t green, int32_t blue) {
    dst[0] = limit[luma + red];
    dst[1] = limit[luma - green];
    dst[2] = limit[luma + blue];
}

#if defined(__SSE2__)
// ---- the colour conversion in 16-bit lanes ----
// The same 16.16 terms through 16-bit high products, with c = sample - 128:
// (c x 91881) >> 16 = c + ((c x 26345) >> 16), (c x 116130) >> 16 = 2 c +
// ((c x -14942) >> 16), and the green term (Cb' x 22554 + Cr' x 46802) >> 16
// = Cr' + ((Cb' x 22554 - Cr' x 18734) >> 16), exact in 32-bit lanes; the
// byte saturation is the same clamp.

struct CHROMA_TERMS {
    __m128i red, green, blue;  // eight 16-bit terms each
};

CHROMA_TERMS chroma_terms(const uint8_t *cb, const uint8_t *cr) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    __m128i b = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(cb)), zero), half);
    __m128i r = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(cr)), zero), half);
    const __m128i green_weights = _mm_setr_epi16(22554, -18734, 22554, -18734, 22554, -18734, 22554, -18734);
    __m128i green_low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b, r), green_weights), 16);
    __m128i green_high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b, r), green_weights), 16);
    return {_mm_add_epi16(r, _mm_mulhi_epi16(r, _mm_set1_epi16(26345))),
            _mm_add_epi16(_mm_packs_epi32(green_low, green_high), r),
            _mm_add_epi16(_mm_add_epi16(b, b), _mm_mulhi_epi16(b, _mm_set1_epi16(-14942)))};
}

// Four pixels of R, G, B, 0 (one a 32-bit lane) as 12 bytes at the bottom.
__m128i pack_pixels(__m128i p) {
    const __m128i first = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    __m128i pairs = _mm_or_si128(_mm_and_si128(p, first), _mm_srli_epi64(_mm_andnot_si128(first, p), 8));
    return _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
}

// 16 pixels of R, G, B bytes as 48 bytes at dst.
void store_rgb16(__m128i red, __m128i green, __m128i blue, uint8_t *dst) {
    const __m128i zero = _mm_setzero_si128();
    __m128i rg_low = _mm_unpacklo_epi8(red, green), rg_high = _mm_unpackhi_epi8(red, green);
    __m128i b_low = _mm_unpacklo_epi8(blue, zero), b_high = _mm_unpackhi_epi8(blue, zero);
    __m128i g0 = pack_pixels(_mm_unpacklo_epi16(rg_low, b_low)), g1 = pack_pixels(_mm_unpackhi_epi16(rg_low, b_low));
    __m128i g2 = pack_pixels(_mm_unpacklo_epi16(rg_high, b_high));
    __m128i g3 = pack_pixels(_mm_unpackhi_epi16(rg_high, b_high));
    auto *out = reinterpret_cast<__m128i *>(dst);
    _mm_storeu_si128(out, _mm_or_si128(g0, _mm_slli_si128(g1, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(g1, 4), _mm_slli_si128(g2, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(g2, 8), _mm_slli_si128(g3, 4)));
}

// 8 pixels of R, G, B bytes (the low halves) as 24 bytes at dst.
void store_rgb8(__m128i red, __m128i green, __m128i blue, uint8_t *dst) {
    __m128i rg = _mm_unpacklo_epi8(red, green), b = _mm_unpacklo_epi8(blue, _mm_setzero_si128());
    __m128i g0 = pack_pixels(_mm_unpacklo_epi16(rg, b)), g1 = pack_pixels(_mm_unpackhi_epi16(rg, b));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_or_si128(g0, _mm_slli_si128(g1, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + 16), _mm_srli_si128(g1, 4));
}

struct RGB_X16 {
    __m128i red, green, blue;  // 16 bytes each
};

// 16 pixels of luma with 8 chroma samples, each for two pixels.
inline RGB_X16 halved_x16(const uint8_t *luma, const uint8_t *cb, const uint8_t *cr) {
    CHROMA_TERMS t = chroma_terms(cb, cr);
    const __m128i zero = _mm_setzero_si128();
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(luma));
    __m128i y_low = _mm_unpacklo_epi8(y, zero), y_high = _mm_unpackhi_epi8(y, zero);
    auto plus = [&](__m128i term) {
        return _mm_packus_epi16(_mm_add_epi16(y_low, _mm_unpacklo_epi16(term, term)),
                                _mm_add_epi16(y_high, _mm_unpackhi_epi16(term, term)));
    };
    __m128i green = _mm_packus_epi16(_mm_sub_epi16(y_low, _mm_unpacklo_epi16(t.green, t.green)),
                                     _mm_sub_epi16(y_high, _mm_unpackhi_epi16(t.green, t.green)));
    return {plus(t.red), green, plus(t.blue)};
}

// The first h rows of the MCU with halved chroma, 16 pixels at a time for
// the 16 x (w / 16) pixels of each; rows of the picture `row_bytes` apart.
void convert_halved_rows(const JPG_MCU *m, int32_t h, int32_t w, uint8_t *dst, size_t row_bytes) {
    for (int32_t y = 0; y < h; y++, dst += row_bytes) {
        const uint8_t *luma = m->plane[0] + m->row[0][y], *cb = m->plane[1] + m->row[1][y];
        const uint8_t *cr = m->plane[2] + m->row[2][y];
        for (int32_t x = 0; x + 16 <= w; x += 16) {
            RGB_X16 p = halved_x16(luma + x, cb + x / 2, cr + x / 2);
            store_rgb16(p.red, p.green, p.blue, dst + 3 * x);
        }
    }
}

#if defined(JX_JPG_AVX2)
// The byte shuffles that interleave 16 pixels of R, G, B: for each of the
// three 16-byte outputs and each channel, the channel byte of each output
// byte or 0x80 (a 0).
constexpr struct INTERLEAVE_MASKS {
    uint8_t v[3][3][16];
    constexpr INTERLEAVE_MASKS() : v() {
        for (int out = 0; out < 3; out++)
            for (int channel = 0; channel < 3; channel++)
                for (int j = 0; j < 16; j++) {
                    int at = 16 * out + j;
                    v[out][channel][j] = static_cast<uint8_t>(at % 3 == channel ? at / 3 : 0x80);
                }
    }
} INTERLEAVE;

// convert_halved_rows with the interleave of SSSE3 byte shuffles (taken with
// the AVX2 level, which implies them).
__attribute__((target("ssse3"))) void convert_halved_rows_shuffled(const JPG_MCU *m, int32_t h, int32_t w, uint8_t *dst,
                                                                   size_t row_bytes) {
    __m128i mask[3][3];
    for (int i = 0; i < 3; i++)
        for (int c = 0; c < 3; c++) mask[i][c] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(INTERLEAVE.v[i][c]));
    for (int32_t y = 0; y < h; y++, dst += row_bytes) {
        const uint8_t *luma = m->plane[0] + m->row[0][y], *cb = m->plane[1] + m->row[1][y];
        const uint8_t *cr = m->plane[2] + m->row[2][y];
        for (int32_t x = 0; x + 16 <= w; x += 16) {
            RGB_X16 p = halved_x16(luma + x, cb + x / 2, cr + x / 2);
            auto *out = reinterpret_cast<__m128i *>(dst + 3 * x);
#pragma GCC unroll 3
            for (int i = 0; i < 3; i++)
                _mm_storeu_si128(out + i, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p.red, mask[i][0]),
                                                                    _mm_shuffle_epi8(p.green, mask[i][1])),
                                                       _mm_shuffle_epi8(p.blue, mask[i][2])));
        }
    }
}
#endif

// 8 pixels of luma with a chroma sample each.
void convert_full_x8(const uint8_t *luma, const uint8_t *cb, const uint8_t *cr, uint8_t *dst) {
    CHROMA_TERMS t = chroma_terms(cb, cr);
    const __m128i zero = _mm_setzero_si128();
    __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(luma)), zero);
    store_rgb8(_mm_packus_epi16(_mm_add_epi16(y, t.red), zero), _mm_packus_epi16(_mm_sub_epi16(y, t.green), zero),
               _mm_packus_epi16(_mm_add_epi16(y, t.blue), zero), dst);
}
#endif

// 1 when both chroma components have half the luma's columns (4:2:0, 4:2:2).
int halved_chroma(const JX_JPG_STATE *s) {
    const JPG_COMPONENT *k = s->comp;
    return s->components == 3 && k[1].h == k[2].h && k[0].h == s->h_max && 2 * k[1].h == s->h_max;
}

// One row of the MCU, its pixels from x to w, converted to R, G, B at dst.
void convert_row(const JX_JPG_STATE *s, const JPG_MCU *m, int32_t y, int32_t x, int32_t w, uint8_t *__restrict dst) {
    const uint8_t *luma = m->plane[0] + m->row[0][y];
    if (s->components == 1) {
        for (; x < w; x++, dst += 3) dst[0] = dst[1] = dst[2] = luma[x];
        return;
    }
    const uint8_t *cb = m->plane[1] + m->row[1][y], *cr = m->plane[2] + m->row[2][y];
    const JPG_COMPONENT *k = s->comp;
    int chroma_alike = k[1].h == k[2].h && k[0].h == s->h_max;
    if (chroma_alike && k[1].h == s->h_max) {
#if defined(__SSE2__)
        if (fast_paths)
            for (; x + 8 <= w; x += 8, dst += 24) convert_full_x8(luma + x, cb + x, cr + x, dst);
#endif
        for (; x < w; x++, dst += 3)
            put_rgb(dst, luma[x], CHROMA.red_cr[cr[x]], (CHROMA.green_cb[cb[x]] + CHROMA.green_cr[cr[x]]) >> 16,
                    CHROMA.blue_cb[cb[x]]);
    } else if (halved_chroma(s)) {  // 4:2:0 and 4:2:2: one chroma sample for two pixels
        for (; x < w; x += 2, dst += 6) {
            int32_t i = x / 2, red = CHROMA.red_cr[cr[i]], blue = CHROMA.blue_cb[cb[i]];
            int32_t green = (CHROMA.green_cb[cb[i]] + CHROMA.green_cr[cr[i]]) >> 16;
            put_rgb(dst, luma[x], red, green, blue);
            if (x + 1 < w) put_rgb(dst + 3, luma[x + 1], red, green, blue);
        }
    } else {
        const uint8_t *c0 = m->column[0], *c1 = m->column[1], *c2 = m->column[2];
        for (; x < w; x++, dst += 3)
            put_rgb(dst, luma[c0[x]], CHROMA.red_cr[cr[c2[x]]],
                    (CHROMA.green_cb[cb[c1[x]]] + CHROMA.green_cr[cr[c2[x]]]) >> 16, CHROMA.blue_cb[cb[c1[x]]]);
    }
}

// The part of the MCU at (mx, my) inside the picture, converted to R, G, B.
void convert(const JX_JPG_STATE *s, const JPG_MCU *m, int32_t mx, int32_t my) {
    int32_t x0 = mx * s->mcu_w, y0 = my * s->mcu_h;
    int32_t w = std::min(s->mcu_w, s->width - x0), h = std::min(s->mcu_h, s->height - y0), done = 0;
    size_t row_bytes = static_cast<size_t>(s->width) * 3;
    uint8_t *dst = s->pixels + static_cast<size_t>(y0) * row_bytes + static_cast<size_t>(x0) * 3;
#if defined(__SSE2__)
    if (fast_paths && halved_chroma(s)) {
#if defined(JX_JPG_AVX2)
        if (fast_paths == 2) convert_halved_rows_shuffled(m, h, w, dst, row_bytes);
#endif
        if (fast_paths == 1) convert_halved_rows(m, h, w, dst, row_bytes);
        done = w / 16 * 16;
    }
#endif
    if (done == w) return;
    for (int32_t y = 0; y < h; y++) convert_row(s, m, y, done, w, dst + static_cast<size_t>(y) * row_bytes + done * 3);
}

// Decodes the blocks of one MCU into its planes; 0 for damaged data. A block
// goes the narrow way where it can, else (or when that finds anything amiss)
// the plain way from the same bits.
int decode_mcu(JX_JPG_STATE *s, JPG_MCU *m) {
    int64_t block[64];
#if defined(__SSE2__)
    JPG_FAST_BITS bits{&s->bits, 0, 0, 0, 0};
    bits.load(&s->bits);
#endif
    for (int c = 0; c < s->components; c++) {
        JPG_COMPONENT *k = &s->comp[c];
        for (int j = 0; j < k->v; j++)
            for (int i = 0; i < k->h; i++) {
                uint8_t *out = m->plane[c] + 8 * j * m->stride[c] + 8 * i;
#if defined(__SSE2__)
                if (fast_paths) {
                    JPG_FAST_BITS before = bits;
                    int end = decode_block_narrow(s, k, bits, m->narrow);
                    if (end) {
#if defined(JX_JPG_AVX2)
                        if (fast_paths == 2) {
                            idct_block_narrow_avx2(m->narrow, end, out, m->stride[c]);
                            continue;
                        }
#endif
                        idct_block_narrow(m->narrow, end, out, m->stride[c]);
                        continue;
                    }
                    memset(m->narrow, 0, sizeof m->narrow);
                    before.store(&s->bits);
                }
#endif
                int end = decode_block(s, k, block);
                if (!end) return 0;
                idct_block(block, end, out, m->stride[c]);
#if defined(__SSE2__)
                if (fast_paths) bits.load(&s->bits);
#endif
            }
    }
#if defined(__SSE2__)
    if (fast_paths) bits.store(&s->bits);
#endif
    return 1;
}

// After a restart interval: the next FF D0..D7 (fill bytes before it
// skipped), then a fresh bit reader and predictors. 0 when there is none.
int restart(JX_JPG_STATE *s) {
    JPG_BITS *b = &s->bits;
    size_t pos = b->pos;
    while (pos + 1 < b->size && !(b->data[pos] == 0xFF && b->data[pos + 1] >= RST0 && b->data[pos + 1] <= RST7)) pos++;
    if (pos + 1 >= b->size) return 0;
    bits_start(b, b->data, b->size, pos + 2);
    for (JPG_COMPONENT &k : s->comp) k.predictor = 0;
    return 1;
}

int decode_mcus(JX_JPG_STATE *s, JPG_MCU *mcu) {
    int32_t across = (s->width + s->mcu_w - 1) / s->mcu_w, down = (s->height + s->mcu_h - 1) / s->mcu_h;
    uint64_t total = static_cast<uint64_t>(across) * static_cast<uint64_t>(down), done = 0;
    for (int32_t my = 0; my < down; my++)
        for (int32_t mx = 0; mx < across; mx++) {
            if (!decode_mcu(s, mcu) || bits_overrun(&s->bits)) return 0;
            convert(s, mcu, mx, my);
            done++;
            if (s->restart_interval && done % s->restart_interval == 0 && done < total && !restart(s)) return 0;
        }
    return 1;
}

// SOS: the scan header, then the whole scan. Continues the marker walk
// after the data the scan used.
int read_scan(JX_JPG_STATE *s, const uint8_t *p, size_t n, size_t data_start) {
    if (!s->have_frame || s->scan_done || n < 1) return 0;
    int count = p[0];
    if (count != s->components || n < 1 + 2 * static_cast<size_t>(count)) return 0;
    for (int c = 0; c < count; c++) {
        JPG_COMPONENT &k = s->comp[c];
        k.dc = p[2 + 2 * c] >> 4;
        k.ac = p[2 + 2 * c] & 15;
        k.predictor = 0;
        if (k.dc >= HUFFMAN_TABLES || k.ac >= HUFFMAN_TABLES) return 0;
        if (!s->dc[k.dc].defined || !s->ac[k.ac].defined || !s->quant[k.quant].defined) return 0;
    }
    size_t bytes = static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 3;
    s->pixels =
        static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(bytes)));  // a complete scan writes every pixel
    auto *mcu = static_cast<JPG_MCU *>(jx_mem_calloc(1, sizeof(JPG_MCU)));
    int ok = s->pixels && mcu;
    if (ok) {
        mcu_start(s, mcu);
        bits_start(&s->bits, s->data, s->size, data_start);
        ok = decode_mcus(s, mcu);
    }
    jx_mem_free(mcu);
    if (!ok) return 0;
    s->pos = s->bits.pos;
    s->scan_done = 1;
    return 1;
}

// ---- the marker walk ----

// The code of the next marker (garbage and fill bytes before it skipped),
// with the position after it; -1 at the end of the data.
int next_marker(JX_JPG_STATE *s) {
    while (s->pos + 1 < s->size) {
        if (s->data[s->pos] != 0xFF) {
            s->pos++;
            continue;
        }
        uint8_t code = s->data[s->pos + 1];
        s->pos++;
        if (code == 0xFF || code == 0x00) continue;
        s->pos++;
        return code;
    }
    return -1;
}

// 1 decoded, 0 refused.
int walk(JX_JPG_STATE *s) {
    if (s->size < 2 || s->data[0] != 0xFF || s->data[1] != SOI) return 0;
    s->pos = 2;
    for (;;) {
        int code = next_marker(s);
        if (code < 0 || code == EOI) return s->scan_done;
        if (code == SOI || code == TEM || (code >= RST0 && code <= RST7)) continue;  // no segment
        if (s->pos + 2 > s->size) return s->scan_done;
        size_t length = be16(s->data + s->pos);
        if (length < 2) return 0;
        if (s->pos + length > s->size) return s->scan_done;
        const uint8_t *p = s->data + s->pos + 2;
        size_t n = length - 2;
        s->pos += length;
        int ok = 1;
        switch (code) {
            case SOF0: ok = read_frame(s, p, n); break;
            case DQT: ok = read_dqt(s, p, n); break;
            case DHT: ok = read_dht(s, p, n); break;
            case DRI:
                ok = n >= 2;
                if (ok) s->restart_interval = be16(p);
                break;
            case SOS: ok = read_scan(s, p, n, s->pos); break;
            default: break;
        }
        if (!ok) return 0;
    }
}

}  // namespace

int jx_jpg_set_fast_paths(int level) {
    fast_paths = std::clamp(level, 0, best_fast_paths());
    return fast_paths;
}

int jx_jpg_decode(JX_BITMAP *bitmap, const uint8_t *data, size_t size) {
    if (!bitmap) return 0;
    if (fast_paths < 0) fast_paths = best_fast_paths();
    *bitmap = JX_BITMAP{};
    if (!data) return 0;
    JX_JPG_STATE s{};
    s.data = data;
    s.size = size;
    if (!walk(&s)) {
        jx_mem_free(s.pixels);
        return 0;
    }
    bitmap->w = static_cast<int16_t>(s.width);
    bitmap->h = static_cast<int16_t>(s.height);
    bitmap->depth = JX_BIT_BPP24;
    bitmap->pixels = s.pixels;
    return 1;
}

int jx_jpg_load(JX_BITMAP *bitmap, const char *name, uint32_t) {
    if (!bitmap || !name) return 0;
    *bitmap = JX_BITMAP{};
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return 0;
    int64_t size = -1;
    if (jx_io_fseek(file, 0, SEEK_END) == 0) size = jx_io_ftell(file);
    if (size < 2 || size > INT32_MAX || jx_io_fseek(file, 0, SEEK_SET) != 0) {
        jx_io_fclose(file);
        return 0;
    }
    auto *data = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(size)));
    int read = data && jx_io_fread(data, static_cast<size_t>(size), 1, file) == 1;
    jx_io_fclose(file);
    int ok = read && jx_jpg_decode(bitmap, data, static_cast<size_t>(size));
    jx_mem_free(data);
    return ok;
}
