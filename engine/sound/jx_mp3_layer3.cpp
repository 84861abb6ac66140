// Layer III back half: requantisation, MS and intensity stereo, the short
// block reorder, alias reduction, the hybrid IMDCT with overlap-add and the
// polyphase synthesis, all in 32-bit float.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/sound/mp3_internal.h"

namespace {

constexpr uint32_t POWER_ENTRIES = 15 + 8191 + 1;  // every magnitude linbits can give
// Gain exponents of real files: global_gain - 210 less scale factors and subblock gains.
constexpr int32_t GAIN_LOWEST = -512;
constexpr uint32_t GAIN_ENTRIES = 512 + 64;

struct MP3_TABLES {
    bool ready;
    float power[POWER_ENTRIES];  // i^(4/3)
    float quarter[4];            // 2^(k/4)
    float gain[GAIN_ENTRIES];    // 2^(e/4) for e from GAIN_LOWEST, as gain_of computes it
    float is_ratio[7];           // MPEG-1 t(p): the right channel's share
    float lsf_is[2][32];         // MPEG-2 k(scale, i)
    float alias_cs[8], alias_ca[8];
    float window_long[4][36];  // by block type (2 unused)
    float window_short[12];
    // The 18-point DCT-IV's twiddles: before and after its 9-point DFT, and
    // inside that DFT (w9^1, w9^2, w9^2, w9^4), as cos and sin.
    float pre_cos[9], pre_sin[9], post_cos[9], post_sin[9], dft9_cos[4], dft9_sin[4];
    float imdct_short[6][12];
    float dct_scale[32];              // 1 / (2 cos(pi (2n + 1) / 2N)) of size N at N / 2 + n
    alignas(64) float window_d[512];  // whole cache lines for the synthesis window's wide loads
};
MP3_TABLES T;

}  // namespace

static void choose_filter_bank();

void jx_mp3_init_tables() {
    if (T.ready) return;
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < POWER_ENTRIES; i++) T.power[i] = float(std::pow(double(i), 4.0 / 3.0));
    for (uint32_t k = 0; k < 4; k++) T.quarter[k] = float(std::pow(2.0, k / 4.0));
    for (uint32_t i = 0; i < GAIN_ENTRIES; i++) {
        int32_t e = int32_t(i) + GAIN_LOWEST;
        T.gain[i] = std::ldexp(T.quarter[e & 3], e >> 2);
    }
    for (uint32_t p = 0; p < 6; p++) T.is_ratio[p] = float(1.0 / (1.0 + std::tan(p * pi / 12.0)));
    T.is_ratio[6] = 0.0f;
    for (uint32_t i = 0; i < 32; i++) {
        T.lsf_is[0][i] = float(std::pow(2.0, -double(i) / 4.0));
        T.lsf_is[1][i] = float(std::pow(2.0, -double(i) / 2.0));
    }
    static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (uint32_t i = 0; i < 8; i++) {
        double s = std::sqrt(1.0 + c[i] * c[i]);
        T.alias_cs[i] = float(1.0 / s);
        T.alias_ca[i] = float(c[i] / s);
    }
    for (uint32_t i = 0; i < 36; i++) {
        double normal = std::sin(pi / 36.0 * (i + 0.5));
        T.window_long[0][i] = float(normal);
        T.window_long[1][i] = float(i < 18   ? normal
                                    : i < 24 ? 1.0
                                    : i < 30 ? std::sin(pi / 12.0 * (i - 18 + 0.5))
                                             : 0.0);
        T.window_long[3][i] = float(i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : normal);
        T.window_long[2][i] = 0.0f;
    }
    for (uint32_t m = 0; m < 9; m++) {
        T.pre_cos[m] = float(std::cos(pi * (4.0 * m + 1.0) / 72.0));
        T.pre_sin[m] = float(std::sin(pi * (4.0 * m + 1.0) / 72.0));
        T.post_cos[m] = float(std::cos(pi * m / 18.0));
        T.post_sin[m] = float(std::sin(pi * m / 18.0));
    }
    static const uint32_t dft9_power[4] = {1, 2, 2, 4};
    for (uint32_t i = 0; i < 4; i++) {
        T.dft9_cos[i] = float(std::cos(2.0 * pi * dft9_power[i] / 9.0));
        T.dft9_sin[i] = float(std::sin(2.0 * pi * dft9_power[i] / 9.0));
    }
    for (uint32_t i = 0; i < 12; i++) {
        T.window_short[i] = float(std::sin(pi / 12.0 * (i + 0.5)));
        for (uint32_t k = 0; k < 6; k++)
            T.imdct_short[k][i] = float(std::cos(pi / 24.0 * (2.0 * i + 1.0 + 6.0) * (2.0 * k + 1.0)));
    }
    // The factors of the DCT's split at each size N (32, 16, 8, 4, 2).
    for (uint32_t n_size = 2; n_size <= 32; n_size *= 2)
        for (uint32_t n = 0; n < n_size / 2; n++)
            T.dct_scale[n_size / 2 + n] = float(1.0 / (2.0 * std::cos(pi * (2.0 * n + 1.0) / (2.0 * n_size))));
    for (uint32_t i = 0; i < 512; i++) T.window_d[i] = float(mp3_window_d[i] / 65536.0);
    jx_mp3_init_huffman();
    choose_filter_bank();
    T.ready = true;
}

