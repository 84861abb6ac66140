// Display state with its start-of-program values (see dsp_state.h). Below the
// bitmap library: it names bitmaps only through pointers.
#include "engine/display_state/dsp_state.h"

#include "engine/core/jx_message.h"

JX_PALETTE *jx_dsp_palette = nullptr;
JX_DSP_COLOR_TABLES jx_dsp_color_tables = {};
// The order is red, green, blue bit counts, then the three shifts in the same order. These give
// the channel masks 0x7C00, 0x03E0 and 0x001F.
JX_DSP_FORMAT16 jx_dsp_format16 = {5, 5, 5, 7, 2, -3};
// Must match jx_dsp_format16: full red 0x7C00 plus full blue 0x001F. Nothing here recomputes it
// when the format changes.
uint16_t jx_dsp_key_color16 = 0x7C1F;

uint32_t jx_dsp_ready = 0;
uint32_t jx_dsp_3d_running = 0;

JX_DSP_COPY_ROUTINE jx_dsp_copy_routine = nullptr;
JX_DSP_COPY_ROUTINE jx_dsp_copy_transp_routine = nullptr;
JX_DSP_COPY_ROUTINE jx_dsp_soft_copy_routine = nullptr;
JX_DSP_COPY_ROUTINE jx_dsp_soft_copy_transp_routine = nullptr;

int32_t jx_dsp_translucency = 0;

uint8_t *jx_dsp_scale_line_buffer = nullptr;
uint32_t jx_dsp_scale_line_capacity = 0;

uint32_t jx_dsp_debug = 0;
uint32_t jx_dsp_video_debug = 0;

int jx_dsp_format16_known() {
    const JX_DSP_FORMAT16 &f = jx_dsp_format16;
    return f.red_bits != 0 || f.green_bits != 0 || f.blue_bits != 0;
}

// The shifts are compared as well as the counts, because a format with red and blue swapped also
// has 5 bits per channel.
int jx_dsp_format16_is_555() {
    const JX_DSP_FORMAT16 &f = jx_dsp_format16;
    return f.red_bits == 5 && f.green_bits == 5 && f.blue_bits == 5 && f.red_shift == 7 && f.green_shift == 2 &&
           f.blue_shift == -3;
}

// Keeps the top bits of v and moves them into place. With 5 bits, 200 (0xC8) stays 0xC8; shift 7
// makes it 0x6400, and shift -3 makes it 0x19.
static uint16_t pack_channel(uint8_t v, int32_t bits, int32_t shift) {
    // A channel without bits contributes nothing; the limit of 8 also keeps the shift count 8 -
    // bits from going negative.
    if (bits <= 0 || bits > 8) return 0;
    uint32_t top = v & (0xFFu << (8 - bits)) & 0xFFu;
    // Shifts of 16 or more in either direction yield 0, which also avoids shifting a 32-bit value
    // by its width or more.
    if (shift >= 0) return static_cast<uint16_t>(shift < 16 ? top << shift : 0);
    return static_cast<uint16_t>(-shift < 16 ? top >> -shift : 0);
}

uint16_t jx_dsp_rgb_to_pixel16(uint8_t r, uint8_t g, uint8_t b) {
    const JX_DSP_FORMAT16 &f = jx_dsp_format16;
    // Adding works like OR as long as the channels do not overlap in the word. In 5-5-5, (255,
    // 128, 0) gives 0x7C00 + 0x0200 + 0 = 0x7E00.
    return static_cast<uint16_t>(pack_channel(r, f.red_bits, f.red_shift) +
                                 pack_channel(g, f.green_bits, f.green_shift) +
                                 pack_channel(b, f.blue_bits, f.blue_shift));
}

int32_t jx_dsp_translucency_get() { return jx_dsp_translucency; }

// The defaults say which slot was called before a back end was installed.
static void too_early(const char *text) { jx_dsp_message(text, nullptr, MB_OK); }

