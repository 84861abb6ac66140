// Drawing primitives and pixel reading of the 3D interface.
#include "engine/gl/gen_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/core/jx_message.h"
#include "engine/gl/gen_big.h"
#include "engine/gl/gen_context.h"

namespace {

// Draws points, lines, rectangles and circles at once between glBegin and glEnd, and reads single
// pixels from bitmap memory, not from the screen. The drawing functions do nothing until
// gen_context_ready answers 1; reading needs no context. A read ends in read_own, directly or by
// way of the tile that holds the pixel, and there the depth picks a reader from k_readers.
constexpr double kPi = 3.14159;
// The finest step, one degree, gives 360 points, so the arrays in gen_draw_circle hold a full
// circle.
constexpr int32_t kMaxCirclePoints = 361;

// Pixel readers and writers by depth / 8; 15 bpp uses the 16-bit pair (its
// pixels are words).
uint32_t read_4(const uint8_t *, size_t) {
    jx_dsp_message("Function not created yet", "gen_get_pixel_04", MB_OK);
    return 0;
}
uint32_t read_8(const uint8_t *p, size_t at) { return p[at]; }
// Low byte first, whatever the machine's order: bytes 34 12 give 0x1234.
uint32_t read_16(const uint8_t *p, size_t at) { return uint32_t(p[at * 2] | p[at * 2 + 1] << 8); }
uint32_t read_24(const uint8_t *p, size_t at) {
    const uint8_t *q = p + at * 3;
    // The first byte ends up on top: bytes 11 22 33 give 0x112233.
    return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
}
uint32_t read_32(const uint8_t *p, size_t at) {
    uint32_t v;
    // Copied bytewise because p need not be aligned for a 32-bit read; the result is in the
    // machine's own byte order.
    std::memcpy(&v, p + at * 4, 4);
    return v;
}
using READER = uint32_t (*)(const uint8_t *, size_t);
// The order must match the numbers that reader_index returns.
const READER k_readers[5] = {read_4, read_8, read_16, read_24, read_32};

int reader_index(int32_t depth) {
    switch (depth) {
        case 4: return 0;
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return -1;
    }
}

// Reads (x, y) of a bitmap's own buffer; 0 outside or without pixels.
uint32_t read_own(const JX_BITMAP *b, int32_t x, int32_t y) {
    if (!jx_bit_has_pixels(b) || x < 0 || y < 0 || x >= b->w || y >= b->h) return 0;
    int index = reader_index(b->depth);
    if (index < 0) return 0;
    // Counts pixels, not bytes, and takes rows as exactly w pixels with no padding: (2, 3) in a
    // bitmap 10 wide is pixel 32, which read_24 finds at byte 96.
    return k_readers[index](b->pixels, size_t(y) * size_t(b->w) + size_t(x));
}

// The bitmap exists with pixels (its own or, for a large bitmap, the 3D
// sentinel standing for its tiles).
bool drawable(const JX_BITMAP *b) { return b && b->pixels; }

void colour(uint32_t rgb) { glColor3ub(GLubyte(rgb >> 16), GLubyte(rgb >> 8), GLubyte(rgb)); }

}  // namespace

void gen_draw_pixel(JX_BITMAP *b, int32_t x, int32_t y, uint32_t rgb) {
    if (!gen_context_ready() || !drawable(b) || x < 0 || y < 0 || x >= b->w || y >= b->h) return;
    colour(rgb);
    glBegin(GL_POINTS);
    glVertex2i(x, y);
    glEnd();
}

// The bitmap is not looked at, so a line is not bounded by it.
void gen_draw_line(JX_BITMAP *, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t rgb) {
    if (!gen_context_ready()) return;
    colour(rgb);
    glBegin(GL_LINES);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
}

void gen_draw_rectangle(JX_BITMAP *b, const JX_RECT *r, uint32_t rgb) {
    if (!gen_context_ready() || !drawable(b) || !r) return;
    int32_t x = r->x, y = r->y, w = r->w, h = r->h;
    // Drops only rectangles wholly outside; one that is partly outside is sent with its corners
    // unclipped.
    if (x >= b->w || y >= b->h || x + w < 0 || y + h < 0) return;
    if (x < 0 && y < 0 && x + w >= b->w && y + h >= b->h) return;  // encloses the whole bitmap
    colour(rgb);
    glBegin(GL_LINE_LOOP);
    glVertex2i(x, y);
    glVertex2i(x + w, y);
    glVertex2i(x + w, y + h);
    glVertex2i(x, y + h);
    glEnd();
}

int32_t gen_draw_circle_points(int32_t cx, int32_t cy, int32_t r, int32_t *xs, int32_t *ys, int32_t cap) {
    if (r <= 0) return 0;
    // A larger radius gets a finer step: r = 50 gives 7 degrees and 52 points, while r = 1 gives
    // 360 degrees and just the first point.
    int32_t step = r >= 360 ? 1 : 360 / r;  // whole degrees
    int32_t n = 0;
    auto add = [&](int32_t x, int32_t y) {
        // n goes on counting past cap, so the result can exceed what was written, and a caller
        // must stop at the smaller of the two.
        if (n < cap) {
            xs[n] = x;
            ys[n] = y;
        }
        ++n;
    };
    // One pixel inside cx + r. The later points are cut towards the centre by the cast: for r = 50
    // at 7 degrees, 49.6 becomes 49.
    add(cx + r - 1, cy);
    for (int32_t k = 1; k * step < 360; ++k) {
        double a = k * step * kPi / 180.0;
        add(cx + int32_t(std::cos(a) * r), cy + int32_t(std::sin(a) * r));
    }
    return n;
}

void gen_draw_circle(JX_BITMAP *b, int32_t cx, int32_t cy, int32_t r, uint32_t rgb) {
    if (!gen_context_ready() || !drawable(b) || r <= 0) return;
    if (cx - r >= b->w || cy - r >= b->h || cx + r < 0 || cy + r < 0) return;
    int32_t xs[kMaxCirclePoints], ys[kMaxCirclePoints];
    int32_t n = gen_draw_circle_points(cx, cy, r, xs, ys, kMaxCirclePoints);
    colour(rgb);
    glBegin(GL_LINE_LOOP);
    for (int32_t i = 0; i < n && i < kMaxCirclePoints; ++i) glVertex2i(xs[i], ys[i]);
    glEnd();
}

uint32_t gen_get_pixel(JX_BITMAP *b, int32_t x, int32_t y) {
    if (!drawable(b) || x < 0 || y < 0 || x >= b->w || y >= b->h) return 0;
    if (!b->handle_3d) return read_own(b, x, y);
    return gen_get_pixel_big(b, x, y);
}

uint32_t gen_get_pixel_big(JX_BITMAP *b, int32_t x, int32_t y) {
    // A handle alone does not make a bitmap large; an ordinary one with a texture is still read
    // from its own buffer.
    if (!gen_big_of(b)) return read_own(b, x, y);
    JX_RECT r;
    for (int32_t i = 0;; ++i) {
        JX_BITMAP *tile = gen_big_tile_rect(b, &r, i);
        if (!tile) return 0;
        // The rectangle covers only the picture's share of the tile, so padding is never read. The
        // tile's buffer starts at its own corner, hence the subtraction.
        if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return read_own(tile, x - r.x, y - r.y);
    }
}