float jx_mp3_intensity_ratio(uint32_t position) { return T.is_ratio[position < 7 ? position : 6]; }
float jx_mp3_lsf_intensity(uint32_t scale, uint32_t i) { return T.lsf_is[scale & 1][i & 31]; }

// 2^(e/4) without pow: a quarter-step factor and an exact power of two
// (from the table where it covers e).
static float gain_of(int32_t e) {
    uint32_t at = uint32_t(e - GAIN_LOWEST);
    return at < GAIN_ENTRIES ? T.gain[at] : std::ldexp(T.quarter[e & 3], e >> 2);
}

static bool short_blocks(const MP3_GRANULE *g) { return g->window_switching && g->block_type == 2; }

// Lines of a granule in bit-stream order; short bands hold their three windows one after another.
void jx_mp3_l3_requantize(const JX_MP3 *stream, uint32_t granule, uint32_t ch) {
    (void)stream;
    MP3_WORK *w = &mp3_work;
    const MP3_GRANULE *g = &w->side.granule[granule][ch];
    const uint16_t *lb = mp3_long_bands[w->band_row];
    const uint8_t *sb = mp3_short_bands[w->band_row];
    const int32_t *v = w->values[ch];
    float *xr = w->spectrum[ch];
    int32_t base = int32_t(g->global_gain) - 210;
    int32_t shift = g->scalefac_scale ? 4 : 2;
    uint32_t count = w->nonzero[ch];
    // The value's sign bit copied onto the magnitude without a branch: the
    // signs of music's lines are random, so a branch would miss half the time.
    auto line_value = [&](uint32_t i, float gain) {
        int32_t x = v[i];
        float m = T.power[x < 0 ? -x : x] * gain;
        xr[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(m) | (uint32_t(x) & 0x80000000u));
    };
    uint32_t line = 0;
    uint32_t long_end = short_blocks(g) ? (g->mixed_block ? 36u : 0u) : 576u;
    for (uint32_t band = 0; band < 22 && line < long_end && line < count; band++) {
        int32_t sf = w->scalefac_l[ch][band] + (g->preflag ? mp3_pretab[band] : 0);
        float gain = gain_of(base - shift * sf);
        uint32_t end = std::min({uint32_t(lb[band + 1]), long_end, count});
        for (; line < end; line++) line_value(line, gain);
    }
    if (long_end < 576) {
        for (uint32_t sfb = g->mixed_block ? 3 : 0; sfb < 13 && line < count; sfb++) {
            uint32_t width = sb[sfb + 1] - sb[sfb];
            for (uint32_t win = 0; win < 3; win++) {
                int32_t e = base - 8 * int32_t(g->subblock_gain[win]) - shift * w->scalefac_s[ch][sfb][win];
                float gain = gain_of(e);
                for (uint32_t end = std::min(line + width, count); line < end; line++) line_value(line, gain);
            }
        }
    }
    for (; line < 576; line++) xr[line] = 0.0f;
}

// ---- Stereo ----

