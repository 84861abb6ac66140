// The software path's frame presentation. SDL is the outside reference for
// the colour tables (SDL_MapRGB) and the 8-bit blits (SDL's own conversion of
// an indexed surface); it is not one for the 16-bit "channels" blit, whose
// values (each channel masked with 0xF8) are asserted as designed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/display_state/dsp_state.h"
#include "engine/display/jx_dsp_screen.h"
#include "platform/plat_events.h"
#include "platform/plat_surface.h"
#include "platform/plat_window.h"

namespace {

// Checks the software display path from the bottom up: format arithmetic, colour tables, blits
// into plain byte buffers, surface locking, and a whole frame shown in a window. The tests share
// global state, namely jx_dsp_palette, jx_dsp_format16, jx_dsp_color_tables and the virtual
// screen, and the Screen fixture swaps the first two in and out around each of its tests. Order
// matters for 8-bit pictures: the palette and 16-bit format come first, then the palette load that
// fills the table, then the blit that reads it. Each format constant holds the red, green and blue
// bit counts, then the three shifts.
const JX_DSP_FORMAT16 k555{5, 5, 5, 7, 2, -3};
const JX_DSP_FORMAT16 k565{5, 6, 5, 8, 3, -3};

// Gives each test its own 256-colour display palette and puts the previous palette and 16-bit
// format back afterwards. Tests may therefore assign jx_dsp_format16 freely.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        saved_palette = jx_dsp_palette;
        saved_format = jx_dsp_format16;
        jx_dsp_palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB);
        ASSERT_NE(jx_dsp_palette, nullptr);
        for (int i = 0; i < 256; ++i) {
            // The products wrap at 256, so entry 1 is (7, 254, 18) and entry 255 is (249, 0, 248).
            // Since 7 is odd, no two entries share a red value, and a wrong index or swapped
            // channels shows up as a different colour.
            jx_dsp_palette->colors[i * 3] = uint8_t(i * 7);
            jx_dsp_palette->colors[i * 3 + 1] = uint8_t(255 - i);
            jx_dsp_palette->colors[i * 3 + 2] = uint8_t(i * 13 + 5);
        }
    }
    void TearDown() override {
        // The release comes while the test's palette is still allocated and current; only then is
        // the palette freed and the saved pointer restored.
        jx_dsp_release_directdraw();
        jx_pal_free(jx_dsp_palette);
        jx_dsp_palette = saved_palette;
        jx_dsp_format16 = saved_format;
    }
    JX_PALETTE *saved_palette = nullptr;
    JX_DSP_FORMAT16 saved_format{};
};

// Returns a bitmap whose pixels the caller must release with jx_bit_free. The check is an EXPECT
// because gtest's ASSERT macros return without a value and cannot be used in a function that
// returns one.
JX_BITMAP bitmap(int w, int h, int depth) {
    JX_BITMAP b{};
    JX_RECT r{0, 0, uint16_t(w), uint16_t(h)};
    EXPECT_EQ(jx_bit_alloc(&b, &r, uint8_t(depth)), 1);
    return b;
}

// Builds an SDL copy of an 8-bit bitmap with the display palette's colours as they are at the
// call; later palette changes do not reach it. The caller frees the surface.
SDL_Surface *indexed_reference(const JX_BITMAP &b) {
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, b.w, b.h, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{jx_dsp_palette->colors[i * 3], jx_dsp_palette->colors[i * 3 + 1],
                               jx_dsp_palette->colors[i * 3 + 2], 255};
    SDL_SetPaletteColors(s->format->palette, colours, 0, 256);
    // Rows are copied one at a time because SDL may pad its pitch, while the bitmap's rows lie b.w
    // bytes apart.
    for (int y = 0; y < b.h; ++y)
        std::memcpy(static_cast<uint8_t *>(s->pixels) + y * s->pitch, b.pixels + y * b.w, b.w);
    return s;
}

}  // namespace

