// Palettes: counted colour tables, the grey cache and palette files (see
// jx_palette.h).
#include "engine/bitmap/jx_palette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/display_state/dsp_state.h"

namespace {

// A palette file keeps its 256 colours in its last 768 bytes.
constexpr int32_t FILE_COLORS = 256;
// 256 colours of 3 bytes each: both the distance to seek back from the end and the amount read in
// jx_pal_load, and the size of the RGB buffer that jx_pal_alloc makes for FILE_COLORS.
constexpr int64_t FILE_PALETTE_BYTES = 768;

// The list stays null until jx_pal_grayscale_get first needs it, and is null again after
// jx_pal_grayscale_destroy.
struct PALETTE_STATE {
    JX_LIST *gray_cache;  // grey RGB ramps, one reference each held by the cache
};
PALETTE_STATE state;

size_t stride(uint8_t type) { return type == JX_PAL_TYPE_RGBA ? 4 : 3; }

// Colours past the shorter count are not touched: 16 source colours copied into a palette of 256
// leave entries 16 to 255 at the zeros jx_pal_alloc wrote.
void copy_colors(JX_PALETTE *to, const JX_PALETTE *from) {
    if (!from->colors || from->count < 1) return;
    if (from->type != JX_PAL_TYPE_RGB && from->type != JX_PAL_TYPE_RGBA) return;
    int32_t n = std::min<int32_t>(to->count, from->count);
    size_t in = stride(from->type), out = stride(to->type);
    for (int32_t i = 0; i < n; i++) {
        uint8_t *d = to->colors + static_cast<size_t>(i) * out;
        const uint8_t *s = from->colors + static_cast<size_t>(i) * in;
        // Red, green and blue lie first in both layouts, so only the fourth byte depends on the
        // types.
        std::memcpy(d, s, 3);
        if (out == 4) d[3] = in == 4 ? s[3] : 0xFF;
    }
}

// Needs a count of at least 2. With 16 colours the step is 256 / 15 = 17, giving 0, 17, ... 255;
// with 256 it is 1; with 2 it is 256, and the clamp brings the second colour down to 255.
void fill_gray(JX_PALETTE *p) {
    int32_t step = 256 / (p->count - 1);
    size_t out = stride(p->type);
    for (int32_t i = 0; i < p->count; i++) {
        uint8_t *d = p->colors + static_cast<size_t>(i) * out;
        auto v = static_cast<uint8_t>(std::min(i * step, 255));
        d[0] = d[1] = d[2] = v;
        if (out == 4) d[3] = 0xFF;
    }
}

}  // namespace

JX_PALETTE *jx_pal_alloc(const JX_PALETTE *source, int32_t count, uint8_t options) {
    // A source wins over the ramp option, so a one-colour copy with JX_PAL_OPT_GRAY set is still
    // allowed.
    bool gray = !source && (options & JX_PAL_OPT_GRAY);
    if (count < 1 || count > JX_PAL_MAX_COLORS) return nullptr;
    if (gray && count < 2) return nullptr;  // the ramp's step divides by count - 1
    auto *p = static_cast<JX_PALETTE *>(jx_mem_malloc(sizeof(JX_PALETTE)));
    if (!p) return nullptr;
    *p = JX_PALETTE{};
    p->type = (options & JX_PAL_OPT_RGB) ? JX_PAL_TYPE_RGB : JX_PAL_TYPE_RGBA;
    // The range check above keeps this narrowing lossless.
    p->count = static_cast<int16_t>(count);
    size_t bytes = static_cast<size_t>(count) * stride(p->type);
    p->colors = static_cast<uint8_t *>(jx_mem_malloc(static_cast<uint32_t>(bytes)));
    if (!p->colors) {
        jx_mem_free(p);
        return nullptr;
    }
    // Must come before the copy, which may fill only part of the buffer or, for a source without
    // usable colours, nothing.
    std::memset(p->colors, 0, bytes);
    if (jx_dsp_debug) {
        jx_mem_name(p, "JX_DSP pal_alloc mypalette buffer");
        jx_mem_name(p->colors, p->type == JX_PAL_TYPE_RGB ? "JX_DSP pal_alloc mypalette->color buffer"
                                                          : "JX_DSP pal_alloc mypalette->color_alpha buffer");
    }
    if (source)
        copy_colors(p, source);
    else if (gray)
        fill_gray(p);
    p->ref_count = 1;
    return p;
}

