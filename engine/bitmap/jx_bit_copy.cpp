// Bitmap copy (see jx_bit_copy.h): routing, the clipping of the three modes,
// the software members and the 3D members.
//
// Every rectangle is worked on as a BOX of signed 32-bit values, so that a
// clip that takes more than a width leaves a negative width (and draws
// nothing) instead of wrapping a 16-bit field; products of sizes are 64-bit.
// Only the 3D members store rectangles back into JX_RECTs, after checking
// that every value fits.
#include "engine/bitmap/jx_bit_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/bitmap/jx_bit_convert.h"
#include "engine/core/jx_message.h"
#include "engine/display_state/dsp_state.h"

namespace {

void message(const char *text) { jx_dsp_message(text, nullptr, MB_OK); }

struct BOX {
    int32_t x, y, w, h;
};

enum MODE { MODE_PLAIN, MODE_DOUBLE, MODE_SCALE };

MODE mode_of(uint16_t flags) {
    if (flags & JX_BIT_COPY_SCALE) return MODE_SCALE;
    if (flags & JX_BIT_COPY_DOUBLE) return MODE_DOUBLE;
    return MODE_PLAIN;
}

BOX box_of(const JX_RECT *rect, const JX_BITMAP *whole) {
    if (rect) return {rect->x, rect->y, rect->w, rect->h};
    return {0, 0, whole->w, whole->h};
}

// The rejections every member makes before anything else: an empty D, or one
// that lies wholly outside the destination.
bool misses(const BOX &d, const JX_BITMAP *dst) {
    return d.w <= 0 || d.h <= 0 || d.x >= dst->w || d.x + d.w <= 0 || d.y >= dst->h || d.y + d.h <= 0;
}

// One axis of a BOX, its start and its length: the clips below treat x and
// y alike, each on its own.
struct SPAN {
    int32_t &at, &len;
};

SPAN x_of(BOX &b) { return {b.x, b.w}; }
SPAN y_of(BOX &b) { return {b.y, b.h}; }

// S intersected with the source bitmap. What is cut off S's left or top moves
// D along (twice as far in double mode); scale mode keeps D, so the rest of S
// is stretched over it.
void clamp_source_span(SPAN s, SPAN d, int32_t src_len, MODE mode) {
    int32_t factor = mode == MODE_DOUBLE ? 2 : 1;
    if (s.at < 0) {
        if (mode != MODE_SCALE) {
            d.at -= s.at * factor;
            d.len += s.at * factor;
        }
        s.len += s.at;
        s.at = 0;
    }
    s.len = std::min(s.len, src_len - s.at);
}

void clamp_source(BOX &s, BOX &d, const JX_BITMAP *src, MODE mode) {
    clamp_source_span(x_of(s), x_of(d), src->w, mode);
    clamp_source_span(y_of(s), y_of(d), src->h, mode);
}

// Plain mode, step 1: centre the picture in D, or take the middle of S.
void center_plain_span(SPAN s, SPAN d) {
    if (d.len < s.len)
        s.at += (s.len - d.len) >> 1;
    else
        d.at += (d.len - s.len) >> 1;
}

void center_plain(BOX &s, BOX &d) {
    center_plain_span(x_of(s), x_of(d));
    center_plain_span(y_of(s), y_of(d));
}

// Plain mode, step 2: D clipped to the destination, S following its left and
// top cuts.
void clip_plain_span(SPAN s, SPAN d, int32_t dst_len) {
    if (d.at + d.len > dst_len) d.len = dst_len - d.at;
    if (d.at < 0) {
        s.at -= d.at;
        s.len += d.at;
        d.len += d.at;
        d.at = 0;
    }
}

void clip_plain(BOX &s, BOX &d, const JX_BITMAP *dst) {
    clip_plain_span(x_of(s), x_of(d), dst->w);
    clip_plain_span(y_of(s), y_of(d), dst->h);
}

// Double mode, step 1: a left or top cut of D removes half as many source
// pixels, counted so that the picture stays aligned on its 2 x 2 blocks.
void clip_double_span(SPAN s, SPAN d, int32_t dst_len) {
    if (d.at + d.len > dst_len) d.len = dst_len - d.at;
    if (d.at < 0) {
        int32_t before = d.len, after = d.len + d.at;
        int32_t cut = before / 2 - after / 2;
        s.at += cut;
        s.len -= cut;
        d.at = 0;
        d.len = after;
    }
}

void clip_double(BOX &s, BOX &d, const JX_BITMAP *dst) {
    clip_double_span(x_of(s), x_of(d), dst->w);
    clip_double_span(y_of(s), y_of(d), dst->h);
}

// Double mode, step 2: centring after the clip.
void center_double_span(SPAN s, SPAN d) {
    if (2 * s.len <= d.len) {
        int32_t offset = (d.len - 2 * s.len) >> 1;
        d.at += offset;
        d.len -= offset;
    } else {
        int32_t offset = (s.len - (d.len >> 1)) >> 1;
        s.at += offset;
        s.len -= offset;
    }
}

void center_double(BOX &s, BOX &d) {
    center_double_span(x_of(s), x_of(d));
    center_double_span(y_of(s), y_of(d));
}

int32_t scaled(int32_t size, int32_t part, int32_t whole) {
    return static_cast<int32_t>(static_cast<int64_t>(size) * part / whole);
}

// Scale mode, step 1: D clipped, the cut carried over to S in proportion.
// `cut_left` / `cut_right` receive the source columns removed at each side.
void clip_scale(BOX &s, BOX &d, const JX_BITMAP *dst, int32_t *cut_left, int32_t *cut_right) {
    *cut_left = *cut_right = 0;
    if (d.x + d.w > dst->w) {
        int32_t n = dst->w - d.x, sw = scaled(s.w, n, d.w);
        *cut_right = s.w - sw;
        s.w = sw;
        d.w = n;
    }
    if (d.y + d.h > dst->h) {
        int32_t n = dst->h - d.y;
        s.h = scaled(s.h, n, d.h);
        d.h = n;
    }
    if (d.x < 0) {
        int32_t n = d.w + d.x, sw = scaled(s.w, n, d.w);
        *cut_left = s.w - sw;
        s.x += s.w - sw;
        s.w = sw;
        d.x = 0;
        d.w = n;
    }
    if (d.y < 0) {
        int32_t n = d.h + d.y, sh = scaled(s.h, n, d.h);
        s.y += s.h - sh;
        s.h = sh;
        d.y = 0;
        d.h = n;
    }
}

// ---- Software plan -----------------------------------------------------------

// What a software member draws: plain and double copy a block of w x h source
// pixels from (s.x, s.y) to (d.x, d.y); scale fills d from s with 16.16 steps.
struct PLAN {
    MODE mode;
    BOX s, d;
    int32_t w, h;
    int64_t step_x, step_y;
};

// The clipping of the mode; 0 when nothing is left to draw. The last lines
// make sure, whatever the arithmetic above did, that every pixel touched
// lies inside both bitmaps.
int plan_software(const JX_BITMAP *dst, const JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                  uint16_t flags, PLAN *p) {
    BOX s = box_of(src_rect, src), d = box_of(dst_rect, dst);
    if (misses(d, dst)) return 0;
    p->mode = mode_of(flags);
    clamp_source(s, d, src, p->mode);
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return 0;
    switch (p->mode) {
        case MODE_PLAIN:
            if (flags & JX_BIT_COPY_CENTER) center_plain(s, d);
            clip_plain(s, d, dst);
            p->w = std::min(s.w, d.w);
            p->h = std::min(s.h, d.h);
            break;
        case MODE_DOUBLE:
            clip_double(s, d, dst);
            if (flags & JX_BIT_COPY_CENTER) center_double(s, d);
            p->w = std::min(s.w, d.w >> 1);
            p->h = std::min(s.h, d.h >> 1);
            break;
        case MODE_SCALE: {
            int32_t cut_left, cut_right;
            clip_scale(s, d, dst, &cut_left, &cut_right);
            if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return 0;
            p->step_x = flags & JX_BIT_COPY_SCALE_BY_HEIGHT ? (static_cast<int64_t>(s.h) << 16) / d.h
                                                            : (static_cast<int64_t>(s.w) << 16) / d.w;
            p->step_y = (static_cast<int64_t>(s.h) << 16) / d.h;
            p->w = d.w;
            p->h = d.h;
            break;
        }
    }
    if (s.x < 0 || s.y < 0 || d.x < 0 || d.y < 0 || s.w <= 0 || s.h <= 0) return 0;
    if (s.x + s.w > src->w) s.w = src->w - s.x;
    if (s.y + s.h > src->h) s.h = src->h - s.y;
    if (d.x + d.w > dst->w) d.w = dst->w - d.x;
    if (d.y + d.h > dst->h) d.h = dst->h - d.y;
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return 0;
    int32_t per_pixel = p->mode == MODE_DOUBLE ? 2 : 1;
    if (p->mode == MODE_SCALE) {
        p->w = std::min(p->w, d.w);
        p->h = std::min(p->h, d.h);
    } else {
        p->w = std::min({p->w, s.w, d.w / per_pixel});
        p->h = std::min({p->h, s.h, d.h / per_pixel});
    }
    p->s = s;
    p->d = d;
    return p->w > 0 && p->h > 0;
}

// ---- Software pixel loops -------------------------------------------------------

enum KEY_KIND { KEY_NONE, KEY_INDEX0, KEY_WORD16, KEY_MAGENTA };

template <KEY_KIND K>
inline bool is_key(const uint8_t *p, uint16_t key16) {
    if constexpr (K == KEY_INDEX0) return p[0] == 0;
    if constexpr (K == KEY_WORD16) return static_cast<uint16_t>(p[0] | p[1] << 8) == key16;
    if constexpr (K == KEY_MAGENTA) return p[0] == 0xFF && p[1] == 0 && p[2] == 0xFF;
    (void)p;
    (void)key16;
    return false;
}

// Sixteen bytes as one value (the compiler's portable vector extension).
typedef uint8_t BYTES16 __attribute__((vector_size(16)));

// One row of n pixels from s to d, skipping key pixels when K asks for it.
template <size_t BPP, KEY_KIND K>
inline void put_row(uint8_t *d, const uint8_t *s, int32_t n, uint16_t key16) {
    if constexpr (K == KEY_NONE) {
        std::memmove(d, s, static_cast<size_t>(n) * BPP);
    } else if constexpr (K == KEY_INDEX0) {
        // Sixteen pixels at a time as a select (compare and blend), so that a
        // sprite's ragged edges cost no branch mispredictions.
        int32_t i = 0;
        for (; i + 16 <= n; i += 16) {
            BYTES16 from, to;
            std::memcpy(&from, s + i, 16);
            std::memcpy(&to, d + i, 16);
            to = from != 0 ? from : to;
            std::memcpy(d + i, &to, 16);
        }
        for (; i < n; i++) d[i] = s[i] != 0 ? s[i] : d[i];
    } else {
        for (int32_t i = 0; i < n; i++, d += BPP, s += BPP) {
            if (!is_key<K>(s, key16)) std::memcpy(d, s, BPP);
        }
    }
}

// n source pixels as 2n destination pixels.
template <size_t BPP>
inline void double_row(uint8_t *d, const uint8_t *s, int32_t n) {
    for (int32_t i = 0; i < n; i++, s += BPP, d += 2 * BPP) {
        std::memcpy(d, s, BPP);
        std::memcpy(d + BPP, s, BPP);
    }
}

// n destination pixels sampled from a source row: column k shows
// floor(k x step / 65536), never past the last of `limit` columns (the
// horizontal step may come from the vertical ratio).
template <size_t BPP>
inline void sample_row(uint8_t *d, const uint8_t *s, int32_t n, int64_t step, int32_t limit) {
    int64_t acc = 0;
    for (int32_t k = 0; k < n; k++, acc += step, d += BPP) {
        int64_t col = std::min<int64_t>(acc >> 16, limit - 1);
        std::memcpy(d, s + static_cast<size_t>(col) * BPP, BPP);
    }
}

struct FRAME {
    uint8_t *dst;
    const uint8_t *src;
    size_t dst_row, src_row;  // row lengths in bytes
};

uint8_t *dst_at(const FRAME &f, int32_t x, int32_t y, size_t bpp) {
    return f.dst + static_cast<size_t>(y) * f.dst_row + static_cast<size_t>(x) * bpp;
}
const uint8_t *src_at(const FRAME &f, int32_t x, int32_t y, size_t bpp) {
    return f.src + static_cast<size_t>(y) * f.src_row + static_cast<size_t>(x) * bpp;
}

// The line buffer of the transparent members, grown to `bytes`.
bool line_buffer(size_t bytes) {
    const char *name = jx_dsp_debug ? "JX_DSP bit_copy_transp_soft realloc scale line buffer" : nullptr;
    return jx_bit_grow(&jx_dsp_scale_line_buffer, &jx_dsp_scale_line_capacity, bytes, name);
}

template <size_t BPP, KEY_KIND K>
void run_plain(const FRAME &f, const PLAN &p, uint16_t key16) {
    for (int32_t y = 0; y < p.h; y++) {
        put_row<BPP, K>(dst_at(f, p.d.x, p.d.y + y, BPP), src_at(f, p.s.x, p.s.y + y, BPP), p.w, key16);
    }
}

template <size_t BPP, KEY_KIND K>
void run_double(const FRAME &f, const PLAN &p, uint16_t flags, uint16_t key16) {
    bool second_row = !(flags & JX_BIT_COPY_SCANLINES);
    size_t row_bytes = 2 * static_cast<size_t>(p.w) * BPP;
    if constexpr (K != KEY_NONE) {
        if (!line_buffer(row_bytes)) return;
    }
    for (int32_t y = 0; y < p.h; y++) {
        const uint8_t *s = src_at(f, p.s.x, p.s.y + y, BPP);
        uint8_t *d0 = dst_at(f, p.d.x, p.d.y + 2 * y, BPP);
        uint8_t *d1 = d0 + f.dst_row;
        if constexpr (K == KEY_NONE) {
            double_row<BPP>(d0, s, p.w);
            if (second_row) std::memcpy(d1, d0, row_bytes);
        } else {
            double_row<BPP>(jx_dsp_scale_line_buffer, s, p.w);
            put_row<BPP, K>(d0, jx_dsp_scale_line_buffer, 2 * p.w, key16);
            if (second_row) put_row<BPP, K>(d1, jx_dsp_scale_line_buffer, 2 * p.w, key16);
        }
    }
}

template <size_t BPP, KEY_KIND K>
void run_scale(const FRAME &f, const PLAN &p, uint16_t flags, uint16_t key16) {
    bool even_only = flags & JX_BIT_COPY_SCANLINES;
    size_t row_bytes = static_cast<size_t>(p.w) * BPP;
    if constexpr (K != KEY_NONE) {
        if (!line_buffer(row_bytes)) return;
    }
    int64_t acc_y = 0;
    int32_t rendered_src = -1;  // source row last sampled
    int32_t written = -1;       // destination row last written
    for (int32_t j = 0; j < p.h; j++, acc_y += p.step_y) {
        int32_t row = static_cast<int32_t>(std::min<int64_t>(acc_y >> 16, p.s.h - 1));
        if (even_only && (j & 1)) continue;
        uint8_t *d = dst_at(f, p.d.x, p.d.y + j, BPP);
        if constexpr (K == KEY_NONE) {
            // A repeated source row is copied from the row last written (with
            // scan lines the row right above was left alone).
            if (row == rendered_src && written >= 0) {
                std::memcpy(d, dst_at(f, p.d.x, p.d.y + written, BPP), row_bytes);
            } else {
                sample_row<BPP>(d, src_at(f, p.s.x, p.s.y + row, BPP), p.w, p.step_x, p.s.w);
            }
        } else {
            if (row != rendered_src) {
                sample_row<BPP>(jx_dsp_scale_line_buffer, src_at(f, p.s.x, p.s.y + row, BPP), p.w, p.step_x, p.s.w);
            }
            put_row<BPP, K>(d, jx_dsp_scale_line_buffer, p.w, key16);
        }
        rendered_src = row;
        written = j;
    }
}

template <size_t BPP, KEY_KIND K>
void run_software(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect, uint16_t flags) {
    PLAN p;
    if (!plan_software(dst, src, dst_rect, src_rect, flags, &p)) return;
    FRAME f = {dst->pixels, src->pixels, jx_bit_row_bytes(dst->depth, dst->w), jx_bit_row_bytes(src->depth, src->w)};
    uint16_t key16 = jx_dsp_key_color16;
    switch (p.mode) {
        case MODE_PLAIN: run_plain<BPP, K>(f, p, key16); break;
        case MODE_DOUBLE: run_double<BPP, K>(f, p, flags, key16); break;
        case MODE_SCALE: run_scale<BPP, K>(f, p, flags, key16); break;
    }
}

bool both_have_pixels(const JX_BITMAP *dst, const JX_BITMAP *src) {
    return dst && src && jx_bit_has_pixels(dst) && jx_bit_has_pixels(src) && dst->w > 0 && dst->h > 0 && src->w > 0 &&
           src->h > 0;
}

// The 8- and 24-bpp members copy bytes as they are: both bitmaps must be of
// the member's depth, or the rows would be read and written at the wrong width.
bool same_depth(const JX_BITMAP *dst, const JX_BITMAP *src, int16_t depth, const char *member) {
    if (dst->depth == depth && src->depth == depth) return true;
    if (jx_dsp_debug) {
        char text[160];
        std::snprintf(text, sizeof text, "Bitmap depths %d and %d don't fit %s ()", src->depth, dst->depth, member);
        message(text);
    }
    return false;
}

// The rejection of step 2 alone, which comes before the in-place conversion
// of the 16- and 32-bpp members.
bool rejected(const JX_BITMAP *dst, const JX_RECT *dst_rect) { return misses(box_of(dst_rect, dst), dst); }

// Brings both bitmaps to `depth` in place (the 16- and 32-bpp members).
bool convert_both(JX_BITMAP *dst, JX_BITMAP *src, int16_t depth, uint8_t options) {
    if (src->depth != depth && !jx_bit_convert(src, options)) return false;
    if (dst->depth != depth && !jx_bit_convert(dst, options)) return false;
    return dst->depth == depth && src->depth == depth;
}

void soft_8(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags, bool transp) {
    if (!both_have_pixels(dst, src) || !same_depth(dst, src, JX_BIT_BPP8, "jx_bit_copy_soft_8")) return;
    if (transp)
        run_software<1, KEY_INDEX0>(dst, src, dr, sr, flags);
    else
        run_software<1, KEY_NONE>(dst, src, dr, sr, flags);
}

void soft_16(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags, bool transp) {
    if (!both_have_pixels(dst, src)) return;
    if (dst->depth == JX_BIT_BPP8 && src->depth == JX_BIT_BPP8) return soft_8(dst, src, dr, sr, flags, transp);
    if (rejected(dst, dr) || !jx_dsp_format16_known()) return;
    uint8_t options = transp ? 0x10 | JX_BIT_CONVERT_KEY : 0x10;
    if (!convert_both(dst, src, JX_BIT_BPP16, options) || !both_have_pixels(dst, src)) return;
    if (transp)
        run_software<2, KEY_WORD16>(dst, src, dr, sr, flags);
    else
        run_software<2, KEY_NONE>(dst, src, dr, sr, flags);
}

void soft_24(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags, bool transp) {
    if (!both_have_pixels(dst, src) || !same_depth(dst, src, JX_BIT_BPP24, "jx_bit_copy_soft_24")) return;
    if (transp)
        run_software<3, KEY_MAGENTA>(dst, src, dr, sr, flags);
    else
        run_software<3, KEY_NONE>(dst, src, dr, sr, flags);
}

// The transparent 32-bpp member tests no key: alpha travels with the pixel.
void soft_32(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags, bool transp) {
    if (!both_have_pixels(dst, src)) return;
    if (dst->depth == JX_BIT_BPP8 && src->depth == JX_BIT_BPP8) return soft_8(dst, src, dr, sr, flags, transp);
    if (rejected(dst, dr)) return;
    uint8_t options = transp ? 0x20 | JX_BIT_CONVERT_KEY : 0x20;
    if (!convert_both(dst, src, JX_BIT_BPP32, options) || !both_have_pixels(dst, src)) return;
    run_software<4, KEY_NONE>(dst, src, dr, sr, flags);
}

void dispatch(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags, bool transp) {
    if (!src) return;
    switch (src->depth) {
        case JX_BIT_BPP8: soft_8(dst, src, dr, sr, flags, transp); break;
        case JX_BIT_BPP15:
        case JX_BIT_BPP16: soft_16(dst, src, dr, sr, flags, transp); break;
        case JX_BIT_BPP24: soft_24(dst, src, dr, sr, flags, transp); break;
        case JX_BIT_BPP32: soft_32(dst, src, dr, sr, flags, transp); break;
        case JX_BIT_BPP4: message("JX_BIT_BPP4 isn't implemented yet in jx_bit_copy ()"); break;
        default:
            message(transp ? "Unknown bitmap type in jx_bit_copy_transp_soft_bitmap ()"
                           : "Unknown bitmap type in jx_bit_copy_soft_bitmap ()");
            break;
    }
}

// ---- 3D members ---------------------------------------------------------------

// Plain-mode clipping under the mirror flags: a mirrored axis is cut at the
// other end of S, since the back end draws S reversed.
void clip_plain_3d(BOX &s, BOX &d, const JX_BITMAP *dst, uint16_t flags) {
    bool mirror_x = flags & JX_BIT_COPY_MIRROR_X, mirror_y = flags & JX_BIT_COPY_MIRROR_Y;
    if (!mirror_x && !mirror_y) {
        clip_plain(s, d, dst);
    } else if (!mirror_y) {
        if (d.x + d.w > dst->w) {
            s.x += d.x + d.w - dst->w;
            d.w = dst->w - d.x;
        }
        if (d.x < 0) {
            s.w += d.x;
            d.w += d.x;
            d.x = 0;
        }
        clip_plain_span(y_of(s), y_of(d), dst->h);  // top and bottom as without mirrors
    } else {
        // Vertical mirror: the back end clips horizontally.
        if (d.y + d.h > dst->h) {
            s.y += d.y + d.h - dst->h;
            d.h = s.h = dst->h - d.y;
        }
        if (d.y < 0) {
            s.h += d.y;
            d.h += d.y;
            d.y = 0;
        }
    }
    d.w = s.w = std::min(d.w, s.w);
    d.h = s.h = std::min(d.h, s.h);
}

bool fits_rect(const BOX &b) {
    return b.x >= INT16_MIN && b.x <= INT16_MAX && b.y >= INT16_MIN && b.y <= INT16_MAX && b.w > 0 &&
           b.w <= UINT16_MAX && b.h > 0 && b.h <= UINT16_MAX;
}

JX_RECT rect_of(const BOX &b) {
    return {static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<uint16_t>(b.w),
            static_cast<uint16_t>(b.h)};
}

void copy_3d(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect, uint16_t flags,
             bool transp) {
    if (!dst || !src) return;
    BOX s = box_of(src_rect, src), d = box_of(dst_rect, dst);
    if (misses(d, dst)) return;
    if ((flags & JX_BIT_COPY_TRANSLUCENT) && jx_dsp_translucency_get() >= 100) return;
    MODE mode = mode_of(flags);
    clamp_source(s, d, src, mode);
    if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) return;
    switch (mode) {
        case MODE_SCALE: {
            int32_t cut_left, cut_right;
            clip_scale(s, d, dst, &cut_left, &cut_right);
            if (flags & JX_BIT_COPY_SCALE_BY_HEIGHT) s.w = std::min(s.w, s.h - (cut_left ? cut_left : cut_right));
            break;
        }
        case MODE_DOUBLE:
            clip_double(s, d, dst);
            if (flags & JX_BIT_COPY_CENTER) center_double(s, d);
            s.w = std::min(s.w, d.w >> 1);
            d.w = 2 * s.w;
            s.h = std::min(s.h, d.h >> 1);
            d.h = 2 * s.h;
            break;
        case MODE_PLAIN:
            if (flags & JX_BIT_COPY_CENTER) center_plain(s, d);
            clip_plain_3d(s, d, dst, flags);
            break;
    }
    if (!fits_rect(s) || !fits_rect(d)) return;
    JX_RECT dr = rect_of(d), sr = rect_of(s);
    uint32_t put_flags = flags | (transp ? JX_BIT_COPY_KEY_TEST : 0);
    jx_dsp_3d_slots.bit_put(src, &dr, &sr, put_flags);
}

}  // namespace