// The shift is the distance from the mask's highest bit to bit 7, positive for a right shift and
// negative for a left one. For 0x07E0 the top bit is 10, giving 3; for 0x001F it is 4, giving -3.
TEST(ScreenRules, MaskBits) {
    struct CASE {
        uint32_t mask;
        int32_t bits, shift;
    } cases[] = {{0xF800, 5, 8}, {0x07E0, 6, 3}, {0x001F, 5, -3}, {0x7C00, 5, 7}, {0x03E0, 5, 2}, {0x00FF0000, 8, 16}};
    for (const CASE &c : cases) {
        int32_t shift = 0, bits = 0;
        jx_dsp_mask_bits(c.mask, &shift, &bits);
        EXPECT_EQ(bits, c.bits) << std::hex << c.mask;
        EXPECT_EQ(shift, c.shift) << std::hex << c.mask;
    }
}

// The arguments are the picture's depth, then the surface's depth. A refused pair is recognised by
// its null blit, so callers have to test that before using the routines.
TEST(ScreenRules, RefusedPairs) {
    EXPECT_EQ(jx_dsp_screen_routines(16, 8).blit, nullptr);
    EXPECT_EQ(jx_dsp_screen_routines(24, 32).blit, nullptr);
    EXPECT_EQ(jx_dsp_screen_routines(8, 24).blit, jx_dsp_blit_8_24);
    EXPECT_EQ(jx_dsp_screen_routines(16, 16).palette_load, jx_dsp_palette_load_16);
}

// The colour tables hold what SDL maps the same colours to, and the native
// key colour is the packing of magenta in either 16-bit format.
TEST_F(Screen, ColourTablesMatchSdl) {
    SDL_PixelFormat *xrgb = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
    SDL_PixelFormat *bgr24 = SDL_AllocFormat(SDL_PIXELFORMAT_BGR24);
    SDL_PixelFormat *f555 = SDL_AllocFormat(SDL_PIXELFORMAT_RGB555), *f565 = SDL_AllocFormat(SDL_PIXELFORMAT_RGB565);
    // A null argument loads the display palette, which the fixture has just filled. The 16-bit
    // load also depends on jx_dsp_format16, and the comparison below needs that to be 5-5-5 when
    // the test starts.
    jx_dsp_palette_load_32(nullptr);
    jx_dsp_palette_load_24(nullptr);
    jx_dsp_palette_load_16(nullptr);
    for (int i = 0; i < 256; ++i) {
        uint8_t r = jx_dsp_palette->colors[i * 3], g = jx_dsp_palette->colors[i * 3 + 1],
                b = jx_dsp_palette->colors[i * 3 + 2];
        // Only SDL's value is masked, so a table entry with anything in its top byte fails.
        ASSERT_EQ(jx_dsp_color_tables.table32[i], SDL_MapRGB(xrgb, r, g, b) & 0xFFFFFF) << i;
        ASSERT_EQ(jx_dsp_color_tables.table24[i], SDL_MapRGB(bgr24, r, g, b)) << i;
        ASSERT_EQ(jx_dsp_color_tables.table16[i], SDL_MapRGB(f555, r, g, b)) << i;
    }
    // The 16-bit table is not tied to the format variable: after a format change it has to be
    // loaded again before it holds 5-6-5 words.
    jx_dsp_format16 = k565;
    jx_dsp_palette_load_16(nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(jx_dsp_color_tables.table16[i],
                  SDL_MapRGB(f565, jx_dsp_palette->colors[i * 3], jx_dsp_palette->colors[i * 3 + 1],
                             jx_dsp_palette->colors[i * 3 + 2]))
            << i;
    // Full red and blue without green: 31 << 11 | 31 is 0xF81F here, and 31 << 10 | 31 is 0x7C1F
    // in 5-5-5 below.
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(255, 0, 255), 0xF81F);
    jx_dsp_format16 = k555;
    EXPECT_EQ(jx_dsp_rgb_to_pixel16(255, 0, 255), 0x7C1F);
    // Entry 1 is (7, 254, 18), so its word is 0x0007FE12 and a little-endian machine stores 12 FE
    // 07 00. Copying the bytes out checks the memory order that the blits rely on.
    uint32_t u32 = jx_dsp_color_tables.table32[1];
    uint8_t bytes[4];
    std::memcpy(bytes, &u32, 4);
    EXPECT_EQ(bytes[0], jx_dsp_palette->colors[5]) << "bytes in memory B, G, R, 0";
    EXPECT_EQ(bytes[2], jx_dsp_palette->colors[3]);
    EXPECT_EQ(bytes[3], 0);
    for (SDL_PixelFormat *f : {xrgb, bgr24, f555, f565}) SDL_FreeFormat(f);
}

