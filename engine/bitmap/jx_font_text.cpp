// Fonts: UTF-8 decoding, the text size and the four drawing modes.
#include <cstdio>
#include <cstring>

#include "engine/bitmap/font_internal.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_mem.h"

namespace {

// The allowed range of the second byte of a sequence, by lead byte (Unicode
// table 3-7): it rules out overlong forms, surrogates and values past U+10FFFF.
struct LEAD {
    int extra;         // bytes after the lead
    uint8_t lo, hi;    // range of the first of them
    uint32_t payload;  // the lead's value bits
};

// The test for 0xED has to stay ahead of the range 0xE1..0xEF, which contains it: there the upper
// limit 0xBF would let ED A0 through, the surrogate D800.
LEAD lead_of(uint8_t b) {
    if (b < 0x80) return {0, 0, 0, b};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, b & 0x1Fu};
    if (b == 0xE0) return {2, 0xA0, 0xBF, b & 0x0Fu};
    if (b == 0xED) return {2, 0x80, 0x9F, b & 0x0Fu};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF, b & 0x0Fu};
    if (b == 0xF0) return {3, 0x90, 0xBF, b & 0x07u};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF, b & 0x07u};
    if (b == 0xF4) return {3, 0x80, 0x8F, b & 0x07u};
    return {-1, 0, 0, 0};  // 0x80..0xC1, 0xF5..0xFF begin no sequence
}

// Decodes one sequence at `s`; stores the code point and returns the bytes
// used (at least 1). An invalid part gives JX_FONT_REPLACEMENT and ends at
// the first byte that does not continue it.
size_t decode_one(const uint8_t *s, uint32_t *code) {
    LEAD l = lead_of(s[0]);
    if (l.extra < 0) {
        *code = JX_FONT_REPLACEMENT;
        return 1;
    }
    // Each continuation byte adds six bits below the value so far: E2 82 AC starts with 2, becomes
    // 0x82, then 0x20AC.
    uint32_t value = l.payload;
    for (int k = 1; k <= l.extra; k++) {
        uint8_t lo = k == 1 ? l.lo : 0x80, hi = k == 1 ? l.hi : 0xBF;
        if (s[k] < lo || s[k] > hi) {  // the terminating 0 stops here too
            *code = JX_FONT_REPLACEMENT;
            // The k bytes accepted so far are used up, the offending one is not, so it starts the
            // next sequence: E2 82 41 uses 2 bytes and 41 is then decoded as itself.
            return static_cast<size_t>(k);
        }
        value = value << 6 | (s[k] & 0x3Fu);
    }
    *code = value;
    return static_cast<size_t>(l.extra) + 1;
}

void report_invalid(const char *text, const uint8_t *s, size_t n) {
    char bytes[5] = {};
    std::memcpy(bytes, s, n < 4 ? n : 4);
    jx_error_set_detail("In %s, %s is an invalid UTF-8 code", text, bytes);
    jx_error_raise_for(&g_font.module, JX_FONT_ERR_UTF8);
}

bool shows_reports() { return (g_font.module.config && g_font.module.config->debug) || g_error_show_all; }

}  // namespace