namespace {

struct STEREO {
    bool ms, lsf;
    uint32_t scale;  // MPEG-2 intensity scale
    float *l, *r;
};

void plain_line(const STEREO &s, uint32_t i) {
    if (!s.ms) return;
    const float k = 0.70710677f;
    float a = s.l[i], b = s.r[i];
    s.l[i] = (a + b) * k;
    s.r[i] = (a - b) * k;
}

// One line of the intensity region with the right channel's position p;
// `largest` is the illegal position (7 for MPEG-1, 2^slen - 1 for MPEG-2);
// MPEG-1 scale factors of 4 bits can also give 8 to 15, which are illegal too.
void intensity_line(const STEREO &s, uint32_t i, uint32_t p, uint32_t largest) {
    if (p >= largest) {
        plain_line(s, i);
        return;
    }
    float a = s.l[i];
    if (!s.lsf) {
        float t = T.is_ratio[p];
        s.l[i] = a * (1.0f - t);
        s.r[i] = a * t;
    } else if (p & 1) {
        s.l[i] = a * T.lsf_is[s.scale][(p + 1) / 2];
        s.r[i] = a;
    } else {
        s.l[i] = a;
        s.r[i] = a * T.lsf_is[s.scale][p / 2];
    }
}

// Long bands [first_band, bands end) of lines below `end`: intensity from
// the band after the right channel's last non-zero line.
void stereo_long(const STEREO &s, const uint16_t *lb, uint32_t end, bool intensity) {
    uint32_t bands = 22;
    while (bands > 0 && lb[bands - 1] >= end) bands--;
    uint32_t is_band = bands;
    if (intensity) {
        int32_t last = int32_t(end) - 1;
        while (last >= 0 && s.r[last] == 0.0f) last--;
        is_band = 0;
        while (is_band < bands && int32_t(lb[is_band]) <= last) is_band++;
    }
    // The bands below the intensity region in one run (a loop the compiler vectorises).
    uint32_t plain_end = is_band < bands ? lb[is_band] : end;
    if (s.ms) {
        const float k = 0.70710677f;
        float *l = s.l, *r = s.r;
        for (uint32_t i = 0; i < plain_end; i++) {
            float a = l[i], b = r[i];
            l[i] = (a + b) * k;
            r[i] = (a - b) * k;
        }
    }
    const MP3_WORK *w = &mp3_work;
    for (uint32_t band = is_band; band < bands; band++) {
        uint32_t stop = lb[band + 1] < end ? lb[band + 1] : end;
        uint32_t sf_band = band < 21 ? band : 20;  // band 21 takes band 20's position
        uint32_t p = w->scalefac_l[1][sf_band];
        uint32_t largest = s.lsf ? w->is_max_l[sf_band] : 7;
        for (uint32_t i = lb[band]; i < stop; i++) intensity_line(s, i, p, largest);
    }
}

}  // namespace

void jx_mp3_l3_requantize_stereo(const JX_MP3 *stream, uint32_t granule) {
    MP3_WORK *w = &mp3_work;
    const MP3_GRANULE *g = &w->side.granule[granule][1];
    STEREO s{(stream->header.mode_extension & 2) != 0, stream->header.version == 0, w->intensity_scale, w->spectrum[0],
             w->spectrum[1]};
    bool intensity = stream->header.mode_extension & 1;
    const uint16_t *lb = mp3_long_bands[w->band_row];
    const uint8_t *sb = mp3_short_bands[w->band_row];
    if (!short_blocks(g)) {
        stereo_long(s, lb, 576, intensity);
        return;
    }
    // Short bands: each window's intensity region starts after its own last
    // non-zero band of the right channel.
    uint32_t first = g->mixed_block ? 3 : 0;
    uint32_t is_start[3] = {13, 13, 13};
    for (uint32_t win = 0; win < 3; win++) {
        if (!intensity) break;
        is_start[win] = first;
        for (uint32_t sfb = 13; sfb-- > first;) {
            uint32_t width = sb[sfb + 1] - sb[sfb], at = 3 * sb[sfb] + win * width;
            bool any = false;
            for (uint32_t k = 0; k < width && !any; k++) any = s.r[at + k] != 0.0f;
            if (any) {
                is_start[win] = sfb + 1;
                break;
            }
        }
    }
    if (g->mixed_block) {
        // The long part is intensity-coded only when no short window is.
        bool short_silent = is_start[0] == first && is_start[1] == first && is_start[2] == first;
        stereo_long(s, lb, 36, intensity && short_silent);
    }
    for (uint32_t sfb = first; sfb < 13; sfb++) {
        uint32_t width = sb[sfb + 1] - sb[sfb];
        uint32_t sf_band = sfb < 12 ? sfb : 11;  // band 12 takes band 11's position
        for (uint32_t win = 0; win < 3; win++) {
            uint32_t at = 3 * sb[sfb] + win * width;
            uint32_t p = w->scalefac_s[1][sf_band][win];
            uint32_t largest = s.lsf ? w->is_max_s[sf_band] : 7;
            for (uint32_t k = 0; k < width; k++)
                if (sfb >= is_start[win])
                    intensity_line(s, at + k, p, largest);
                else
                    plain_line(s, at + k);
        }
    }
}

// ---- Filter bank ----

