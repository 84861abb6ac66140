// Texture table, names and the bind cache.
#include "engine/gl/gen_tex.h"

#include <GL/gl.h>

#include <cstring>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_mem.h"
#include "engine/gl/gen_context.h"

namespace {

// Hands out texture slots by index and skips redundant OpenGL binds. gen_tex_init must come first,
// since gen_tex_new refuses without it; gen_tex_new then takes the first free slot, gen_tex_load
// uploads pixels into it, gen_tex_bind selects it for drawing, and the last gen_tex_release frees
// it. They share g_tex, which holds both the slot table and the last bound pair. Code here that
// binds directly or deletes a name resets that pair, so that a later bind is not skipped wrongly.
constexpr int32_t kGrowth = 100;

struct TEX_STATE {
    GEN_TEXTURE *entries;
    int32_t capacity;
    int initialised;
    // 64 bits wide so that -1 can never equal a 32-bit target or name.
    int64_t cached_target;  // -1: nothing cached
    int64_t cached_name;
};
TEX_STATE g_tex{nullptr, 0, 0, -1, -1};

GEN_TEXTURE *entry_of(int32_t index) {
    if (index < 0 || index >= g_tex.capacity || !g_tex.entries[index].in_use) return nullptr;
    return &g_tex.entries[index];
}

int32_t first_free() {
    for (int32_t i = 0; i < g_tex.capacity; ++i)
        if (!g_tex.entries[i].in_use) return i;
    return -1;
}

// Grows the table by kGrowth zeroed entries; 0 (table unchanged) without memory.
int grow() {
    uint64_t count = uint64_t(g_tex.capacity) + kGrowth;
    uint64_t bytes = count * sizeof(GEN_TEXTURE);
    if (bytes > UINT32_MAX) return 0;
    void *block = g_tex.entries ? jx_mem_realloc(g_tex.entries, uint32_t(bytes)) : jx_mem_malloc(uint32_t(bytes));
    if (!block) return 0;
    // The block may have moved, so an entry pointer taken before a gen_tex_new call may no longer
    // be valid; indices stay good.
    g_tex.entries = static_cast<GEN_TEXTURE *>(block);
    std::memset(g_tex.entries + g_tex.capacity, 0, kGrowth * sizeof(GEN_TEXTURE));
    g_tex.capacity = int32_t(count);
    return 1;
}

void free_entry(GEN_TEXTURE *e) {
    if (gen_context_ready()) glDeleteTextures(1, &e->name);
    // Only the last holder frees the shared block, and its data goes before the struct that points
    // to it.
    if (e->shared && e->shared->ref_count > 0 && --e->shared->ref_count == 0) {
        if (e->shared->data) jx_mem_free(e->shared->data);
        jx_mem_free(e->shared);
    }
    for (void *block : e->owned)
        if (block) jx_mem_free(block);
    *e = GEN_TEXTURE{};
    // A deleted name may come back from glGenTextures for another texture.
    gen_tex_bind_cache_invalidate();
}

// 1 when no pixel of the 24- or 32-bpp bitmap lets anything through.
bool all_opaque(const JX_BITMAP *bitmap) {
    if (bitmap->depth == 24) return true;
    const uint8_t *row = bitmap->pixels;
    // Alpha is the fourth byte of a pixel; a single value below 255 makes the whole texture count
    // as not opaque.
    for (int32_t y = 0; y < bitmap->h; ++y, row += jx_bit_row_bytes(bitmap->depth, bitmap->w))
        for (int32_t x = 0; x < bitmap->w; ++x)
            if (row[x * 4 + 3] != 255) return false;
    return true;
}

}  // namespace

void gen_tex_init() {
    // Resetting a live table would lose its block and the texture names in it.
    if (g_tex.initialised) return;
    g_tex.entries = nullptr;
    g_tex.capacity = 0;
    g_tex.initialised = 1;
    gen_tex_bind_cache_invalidate();
}

