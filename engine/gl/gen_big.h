// Large bitmaps of the OpenGL back end: any bitmap that is not one texture.
//
// A bitmap whose sides are not both powers of two of at most 256 becomes a
// GEN_BIG_BITMAP on its first draw, in one of three forms:
//   wrapper  the bitmap itself as the one tile (only through gen_big_create
//            called directly on a power-of-two bitmap);
//   padded   one power-of-two tile W2 x H2 (the next powers of two) holding
//            the picture in its top-left corner, when the padding costs at
//            most a tenth of each side;
//   tiled    tiles whose sides follow the tile rule (gen_big_tile_sizes).
// Every tile is an ordinary bitmap drawn as one texture, carrying the
// picture's palette (one more reference) and transparent index. The object
// takes over the picture: its pixel buffer is freed and `pixels` holds the
// 3D sentinel; the object lives until gen_big_destroy. Creation builds the
// whole object first: on any failure nothing is changed and NULL returned, so
// that a later draw can try again.
#pragma once
#include <cstdint>
#include "engine/bitmap/jx_bitmap.h"

inline constexpr int32_t GEN_BIG_OPAQUE = 0;
inline constexpr int32_t GEN_BIG_TRANSLUCENT = 1;
// Most tiles one side can need (32767 = 127 x 256 + 128 + ... + 8 + 8).
inline constexpr int32_t GEN_BIG_MAX_SIDE_TILES = 134;

struct GEN_BIG_TILE {
    JX_BITMAP bitmap;
    int16_t x, y, w, h;  // the part of the whole picture it shows
};

struct GEN_BIG_BITMAP;
using GEN_BIG_PUT = int (*)(GEN_BIG_BITMAP *object, JX_BITMAP *target, const JX_RECT *dst, const JX_RECT *src,
                            uint32_t flags);
using GEN_BIG_FREE = int (*)(GEN_BIG_BITMAP *object);
using GEN_BIG_GET = GEN_BIG_TILE *(*)(GEN_BIG_BITMAP *object, int32_t index);

struct GEN_BIG_BITMAP {
    GEN_BIG_PUT put;
    GEN_BIG_FREE free;
    GEN_BIG_GET get;
    int32_t kind;         // GEN_BIG_OPAQUE or GEN_BIG_TRANSLUCENT
    int32_t tiled;        // 0: wrapper or padded (one tile)
    uint32_t count;       // tiles
    int16_t w, h;         // the whole picture
    GEN_BIG_TILE *tiles;  // count tiles, rows top to bottom, columns left to right
};

// The tile rule for a side of n pixels (1..32767) into `sizes`: n < 9 is one
// tile of the next power of two; otherwise as many 256s as fit, then at most
// one each of 128, 64, 32, 16, 8, and a remainder below 8 gets one more 8.
// The number of sizes (300 gives 256, 32, 8, 8), 0 for n < 1.
int32_t gen_big_tile_sizes(int32_t n, int16_t sizes[GEN_BIG_MAX_SIDE_TILES]);
// 1 for a power of two of at most 256.
int gen_big_is_texture_side(int32_t n);
// The form a w x h picture gets: 0 wrapper, 1 padded, 2 tiled.
int32_t gen_big_form(int32_t w, int32_t h);

// How a tile reaches the screen: the back end's single-texture drawing of S
// of a tile onto the quad (x0, y0)-(x1, y1), and the release of a tile's
// texture. gen_wrap, which sits above this file, installs its pair when it
// makes the context; until then tiles draw nothing (and hold no texture).
struct GEN_BIG_TILE_OPS {
    int (*quad_put)(JX_BITMAP *tile, const JX_RECT *src, float x0, float y0, float x1, float y1, uint32_t flags);
    int (*release)(JX_BITMAP *tile);
};
// Installs `ops` (NULL: the do-nothing pair).
void gen_big_tile_ops_set(const GEN_BIG_TILE_OPS *ops);

// The object for a bitmap with pixels (kind 0 or 1), or NULL. The caller
// stores it as the 3D handle and sets JX_BIT_FLAG_BIG_BITMAP.
GEN_BIG_BITMAP *gen_big_create(JX_BITMAP *bitmap, int32_t kind);
GEN_BIG_BITMAP *gen_big_new_opaque(JX_BITMAP *bitmap);
GEN_BIG_BITMAP *gen_big_new_transp(JX_BITMAP *bitmap);
// Frees the object's tiles (with their textures) and the object; *handle = 0.
void gen_big_destroy(uintptr_t *handle);
// Tile `index` of a large bitmap (NULL past the last) and its rectangle; for
// any other bitmap the bitmap itself (index 0 only) and its own rectangle.
JX_BITMAP *gen_big_tile_rect(JX_BITMAP *bitmap, JX_RECT *rect, int32_t index);
// The object of a bitmap under JX_BIT_FLAG_BIG_BITMAP, else NULL.
GEN_BIG_BITMAP *gen_big_of(const JX_BITMAP *bitmap);