// Short bands from bit-stream order into subband order: each subband's 18
// values are its 6 lines of window 0, then of window 1, then of window 2.
static void reorder_short(float *xr, const MP3_GRANULE *g, const uint8_t *sb) {
    float tmp[576];
    uint32_t first = g->mixed_block ? 3 : 0;
    uint32_t from = 3 * sb[first];
    std::memcpy(tmp + from, xr + from, (576 - from) * sizeof(float));
    for (uint32_t sfb = first; sfb < 13; sfb++) {
        uint32_t width = sb[sfb + 1] - sb[sfb];
        for (uint32_t win = 0; win < 3; win++)
            for (uint32_t k = 0; k < width; k++) {
                uint32_t f = sb[sfb] + k;
                xr[(f / 6) * 18 + 6 * win + f % 6] = tmp[3 * sb[sfb] + win * width + k];
            }
    }
}

// ---- Four lanes at once ----

// Four floats handled as one value (a vector extension of GCC and Clang: an
// SSE register on x86-64). The transforms below are templates over `float`,
// F4 and F8: each lane does exactly the one-lane arithmetic in the same
// order, so four or eight subbands (IMDCT) or four time slots (the synthesis
// DCT) are transformed at once with the same result, bit for bit, as one at
// a time. Nothing here may be contracted into FMA, which would round once
// where the one-lane code rounds twice: the build has no FMA target.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