// 8-bit pictures on 32-, 24- and 16-bit surfaces whose pitch is larger than a
// row: the same bytes as SDL's conversion of the indexed picture, nothing
// written outside the picture's rows.
TEST_F(Screen, EightBitBlitsMatchSdl) {
    struct CASE {
        int depth;
        Uint32 format;
        JX_DSP_BLIT blit;
        JX_DSP_PALETTE_LOAD load;
    } cases[] = {{32, SDL_PIXELFORMAT_RGB888, jx_dsp_blit_8_32, jx_dsp_palette_load_32},
                 {24, SDL_PIXELFORMAT_BGR24, jx_dsp_blit_8_24, jx_dsp_palette_load_24},
                 {16, SDL_PIXELFORMAT_RGB555, jx_dsp_blit_8_16, jx_dsp_palette_load_16}};
    JX_BITMAP b = bitmap(4, 2, 8);
    // Gives the eight indexes 3, 40, 77, 114, 151, 188, 225 and 6, all different, so a pixel taken
    // from the wrong place gets a wrong colour.
    for (int i = 0; i < 8; ++i) b.pixels[i] = uint8_t(i * 37 + 3);
    SDL_Surface *indexed = indexed_reference(b);
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.depth);
        // Fills the table for this depth, which the blit then reads. The 16-bit case uses the
        // format in force at the start of the test and is compared with RGB555.
        c.load(nullptr);
        // Six spare bytes per row: the pitch is 22 at 32 bits, 18 at 24 and 14 at 16. A blit that
        // stepped by the row's width instead of the pitch would put the second row in the wrong
        // place.
        int bytes = c.depth / 8, pitch = 4 * bytes + 6;
        std::vector<uint8_t> surface(size_t(pitch) * 3, 0xEE);
        // The picture is two rows high on a three-row surface, so it covers rows 1 and 2 and
        // leaves row 0 as a guard filled with 0xEE.
        b.x = 0, b.y = 1;
        c.blit(&b, surface.data(), pitch, 4, 3);
        SDL_Surface *ref = SDL_ConvertSurfaceFormat(indexed, c.format, 0);
        ASSERT_NE(ref, nullptr);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint8_t *got = &surface[size_t(y + 1) * pitch + x * bytes];
                const uint8_t *want = static_cast<const uint8_t *>(ref->pixels) + y * ref->pitch + x * bytes;
                // At 32 bits only the three colour bytes are compared; the fourth carries no
                // colour.
                EXPECT_EQ(std::memcmp(got, want, c.depth == 32 ? 3 : bytes), 0) << x << ", " << y;
            }
        for (int x = 0; x < pitch; ++x) EXPECT_EQ(surface[x], 0xEE) << "row 0 untouched";
        for (int x = 4 * bytes; x < pitch; ++x)
            EXPECT_EQ(surface[size_t(pitch) + x], 0xEE) << "pitch padding untouched";
        SDL_FreeSurface(ref);
    }
    SDL_FreeSurface(indexed);
    jx_bit_free(&b);
}

