/*
 * Keeps the shared state behind the bitmap tests and builds the small bitmaps and palettes they
 * work on. SetUp creates the message recorder, empties the two call logs and resets the display
 * globals; TearDown releases what a test may have left in those globals and resets them again. The
 * recording functions append to the logs once use_recording_3d has put them in the 3D slots. The
 * pixel helpers address memory byte by byte, so expected values do not depend on the code under
 * test.
 */
#include "bitmap_fixture.h"

#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "support/message_recorder.h"

namespace {
// Null outside a running test, which is why the two message functions check it first.
JX_MESSAGE_RECORDER *boxes;
std::vector<PUT_CALL> puts_seen;
std::vector<JX_BITMAP *> frees_seen;

int record_put(JX_BITMAP *src, const JX_RECT *d, const JX_RECT *s, uint32_t flags) {
    // The rectangles are copied by value, so both pointers must be non-null and may point to
    // locals of the caller.
    puts_seen.push_back({src, *d, *s, flags});
    return 1;
}
int record_free(JX_BITMAP *b) {
    frees_seen.push_back(b);
    return 1;
}
}  // namespace

std::vector<std::string> recorded_messages() {
    std::vector<std::string> texts;
    if (boxes)
        for (const JX_RECORDED_MESSAGE &m : boxes->messages) texts.push_back(m.text);
    return texts;
}
void clear_messages() {
    if (boxes) boxes->messages.clear();
}
std::vector<PUT_CALL> &recorded_puts() { return puts_seen; }
std::vector<JX_BITMAP *> &recorded_3d_frees() { return frees_seen; }

static void start_of_program_state() {
    jx_dsp_palette = nullptr;
    jx_dsp_color_tables = {};
    jx_dsp_format16 = {5, 5, 5, 7, 2, -3};
    jx_dsp_key_color16 = 0x7C1F;
    jx_dsp_ready = 0;
    jx_dsp_3d_running = 0;
    jx_dsp_copy_routine = jx_dsp_copy_transp_routine = nullptr;
    jx_dsp_soft_copy_routine = jx_dsp_soft_copy_transp_routine = nullptr;
    jx_dsp_3d_slots = jx_dsp_3d_defaults;
    jx_dsp_translucency = 0;
    // Overwrites the record without freeing its pixels, so a test that allocates the virtual
    // screen has to free it itself.
    jx_dsp_virtual_screen = JX_BITMAP{};
    jx_dsp_debug = jx_dsp_video_debug = 0;
}

void BitmapTest::SetUp() {
    boxes = new JX_MESSAGE_RECORDER();
    puts_seen.clear();
    frees_seen.clear();
    start_of_program_state();
}

void BitmapTest::TearDown() {
    jx_pal_grayscale_destroy();
    jx_mem_free(jx_dsp_scale_line_buffer);
    jx_dsp_scale_line_buffer = nullptr;
    jx_dsp_scale_line_capacity = 0;
    delete boxes;
    boxes = nullptr;
    start_of_program_state();
}

void BitmapTest::use_recording_3d() {
    jx_dsp_3d_slots.bit_put = record_put;
    jx_dsp_3d_slots.bit_free = record_free;
}

void BitmapTest::run_3d_path() {
    use_recording_3d();
    jx_dsp_ready = 1;
    jx_dsp_3d_running = 1;
    jx_dsp_copy_routine = jx_bit_copy_3d;
    jx_dsp_copy_transp_routine = jx_bit_copy_transp_3d;
}

JX_BITMAP make_bitmap(int w, int h, int depth) {
    JX_BITMAP b{};
    JX_RECT r{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
    // EXPECT does not stop the test, so a failed allocation still returns the record. The caller
    // releases it with jx_bit_free.
    EXPECT_EQ(jx_bit_alloc(&b, &r, static_cast<uint8_t>(depth)), 1);
    return b;
}

uint8_t *pixel_at(JX_BITMAP &b, int x, int y) {
    // Adding 1 makes 15 bpp count as 2 bytes: 16 / 8 = 2, and 17 / 8 = 2 for 16 bpp. At 4 bpp the
    // result is 0, so x has no effect.
    size_t bpp = static_cast<size_t>((b.depth + 1) / 8);
    return b.pixels + jx_bit_row_bytes(b.depth, b.w) * static_cast<size_t>(y) + bpp * static_cast<size_t>(x);
}

uint32_t get_pixel(JX_BITMAP &b, int x, int y) {
    const uint8_t *p = pixel_at(b, x, y);
    switch (b.depth) {
        case 8: return p[0];
        case 15:
        case 16: return static_cast<uint32_t>(p[0] | p[1] << 8);
        case 24: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
        // The top byte is widened before the shift, because 255 << 24 does not fit in a signed
        // int.
        default: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
    }
}

void set_pixel(JX_BITMAP &b, int x, int y, uint32_t v) {
    uint8_t *p = pixel_at(b, x, y);
    size_t bpp = static_cast<size_t>((b.depth + 1) / 8);
    for (size_t i = 0; i < bpp; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

JX_PALETTE *make_palette(std::initializer_list<uint32_t> colors, int count) {
    JX_PALETTE *p = jx_pal_alloc(nullptr, count, JX_PAL_OPT_RGB);
    EXPECT_NE(p, nullptr);
    int i = 0;
    for (uint32_t c : colors) {
        // No bounds check here: count must be at least the number of colours given.
        p->colors[3 * i] = static_cast<uint8_t>(c >> 16);
        p->colors[3 * i + 1] = static_cast<uint8_t>(c >> 8);
        p->colors[3 * i + 2] = static_cast<uint8_t>(c);
        i++;
    }
    return p;
}

bool rect_eq(const JX_RECT &a, const JX_RECT &b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

std::string rect_str(const JX_RECT &r) {
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + "}";
}
