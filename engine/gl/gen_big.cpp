// Large bitmaps: the padded, tiled and wrapper forms, and their drawing.
#include "engine/gl/gen_big.h"

#include <algorithm>
#include <cstring>

#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_mem.h"

namespace {

// Turns a picture into an object of one or more power-of-two tiles and draws a source rectangle of
// it as one quad per tile it touches. gen_big_create checks the picture, asks gen_big_form for a
// form and calls the matching maker; only after that succeeds does the picture's pixel pointer
// become the 3D sentinel. Users reach the finished object through its put, free and get pointers,
// and gen_big_destroy ends it. Drawing and texture release go through the shared g_tile_ops, which
// starts at a do-nothing pair and so is never null.
int no_quad_put(JX_BITMAP *, const JX_RECT *, float, float, float, float, uint32_t) { return 0; }
int no_release(JX_BITMAP *) { return 1; }
constexpr GEN_BIG_TILE_OPS k_no_tile_ops = {.quad_put = no_quad_put, .release = no_release};
const GEN_BIG_TILE_OPS *g_tile_ops = &k_no_tile_ops;

// Doubles from 1 until n is reached, so 5 gives 8, 8 stays 8, and anything below 1 gives 1. The
// callers here pass at most 256, far from where the shift would overflow.
int32_t next_pow2(int32_t n) {
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The palette reference and key index every tile carries from the picture.
void share_colours(JX_BITMAP *tile, const JX_BITMAP *picture) {
    tile->palette = picture->palette;
    // The tile keeps the same palette pointer, not a copy of the colours, so it must count as one
    // more holder.
    if (tile->palette) ++tile->palette->ref_count;
    tile->transparent_index = picture->transparent_index;
}

void free_tile(GEN_BIG_TILE *tile) {
    // The texture goes first, while the record that holds its handle is still intact.
    if (tile->bitmap.handle_3d) g_tile_ops->release(&tile->bitmap);
    jx_bit_free(&tile->bitmap);
}

// A tile of w x h holding the part (x, y, pw, ph) of the picture in its
// top-left corner (the rest zero); 0 without memory.
int make_tile(GEN_BIG_TILE *tile, JX_BITMAP *picture, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pw,
              int32_t ph) {
    JX_RECT size{0, 0, uint16_t(w), uint16_t(h)};
    if (!jx_bit_alloc(&tile->bitmap, &size, uint8_t(picture->depth))) return 0;
    share_colours(&tile->bitmap, picture);
    // Only pw x ph is copied: w x h may reach past the right or bottom edge of the picture.
    JX_RECT to{0, 0, uint16_t(pw), uint16_t(ph)}, from{int16_t(x), int16_t(y), uint16_t(pw), uint16_t(ph)};
    jx_bit_copy(&tile->bitmap, picture, &to, &from, JX_BIT_COPY_SOFTWARE);
    tile->x = int16_t(x);
    tile->y = int16_t(y);
    // The used size, not the allocated w x h, so that object_put clips to it and the padding is
    // never drawn.
    tile->w = int16_t(pw);
    tile->h = int16_t(ph);
    return 1;
}

// Draws S of the picture into D: each tile's share of S at its place in D,
// mirrored placements under 0x200 / 0x400 (both may apply), under
// JX_BIT_COPY_SCALE scaled by D / S about D's origin. GL clips what falls
// outside the view.
int object_put(GEN_BIG_BITMAP *object, JX_BITMAP *target, const JX_RECT *dst, const JX_RECT *src, uint32_t flags) {
    // Without a source the whole picture is drawn, without a destination at (0, 0).
    int32_t sx0 = src ? src->x : 0, sy0 = src ? src->y : 0;
    int32_t sw = src ? src->w : object->w, sh = src ? src->h : object->h;
    int32_t dx = dst ? dst->x : 0, dy = dst ? dst->y : 0;
    (void)target;
    // S clipped to the picture.
    int32_t cx0 = std::max(sx0, 0), cy0 = std::max(sy0, 0);
    // The clipped corners go into new variables, because the scale and the mirrored offsets below
    // are measured against S as it was asked for.
    int32_t cx1 = std::min(sx0 + sw, int32_t(object->w)), cy1 = std::min(sy0 + sh, int32_t(object->h));
    if (cx1 <= cx0 || cy1 <= cy0) return 0;
    bool scaled = (flags & JX_BIT_COPY_SCALE) && dst && sw > 0 && sh > 0;
    // A source 100 wide onto a destination 200 wide gives 2.0. Without the scale flag the
    // destination's size is ignored and only its origin counts.
    float scale_x = scaled ? float(dst->w) / float(sw) : 1.0f, scale_y = scaled ? float(dst->h) / float(sh) : 1.0f;
    uint32_t put_flags = flags;
    // A tiled picture is put with the translucent flag even when its kind is opaque; the key test
    // is added for the translucent kind only.
    if (object->tiled) put_flags |= JX_BIT_COPY_TRANSLUCENT;
    if (object->kind == GEN_BIG_TRANSLUCENT) put_flags |= JX_BIT_COPY_TRANSLUCENT | JX_BIT_COPY_KEY_TEST;
    int drawn = 0;
    for (uint32_t i = 0; i < object->count; ++i) {
        GEN_BIG_TILE &t = object->tiles[i];
        // The overlap of this tile with the clipped source, in picture coordinates.
        int32_t ox0 = std::max(cx0, int32_t(t.x)), oy0 = std::max(cy0, int32_t(t.y));
        int32_t ox1 = std::min(cx1, t.x + t.w), oy1 = std::min(cy1, t.y + t.h);
        if (ox1 <= ox0 || oy1 <= oy0) continue;
        int32_t pw = ox1 - ox0, ph = oy1 - oy0;
        // Mirroring reverses the order of the tiles across S. With S 300 wide, the tile at 0 of
        // width 256 moves to 300 - 0 - 256 = 44, and the one at 256 of width 32 to 300 - 256 - 32
        // = 12. The pixels within a tile are not turned here; the mirror flags travel on in
        // put_flags.
        int32_t off_x = (flags & JX_BIT_COPY_MIRROR_X) ? sw - (ox0 - sx0) - pw : ox0 - sx0;
        int32_t off_y = (flags & JX_BIT_COPY_MIRROR_Y) ? sh - (oy0 - sy0) - ph : oy0 - sy0;
        // The offset is scaled like the size, so neighbours still meet: at scale 2 a first tile of
        // 256 ends at 512, where the next one starts.
        float x0 = float(dx) + float(off_x) * scale_x, y0 = float(dy) + float(off_y) * scale_y;
        JX_RECT piece{int16_t(ox0 - t.x), int16_t(oy0 - t.y), uint16_t(pw), uint16_t(ph)};
        drawn |= g_tile_ops->quad_put(&t.bitmap, &piece, x0, y0, x0 + float(pw) * scale_x, y0 + float(ph) * scale_y,
                                      put_flags);
    }
    return drawn;
}

// Frees what the tiles hold, but neither the tile array nor the object, which drop_object frees
// afterwards. Whether a tile had pixels must be asked before free_tile takes them away.
int object_free(GEN_BIG_BITMAP *object) {
    int any = 0;
    for (uint32_t i = 0; i < object->count; ++i) {
        any |= jx_bit_has_pixels(&object->tiles[i].bitmap);
        free_tile(&object->tiles[i]);
    }
    return any;
}

GEN_BIG_TILE *object_get(GEN_BIG_BITMAP *object, int32_t index) {
    if (index < 0 || uint32_t(index) >= object->count) return nullptr;
    return &object->tiles[index];
}

GEN_BIG_BITMAP *new_object(JX_BITMAP *bitmap, int32_t kind, uint32_t count, int tiled) {
    auto *object = static_cast<GEN_BIG_BITMAP *>(jx_mem_calloc(1, sizeof(GEN_BIG_BITMAP)));
    if (!object) return nullptr;
    // Zeroed memory matters: when a maker fails halfway, drop_object walks all count tiles, and
    // those not yet made must show no texture handle.
    object->tiles = static_cast<GEN_BIG_TILE *>(jx_mem_calloc(count, sizeof(GEN_BIG_TILE)));
    if (!object->tiles) {
        jx_mem_free(object);
        return nullptr;
    }
    object->put = object_put;
    object->free = object_free;
    object->get = object_get;
    object->kind = kind;
    object->tiled = tiled;
    object->count = count;
    object->w = bitmap->w;
    object->h = bitmap->h;
    return object;
}

// Works from the inside out, since object->free still reads the tile array and the object. It also
// serves objects that are only partly built.
void drop_object(GEN_BIG_BITMAP *object) {
    object->free(object);
    jx_mem_free(object->tiles);
    jx_mem_free(object);
}

GEN_BIG_BITMAP *make_tiled(JX_BITMAP *bitmap, int32_t kind) {
    int16_t cols[GEN_BIG_MAX_SIDE_TILES], rows[GEN_BIG_MAX_SIDE_TILES];
    // A 300 x 200 picture gives columns 256, 32, 8, 8 and rows 128, 64, 8, so 12 tiles.
    int32_t ncols = gen_big_tile_sizes(bitmap->w, cols), nrows = gen_big_tile_sizes(bitmap->h, rows);
    GEN_BIG_BITMAP *object = new_object(bitmap, kind, uint32_t(ncols * nrows), 1);
    if (!object) return nullptr;
    uint32_t n = 0;
    // y moves by the height of the row just done before r steps on; the other order would add the
    // wrong height and read past the last row.
    for (int32_t r = 0, y = 0; r < nrows; y += rows[r], ++r)
        for (int32_t c = 0, x = 0; c < ncols; x += cols[c], ++c) {
            // The last tile may be larger than what is left: at width 300 the final 8 starts at x
            // = 296 and shows only 4 pixels.
            int32_t pw = std::min(int32_t(cols[c]), bitmap->w - x), ph = std::min(int32_t(rows[r]), bitmap->h - y);
            if (!make_tile(&object->tiles[n], bitmap, x, y, cols[c], rows[r], pw, ph)) {
                drop_object(object);
                return nullptr;
            }
            ++n;
        }
    return object;
}

GEN_BIG_BITMAP *make_padded(JX_BITMAP *bitmap, int32_t kind) {
    GEN_BIG_BITMAP *object = new_object(bitmap, kind, 1, 0);
    if (!object) return nullptr;
    if (!make_tile(&object->tiles[0], bitmap, 0, 0, next_pow2(bitmap->w), next_pow2(bitmap->h), bitmap->w, bitmap->h)) {
        drop_object(object);
        return nullptr;
    }
    return object;
}

// The wrapper's tile takes over the picture's buffer, so that exactly one
// record owns it.
GEN_BIG_BITMAP *make_wrapper(JX_BITMAP *bitmap, int32_t kind) {
    GEN_BIG_BITMAP *object = new_object(bitmap, kind, 1, 0);
    if (!object) return nullptr;
    GEN_BIG_TILE &t = object->tiles[0];
    t.bitmap = *bitmap;
    // The struct copy also brought the picture's handle, flag and palette pointer. They are
    // cleared so that the tile is an ordinary bitmap with no texture yet, and share_colours then
    // sets the palette again and counts it.
    t.bitmap.handle_3d = 0;
    t.bitmap.flags = uint16_t(t.bitmap.flags & ~JX_BIT_FLAG_BIG_BITMAP);
    t.bitmap.palette = nullptr;
    share_colours(&t.bitmap, bitmap);
    t.x = 0;
    t.y = 0;
    t.w = bitmap->w;
    t.h = bitmap->h;
    return object;
}

}  // namespace

// The pointer is kept, not the struct's contents, so the installed struct must outlive its use.
void gen_big_tile_ops_set(const GEN_BIG_TILE_OPS *ops) { g_tile_ops = ops ? ops : &k_no_tile_ops; }

// A power of two has a single bit set, so n & (n - 1) is 0: 64 & 63 is 0, but 96 & 95 is 64.
int gen_big_is_texture_side(int32_t n) { return n >= 1 && n <= 256 && (n & (n - 1)) == 0; }

int32_t gen_big_tile_sizes(int32_t n, int16_t sizes[GEN_BIG_MAX_SIDE_TILES]) {
    if (n < 1) return 0;
    if (n < 9) {
        sizes[0] = int16_t(next_pow2(n));
        return 1;
    }
    int32_t count = 0, rest = n;
    while (rest >= 256 && count < GEN_BIG_MAX_SIDE_TILES) {
        sizes[count++] = 256;
        rest -= 256;
    }
    // For sides up to 32767 the rest is now below 256, so one try per size is enough. For 300 the
    // rest 44 takes 32, then 12 takes 8, and the 4 left over get the extra 8 below.
    for (int32_t size = 128; size >= 8; size >>= 1)
        if (rest >= size) {
            sizes[count++] = int16_t(size);
            rest -= size;
        }
    if (rest > 0) sizes[count++] = 8;
    return count;
}

int32_t gen_big_form(int32_t w, int32_t h) {
    if (w <= 256 && h <= 256) {
        if (gen_big_is_texture_side(w) && gen_big_is_texture_side(h)) return 0;
        int32_t w2 = next_pow2(w), h2 = next_pow2(h);
        // Whole-number tenths: 250 pads by 6, within 256 / 10 = 25, and is padded; 200 would pad
        // by 56 and is tiled. Both sides must pass.
        if (w2 - w <= w2 / 10 && h2 - h <= h2 / 10) return 1;
    }
    return 2;
}

GEN_BIG_BITMAP *gen_big_create(JX_BITMAP *bitmap, int32_t kind) {
    if (!jx_bit_has_pixels(bitmap) || (kind != GEN_BIG_OPAQUE && kind != GEN_BIG_TRANSLUCENT)) return nullptr;
    // The makers rely on this: an empty side would give no tiles at all.
    if (bitmap->w < 1 || bitmap->h < 1) return nullptr;
    if (jx_bit_row_bytes(bitmap->depth, 1) == 0) return nullptr;  // a depth no bitmap may have
    // The copy family cannot cut 4-bpp pictures: give them a byte per pixel.
    if (bitmap->depth == JX_BIT_BPP4 && !jx_bit_convert(bitmap, 8)) return nullptr;
    int32_t form = gen_big_form(bitmap->w, bitmap->h);
    if (form == 0) {
        GEN_BIG_BITMAP *object = make_wrapper(bitmap, kind);
        // The tile now owns the buffer, so here it is handed over and not freed.
        if (object) bitmap->pixels = jx_bit_pixels_3d();
        return object;
    }
    GEN_BIG_BITMAP *object = form == 1 ? make_padded(bitmap, kind) : make_tiled(bitmap, kind);
    if (!object) return nullptr;
    // The tiles hold their own copies. The buffer is freed only now, since a maker that fails must
    // leave the picture drawable.
    jx_mem_free(bitmap->pixels);
    bitmap->pixels = jx_bit_pixels_3d();
    return object;
}

GEN_BIG_BITMAP *gen_big_new_opaque(JX_BITMAP *bitmap) { return gen_big_create(bitmap, GEN_BIG_OPAQUE); }
GEN_BIG_BITMAP *gen_big_new_transp(JX_BITMAP *bitmap) { return gen_big_create(bitmap, GEN_BIG_TRANSLUCENT); }

// Takes the address of the handle so that it can clear it; a second call then finds 0 and does
// nothing.
void gen_big_destroy(uintptr_t *handle) {
    if (!handle || !*handle) return;
    drop_object(reinterpret_cast<GEN_BIG_BITMAP *>(*handle));
    *handle = 0;
}

GEN_BIG_BITMAP *gen_big_of(const JX_BITMAP *bitmap) {
    // An ordinary bitmap keeps its texture in the same handle field, so the flag has to be tested
    // before the cast.
    if (!bitmap || !(bitmap->flags & JX_BIT_FLAG_BIG_BITMAP) || !bitmap->handle_3d) return nullptr;
    return reinterpret_cast<GEN_BIG_BITMAP *>(bitmap->handle_3d);
}

// Answers null past the last index, so a caller can count up from 0 until null without knowing the
// number of tiles, as gen_get_pixel_big does.
JX_BITMAP *gen_big_tile_rect(JX_BITMAP *bitmap, JX_RECT *rect, int32_t index) {
    if (!bitmap) return nullptr;
    if (GEN_BIG_BITMAP *object = gen_big_of(bitmap)) {
        GEN_BIG_TILE *t = object->get(object, index);
        if (!t) return nullptr;
        if (rect) *rect = JX_RECT{t->x, t->y, uint16_t(t->w), uint16_t(t->h)};
        return &t->bitmap;
    }
    if (index != 0) return nullptr;
    if (rect) *rect = JX_RECT{bitmap->x, bitmap->y, uint16_t(bitmap->w), uint16_t(bitmap->h)};
    return bitmap;
}
