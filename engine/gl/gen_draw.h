// The 3D interface's drawing primitives and pixel reader (slots 10 to 14).
//
// The primitives draw on the screen in view coordinates with the current
// OpenGL state; the bitmap argument only bounds them. Colours are 0xRRGGBB.
// Nothing in the engine calls them; they are here for the interface's sake.
#pragma once
#include <cstdint>

struct JX_BITMAP;
struct JX_RECT;

void gen_draw_pixel(JX_BITMAP *bitmap, int32_t x, int32_t y, uint32_t rgb);
void gen_draw_line(JX_BITMAP *bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgb);
void gen_draw_rectangle(JX_BITMAP *bitmap, const JX_RECT *rect, uint32_t rgb);
void gen_draw_circle(JX_BITMAP *bitmap, int32_t cx, int32_t cy, int32_t r, uint32_t rgb);
// The pixel (x, y) of the bitmap's own buffer, or of the tile of a large
// bitmap that holds it: 8 bpp the index, 15/16 the word, 24 0xRRGGBB, 32 the
// 32-bit value; 0 outside, without pixels or at 4 bpp ("Function not created
// yet", caption "gen_get_pixel_04").
uint32_t gen_get_pixel(JX_BITMAP *bitmap, int32_t x, int32_t y);
uint32_t gen_get_pixel_big(JX_BITMAP *bitmap, int32_t x, int32_t y);

// The line loop of gen_draw_circle: how many points, written to `xs`/`ys`
// (up to `cap`). The step is 360 / r whole degrees (1 from r = 360 on).
int32_t gen_draw_circle_points(int32_t cx, int32_t cy, int32_t r, int32_t *xs, int32_t *ys, int32_t cap);
