// Fixtures of the bitmap suites: a recorder of engine messages, a recording
// 3D table, and small bitmaps made in code.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/display_state/dsp_state.h"

// The texts jx_dsp_message was asked to show since the test started (or since
// clear_messages).
std::vector<std::string> recorded_messages();
void clear_messages();

// One call of the 3D bit_put or bit_free slot.
struct PUT_CALL {
    JX_BITMAP *src;
    JX_RECT dst_rect, src_rect;
    uint32_t flags;
};
std::vector<PUT_CALL> &recorded_puts();
std::vector<JX_BITMAP *> &recorded_3d_frees();

// Every test starts from the display state of program start, with messages
// recorded instead of shown, and puts it back afterwards.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Installs the recording bit_put and bit_free in the 3D slots.
    void use_recording_3d();
    // jx_dsp_ready set, with the 3D members as the installed copy pair.
    void run_3d_path();
};

// A bitmap of w x h at depth, all pixels zero (asserts the allocation).
JX_BITMAP make_bitmap(int w, int h, int depth);
// Pixel access by depth (1, 2, 3 or 4 bytes, little-endian words).
uint8_t *pixel_at(JX_BITMAP &b, int x, int y);
uint32_t get_pixel(JX_BITMAP &b, int x, int y);
void set_pixel(JX_BITMAP &b, int x, int y, uint32_t value);
// An RGB palette of n colours given as 0xRRGGBB values (the rest black).
JX_PALETTE *make_palette(std::initializer_list<uint32_t> colors, int count = 256);
bool rect_eq(const JX_RECT &a, const JX_RECT &b);
std::string rect_str(const JX_RECT &r);
// Pixel values as get_pixel returns them (bytes in memory order).
constexpr uint32_t rgb24(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t rgba32(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
