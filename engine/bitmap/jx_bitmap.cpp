// Bitmaps: allocation, release, fills, the red/blue swap, the visible-pixel
// boxes and resizing (see jx_bitmap.h).
#include "engine/bitmap/jx_bitmap.h"

#include <algorithm>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_bytes.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display_state/dsp_state.h"

// Creates, fills, measures, scales and releases picture records whose rows lie one after another
// without padding. jx_bit_alloc builds a record from nothing and jx_bit_free empties it again,
// while jx_bit_resize chains the two: it allocates a second record, scales into it, frees the
// first and moves the new one into its place. The functions that work on existing pixels ask
// jx_bit_has_pixels first, because the pixel pointer may be the 3D sentinel. Filling and measuring
// share clip_area, so both treat a rectangle that hangs over an edge in the same way.
JX_BITMAP jx_dsp_virtual_screen = {};

namespace {

void message(const char *text) { jx_dsp_message(text, nullptr, MB_OK); }

// A working rectangle in int, so that clipping never wraps.
struct AREA {
    // The largest sum a JX_RECT can give is 32767 + 65535 = 98302, far too big for its own 16-bit
    // fields.
    int32_t x, y, w, h;
};

// The area of a call: the rectangle or the whole bitmap. 0 when it misses the
// bitmap (the refusal of clear and the visible-pixel box); else it is clipped
// to the bitmap (maybe to nothing).
int clip_area(const JX_BITMAP *b, const JX_RECT *rect, AREA *out) {
    if (!rect) {
        *out = {0, 0, b->w, b->h};
        return 1;
    }
    int32_t x0 = rect->x, y0 = rect->y;
    int32_t x1 = x0 + rect->w, y1 = y0 + rect->h;
    // A rectangle that starts exactly at the right or bottom edge is not a miss: with w = 100, x =
    // 100 and a width of 10, x1 is cut to 100 and the area comes out 0 wide with result 1. Callers
    // must therefore cope with an empty area.
    if (x0 > b->w || x1 <= 0 || y0 > b->h || y1 <= 0) return 0;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, static_cast<int32_t>(b->w));
    y1 = std::min(y1, static_cast<int32_t>(b->h));
    *out = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    return 1;
}

// A display-palette colour (black past its count or without a palette).
void display_color(uint8_t index, uint8_t rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    const JX_PALETTE *p = jx_dsp_palette;
    if (!p || !p->colors || index >= p->count) return;
    // Entry 10 starts at byte 40 in a four-byte palette and at byte 30 in a three-byte one; the
    // fourth byte is never copied.
    size_t stride = p->type == JX_PAL_TYPE_RGBA ? 4 : 3;
    std::memcpy(rgb, p->colors + index * stride, 3);
}

// Is the pixel at p visible (not the key of its depth, as the box sees it)?
bool visible(int16_t depth, const uint8_t *p) {
    switch (depth) {
        case JX_BIT_BPP8: return p[0] != 0;
        case JX_BIT_BPP15: return jx_le16(p) != 0x7C1F;
        case JX_BIT_BPP16: return jx_le16(p) != jx_dsp_key_color16;
        case JX_BIT_BPP24: return !(p[0] == 0xFF && p[1] == 0 && p[2] == 0xFF);
        case JX_BIT_BPP32: return p[3] != 0 && !(p[0] == 0xFF && p[1] == 0 && p[2] == 0xFF);
        default: return false;
    }
}

bool resizable_depth(int16_t depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

}  // namespace

// An odd 4-bpp row still takes its last byte whole, so 5 pixels need 3 bytes. Widths below 1 are
// turned away before the cast, which would make a huge size of a negative number.
size_t jx_bit_row_bytes(int32_t depth, int32_t w) {
    if (w < 1) return 0;
    size_t n = static_cast<size_t>(w);
    switch (depth) {
        case JX_BIT_BPP4: return (n + 1) / 2;
        case JX_BIT_BPP8: return n;
        case JX_BIT_BPP15:
        case JX_BIT_BPP16: return 2 * n;
        case JX_BIT_BPP24: return 3 * n;
        case JX_BIT_BPP32: return 4 * n;
        default: return 0;
    }
}