void jx_pal_free(JX_PALETTE *palette) {
    if (!palette) return;
    if (palette->ref_count > 1) {
        palette->ref_count--;
        return;
    }
    if (palette->type == JX_PAL_TYPE_RGB || palette->type == JX_PAL_TYPE_RGBA) {
        jx_mem_free(palette->colors);
    } else {
        jx_dsp_message("Wrong palette type", nullptr, MB_OK);
    }
    jx_mem_free(palette);
}

JX_PALETTE *jx_pal_grayscale_get(int32_t count) {
    if (count < 2 || count > JX_PAL_MAX_COLORS) return nullptr;
    if (!state.gray_cache && !jx_list_create(&state.gray_cache)) state.gray_cache = nullptr;
    if (state.gray_cache) {
        jx_list_rewind(state.gray_cache);
        while (jx_list_has_more(state.gray_cache)) {
            auto *p = static_cast<JX_PALETTE *>(jx_list_next(state.gray_cache));
            // The count alone is a sufficient key, because every entry was made below as an RGB
            // grey ramp.
            if (p->count == count) {
                p->ref_count++;
                return p;
            }
        }
    }
    JX_PALETTE *p = jx_pal_alloc(nullptr, count, JX_PAL_OPT_RGB | JX_PAL_OPT_GRAY);
    if (!p) return nullptr;
    if (jx_dsp_video_debug) jx_mem_name(p, "jx_pal_grayscale_get");
    // The cache's reference is taken only when it really holds the palette.
    if (state.gray_cache && jx_list_add(state.gray_cache, p)) p->ref_count++;
    // A newly cached palette leaves with two references, the cache's and the caller's. If the list
    // could not be made or extended it has only the caller's, and jx_pal_free then releases it at
    // once.
    return p;
}

void jx_pal_grayscale_free_all() {
    if (!state.gray_cache) return;
    jx_list_rewind(state.gray_cache);
    while (jx_list_has_more(state.gray_cache)) {
        // A ramp still used by one bitmap goes from 2 references to 1 and lives on; one held by
        // the cache alone is freed here.
        jx_pal_free(static_cast<JX_PALETTE *>(jx_list_next(state.gray_cache)));
    }
    // The entries may point to freed palettes by now, so the list must be emptied before the next
    // search.
    jx_list_clear(state.gray_cache);
}

// The references are dropped while the list can still be walked. With the pointer reset, a second
// call does nothing.
void jx_pal_grayscale_destroy() {
    jx_pal_grayscale_free_all();
    if (state.gray_cache) jx_list_destroy(state.gray_cache);
    state.gray_cache = nullptr;
}

JX_PALETTE *jx_pal_load(const char *name) {
    if (!name) return nullptr;
    JX_FILE *file = jx_io_fopen(name, "rb");
    if (!file) return nullptr;
    JX_PALETTE *p = nullptr;
    // Stays -1 when the seek to the end fails, which skips the read below and returns null after
    // closing the file.
    int64_t size = -1;
    if (jx_io_fseek(file, 0, SEEK_END) == 0) size = jx_io_ftell(file);
    // A file shorter than a palette is read from its start: the colours it
    // cannot fill stay black.
    int64_t start = std::max<int64_t>(0, size - FILE_PALETTE_BYTES);
    // A file of 1000 bytes is read from offset 232, one of 500 from offset 0, which fills 166
    // colours and two bytes of the next.
    if (size >= 0 && jx_io_fseek(file, start, SEEK_SET) == 0) {
        p = jx_pal_alloc(nullptr, FILE_COLORS, JX_PAL_OPT_RGB);
        if (p) {
            jx_io_fread(p->colors, 1, static_cast<size_t>(FILE_PALETTE_BYTES), file);
            if (jx_dsp_debug) {
                char label[300];
                std::snprintf(label, sizeof label, "(jx_pal_load (%s)", name);
                jx_mem_name(p, label);
            }
        }
    }
    jx_io_fclose(file);
    return p;
}