static inline F4 load4(const float *p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
static inline void store4(float *p, F4 v) { std::memcpy(p, &v, sizeof v); }
// Eight floats: two SSE registers, or one AVX register in the filter bank's
// AVX build (below). No function takes or returns one by value, so the two
// builds never pass one across a call.
typedef float F8 __attribute__((vector_size(32)));

// The four values in reverse order.
static inline F4 reversed(F4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// Rows a, b, c, d become columns.
static inline void transpose4(F4 &a, F4 &b, F4 &c, F4 &d) {
    F4 ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    F4 cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
}

// One value (float) or consecutive ones (F4, F8) of a row of floats.
template <typename V>
static inline void load_at(const float *p, V *v) {
    std::memcpy(v, p, sizeof(V));
}
template <typename V>
static inline void store_at(float *p, const V &v) {
    std::memcpy(p, &v, sizeof(V));
}

// ---- Alias reduction ----

// The butterflies across each subband boundary sb: lines 18 sb - 1 - i
// (lo, read backwards) and 18 sb + i (hi) for i of 0 to 7, four i at once.
static void antialias(float *xr, uint32_t boundaries) {
    F4 cs[2] = {load4(T.alias_cs), load4(T.alias_cs + 4)}, ca[2] = {load4(T.alias_ca), load4(T.alias_ca + 4)};
    for (uint32_t sb = 1; sb <= boundaries; sb++)
        for (uint32_t h = 0; h < 2; h++) {
            float *lo_at = xr + 18 * sb - 4 - 4 * h, *hi_at = xr + 18 * sb + 4 * h;
            F4 lo = reversed(load4(lo_at)), hi = load4(hi_at);
            store4(lo_at, reversed(lo * cs[h] - hi * ca[h]));
            store4(hi_at, hi * cs[h] + lo * ca[h]);
        }
}

// ---- IMDCT ----

template <typename V>
struct CPX {
    V re, im;
};

// A 3-point DFT (w3 = -1/2 - i sqrt(3)/2).
template <typename V>
[[gnu::always_inline]] inline static void dft3(const CPX<V> &a, const CPX<V> &b, const CPX<V> &c, CPX<V> *y0,
                                               CPX<V> *y1, CPX<V> *y2) {
    const float h = 0.86602540378f;
    V sr = b.re + c.re, si = b.im + c.im, dr = (b.re - c.re) * h, di = (b.im - c.im) * h;
    V mr = a.re - 0.5f * sr, mi = a.im - 0.5f * si;
    *y0 = {a.re + sr, a.im + si};
    *y1 = {mr + di, mi - dr};
    *y2 = {mr - di, mi + dr};
}

// z[n] = sum x[k] cos(pi / 18 (n + 1/2)(k + 1/2)): the inputs paired into 9
// complex values, twiddled, a 9-point DFT as 3 x 3, twiddled again (about a
// third of the direct sum's multiplications).
template <typename V>
[[gnu::always_inline]] inline static void dct4_18(const V *x, V *z) {
    CPX<V> v[9];
    for (uint32_t m = 0; m < 9; m++) {
        V a = x[2 * m], b = x[17 - 2 * m];
        v[m] = {a * T.pre_cos[m] + b * T.pre_sin[m], b * T.pre_cos[m] - a * T.pre_sin[m]};
    }
    CPX<V> d[3][3];  // [m2][p1]: DFTs over m1 of v[3 m1 + m2]
    for (uint32_t m2 = 0; m2 < 3; m2++) dft3(v[m2], v[3 + m2], v[6 + m2], &d[m2][0], &d[m2][1], &d[m2][2]);
    for (uint32_t i = 0; i < 4; i++) {
        CPX<V> &t = d[1 + i / 2][1 + i % 2];
        t = {t.re * T.dft9_cos[i] + t.im * T.dft9_sin[i], t.im * T.dft9_cos[i] - t.re * T.dft9_sin[i]};
    }
    CPX<V> f[9];
    for (uint32_t p1 = 0; p1 < 3; p1++) dft3(d[0][p1], d[1][p1], d[2][p1], &f[p1], &f[p1 + 3], &f[p1 + 6]);
    for (uint32_t p = 0; p < 9; p++) {
        z[2 * p] = f[p].re * T.post_cos[p] + f[p].im * T.post_sin[p];
        z[17 - 2 * p] = f[p].re * T.post_sin[p] - f[p].im * T.post_cos[p];
    }
}

// The 36 windowed time samples of a long, start or stop block.
template <typename V>
[[gnu::always_inline]] inline static void imdct_long(const V *in, const float *win, V *y) {
    // y[i] = z[i + 9] of the DCT-IV continued: z[n + 18] = -z[17 - n] and
    // z[n + 36] = -z[n]. Half of the 36 outputs mirror the other half:
    // y[17 - n] = -y[n] for n < 9 and y[53 - n] = y[n] for n of 18 to 26.
    V z[18];
    dct4_18(in, z);
    for (uint32_t n = 0; n < 9; n++) {
        y[n] = z[9 + n], y[17 - n] = -z[9 + n];
        y[18 + n] = -z[8 - n], y[35 - n] = -z[8 - n];
    }
    for (uint32_t i = 0; i < 36; i++) y[i] *= win[i];
}

// The three overlapping 12-point IMDCTs of a short block (rare in music,
// so kept as direct sums).
template <typename V>
[[gnu::always_inline]] inline static void imdct_short(const V *in, V *y) {
    for (uint32_t i = 0; i < 36; i++) y[i] = V{};
    for (uint32_t win = 0; win < 3; win++)
        for (uint32_t i = 0; i < 12; i++) {
            V sum{};
            for (uint32_t k = 0; k < 6; k++) sum += in[6 * win + k] * T.imdct_short[k][i];
            y[6 + 6 * win + i] += sum * T.window_short[i];
        }
}

// The 18 values of subband sb (float), or of subbands sb to sb + 3 (F4) or
// sb + 7 (F8) side by side: the rows of 18 turned into 18 columns.
static inline void load_subbands(const float *xr, uint32_t sb, float *in) {
    std::memcpy(in, xr + 18 * sb, 18 * sizeof(float));
}
static inline void load_subbands(const float *xr, uint32_t sb, F4 *in) {
    const float *x = xr + 18 * sb;
    for (uint32_t k = 0; k < 16; k += 4) {
        F4 a = load4(x + k), b = load4(x + 18 + k), c = load4(x + 36 + k), d = load4(x + 54 + k);
        transpose4(a, b, c, d);
        in[k] = a, in[k + 1] = b, in[k + 2] = c, in[k + 3] = d;
    }
    for (uint32_t k = 16; k < 18; k++) in[k] = F4{x[k], x[18 + k], x[36 + k], x[54 + k]};
}
static inline void load_subbands(const float *xr, uint32_t sb, F8 *in) {
    F4 low[18], high[18];
    load_subbands(xr, sb, low);
    load_subbands(xr, sb + 4, high);
    for (uint32_t k = 0; k < 18; k++) in[k] = __builtin_shufflevector(low[k], high[k], 0, 1, 2, 3, 4, 5, 6, 7);
}

// The factors of frequency inversion on odd time samples: -1 for odd subbands.
template <typename V>
static inline void odd_subbands(uint32_t sb, V *odd) {
    float factor[sizeof(V) / sizeof(float)];
    for (uint32_t i = 0; i < sizeof(V) / sizeof(float); i++) factor[i] = ((sb + i) & 1) ? -1.0f : 1.0f;
    std::memcpy(odd, factor, sizeof(V));
}

// One subband (float), four (F4) or eight (F8) starting at sb: 18 values
// in, 18 time samples out (into out[t][sb]), overlap-added with the previous
// granule's second half (overlap[t][sb]) and frequency-inverted.
template <typename V>
[[gnu::always_inline]] inline static void imdct_subbands(const float *xr, uint32_t sb, uint32_t block_type,
                                                         float overlap[18][32], float out[18][32]) {
    V in[18], y[36];
    load_subbands(xr, sb, in);
    if (block_type != 2)
        imdct_long(in, T.window_long[block_type], y);
    else
        imdct_short(in, y);
    V odd, even_before, odd_before;
    odd_subbands(sb, &odd);
    for (uint32_t t = 0; t < 18; t += 2) {
        load_at(&overlap[t][sb], &even_before);
        load_at(&overlap[t + 1][sb], &odd_before);
        store_at(&out[t][sb], y[t] + even_before);
        store_at(&out[t + 1][sb], (y[t + 1] + odd_before) * odd);
    }
    for (uint32_t t = 0; t < 18; t++) store_at(&overlap[t][sb], y[18 + t]);
}

// Four subbands without values: their output is the previous granule's
// overlap alone, and the next overlap is zero.
static void overlap_only(uint32_t sb, float overlap[18][32], float out[18][32]) {
    F4 odd;
    odd_subbands(sb, &odd);
    for (uint32_t t = 0; t < 18; t++) {
        F4 v = load4(&overlap[t][sb]);
        store4(&out[t][sb], (t & 1) ? v * odd : v);
        store4(&overlap[t][sb], F4{});
    }
}

// The channel's spectrum through alias reduction and the IMDCT into 18 x 32
// subband samples (built twice, see the filter bank below). WIDE (F8) takes
// eight subbands at once where both groups of four hold values; F4 alone
// keeps the baseline build out of the spills that 54 live F8 values (two
// registers each) would cost it.
template <typename WIDE>
[[gnu::always_inline]] inline static void hybrid(JX_MP3 *stream, uint32_t granule, uint32_t ch, float out[18][32]) {
    MP3_WORK *w = &mp3_work;
    const MP3_GRANULE *g = &w->side.granule[granule][ch];
    float *xr = w->spectrum[ch];
    bool shorts = short_blocks(g);
    if (shorts) reorder_short(xr, g, mp3_short_bands[w->band_row]);
    // The lines above the last non-zero one (most of the top subbands at
    // common bit rates) stay zero through alias reduction, which reaches 8
    // lines into the next subband, and through the IMDCT.
    uint32_t last = 576;
    while (last > 0 && xr[last - 1] == 0.0f) last--;
    uint32_t used = last ? (last - 1) / 18 + 1 : 0;  // subbands holding a non-zero line
    if (!shorts)
        antialias(xr, std::min(used, 31u));
    else if (g->mixed_block)
        antialias(xr, 1);                     // the long part's one boundary
    uint32_t busy = std::min(used + 1, 32u);  // and the subband that alias reduction spills into
    float(*overlap)[32] = stream->overlap[ch];
    uint32_t type = g->window_switching ? g->block_type : 0;
    for (uint32_t sb = 0; sb < 32;) {
        if (sb >= busy) {
            overlap_only(sb, overlap, out);
            sb += 4;
        } else if (sb == 0 && shorts && g->mixed_block) {
            // Mixed blocks: subbands 0 and 1 are long, the rest short.
            for (uint32_t k = 0; k < 4; k++) imdct_subbands<float>(xr, k, k < 2 ? 0 : 2, overlap, out);
            sb += 4;
        } else if (sizeof(WIDE) == sizeof(F8) && sb % 8 == 0 && sb + 4 < busy) {
            imdct_subbands<WIDE>(xr, sb, type, overlap, out);
            sb += 8;
        } else {
            imdct_subbands<F4>(xr, sb, type, overlap, out);
            sb += 4;
        }
    }
}

// ---- Synthesis ----

static int16_t to_pcm(float v) {
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    // Round to nearest, ties to even, as lrint does: adding 1.5 x 2^23 leaves
    // no fraction bits in a float.
    return int16_t((v + 12582912.0f) - 12582912.0f);
}

// DCT-II of size N, X[k] = sum x[n] cos(pi (2n + 1) k / 2N), by splitting
// into the sums and the scaled differences of mirrored inputs (a size-32
// transform takes 80 multiplications instead of 1,024).
// Inlined whole, so that each stage's loops have constant sizes.
template <uint32_t N, typename V>
[[gnu::always_inline]] inline static void dct(const V *x, V *out) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        V a[N / 2], b[N / 2], ta[N / 2], tb[N / 2];
        const float *scale = T.dct_scale + N / 2;
        for (uint32_t n = 0; n < N / 2; n++) {
            a[n] = x[n] + x[N - 1 - n];
            b[n] = (x[n] - x[N - 1 - n]) * scale[n];
        }
        dct<N / 2>(a, ta);
        dct<N / 2>(b, tb);
        for (uint32_t k = 0; k < N / 2; k++) {
            out[2 * k] = ta[k];
            out[2 * k + 1] = tb[k] + (k + 1 < N / 2 ? tb[k + 1] : V{});
        }
    }
}

