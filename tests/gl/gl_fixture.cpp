/*
 * Gives the OpenGL tests one window per process and a reset back end per test, and supplies
 * patterned bitmaps and read-back to compare what was drawn. start_process fills g_process once;
 * SetUp then starts the back end on that window and points the display state at its table and copy
 * routines, and TearDown undoes this while the window stays. Read-back turns OpenGL's bottom-up
 * rows into top-down ones, so first_difference can compare them directly with rows cut from a
 * bitmap.
 */
#include "gl/gl_fixture.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/core/jx_io.h"
#include "engine/display_state/dsp_state.h"
#include "engine/gl/gen_tex.h"
#include "engine/gl/gen_wrap.h"
#include "platform/plat_gl.h"
#include "support/leak_check.h"
#include "support/temp_dir.h"

namespace {

struct PROCESS_STATE {
    JX_TEMP_DIR *dir;
    JX_HWND window;
    JX_IO_CONFIG io;
};
PROCESS_STATE g_process;

void start_process() {
    if (g_process.window) return;
    // Per test: GL needs the offscreen driver; ctest's default is dummy.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 1);
    g_process.dir = new JX_TEMP_DIR();
    g_process.io = JX_IO_CONFIG{0, nullptr, "kelmora.ini"};
    jx_io_init(&g_process.io);
    jx_io_init_user_folder("kelmora.ini", "Kelmora");
    // A log of an earlier run, which the first write of this run removes.
    jx_test_write_file(g_process.dir->u3, "history.txt", "old run\n");
    g_process.window = jx_plat_gl()->window_open("gl tests", kWindowW, kWindowH, 0);
    ASSERT_NE(g_process.window, nullptr) << "no OpenGL window under SDL's offscreen driver";
}

}  // namespace

std::string gl_write_folder() { return g_process.dir ? g_process.dir->u3 : ""; }

void GlTest::SetUp() {
    JX_RECT view{0, 0, kWindowW, kWindowH};
    const char *renderer = nullptr, *vendor = nullptr;
    {
        // What Mesa allocates for the context lives until the process ends,
        // as the game's context does: not a leak of ours.
        LEAK_CHECK_OFF off;
        start_process();
        // A failed ASSERT in start_process returns from that function alone, so the window is
        // checked again before it is used.
        ASSERT_NE(g_process.window, nullptr);
        gen_wrap_init(g_process.window, &view, &renderer, &vendor);
    }
    ASSERT_TRUE(gen_wrap_context_ready());
    jx_dsp_3d_slots = gen_wrap_interface;
    jx_dsp_ready = 1;
    jx_dsp_3d_running = 1;
    jx_dsp_copy_routine = jx_bit_copy_3d;
    jx_dsp_copy_transp_routine = jx_bit_copy_transp_3d;
    jx_dsp_translucency = 0;
    gen_texture_ram = GEN_TEXTURE_RAM{};
}

void GlTest::TearDown() {
    // Textures go first, while the back end's table and its memory count are still in place.
    gen_tex_deinit();
    jx_dsp_3d_slots = jx_dsp_3d_defaults;
    jx_dsp_ready = 0;
    jx_dsp_3d_running = 0;
    jx_dsp_copy_routine = jx_dsp_copy_transp_routine = nullptr;
    gen_texture_ram = GEN_TEXTURE_RAM{};
}

void GlTest::set_view(int x, int y, int w, int h) {
    JX_RECT view{int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)};
    gen_wrap_resize(&view);
}

std::vector<uint8_t> read_window(int x, int y, int w, int h) {
    std::vector<uint8_t> up(size_t(w) * h * 3), down(up.size());
    glFinish();
    // Rows must be packed without gaps: at the default alignment of 4, rows of one pixel would
    // start 4 bytes apart instead of 3 and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts y from the bottom: for y = 10 and h = 64 the lowest row wanted is 600 - 10 -
    // 64 = 526.
    glReadPixels(x, kWindowH - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, up.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int r = 0; r < h; ++r) std::memcpy(&down[size_t(r) * w * 3], &up[size_t(h - 1 - r) * w * 3], size_t(w) * 3);
    return down;
}

std::vector<uint8_t> read_view(int x, int y, int w, int h) {
    return read_window(gen_wrap_viewport.x + x, gen_wrap_viewport.y + y, w, h);
}

std::vector<uint8_t> bitmap_rgb(const JX_BITMAP &b, int x, int y, int w, int h) {
    std::vector<uint8_t> out;
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) {
            // Three bytes per pixel and rows without padding are assumed, and the rectangle is not
            // clipped, so it must lie inside a 24-bit bitmap.
            const uint8_t *p = b.pixels + (size_t(r) * b.w + c) * 3;
            out.insert(out.end(), p, p + 3);
        }
    return out;
}

JX_BITMAP gl_bitmap(int w, int h, int depth) {
    JX_BITMAP b{};
    JX_RECT r{0, 0, uint16_t(w), uint16_t(h)};
    EXPECT_EQ(jx_bit_alloc(&b, &r, uint8_t(depth)), 1);
    return b;
}

JX_BITMAP pattern24(int w, int h) {
    JX_BITMAP b = gl_bitmap(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = b.pixels + (size_t(y) * w + x) * 3;
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 5 + x * 3);
            // Blue stays within 40 to 167, so no pixel can be the key colour, whose blue is 255.
            // Pixel (3, 5) gets 26, 34 and 40 + 6 = 46.
            p[2] = uint8_t(40 + ((x ^ y) & 0x7F));
        }
    return b;
}

JX_BITMAP pattern32(int w, int h) {
    JX_BITMAP src = pattern24(w, h);
    JX_BITMAP b = gl_bitmap(w, h, 32);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        std::memcpy(b.pixels + i * 4, src.pixels + i * 3, 3);
        b.pixels[i * 4 + 3] = 255;
    }
    jx_bit_free(&src);
    return b;
}

JX_BITMAP pattern8(int w, int h) {
    JX_BITMAP b = gl_bitmap(w, h, 8);
    b.palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB);
    EXPECT_NE(b.palette, nullptr);
    for (int i = 0; i < 256; ++i) {
        b.palette->colors[i * 3] = uint8_t(i);
        b.palette->colors[i * 3 + 1] = uint8_t(255 - i);
        b.palette->colors[i * 3 + 2] = uint8_t(i * 3);
    }
    // x = 254, y = 0 gives index 255 and x = 255 wraps to 1, so index 0 is not used.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.pixels[size_t(y) * w + x] = uint8_t((x + 3 * y) % 255 + 1);
    return b;
}

JX_BITMAP software_copy24(JX_BITMAP &src) {
    JX_BITMAP out = gl_bitmap(src.w, src.h, 24);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            uint8_t *o = out.pixels + (size_t(y) * src.w + x) * 3;
            size_t at = size_t(y) * src.w + x;
            // Index 2 of an 8-bit source reads palette bytes 6 to 8, and a 32-bit source loses its
            // alpha.
            switch (src.depth) {
                case 8: std::memcpy(o, src.palette->colors + src.pixels[at] * 3, 3); break;
                case 24: std::memcpy(o, src.pixels + at * 3, 3); break;
                case 32: std::memcpy(o, src.pixels + at * 4, 3); break;
                default: ADD_FAILURE() << "depth " << src.depth;
            }
        }
    return out;
}

long first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    // Different sizes count as a difference at byte 0, so -1 stands for equal length and content.
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return long(i);
    return -1;
}
