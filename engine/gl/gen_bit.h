// The sprite batch of the OpenGL back end: per-texture lists of sprites drawn
// as vertex-array quads at the end of every frame. Nothing in this program
// adds a sprite, so the end-of-frame render finds the batch empty and draws
// nothing, and its buffers are made only when asked for.
#pragma once
#include <cstdint>

inline constexpr uint32_t GEN_BIT_BUFFER_SIZE = 230400;  // bytes of each array

// The vertex, colour and texture-coordinate arrays (gen_mem blocks); 1.
int gen_bit_buffers_alloc();
void gen_bit_buffers_free();
// Draws the batch (nothing while it is empty).
void gen_bit_batch_render();
// Empties every list: depth -0.001, last texture -1.
void gen_bit_batch_reset();
// Render, ask for fresh buffers at the next render, reset.
void gen_bit_frame_end();
// -1 while the batch is empty.
int32_t gen_bit_last_texture();