// One time slot's 32 DCT outputs into the ring, then the window: 32 output
// samples of a channel, clamped and rounded.
[[gnu::always_inline]] inline static void synth_window(JX_MP3 *stream, uint32_t ch, const float *x, float gain,
                                                       int32_t *pcm) {
    float *v = stream->synth[ch];
    uint32_t off = stream->synth_offset[ch] = (stream->synth_offset[ch] + 1024 - 64) & 1023;
    // The matrixing's rows repeat: V[32 - i] = -V[i] and V[96 - i] = V[i],
    // so rows 0-16 and 48-63 give all 64.
    // With x[32] = 0 (every term of row 16 has cos of an odd multiple of
    // pi/2), rows 16-47 are x[32] down to x[1], negated.
    float row[64];
    for (uint32_t i = 0; i < 16; i += 4) store4(row + i, load4(x + 16 + i)), store4(row + 48 + i, -load4(x + i));
    for (uint32_t i = 0; i < 32; i += 4) store4(row + 16 + i, -reversed(load4(x + 29 - i)));
    // The ring is kept twice, so that every read below is contiguous.
    // The offset is a multiple of 64, so the 64 values never wrap.
    std::memcpy(v + off, row, sizeof row);
    std::memcpy(v + off + 1024, row, sizeof row);
    // Sixteen rows of 32 window values against rows of the ring (row r at
    // 64 r, odd rows 32 further), all 32 sums in registers through the rows.
    const float *d = T.window_d, *base = v + off;
    F8 wide[4] = {};
    for (uint32_t r = 0; r < 16; r++) {
        const float *dr = d + 32 * r, *vr = base + 64 * r + (r & 1) * 32;
#pragma GCC unroll 4
        for (uint32_t j = 0; j < 4; j++) {
            F8 dv, vv;
            std::memcpy(&dv, dr + 8 * j, sizeof dv);
            std::memcpy(&vv, vr + 8 * j, sizeof vv);
            wide[j] += dv * vv;
        }
    }
    F4 sum[8];
    for (uint32_t j = 0; j < 4; j++)
        sum[2 * j] = __builtin_shufflevector(wide[j], wide[j], 0, 1, 2, 3),
                sum[2 * j + 1] = __builtin_shufflevector(wide[j], wide[j], 4, 5, 6, 7);
    // Clamp and round as to_pcm does, four at a time: the clamped value plus
    // 1.5 x 2^23 holds the rounded integer in its low mantissa bits.
    const F4 low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f}, high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    for (uint32_t j = 0; j < 8; j++) {
        F4 s = sum[j] * 32768.0f * gain;
        s = s < low ? low : s;
        s = s > high ? high : s;
        I4 rounded = std::bit_cast<I4>(s + 12582912.0f) - 0x4B400000;
        std::memcpy(pcm + 4 * j, &rounded, sizeof rounded);
    }
}

