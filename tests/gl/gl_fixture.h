// Fixtures of the OpenGL back end's suites: one real context on a window of
// SDL's offscreen driver (Mesa llvmpipe, no X server), the back end installed
// as the 3D interface, and pixel read-back in view coordinates.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_palette.h"

inline constexpr int kWindowW = 800;
inline constexpr int kWindowH = 600;

// Each test starts with the back end running on an 800 x 600 window showing
// the view (0, 0, 800, 600), an empty texture table, texture memory 0 and a
// cleared frame; the write folder is a temporary folder of the process.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Shows another view (the picture's place in the window).
    void set_view(int x, int y, int w, int h);
};

// The folder where the back end writes its logs in this process (OS form).
std::string gl_write_folder();

// RGB bytes of the rectangle (x, y, w, h) of the view, rows top to bottom.
std::vector<uint8_t> read_view(int x, int y, int w, int h);
// The same from window coordinates (top-left origin).
std::vector<uint8_t> read_window(int x, int y, int w, int h);

// RGB bytes of the rectangle of a 24-bit bitmap (rows top to bottom).
std::vector<uint8_t> bitmap_rgb(const JX_BITMAP &b, int x, int y, int w, int h);

// A bitmap of w x h at depth with zero pixels (asserts the allocation).
JX_BITMAP gl_bitmap(int w, int h, int depth);
// A 24-bit pattern whose every pixel differs from its neighbours and from the
// key colour: r = x * 7 + y, g = y * 5 + x * 3, b = 40 + (x ^ y), never FF 00 FF.
JX_BITMAP pattern24(int w, int h);
// A 32-bit copy of a 24-bit pattern with alpha 255.
JX_BITMAP pattern32(int w, int h);
// An 8-bit bitmap with its own 256-colour palette; index (x + 3y) % 255 + 1
// (never the key index 0); colour i = (i, 255 - i, i * 3 % 256).
JX_BITMAP pattern8(int w, int h);
// A 24-bit copy of any bitmap's pixels as the software copy draws them.
JX_BITMAP software_copy24(JX_BITMAP &src);
// The position of the first differing byte, or -1.
long first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);