int32_t gen_tex_new() {
    if (!gen_context_ready() || !g_tex.initialised) return -1;
    int32_t index = first_free();
    if (index < 0) {
        // The old capacity is the first new slot: with 100 entries all in use, index 100 becomes
        // valid once the table grows to 200.
        index = g_tex.capacity;
        if (!grow()) return -1;
    }
    GEN_TEXTURE &e = g_tex.entries[index];
    e = GEN_TEXTURE{};
    e.in_use = 1;
    e.name = gen_tex_name_new();
    e.ref_count = 1;
    return index;
}

int gen_tex_image(int32_t w, int32_t h, int32_t depth, int32_t level, const void *pixels, uint32_t) {
    if (depth == 24) {
        // Rows are read w * 3 bytes apart: w = 2 gives 6, where alignment 4 would step 8 and skew
        // the picture. The default of 4 is put back afterwards; 32-bit rows fit it at any width.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, level, 3, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return 1;
    }
    if (depth == 32) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        return 1;
    }
    return 0;
}

int gen_tex_load(int32_t index, const JX_BITMAP *bitmap, const void *) {
    GEN_TEXTURE *e = entry_of(index);
    if (!gen_context_ready() || !e || !jx_bit_has_pixels(bitmap)) return 0;
    if (bitmap->depth != 24 && bitmap->depth != 32) return 0;
    glBindTexture(GL_TEXTURE_2D, e->name);
    // The bind above went past the cache, which would otherwise still name the previous texture.
    gen_tex_bind_cache_invalidate();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // OpenGL's default minifying filter needs mipmaps; with only level 0 uploaded the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gen_tex_image(bitmap->w, bitmap->h, bitmap->depth, 0, bitmap->pixels, 1);
    e->width = uint32_t(bitmap->w);
    e->height = uint32_t(bitmap->h);
    e->depth = uint8_t(bitmap->depth);
    e->opaque = uint8_t(all_opaque(bitmap));
    return 1;
}

void gen_tex_bind(const char *, int, uint32_t target, int32_t index) {
    GEN_TEXTURE *e = entry_of(index);
    if (gen_context_ready() && e) gen_tex_bind_cached(target, e->name);
}

void gen_tex_release(int32_t index) {
    GEN_TEXTURE *e = entry_of(index);
    if (!gen_context_ready() || !e) return;
    if (e->ref_count > 0) --e->ref_count;
    if (e->ref_count < 1) free_entry(e);
}

void gen_tex_release_all() {
    for (int32_t i = 0; i < g_tex.capacity; ++i)
        if (g_tex.entries[i].in_use) {
            // One release then frees the entry, however many references were left.
            g_tex.entries[i].ref_count = 1;
            gen_tex_release(i);
        }
}

void gen_tex_deinit() {
    if (g_tex.capacity != 0) {
        // Must run before the table is freed, because releasing reads the entries.
        gen_tex_release_all();
        jx_mem_free(g_tex.entries);
    }
    g_tex.entries = nullptr;
    g_tex.capacity = 0;
    g_tex.initialised = 0;
    gen_tex_bind_cache_invalidate();
}

uint32_t gen_tex_name_new() {
    GLuint name = 0;
    if (gen_context_ready()) glGenTextures(1, &name);
    return name;
}

void gen_tex_name_delete(uint32_t name) {
    if (!gen_context_ready()) return;
    GLuint n = name;
    glDeleteTextures(1, &n);
    gen_tex_bind_cache_invalidate();
}

// Does not check the context itself; gen_tex_bind does so before calling, and a direct caller must
// have it ready.
int gen_tex_bind_cached(uint32_t target, uint32_t name) {
    if (g_tex.cached_target == int64_t(target) && g_tex.cached_name == int64_t(name)) return 0;
    glBindTexture(target, name);
    g_tex.cached_target = target;
    g_tex.cached_name = name;
    return 1;
}

void gen_tex_bind_cache_invalidate() {
    g_tex.cached_target = -1;
    g_tex.cached_name = -1;
}

const GEN_TEXTURE *gen_tex_entry(int32_t index) { return entry_of(index); }
int32_t gen_tex_capacity() { return g_tex.capacity; }
int32_t gen_tex_in_use() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_tex.capacity; ++i) n += g_tex.entries[i].in_use ? 1 : 0;
    return n;
}