int jx_bit_alloc(JX_BITMAP *bitmap, const JX_RECT *rect, uint8_t depth) {
    if (!bitmap || !rect) return 0;
    *bitmap = JX_BITMAP{};
    // The rectangle is read after the record has been zeroed, so it must not lie inside that
    // record: passing the bitmap's own box_visible would read as 0 x 0 and be refused.
    int32_t w = rect->w, h = rect->h;
    if (w < 1 || h < 1 || w > JX_BIT_MAX_SIZE || h > JX_BIT_MAX_SIZE) return 0;
    int16_t bpp = depth == 0 ? JX_BIT_BPP8 : depth;
    size_t row = jx_bit_row_bytes(bpp, w);
    // The width is at least 1 here, so a row of 0 bytes can only mean an unknown depth.
    if (row == 0) {
        message("Invalid options in parameter of jx_bit_alloc ()");
        row = static_cast<size_t>(w);
    }
    size_t size = row * static_cast<size_t>(h);
    // The largest picture, 32767 x 32767 at 4 bytes a pixel, needs 4294705156 bytes and still fits
    // 32 bits. The test keeps the cast below lossless should the size limit or the depths grow.
    if (size > UINT32_MAX) return 0;
    auto *pixels = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(size)));
    if (!pixels) return 0;
    if (jx_dsp_debug) jx_mem_name(pixels, "JX_DSP bit_alloc bitmap buffer");
    // Zero is the key at 8 bpp (index 0) and at 32 bpp (alpha 0), so a new bitmap of those depths
    // starts out fully transparent.
    std::memset(pixels, 0, size);
    bitmap->x = rect->x;
    bitmap->y = rect->y;
    bitmap->w = static_cast<int16_t>(w);
    bitmap->h = static_cast<int16_t>(h);
    bitmap->depth = bpp;
    bitmap->pixels = pixels;
    return 1;
}

void jx_bit_free(JX_BITMAP *bitmap) {
    if (!bitmap) return;
    // The 3D slot is handed the record while its palette and pixels are still in place, so this
    // step has to come first. Clearing each field after its release is what makes a second call
    // harmless.
    if (bitmap->handle_3d != 0) {
        jx_dsp_3d_slots.bit_free(bitmap);
        bitmap->handle_3d = 0;
    }
    if (bitmap->palette) {
        jx_pal_free(bitmap->palette);
        bitmap->palette = nullptr;
    }
    // The 3D sentinel is no block of ours: forget it without freeing.
    if (jx_bit_has_pixels(bitmap)) jx_mem_free(bitmap->pixels);
    bitmap->pixels = nullptr;
}

void jx_bit_swap_rb(JX_BITMAP *bitmap) {
    if (!jx_bit_has_pixels(bitmap)) return;
    if (bitmap->depth != JX_BIT_BPP24 && bitmap->depth != JX_BIT_BPP32) return;
    if (bitmap->w < 1 || bitmap->h < 1) return;
    size_t step = static_cast<size_t>(bitmap->depth / 8);
    // Rows have no padding, so the whole buffer can be walked as one run of w x h pixels. The swap
    // undoes itself when called twice.
    size_t count = static_cast<size_t>(bitmap->w) * static_cast<size_t>(bitmap->h);
    uint8_t *p = bitmap->pixels;
    for (size_t i = 0; i < count; i++, p += step) std::swap(p[0], p[2]);
}