// 16-bit pictures on 32- and 24-bit surfaces: channels shifted back and
// masked with 0xF8 (bytes B, G, R); on 565 green loses its lowest bit.
TEST_F(Screen, SixteenBitChannels) {
    // Single low bits show the rounding. In 5-6-5, 0x0020 is green 1, which becomes 0x04 after the
    // shift by 3 and 0 after the mask, while green 2 in 0x0841 becomes 0x08 and survives.
    struct CASE {
        JX_DSP_FORMAT16 format;
        uint16_t word;
        uint8_t b, g, r;
    } cases[] = {{k555, 0x7FFF, 0xF8, 0xF8, 0xF8}, {k555, 0x7C1F, 0xF8, 0x00, 0xF8}, {k555, 0x0421, 0x08, 0x08, 0x08},
                 {k565, 0xFFFF, 0xF8, 0xF8, 0xF8}, {k565, 0x0020, 0x00, 0x00, 0x00}, {k565, 0x0841, 0x08, 0x08, 0x08}};
    for (const CASE &c : cases) {
        jx_dsp_format16 = c.format;
        JX_BITMAP b = bitmap(1, 1, 16);
        // The word is stored low byte first, the order of a 16-bit pixel in little-endian memory.
        b.pixels[0] = uint8_t(c.word), b.pixels[1] = uint8_t(c.word >> 8);
        uint8_t out32[4] = {0, 0, 0, 0x77}, out24[3] = {};
        jx_dsp_blit_16_32(&b, out32, 4, 1, 1);
        jx_dsp_blit_16_24(&b, out24, 3, 1, 1);
        EXPECT_EQ(out32[0], c.b) << std::hex << c.word;
        EXPECT_EQ(out32[1], c.g) << std::hex << c.word;
        EXPECT_EQ(out32[2], c.r) << std::hex << c.word;
        EXPECT_EQ(out32[3], 0x77) << "the fourth byte is left";
        EXPECT_EQ(std::memcmp(out24, out32, 3), 0);
        jx_bit_free(&b);
    }
}