// A granule of one channel: 18 time slots of 32 subband samples (rows 18
// and 19 are padding, so that the DCT takes four slots at a time) into 18 x
// 32 rounded samples.
[[gnu::always_inline]] inline static void synth_granule(JX_MP3 *stream, uint32_t ch, const float in[20][32], float gain,
                                                        int32_t pcm[18][32]) {
    for (uint32_t t0 = 0; t0 < 18; t0 += 4) {
        F4 s[32], x[32];
        for (uint32_t sb = 0; sb < 32; sb += 4) {
            F4 a = load4(&in[t0][sb]), b = load4(&in[t0 + 1][sb]), c = load4(&in[t0 + 2][sb]),
               d = load4(&in[t0 + 3][sb]);
            transpose4(a, b, c, d);
            s[sb] = a, s[sb + 1] = b, s[sb + 2] = c, s[sb + 3] = d;
        }
        dct<32>(s, x);
        float slots[4][36];
        for (uint32_t l = 0; l < 4; l++) slots[l][32] = 0.0f;  // see synth_window
        for (uint32_t i = 0; i < 32; i += 4) {
            F4 a = x[i], b = x[i + 1], c = x[i + 2], d = x[i + 3];
            transpose4(a, b, c, d);
            store4(&slots[0][i], a), store4(&slots[1][i], b), store4(&slots[2][i], c), store4(&slots[3][i], d);
        }
        for (uint32_t l = 0; l < 4 && t0 + l < 18; l++) synth_window(stream, ch, slots[l], gain, pcm[t0 + l]);
    }
}