void jx_bit_clear(JX_BITMAP *bitmap, const JX_RECT *rect, uint8_t color) {
    if (!jx_bit_has_pixels(bitmap)) return;
    uint8_t value[4] = {};
    size_t bpp;
    switch (bitmap->depth) {
        case JX_BIT_BPP8:
            value[0] = color;
            bpp = 1;
            break;
        case JX_BIT_BPP15:
        case JX_BIT_BPP16: {
            // The bytes are stored low first, the order in which jx_le16 reads them back in
            // visible().
            uint16_t v = jx_dsp_color_tables.table16[color];
            value[0] = static_cast<uint8_t>(v);
            value[1] = static_cast<uint8_t>(v >> 8);
            bpp = 2;
            break;
        }
        case JX_BIT_BPP24:
            display_color(color, value);
            bpp = 3;
            break;
        case JX_BIT_BPP32: {
            // The table holds 0x00RRGGBB for a surface; the bitmap wants R, G, B
            // and an opaque alpha (alpha 0 would be the key colour).
            uint32_t v = jx_dsp_color_tables.table32[color];
            value[0] = static_cast<uint8_t>(v >> 16);
            value[1] = static_cast<uint8_t>(v >> 8);
            value[2] = static_cast<uint8_t>(v);
            value[3] = 0xFF;
            bpp = 4;
            break;
        }
        default: return;
    }
    AREA a;
    if (!clip_area(bitmap, rect, &a) || a.w <= 0 || a.h <= 0) return;
    size_t row_bytes = jx_bit_row_bytes(bitmap->depth, bitmap->w);
    for (int32_t y = a.y; y < a.y + a.h; y++) {
        // At 24 bpp in a bitmap 100 wide, the area's first pixel at x = 10, y = 2 lies at 2 x 300
        // + 10 x 3 = 630.
        uint8_t *p = bitmap->pixels + static_cast<size_t>(y) * row_bytes + static_cast<size_t>(a.x) * bpp;
        if (bpp == 1) {
            std::memset(p, color, static_cast<size_t>(a.w));
            continue;
        }
        for (int32_t x = 0; x < a.w; x++, p += bpp) std::memcpy(p, value, bpp);
    }
}

