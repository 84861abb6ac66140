// The sprite batch: kept empty by this program, so its render draws nothing.
#include "engine/gl/gen_bit.h"

#include "engine/gl/gen_mem.h"

namespace {

struct BATCH_STATE {
    void *vertices, *colours, *tex_coords;  // GEN_BIT_BUFFER_SIZE bytes each
    int32_t last_texture;                   // -1: empty
    float depth;
    int realloc_asked;
};
BATCH_STATE g_batch{nullptr, nullptr, nullptr, -1, -0.001f, 0};

}  // namespace

int gen_bit_buffers_alloc() {
    if (!g_batch.vertices)
        g_batch.vertices = gen_mem_malloc(__FILE__, __LINE__, GEN_BIT_BUFFER_SIZE, "gen_bit_vertex_buffer");
    if (!g_batch.colours)
        g_batch.colours = gen_mem_malloc(__FILE__, __LINE__, GEN_BIT_BUFFER_SIZE, "gen_bit_color_buffer");
    if (!g_batch.tex_coords)
        g_batch.tex_coords = gen_mem_malloc(__FILE__, __LINE__, GEN_BIT_BUFFER_SIZE, "gen_bit_tex_coord_buffer");
    g_batch.realloc_asked = 0;
    return 1;
}

void gen_bit_buffers_free() {
    gen_mem_free(__FILE__, __LINE__, g_batch.vertices);
    gen_mem_free(__FILE__, __LINE__, g_batch.colours);
    gen_mem_free(__FILE__, __LINE__, g_batch.tex_coords);
    g_batch.vertices = g_batch.colours = g_batch.tex_coords = nullptr;
}

void gen_bit_batch_render() {
    // No sprite is ever added: nothing to draw, and no buffers are needed.
    if (g_batch.last_texture == -1) return;
    if (g_batch.realloc_asked || !g_batch.vertices) gen_bit_buffers_alloc();
}

void gen_bit_batch_reset() {
    g_batch.last_texture = -1;
    g_batch.depth = -0.001f;
}

void gen_bit_frame_end() {
    gen_bit_batch_render();
    g_batch.realloc_asked = 1;
    gen_bit_batch_reset();
}

int32_t gen_bit_last_texture() { return g_batch.last_texture; }