// Returns the number of codes stored, without the closing 0. `capacity` counts codes, not bytes.
// With JX_FONT_UTF_GROW the buffer is enlarged when too small and never shrunk; without it, codes
// that do not fit are dropped.
int32_t jx_font_utf_8_to_unicode(uint32_t **buffer, uint32_t *capacity, const char *text, uint8_t flags) {
    if (!buffer || !capacity || !text) return 0;
    size_t len = std::strlen(text);
    if (flags & JX_FONT_UTF_GROW) {
        // Keeps needed * 4 within 32 bits.
        if (len + 1 > UINT32_MAX / sizeof(uint32_t)) return 0;
        // A code takes at least one byte of text, so len + 1 entries hold the worst case and the
        // closing 0.
        uint32_t needed = static_cast<uint32_t>(len + 1);
        if (!*buffer || *capacity < needed) {
            void *grown = *buffer ? jx_mem_realloc(*buffer, needed * 4u) : jx_mem_malloc(needed * 4u);
            // On failure the caller's pointer and capacity keep their old values.
            if (!grown) {
                jx_error_raise_for(&g_font.module, JX_FONT_ERR_MEMORY);
                return 0;
            }
            *buffer = static_cast<uint32_t *>(grown);
            *capacity = needed;
            if (g_font.module.config && g_font.module.config->debug) {
                char name[64];
                std::snprintf(name, sizeof name, "jx_font_utf_8_to_unicode buffer [%u]", needed);
                jx_mem_name(grown, name);
            }
        }
    }
    // Without JX_FONT_UTF_GROW the caller's buffer may be missing or empty; a capacity of 0 would
    // make `room` wrap round to a huge number.
    if (!*buffer || *capacity == 0) return 0;
    const uint8_t *s = reinterpret_cast<const uint8_t *>(text);
    uint32_t n = 0, room = *capacity - 1;
    bool report = shows_reports();
    for (size_t at = 0; at < len && n < room;) {
        // Without JX_FONT_UTF_UTF8 each byte is a code of its own, 1..255.
        uint32_t code = s[at];
        size_t used = 1;
        if (flags & JX_FONT_UTF_UTF8) {
            used = decode_one(s + at, &code);
            if (code == JX_FONT_REPLACEMENT && report) report_invalid(text, s + at, used);
        }
        (*buffer)[n++] = code;
        at += used;
    }
    (*buffer)[n] = 0;
    return static_cast<int32_t>(n);
}

// Leaves the codes in g_font, where measure and the drawing functions read them; the next call
// overwrites them. Only fonts of version 2 take the text as UTF-8. `font` must not be NULL.
int32_t jx_font_decode(const JX_FONT *font, const char *text) {
    uint8_t flags = JX_FONT_UTF_GROW | (font->version == 2 ? JX_FONT_UTF_UTF8 : 0);
    g_font.code_count = jx_font_utf_8_to_unicode(&g_font.codes, &g_font.code_capacity, text, flags);
    return g_font.code_count;
}

// The array may move when a longer text is decoded, so the pointer should not be kept across
// jx_font_decode.
const uint32_t *jx_font_codes() { return g_font.codes; }
int32_t jx_font_code_count() { return g_font.code_count; }

// Frame 1 of the character drawn for a code point, or NULL.
const JX_CHAR_DATA *jx_font_frame1(const JX_FONT *font, uint32_t code) {
    int32_t index = jx_font_find_char(font, code);
    // The index counts from 1; one outside 1..count means there is nothing to draw.
    if (index < 1 || index > font->count) return nullptr;
    const JX_CHAR *chr = font->chars[index - 1].chr;
    return chr && chr->frame_count > 0 ? &chr->frames[0] : nullptr;
}

