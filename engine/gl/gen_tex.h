// The OpenGL back end's texture table, texture names and bind cache.
//
// Every bitmap drawn as one texture owns an entry of the table: its OpenGL
// texture name, the size and depth of its last upload and a reference count.
// A bitmap's 3D handle is its entry's index + 1. The table grows by 100
// zeroed entries when no entry is free; the first free entry is reused.
//
// Nothing here touches OpenGL before the context is ready
// (gen_context_ready). Every index is checked: an index outside the
// table, or of an entry not in use (a release after the back end stopped),
// does nothing. Binds go through a one-entry cache; it is forgotten whenever
// anyone else may have bound a texture: at each upload, at the end of every
// frame and when the game says so (gen_tex_bind_cache_invalidate). Main thread.
#pragma once
#include <cstdint>

struct JX_BITMAP;

// An entry's attachment shared between entries (reference-counted); nothing
// in this program makes one, but a release drops it.
struct GEN_TEX_SHARED {
    uint32_t ref_count;
    void *data;
};

struct GEN_TEXTURE {
    uint8_t in_use;
    uint32_t name;   // OpenGL texture name
    void *owned[2];  // blocks freed with the entry (never filled here)
    GEN_TEX_SHARED *shared;
    uint32_t height, width;  // of the last upload; 0 before any
    uint8_t depth;           // bits per pixel of the last upload
    uint8_t opaque;          // 1 when every pixel of the last upload has alpha 255 (24 bpp: always)
    uint32_t ref_count;      // 1 when made
};

// Makes the table empty and initialised (once; again only after deinit).
void gen_tex_init();
// Index of a fresh entry (in use, a new texture name, one reference); -1 when
// the context is not ready, the table not initialised or it cannot grow.
int32_t gen_tex_new();
// Uploads a 24- or 32-bpp bitmap with pixels into the entry (level 0,
// GL_REPEAT, GL_NEAREST), records its size and depth; `mip` must be NULL (no
// mipmaps are made). 1, or 0 when nothing was uploaded (entry unchanged).
int gen_tex_load(int32_t index, const JX_BITMAP *bitmap, const void *mip);
// One texture image of the bound texture: depth 24 as RGB, 32 as RGBA8;
// other depths nothing. Flag 1: level 0 only. 1 when uploaded.
int gen_tex_image(int32_t w, int32_t h, int32_t depth, int32_t level, const void *pixels, uint32_t flags);
// Binds the entry's texture through the cache when the index is valid and in use.
void gen_tex_bind(const char *file, int line, uint32_t target, int32_t index);
// Drops one reference; at 0 the name is deleted and the entry freed.
void gen_tex_release(int32_t index);
// Releases every entry in use; deinit also frees the table (capacity 0).
void gen_tex_release_all();
void gen_tex_deinit();
// A new OpenGL texture name, and deleting one (the game's level textures).
uint32_t gen_tex_name_new();
void gen_tex_name_delete(uint32_t name);
// Binds (target, name) unless it is the cached pair; 1 when it bound.
int gen_tex_bind_cached(uint32_t target, uint32_t name);
// Forgets the cached pair: call after binding textures directly.
void gen_tex_bind_cache_invalidate();

// The entry of an index, or NULL (outside the table or not in use).
const GEN_TEXTURE *gen_tex_entry(int32_t index);
// Table capacity and entries in use: tests and diagnostics.
int32_t gen_tex_capacity();
int32_t gen_tex_in_use();