// ---- Routing ------------------------------------------------------------------

void jx_bit_copy(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect, uint16_t flags) {
    if (!dst || !src || !src->pixels) return;
    JX_DSP_COPY_ROUTINE routine = jx_bit_copy_soft_bitmap;
    if (jx_dsp_ready && !(flags & JX_BIT_COPY_SOFTWARE) && jx_dsp_copy_routine) routine = jx_dsp_copy_routine;
    routine(dst, src, dst_rect, src_rect, flags);
}

void jx_bit_copy_transp(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dst_rect, const JX_RECT *src_rect,
                        uint16_t flags) {
    if (!dst || !src) return;
    JX_DSP_COPY_ROUTINE routine = jx_bit_copy_transp_soft_bitmap;
    if (jx_dsp_ready && !(flags & JX_BIT_COPY_SOFTWARE) && jx_dsp_copy_transp_routine)
        routine = jx_dsp_copy_transp_routine;
    routine(dst, src, dst_rect, src_rect, flags);
}

void jx_bit_copy_soft_bitmap(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    dispatch(dst, src, dr, sr, flags, false);
}
void jx_bit_copy_transp_soft_bitmap(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr,
                                    uint16_t flags) {
    dispatch(dst, src, dr, sr, flags, true);
}

void jx_bit_copy_soft_8(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_8(dst, src, dr, sr, flags, false);
}
void jx_bit_copy_soft_16(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_16(dst, src, dr, sr, flags, false);
}
void jx_bit_copy_soft_24(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_24(dst, src, dr, sr, flags, false);
}
void jx_bit_copy_soft_32(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_32(dst, src, dr, sr, flags, false);
}
void jx_bit_copy_transp_soft_8(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_8(dst, src, dr, sr, flags, true);
}
void jx_bit_copy_transp_soft_16(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_16(dst, src, dr, sr, flags, true);
}
void jx_bit_copy_transp_soft_24(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_24(dst, src, dr, sr, flags, true);
}
void jx_bit_copy_transp_soft_32(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    soft_32(dst, src, dr, sr, flags, true);
}

void jx_bit_copy_3d(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    copy_3d(dst, src, dr, sr, flags, false);
}
void jx_bit_copy_transp_3d(JX_BITMAP *dst, JX_BITMAP *src, const JX_RECT *dr, const JX_RECT *sr, uint16_t flags) {
    copy_3d(dst, src, dr, sr, flags, true);
}