namespace {

// Width and height of the decoded text; the codes are in the shared buffer.
void measure(const JX_FONT *font, uint32_t flags, int32_t *width, int32_t *height) {
    int32_t n = g_font.code_count, gap = flags & JX_FONT_NO_GAP ? 0 : 1;
    // In fixed mode every code counts as a cell, with gaps only between cells: 3 cells of 8 with
    // gap 1 make 26. In proportional mode codes without a character add nothing and each glyph
    // brings its gap, the last too: 5 and 7 wide make 14.
    if (!(flags & JX_FONT_PROPORTIONAL)) {
        *width = n ? font->cell_w * n + gap * (n - 1) : 0;
        *height = font->cell_h;
        return;
    }
    *width = 0;
    *height = 0;
    for (int32_t i = 0; i < n; i++) {
        const JX_CHAR_DATA *f = jx_font_frame1(font, g_font.codes[i]);
        if (!f) continue;
        *width += f->glyph.w + gap;
        if (f->glyph.h > *height) *height = f->glyph.h;
    }
}

// cell_w must not be 0 because draw_scaled_fixed divides by it.
bool font_usable(const JX_FONT *font) { return font && font->cell_w && font->chars && font->count > 0; }

// How the remainder R of a scaled line is spread over its n characters: one
// pixel more (R > 0) or less (R < 0) for every s-th character, s = n / |R|.
struct SPREAD {
    int32_t left;  // adjustments not used yet
    int32_t step;  // +1 or -1
    int32_t s, n;
    int32_t counter;
};

// With |R| above n, s is 0 and the counter never meets 1: nothing is spread.
SPREAD spread_start(int32_t r, int32_t n) {
    // A step of 0 marks a line without remainder, and spread_next then returns at once.
    if (r == 0 || n < 1) return {0, 0, 1, n, 0};
    int32_t a = r < 0 ? -r : r;
    // For r = 3 and n = 10, s is 3 and the characters 3, 6 and 9 get one pixel more.
    return {a, r < 0 ? -1 : 1, n / a, n, n / a};
}

// The adjustment of the next character (0, +1 or -1).
int32_t spread_next(SPREAD *sp) {
    if (sp->left == 0 && sp->step == 0) return 0;
    int32_t adjust = 0;
    if (sp->counter == 1 && sp->left > 0) {
        adjust = sp->step;
        sp->left--;
    }
    // After the last adjustment the counter goes to 2 n, more than the characters left, so it does
    // not reach 1 again on this line.
    if (sp->counter == 1)
        sp->counter = sp->left > 0 ? sp->s : 2 * sp->n;
    else
        sp->counter--;
    return adjust;
}

// What one print call hands to its drawing function. It goes by reference because
// draw_scaled_proportional may change the area and the copy flags.
struct DRAW {
    const JX_FONT *font;
    JX_BITMAP *dst;
    JX_RECT area;
    uint32_t flags;
    uint16_t copy_flags;
    int32_t gap;
    JX_BIT_COPY_ROUTINE copy;
};

int32_t right_of(const JX_RECT &r) { return r.x + r.w; }

// Copies `src` of a frame into {x, area y, w, area h}, cut at the area's
// right edge (the source cut in proportion when it is scaled).
void put_char(const DRAW &d, const JX_CHAR_DATA *f, JX_RECT src, int32_t x, int32_t w, bool scaled) {
    int32_t room = right_of(d.area) - x;
    if (w < 1 || room < 1) return;
    if (w > room) {
        // A source 10 wide drawn 20 wide with 5 columns of room is cut to 10 * 5 / 20 = 2 columns.
        // The result can be 0, which the test below catches.
        if (scaled) src.w = static_cast<uint16_t>(src.w * room / w);
        w = room;
    }
    if (src.w < 1) return;
    JX_RECT to{static_cast<int16_t>(x), d.area.y, static_cast<uint16_t>(w), d.area.h};
    d.copy(d.dst, f->bitmap, &to, &src, d.copy_flags);
}

// Draws at natural size. `pen` is the next column and `left` the width remaining; the result is
// how far the pen moved from the area's left edge, centring offset and last gap included.
int32_t draw_natural(DRAW &d) {
    int32_t pen = d.area.x, left = d.area.w;
    bool proportional = d.flags & JX_FONT_PROPORTIONAL;
    if (proportional && (d.flags & JX_FONT_CENTER)) {
        int32_t tw, th;
        measure(d.font, d.flags & (JX_FONT_PROPORTIONAL | JX_FONT_NO_GAP | JX_FONT_KEEP_ASPECT), &tw, &th);
        // A text 40 wide in an area of 100 starts 30 columns in. A text that is too wide keeps the
        // left edge and loses its end.
        if (tw < d.area.w) {
            pen += (d.area.w - tw) / 2;
            left = tw;
        }
    }
    for (int32_t i = 0; i < g_font.code_count && left > 0; i++) {
        const JX_CHAR_DATA *f = jx_font_frame1(d.font, g_font.codes[i]);
        if (!f) continue;
        const JX_RECT &src = proportional ? f->glyph : f->cell;
        // The target is the whole rest of the area, not the width of one character.
        JX_RECT to{static_cast<int16_t>(pen), d.area.y, static_cast<uint16_t>(left), d.area.h};
        d.copy(d.dst, f->bitmap, &to, &src, d.copy_flags);
        int32_t advance = (proportional ? f->glyph.w : d.font->cell_w) + d.gap;
        pen += advance;
        left -= advance;
    }
    return pen - d.area.x;
}

// Divides by the code count, so the caller must have made sure that it is at least 1.
int32_t draw_scaled_fixed(DRAW &d) {
    int32_t n = g_font.code_count;
    int32_t width, r = 0;
    if (d.flags & JX_FONT_KEEP_ASPECT) {
        // The width follows from the height alone: a cell of 8 x 16 in 32 rows gives 15, or 16
        // with the gap. Nothing is spread, so the line may end before the area does or be cut by
        // it.
        width = d.font->cell_w * d.area.h / d.font->cell_h - 1;
    } else {
        width = d.area.w / n;
        // The gaps come out of the remainder, which can be negative: 8 characters in 100 columns
        // with gap 1 get width 12 and r = 100 - 104 = -4, so four of them are drawn 11 wide.
        r = d.area.w - (width + d.gap) * n;
    }
    SPREAD sp = spread_start(r, n);
    int32_t pen = d.area.x;
    for (int32_t i = 0; i < n && pen < right_of(d.area); i++) {
        int32_t w = width + spread_next(&sp);
        const JX_CHAR_DATA *f = jx_font_frame1(d.font, g_font.codes[i]);
        if (f) {
            // A narrower cell is drawn narrower in proportion, centred in its place.
            int32_t cw = f->cell.w < d.font->cell_w ? w * f->cell.w / d.font->cell_w : w;
            put_char(d, f, f->cell, pen + (w - cw) / 2, cw, true);
        }
        // The pen moves on even for a code without a character, which leaves its place blank.
        pen += w + d.gap;
    }
    return pen - d.area.x;
}

// tw and th are the natural size of the text. The width is scaled to fill the area, or with
// JX_FONT_KEEP_ASPECT by the ratio of the heights.
int32_t draw_scaled_proportional(DRAW &d, int32_t tw, int32_t th) {
    int32_t n = g_font.code_count;
    bool aspect = d.flags & JX_FONT_KEEP_ASPECT;
    if (aspect && (d.flags & JX_FONT_CENTER)) {
        // A text of 60 x 10 in 20 rows becomes 120 wide; in an area of 200 it then starts 40
        // columns in.
        int32_t at_height = th ? static_cast<int32_t>(static_cast<int64_t>(tw) * d.area.h / th) : 0;
        if (at_height < d.area.w) {
            d.area.x = static_cast<int16_t>(d.area.x + (d.area.w - at_height) / 2);
            d.area.w = static_cast<uint16_t>(at_height);
        } else {
            // The text is too wide at its true ratio, so it is squeezed to the area's width
            // instead, and the copy flag must go along with that choice.
            aspect = false;
            d.copy_flags &= static_cast<uint16_t>(~JX_BIT_COPY_SCALE_BY_HEIGHT);
        }
    }
    auto factor_of = [](int64_t a, int64_t b) {
        // Natural pixels per drawn pixel in 16.16: 50 drawn as 100 gives 32768, and a glyph 7 wide
        // becomes (7 << 16) / 32768 = 14.
        int64_t f = b ? (a << 16) / b : 0;
        return f < 1 ? int64_t{1} : f;  // a text of height or width 0 divides by nothing
    };
    int64_t factor = aspect ? factor_of(th, d.area.h) : factor_of(tw, d.area.w);
    int32_t sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const JX_CHAR_DATA *f = jx_font_frame1(d.font, g_font.codes[i]);
        if (f) sum += static_cast<int32_t>((static_cast<int64_t>(f->glyph.w) << 16) / factor);
    }
    // What rounding left over after the scaled glyphs and n - 1 gaps: an area of 100 with 4 glyphs
    // summing to 95 leaves 2, so the second and fourth are one pixel wider.
    SPREAD sp = spread_start(aspect ? 0 : d.area.w - n - sum + 1, n);
    int32_t pen = d.area.x;
    for (int32_t i = 0; i < n && pen < right_of(d.area); i++) {
        const JX_CHAR_DATA *f = jx_font_frame1(d.font, g_font.codes[i]);
        if (!f) continue;
        // A character whose cell height differs from the text's is scaled by its own height. This
        // cannot upset the spread, which is off when the aspect is kept.
        int64_t k = aspect && f->cell.h != th ? factor_of(f->cell.h, d.area.h) : factor;
        int32_t w = static_cast<int32_t>((static_cast<int64_t>(f->glyph.w) << 16) / k) + spread_next(&sp);
        put_char(d, f, f->glyph, pen, w, true);
        pen += w + d.gap;
    }
    // Counted from the area's left edge as centring has moved it, so the offset is not included.
    return pen - d.area.x;
}

}  // namespace