// ---- The filter bank, built twice ----

// The IMDCT and the synthesis are compiled for the baseline processor (SSE2
// on x86-64) and again for AVX, where an F8 is one register instead of two
// and eight subbands go through the IMDCT at once: the same sums either way.
// jx_mp3_init_tables picks one pair by what the processor has: a table set
// at start-up, not an ifunc resolver, which runs before a sanitizer's
// runtime is ready.
struct MP3_FILTER_BANK {
    void (*hybrid)(JX_MP3 *stream, uint32_t granule, uint32_t ch, float out[18][32]);
    void (*synth_granule)(JX_MP3 *stream, uint32_t ch, const float in[20][32], float gain, int32_t pcm[18][32]);
};

static void hybrid_baseline(JX_MP3 *stream, uint32_t granule, uint32_t ch, float out[18][32]) {
    hybrid<F4>(stream, granule, ch, out);
}
static void synth_baseline(JX_MP3 *stream, uint32_t ch, const float in[20][32], float gain, int32_t pcm[18][32]) {
    synth_granule(stream, ch, in, gain, pcm);
}
static const MP3_FILTER_BANK baseline_bank = {.hybrid = hybrid_baseline, .synth_granule = synth_baseline};
static const MP3_FILTER_BANK *filter_bank = &baseline_bank;

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] static void hybrid_avx(JX_MP3 *stream, uint32_t granule, uint32_t ch, float out[18][32]) {
    hybrid<F8>(stream, granule, ch, out);
}
[[gnu::target("avx")]] static void synth_avx(JX_MP3 *stream, uint32_t ch, const float in[20][32], float gain,
                                             int32_t pcm[18][32]) {
    synth_granule(stream, ch, in, gain, pcm);
}
static const MP3_FILTER_BANK avx_bank = {.hybrid = hybrid_avx, .synth_granule = synth_avx};
#endif

static void choose_filter_bank() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) filter_bank = &avx_bank;
#endif
}

bool jx_mp3_use_wide_filter_bank(bool wide) {
    jx_mp3_init_tables();
    filter_bank = &baseline_bank;
    if (wide) choose_filter_bank();
    return filter_bank != &baseline_bank;
}

void jx_mp3_l3_granule_pcm(JX_MP3 *stream, uint32_t granule) {
    static float samples[2][20][32];  // rows 18 and 19 stay zero
    static int32_t rounded[2][18][32];
    MP3_WORK *w = &mp3_work;
    uint32_t sc = stream->stream_channels, oc = stream->out_channels;
    const MP3_FILTER_BANK *bank = filter_bank;
    for (uint32_t ch = 0; ch < sc; ch++) bank->hybrid(stream, granule, ch, samples[ch]);
    if (sc == 2 && oc == 1) {
        // Down-mix after the IMDCT: exact for any pair of block types.
        for (uint32_t t = 0; t < 18; t++)
            for (uint32_t sb = 0; sb < 32; sb++) samples[0][t][sb] = (samples[0][t][sb] + samples[1][t][sb]) * 0.5f;
    }
    const int32_t *left = &rounded[0][0][0], *right = &rounded[1][0][0];
    int16_t *pcm = w->pcm;
    if (oc == 1) {
        bank->synth_granule(stream, 0, samples[0], stream->volume, rounded[0]);
        for (uint32_t i = 0; i < 576; i++) pcm[i] = int16_t(left[i]);
    } else if (sc == 1) {
        bank->synth_granule(stream, 0, samples[0], 1.0f, rounded[0]);
        for (uint32_t i = 0; i < 576; i++) {
            float mono = float(left[i]);
            pcm[2 * i] = to_pcm(mono * stream->left_gain);
            pcm[2 * i + 1] = to_pcm(mono * stream->right_gain);
        }
    } else {
        bank->synth_granule(stream, 0, samples[0], stream->left_gain, rounded[0]);
        bank->synth_granule(stream, 1, samples[1], stream->right_gain, rounded[1]);
        for (uint32_t i = 0; i < 576; i++) pcm[2 * i] = int16_t(left[i]), pcm[2 * i + 1] = int16_t(right[i]);
    }
}