int jx_bit_bounding_box_get(JX_BITMAP *bitmap, JX_RECT *out, const JX_RECT *area) {
    if (!out) return 0;
    *out = JX_RECT{};
    if (!jx_bit_has_pixels(bitmap)) return 0;
    int16_t depth = bitmap->depth;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return 0;
    AREA a;
    if (!clip_area(bitmap, area, &a)) return 0;
    // Adding 1 before the division gives 15 bpp its two bytes (16 / 8) and changes nothing for the
    // others: 8 gives 1, 16 gives 2, 24 gives 3 and 32 gives 4.
    size_t bpp = static_cast<size_t>((depth + 1) / 8);
    size_t row_bytes = jx_bit_row_bytes(depth, bitmap->w);
    int32_t min_x = INT32_MAX, min_y = INT32_MAX, max_x = -1, max_y = -1;
    for (int32_t y = a.y; y < a.y + a.h; y++) {
        const uint8_t *p = bitmap->pixels + static_cast<size_t>(y) * row_bytes + static_cast<size_t>(a.x) * bpp;
        for (int32_t x = a.x; x < a.x + a.w; x++, p += bpp) {
            if (!visible(depth, p)) continue;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    // No visible pixel was met, or the area was clipped to nothing. The answer is then the whole
    // bitmap even when a smaller area was asked for, and measure_boxes in the font loader relies
    // on this to recognise empty cells.
    if (max_x < 0) {
        *out = {0, 0, static_cast<uint16_t>(bitmap->w), static_cast<uint16_t>(bitmap->h)};
        return 1;
    }
    *out = {static_cast<int16_t>(min_x), static_cast<int16_t>(min_y), static_cast<uint16_t>(max_x - min_x + 1),
            static_cast<uint16_t>(max_y - min_y + 1)};
    return 1;
}

int jx_bit_bounding_box_set(JX_BITMAP *bitmap, const JX_RECT *area) {
    JX_RECT box;
    if (!jx_bit_bounding_box_get(bitmap, &box, area)) return 0;
    bitmap->box_visible = box;
    bitmap->box_full_height = box;
    // The columns stay tight while the rows come from the area as the caller gave it, not from its
    // clipped form; just the height is capped at the bitmap's. For a cell at y = 16 of height 16,
    // every character gets y = 16 and h = 16, however small its glyph.
    bitmap->box_full_height.y = area ? area->y : 0;
    bitmap->box_full_height.h =
        area ? std::min(static_cast<uint16_t>(bitmap->h), area->h) : static_cast<uint16_t>(bitmap->h);
    bitmap->box_full_width = box;
    bitmap->box_full_width.x = area ? area->x : 0;
    bitmap->box_full_width.w =
        area ? std::min(static_cast<uint16_t>(bitmap->w), area->w) : static_cast<uint16_t>(bitmap->w);
    return 1;
}

int jx_bit_resize(JX_BITMAP *bitmap, const JX_RECT *size, const JX_RECT *source) {
    if (!bitmap || !jx_bit_has_pixels(bitmap)) {
        message("Invalid bitmap pointer in jx_bit_resize\n");
        return 0;
    }
    if (!size && !source) {
        message("Invalid rectangle pointers in jx_bit_resize\n");
        return 0;
    }
    if (size && (size->w == 0 || size->h == 0)) {
        message("Invalid rectangle destination size in jx_bit_resize\n");
        return 0;
    }
    if (source && (source->w == 0 || source->h == 0 || source->x < 0 || source->y < 0 ||
                   source->x + source->w > bitmap->w || source->y + source->h > bitmap->h)) {
        message("Invalid rectangle source size in jx_bit_resize\n");
        return 0;
    }
    // The copy family cannot scale 4-bpp (or unknown) pixels: refuse instead of
    // handing back a blank picture as a success.
    if (!resizable_depth(bitmap->depth)) {
        message(bitmap->depth == JX_BIT_BPP4 ? "JX_BIT_BPP4 isn't implemented yet in jx_bit_copy ()"
                                             : "Unknown bitmap type in jx_bit_copy_soft_bitmap ()");
        return 0;
    }
    JX_BITMAP scaled;
    // The new picture is finished before the old one is touched, so a failure here leaves the
    // caller's bitmap as it was. The new record starts from zero: flags, transparent index and the
    // three boxes are not carried over and have to be set again if needed.
    if (!jx_bit_alloc(&scaled, size ? size : source, static_cast<uint8_t>(bitmap->depth))) {
        message("Can't allocate bitmap in jx_bit_resize\n");
        return 0;
    }
    if (bitmap->palette) {
        scaled.palette = bitmap->palette;
        // The extra reference must be taken before jx_bit_free gives up the old one, or the shared
        // palette could go with the old bitmap.
        scaled.palette->ref_count++;
    }
    jx_bit_copy(&scaled, bitmap, nullptr, source, JX_BIT_COPY_SCALE | JX_BIT_COPY_SOFTWARE);
    jx_bit_free(bitmap);
    *bitmap = scaled;
    return 1;
}

int jx_bit_grow(uint8_t **block, uint32_t *capacity, size_t needed, const char *debug_name) {
    if (!block || !capacity) return 0;
    if (*block && *capacity >= needed) return 1;
    // Asking for 0 bytes succeeds even without a block, so *block may still be NULL after a result
    // of 1. Growth is to exactly the size needed, with no spare room for the next call.
    if (needed == 0) return 1;
    if (needed > UINT32_MAX) return 0;
    void *grown =
        *block ? jx_mem_realloc(*block, static_cast<uint32_t>(needed)) : jx_mem_malloc(static_cast<uint32_t>(needed));
    if (!grown) return 0;  // jx_mem_realloc keeps the old block on failure
    *block = static_cast<uint8_t *>(grown);
    *capacity = static_cast<uint32_t>(needed);
    if (debug_name) jx_mem_name(grown, debug_name);
    return 1;
}