// Also leaves the decoded codes in g_font, on which jx_font_vprintf relies. `out` is cleared first
// and stays 0 when there is nothing to measure.
int32_t jx_font_text_size(const JX_FONT *font, const char *text, JX_RECT *out, uint32_t flags) {
    if (out) *out = JX_RECT{};
    if (!font_usable(font) || !text || !*text) return 0;
    jx_font_decode(font, text);
    int32_t w, h;
    measure(font, flags, &w, &h);
    if (out) {
        out->w = static_cast<uint16_t>(w);
        out->h = static_cast<uint16_t>(h);
    }
    return w;
}

// Returns the columns the pen moved, 0 when nothing is drawn. The text is formatted into
// g_font.text and decoded into the shared code buffer, so each call replaces the previous text.
int32_t jx_font_vprintf(const JX_FONT *font, JX_BITMAP *dst, const JX_RECT *area, uint32_t flags, const char *format,
                        va_list args) {
    if (!font_usable(font) || !format || !*format || !dst || !g_font.text) return 0;
    DRAW d{font, dst, {}, flags, 0, flags & JX_FONT_NO_GAP ? 0 : 1, nullptr};
    if (area) {
        // Only an area wholly outside the bitmap is refused: at x = -10 a width of 10 is out,
        // while 11 shows one column.
        if (area->w == 0 || area->h == 0 || area->x >= dst->w || area->x + area->w < 1 || area->y >= dst->h ||
            area->y + area->h < 1)
            return 0;
        d.area = *area;
    } else {
        d.area = {0, 0, static_cast<uint16_t>(dst->w), font->cell_h};
    }
    int written = std::vsnprintf(g_font.text, JX_FONT_TEXT_SIZE, format, args);
    if (written < 0) return 0;
    // The text goes on cut to JX_FONT_TEXT_SIZE - 1 bytes; if the cut splits a UTF-8 sequence, the
    // rest of it decodes to the replacement code.
    if (written >= static_cast<int>(JX_FONT_TEXT_SIZE)) jx_error_raise_for(&g_font.module, JX_FONT_ERR_TOO_LONG);
    d.copy = flags & JX_FONT_TRANSPARENT ? jx_bit_copy_transp : jx_bit_copy;
    if (flags & JX_FONT_SCANLINES) d.copy_flags |= JX_BIT_COPY_SCANLINES;
    if (flags & JX_FONT_TRANSPARENT) d.copy_flags |= JX_BIT_COPY_TRANSLUCENT;
    if (!(flags & JX_FONT_SCALE)) {
        if (!jx_font_decode(font, g_font.text)) return 0;
        return draw_natural(d);
    }
    d.copy_flags |= JX_BIT_COPY_SCALE;
    if (flags & JX_FONT_KEEP_ASPECT) d.copy_flags |= JX_BIT_COPY_SCALE_BY_HEIGHT;
    JX_RECT size;
    // Measured proportionally even for fixed drawing, which does not use the size; a text without
    // any drawable character thus measures 0 and ends here.
    uint32_t measure_flags = JX_FONT_PROPORTIONAL | (flags & (JX_FONT_NO_GAP | JX_FONT_KEEP_ASPECT));
    // This call does the decoding for the scaled modes, and a count of at least 1 is what
    // draw_scaled_fixed needs for its division.
    if (!jx_font_text_size(font, g_font.text, &size, measure_flags) || g_font.code_count < 1) return 0;
    if (!(flags & JX_FONT_PROPORTIONAL)) return draw_scaled_fixed(d);
    return draw_scaled_proportional(d, size.w, size.h);
}

int32_t jx_font_printf(const JX_FONT *font, JX_BITMAP *dst, const JX_RECT *area, uint32_t flags, const char *format,
                       ...) {
    va_list args;
    va_start(args, format);
    // The argument list is started and ended here, so jx_font_vprintf can return early without
    // cleaning up.
    int32_t drawn = jx_font_vprintf(font, dst, area, flags, format, args);
    va_end(args);
    return drawn;
}