// Same-depth row copies at the bitmap's place, clipped to the surface.
TEST_F(Screen, RowCopiesClipToTheSurface) {
    JX_BITMAP b = bitmap(4, 3, 16);
    // Each bitmap row is 8 bytes, so row 0 holds 1 to 8 and its pixel 0 is the bytes 1 and 2.
    for (int i = 0; i < 24; ++i) b.pixels[i] = uint8_t(i + 1);
    int pitch = 3 * 2 + 4;
    std::vector<uint8_t> surface(size_t(pitch) * 2, 0);
    b.x = -1, b.y = 1;  // one column left of the surface, the last row below it
    // Bitmap row 0 lands on surface row 1 and loses its left pixel, leaving bytes 3 to 8. The
    // bitmap's other rows would fall at y 2 and 3, outside a surface two rows high.
    jx_dsp_blit_16_16(&b, surface.data(), pitch, 3, 2);
    std::vector<uint8_t> row1(surface.begin() + pitch, surface.begin() + pitch + 6);
    EXPECT_EQ(row1, std::vector<uint8_t>({3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(std::vector<uint8_t>(surface.begin(), surface.begin() + pitch), std::vector<uint8_t>(size_t(pitch), 0));
    jx_bit_free(&b);
}

// A lock that stays busy is given up after a bounded number of tries and
// closes the program; a lock that is busy a few times succeeds.
TEST_F(Screen, LockTriesAreBounded) {
    jx_plat_surface_fake_reset();
    jx_plat_events_fake_reset();
    // Both fakes are needed: one refuses locks on demand, the other catches the close message.
    jx_plat_surface_use(jx_plat_surface_fake());
    jx_plat_events_use(jx_plat_events_fake());
    ASSERT_EQ(jx_dsp_screen_apply(nullptr, 64, 32, 32, 8, 1), 1);
    JX_SURFACE_LOCK lock;
    // Five busy answers must stay below JX_DSP_LOCK_TRIES for this lock to succeed. No close
    // message may be pending afterwards.
    jx_plat_surface_fake_refuse_locks(5, 0);
    EXPECT_EQ(jx_dsp_surface_lock(&lock), 1);
    jx_dsp_surface_unlock();
    EXPECT_EQ(jx_plat_events_fake_pending(), 0u);
    jx_plat_surface_fake_refuse_locks(1000000, 0);
    // The fake's count runs on from the earlier locks, so only the difference is compared with the
    // limit.
    uint32_t before = jx_plat_surface_fake_log()->locks;
    EXPECT_EQ(jx_dsp_surface_lock(&lock), 0);
    EXPECT_EQ(jx_plat_surface_fake_log()->locks - before, uint32_t(JX_DSP_LOCK_TRIES));
    JX_MSG msg;
    ASSERT_EQ(jx_plat_events()->peek(&msg), 1);
    EXPECT_EQ(msg.message, WM_CLOSE);
    jx_plat_surface_fake_refuse_locks(0, 1);
    EXPECT_EQ(jx_dsp_surface_lock(&lock), 0) << "another failure: no retry";
    // Released while the fake surface is still installed, so that what it handed out goes back to
    // it. The fixture's TearDown then releases a second time, which must be harmless.
    jx_dsp_release_directdraw();
    jx_plat_surface_use(nullptr);
    jx_plat_events_use(nullptr);
}

// A software frame presented to a window of SDL's dummy driver: the window
// surface holds the virtual screen centred in the client area.
TEST_F(Screen, FramePresentedToTheWindowSurface) {
    // Has to be set before SDL's video starts, as SDL reads the driver name at that point.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    JX_PLAT_RECT frame{0, 0, 700, 500};
    JX_HWND window = jx_plat_window()->create("screen test", WS_POPUP, &frame, nullptr);
    ASSERT_NE(window, nullptr);
    JX_BITMAP saved = jx_dsp_virtual_screen;
    jx_dsp_virtual_screen = bitmap(640, 480, 8);
    // The index wraps at 256 and changes by 1 per column and 3 per row, so a picture shifted by
    // one pixel either way no longer matches.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) jx_dsp_virtual_screen.pixels[y * 640 + x] = uint8_t(x + y * 3);
    ASSERT_EQ(jx_dsp_screen_apply(window, 700, 500, 32, 8, 0), 1);
    JX_PALETTE *grey = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB | JX_PAL_OPT_GRAY);
    jx_dsp_screen_palette_load(grey);
    // Entry 255 of the test's own palette is (249, 0, 248), so white can only come from the grey
    // palette.
    EXPECT_EQ(jx_dsp_color_tables.table32[255], 0xFFFFFFu) << "a palette through the mode's routine";
    jx_pal_free(grey);
    // Without this the tables would keep the grey colours and the frame would be compared with the
    // wrong palette.
    jx_dsp_screen_palette_load(nullptr);  // the display palette again
    ASSERT_EQ(jx_dsp_screen_present(), 1);
    // Presenting centres the virtual screen by setting its position: (700 - 640) / 2 is 30 and
    // (500 - 480) / 2 is 10.
    EXPECT_EQ(jx_dsp_virtual_screen.x, 30);
    EXPECT_EQ(jx_dsp_virtual_screen.y, 10);
    std::vector<uint8_t> got(size_t(700) * 500 * 3);
    ASSERT_EQ(jx_plat_surface()->read_window(window, 0, 0, 700, 500, got.data()), 1);
    // Holds the first wrong pixel as y * 700 + x, or -1 for none. Stopping there gives one message
    // with a position instead of up to 350,000 failures.
    long bad = -1;
    for (int y = 0; y < 500 && bad < 0; ++y)
        for (int x = 0; x < 700; ++x) {
            const uint8_t *p = &got[(size_t(y) * 700 + x) * 3];
            uint8_t want[3] = {0, 0, 0};
            // Inside the centred picture the expected colour is worked out again from the fill
            // formula; the border around it must be black.
            if (x >= 30 && x < 670 && y >= 10 && y < 490)
                std::memcpy(want, jx_dsp_palette->colors + uint8_t(x - 30 + (y - 10) * 3) * 3, 3);
            if (std::memcmp(p, want, 3)) {
                bad = y * 700 + x;
                break;
            }
        }
    EXPECT_EQ(bad, -1) << "at " << bad % 700 << ", " << bad / 700;
    // The display lets go of its surface before the virtual screen is freed and the window
    // destroyed.
    jx_dsp_release_directdraw();
    jx_bit_free(&jx_dsp_virtual_screen);
    jx_dsp_virtual_screen = saved;
    jx_plat_window()->destroy(window);
}