// The 0 returned here also reads as no capability flags, so the caller does not see hardware
// acceleration.
static uint32_t jx_dsp_3d_init_default(void *, const JX_RECT *, const char **, const char **) {
    too_early("jx_dsp_3d_init_default called before calling jx_dsp_3d_interface_set ()");
    return 0;
}
static void jx_dsp_3d_deinit_default() {
    too_early("jx_dsp_3d_deinit_default called before calling jx_dsp_3d_interface_set ()");
}
static int jx_dsp_3d_video_mode_set_default(JX_VIDEO_MODE *, uint32_t) {
    too_early("jx_dsp_3d_video_mode_set_default called before calling jx_dsp_3d_interface_set ()");
    return 0;
}
static int jx_dsp_3d_resize_default(const JX_RECT *) {
    too_early("jx_dsp_3d_resize_default called before calling jx_dsp_3d_interface_set ()");
    return 0;
}
static void jx_dsp_3d_flush_default() {
    too_early("jx_dsp_3d_flush_default called before calling jx_dsp_3d_interface_set ()");
}
// The texts for put and save leave out the _default suffix that the other messages carry, which
// matters when searching for the function behind a message.
static int jx_bit_3d_put_default(JX_BITMAP *, const JX_RECT *, const JX_RECT *, uint32_t) {
    too_early("jx_bit_3d_put called before calling jx_dsp_3d_interface_set ()");
    return 0;
}
static int jx_bit_3d_save_default(const char *, const JX_RECT *, uint32_t) {
    too_early("jx_bit_3d_save called before calling jx_dsp_3d_interface_set ()");
    return 0;
}
static int jx_bit_3d_free_default(JX_BITMAP *) {
    too_early("jx_bit_3d_free_default called before calling jx_dsp_3d_interface_set ()");
    return 0;
}
static void jx_dsp_3d_screen_clear_default() {
    too_early("jx_dsp_3d_screen_clear_default called before calling jx_dsp_3d_interface_set ()");
}
static void jx_dsp_3d_display_update_default() {
    too_early("jx_dsp_3d_display_update_default called before calling jx_dsp_3d_interface_set ()");
}
static void jx_bit_3d_draw_pixel_default(JX_BITMAP *, int32_t, int32_t, uint32_t) {
    too_early("jx_bit_3d_draw_pixel_default called before calling jx_dsp_3d_interface_set ()");
}
static void jx_bit_3d__draw_line_default(JX_BITMAP *, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    too_early("jx_bit_3d__draw_line_default called before calling jx_dsp_3d_interface_set ()");
}
static void jx_bit_3d__draw_rectangle_default(JX_BITMAP *, const JX_RECT *, uint32_t) {
    too_early("jx_bit_3d__draw_rectangle_default called before calling jx_dsp_3d_interface_set ()");
}
static void jx_bit_3d__draw_circle_default(JX_BITMAP *, int32_t, int32_t, int32_t, uint32_t) {
    too_early("jx_bit_3d__draw_circle_default called before calling jx_dsp_3d_interface_set ()");
}
static uint32_t jx_bit_3d_get_pixel_default(JX_BITMAP *, int32_t, int32_t) {
    too_early("jx_bit_3d_get_pixel_default called before calling jx_dsp_3d_interface_set ()");
    return 0;
}

// Kept constant and apart from jx_dsp_3d_slots, so a single slot can be put back from here after a
// back end has replaced it. A new member of the interface needs an entry here, or its slot starts
// as NULL.
constexpr JX_DSP_3D_INTERFACE jx_dsp_3d_defaults = {
    .init = jx_dsp_3d_init_default,
    .deinit = jx_dsp_3d_deinit_default,
    .video_mode_set = jx_dsp_3d_video_mode_set_default,
    .resize = jx_dsp_3d_resize_default,
    .flush = jx_dsp_3d_flush_default,
    .bit_put = jx_bit_3d_put_default,
    .bit_save = jx_bit_3d_save_default,
    .bit_free = jx_bit_3d_free_default,
    .screen_clear = jx_dsp_3d_screen_clear_default,
    .display_update = jx_dsp_3d_display_update_default,
    .draw_pixel = jx_bit_3d_draw_pixel_default,
    .draw_line = jx_bit_3d__draw_line_default,
    .draw_rectangle = jx_bit_3d__draw_rectangle_default,
    .draw_circle = jx_bit_3d__draw_circle_default,
    .get_pixel = jx_bit_3d_get_pixel_default,
};

// A copy by value, so installing a back end does not alter the defaults. Its initialiser is a
// constant expression, so the slots are already filled when constructors of other globals run.
JX_DSP_3D_INTERFACE jx_dsp_3d_slots = jx_dsp_3d_defaults;
