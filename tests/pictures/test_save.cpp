// Saving: the PCX run-length encoder, each depth read back by outside tools
// and by our own readers, the rectangle clip, the refusals, the hand-over to
// the 3D back end, and write failures.
#include <cstring>
#include <deque>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/display_state/dsp_state.h"
#include "picture_fixture.h"
#include "platform/plat_files.h"

namespace {

class SaveTest : public PicturesTest {
protected:
    void TearDown() override {
        jx_plat_files_fault_reset();
        jx_plat_files_use(nullptr);
        // The deque owns the bitmaps from make(), so tests free just the ones they load
        // themselves.
        for (JX_BITMAP &b : made) jx_bit_free(&b);
        jx_pal_free(display_palette);
        PicturesTest::TearDown();
    }
    // A w x h bitmap of the depth filled with a pattern; 4 and 8 bpp get a palette of `colors`.
    JX_BITMAP &make(int w, int h, int depth, int colors = 256) {
        JX_BITMAP b{};
        JX_RECT r{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
        EXPECT_EQ(jx_bit_alloc(&b, &r, static_cast<uint8_t>(depth)), 1);
        size_t bytes = jx_bit_row_bytes(depth, w) * static_cast<size_t>(h);
        // The i / 5 term keeps the pattern from repeating every 256 bytes, as i * 37 alone would:
        // byte 0 is 0 but byte 256 is 51, so misplaced rows show.
        for (size_t i = 0; i < bytes; i++) b.pixels[i] = static_cast<uint8_t>(i * 37 + i / 5);
        // Odd bytes are the high halves of the pixels. A 16-bit TGA is written as 5-5-5, so a set
        // bit 15 would not survive the save and the round trip could not match.
        if (depth == 15 || depth == 16)
            for (size_t i = 1; i < bytes; i += 2) b.pixels[i] &= 0x7F;
        if (depth == 4 || depth == 8) {
            b.palette = jx_pal_alloc(nullptr, colors, JX_PAL_OPT_RGB);
            for (int i = 0; i < colors * 3; i++) b.palette->colors[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        made.push_back(b);
        return made.back();
    }
    std::deque<JX_BITMAP> made;  // references stay valid as it grows
    JX_PALETTE *display_palette = nullptr;
};

BYTES encode(const BYTES &in) {
    // Twice the input is the worst case, with a count byte before each value. The extra byte keeps
    // the buffer from being empty when the input is.
    std::vector<uint8_t> out(2 * in.size() + 1);
    size_t n = jx_pcx_encode(reinterpret_cast<const uint8_t *>(in.data()), in.size(), out.data());
    return BYTES(reinterpret_cast<char *>(out.data()), n);
}

TEST_F(SaveTest, PcxEncoderRuns) {
    // A byte with both top bits set is a count, 0xC0 plus the run length. AAA becomes C3 and A, a
    // lone B stays as it is, and a lone C0 needs a count of 1 so that it isn't taken for a count
    // itself. The literal is split after C3 because A and B would be read as further hex digits.
    EXPECT_EQ(encode(BYTES("AAAB\xC0", 5)), BYTES("\xC3"
                                                  "AB\xC1\xC0",
                                                  5));
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("\x3F"), "\x3F");
    EXPECT_EQ(encode("\xC5\xC5"), "\xC2\xC5");
    // Six bits of count allow 63 at most, hence FF for the first run and C7 for the rest.
    EXPECT_EQ(encode(BYTES(70, 'z')), "\xFFz\xC7z");  // 63 + 7
    EXPECT_EQ(encode(BYTES(64, 'q')),
              "\xFFq"
              "q");  // a single byte left over
    EXPECT_EQ(encode("abab"), "abab");
}

TEST_F(SaveTest, EveryDepthRoundTripsThroughOurReaders) {
    struct {
        int w, h, depth;
        const char *name;
        int loaded_depth;
    } cases[] = {{7, 5, 8, "s8.pcx", 8},    {16, 3, 4, "s4.pcx", 4},   {7, 5, 24, "s24.tga", 24},
                 {5, 4, 32, "s32.tga", 32}, {6, 3, 16, "s16.tga", 15}, {1, 1, 24, "one.tga", 24}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JX_BITMAP &b = make(c.w, c.h, c.depth, c.depth == 4 ? 16 : 256);
        ASSERT_EQ(jx_bit_save(&b, c.name, nullptr, 0), 1);
        JX_BITMAP back{};
        ASSERT_EQ(jx_bit_load(&back, c.name, 1), 1);
        EXPECT_EQ(back.depth, c.loaded_depth);
        // The 16-bit picture comes back with depth 15, yet its bytes must equal those saved.
        EXPECT_EQ(pixels_of(back), pixels_of(b));
        if (b.palette) {
            ASSERT_NE(back.palette, nullptr);
            EXPECT_EQ(BYTES(reinterpret_cast<char *>(back.palette->colors), 3 * back.palette->count),
                      BYTES(reinterpret_cast<char *>(b.palette->colors), 3 * b.palette->count));
        }
        jx_bit_free(&back);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(SaveTest, SavedPcxFilesReadBackByImageMagick) {
    std::string im = imagemagick();
    NEED_TOOL(im, "ImageMagick");
    for (auto c : {std::tuple{7, 5, 8}, std::tuple{64, 3, 8}, std::tuple{16, 5, 4}}) {
        auto [w, h, depth] = c;
        SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << depth);
        JX_BITMAP &b = make(w, h, depth, depth == 4 ? 16 : 256);
        ASSERT_EQ(jx_bit_save(&b, "s.pcx", nullptr, 0), 1);
        ASSERT_TRUE(run(im + " s.pcx -depth 8 rgb:s.raw"));
        // ImageMagick resolves the indices to colours, so the stored palette is checked along with
        // the pixels.
        EXPECT_EQ(read_file("s.raw"), rgb_of(b));
    }
}

TEST_F(SaveTest, SavedTgaFilesReadBackByPilAndNetpbm) {
    std::string py = python_pil(), tgatoppm = find_tool({"tgatoppm"});
    NEED_TOOL(py, "python3 with PIL");
    for (auto c : {std::tuple{7, 5, 24, "RGB"}, std::tuple{5, 4, 32, "RGBA"}, std::tuple{6, 3, 16, "RGB"}}) {
        auto [w, h, depth, mode] = c;
        SCOPED_TRACE(depth);
        JX_BITMAP &b = make(w, h, depth);
        ASSERT_EQ(jx_bit_save(&b, "s.tga", nullptr, 0), 1);
        ASSERT_TRUE(run(py + " -c \"from PIL import Image; open('s.raw', 'wb').write(Image.open('s.tga').convert('" +
                        mode + "').tobytes())\""));
        BYTES expected = pixels_of(b);
        if (depth == 16) {  // PIL widens a 5-bit channel v to v x 255 / 31
            expected.clear();
            for (size_t i = 0; i + 1 < pixels_of(b).size(); i += 2) {
                uint32_t v = b.pixels[i] | b.pixels[i + 1] << 8;
                // The division drops the fraction: v = 1 gives 8, v = 31 gives 255. Red sits at
                // bit 10, green at 5, blue at 0.
                for (int shift : {10, 5, 0}) expected += static_cast<char>(((v >> shift) & 31) * 255 / 31);
            }
        }
        EXPECT_EQ(read_file("s.raw"), expected);
        // PPM has no alpha, so the netpbm check stays with the 24-bit picture. Its pixels are
        // taken from the end of the file to step over the header.
        if (depth == 24 && !tgatoppm.empty()) {
            ASSERT_TRUE(run(tgatoppm + " s.tga > s.ppm 2>/dev/null"));
            BYTES p = read_file("s.ppm");
            EXPECT_EQ(p.substr(p.size() - expected.size()), expected);
        }
    }
}

TEST_F(SaveTest, SixteenBitPixelsBecomeFiveFiveFive) {
    // A 5-6-5 native format: red 5 bits shift 8, green 6 shift 3, blue 5 shift -3.
    jx_dsp_format16 = {5, 6, 5, 8, 3, -3};
    JX_BITMAP &b = make(2, 1, 16);
    // Red 31, green 0, blue 31 repack to 0x7C1F, stored low byte first as 1F 7C. In the next pixel
    // green 63 loses its lowest bit and becomes 31, so 0x07E0 turns into 0x03E0.
    b.pixels[0] = 0x1F, b.pixels[1] = 0xF8;  // 0xF81F: magenta
    b.pixels[2] = 0xE0, b.pixels[3] = 0x07;  // 0x07E0: green
    ASSERT_EQ(jx_bit_save(&b, "m.tga", nullptr, 0), 1);
    BYTES f = read_file("m.tga");
    ASSERT_EQ(f.size(), 18u + 4u);
    EXPECT_EQ(f.substr(18), BYTES("\x1F\x7C\xE0\x03", 4));
    EXPECT_EQ(f[16], 16);
    EXPECT_EQ(f[17], 0);
}

TEST_F(SaveTest, HeadersAsWritten) {
    JX_BITMAP &b8 = make(7, 5, 8);
    ASSERT_EQ(jx_bit_save(&b8, "h.pcx", nullptr, 0), 1);
    BYTES p = read_file("h.pcx");
    // The far corner is inclusive, so 7 x 5 is stored as 6 and 4, followed by the plain sizes 7
    // and 5.
    EXPECT_EQ(p.substr(0, 16), BYTES("\x0A\x05\x01\x08\0\0\0\0\x06\0\x04\0\x07\0\x05\0", 16));
    EXPECT_EQ(p[65], 1);
    EXPECT_EQ(p.substr(66, 4), BYTES("\x07\0\x01\0", 4));
    // The marker byte 12 stands ahead of the 768 palette bytes, hence 769 from the end.
    EXPECT_EQ(p[p.size() - 769], 12);
    JX_BITMAP &b32 = make(3, 2, 32);
    ASSERT_EQ(jx_bit_save(&b32, "h.tga", nullptr, 0), 1);
    BYTES t = read_file("h.tga");
    // The last byte, 08, declares 8 alpha bits and leaves the top-down bit 0x20 clear, so rows run
    // from the bottom up.
    EXPECT_EQ(t.substr(0, 18), BYTES("\0\0\x02\0\0\0\0\0\0\0\0\0\x03\0\x02\0\x20\x08", 18));
    EXPECT_EQ(t.size(), 18u + 24u);
}

TEST_F(SaveTest, RectangleIsClippedToTheBitmap) {
    JX_BITMAP &b = make(25, 4, 24);
    JX_RECT r{-10, 1, 30, 10};
    ASSERT_EQ(jx_bit_save(&b, "c.tga", &r, 0), 1);
    JX_BITMAP back{};
    ASSERT_EQ(jx_bit_load(&back, "c.tga", 0), 1);
    EXPECT_EQ(back.w, 20);  // the columns 0..19
    EXPECT_EQ(back.h, 3);   // rows 1..3
    // A saved row is 20 x 3 = 60 bytes and a source row 25 x 3 = 75; row y of the file is row y +
    // 1 of the bitmap.
    for (int y = 0; y < 3; y++) EXPECT_EQ(pixels_of(back).substr(60 * y, 60), pixels_of(b).substr(75 * (y + 1), 60));
    jx_bit_free(&back);

    struct {
        JX_RECT r;
        const char *what;
    } nothing[] = {
        {{25, 0, 5, 5}, "x at the width"}, {{0, 4, 5, 5}, "y at the height"},        {{0, 0, 0, 4}, "width 0"},
        {{0, 0, 4, 0}, "height 0"},        {{-5, 0, 5, 2}, "right of it ends at 0"}, {{0, -3, 2, 3}, "above it"},
    };
    for (const auto &n : nothing) {
        SCOPED_TRACE(n.what);
        // An empty clip must be settled before a file is created, so not even an empty one may
        // appear.
        EXPECT_EQ(jx_bit_save(&b, "none.tga", &n.r, 0), 0);
        EXPECT_FALSE(file_exists("none.tga"));
    }
}

TEST_F(SaveTest, RefusedBitmaps) {
    JX_BITMAP &b15 = make(4, 2, 15);
    // Unlike the 4-bpp refusals below, this one leaves a file behind.
    EXPECT_EQ(jx_bit_save(&b15, "f.tga", nullptr, 0), 0);
    EXPECT_TRUE(file_exists("f.tga"));  // left empty, as the snapshot name was taken
    EXPECT_EQ(read_file("f.tga"), "");

    // 4 bpp needs a width of a multiple of 8, an even x and a palette: no file otherwise.
    JX_BITMAP &b4 = make(20, 2, 4, 16);
    // Two pixels share a byte, so x = 1 would start in the middle of one.
    JX_RECT odd_x{1, 0, 8, 2}, bad_w{0, 0, 12, 2}, fine{2, 0, 16, 2};
    EXPECT_EQ(jx_bit_save(&b4, "a.pcx", &odd_x, 0), 0);
    EXPECT_EQ(jx_bit_save(&b4, "b.pcx", &bad_w, 0), 0);
    EXPECT_EQ(jx_bit_save(&b4, "c.pcx", nullptr, 0), 0);  // 20 wide
    EXPECT_FALSE(file_exists("a.pcx") || file_exists("b.pcx") || file_exists("c.pcx"));
    ASSERT_EQ(jx_bit_save(&b4, "d.pcx", &fine, 0), 1);
    JX_BITMAP back{};
    ASSERT_EQ(jx_bit_load(&back, "d.pcx", 0), 1);
    EXPECT_EQ(back.w, 16);
    // x = 2 is byte 1 of a 10-byte source row, and 16 pixels take 8 bytes.
    for (int y = 0; y < 2; y++) EXPECT_EQ(pixels_of(back).substr(8 * y, 8), pixels_of(b4).substr(10 * y + 1, 8));
    jx_bit_free(&back);
    // Set aside and put back below, so that TearDown still frees it with the bitmap.
    JX_PALETTE *keep = b4.palette;
    b4.palette = nullptr;
    EXPECT_EQ(jx_bit_save(&b4, "e.pcx", &fine, 0), 0);
    EXPECT_FALSE(file_exists("e.pcx"));
    b4.palette = keep;

    // No pixels, or pixels held by the 3D back end: nothing to write.
    JX_BITMAP gone{};
    gone.w = 4, gone.h = 4, gone.depth = 24;
    EXPECT_EQ(jx_bit_save(&gone, "g.tga", nullptr, 0), 0);
    gone.pixels = jx_bit_pixels_3d();
    EXPECT_EQ(jx_bit_save(&gone, "g.tga", nullptr, 0), 0);
    EXPECT_FALSE(file_exists("g.tga"));
}

TEST_F(SaveTest, EightBitPalettesPaddedOrTakenFromTheDisplay) {
    JX_BITMAP &small = make(3, 1, 8, 4);  // a four-colour palette: the rest written 0
    ASSERT_EQ(jx_bit_save(&small, "s.pcx", nullptr, 0), 1);
    BYTES f = read_file("s.pcx");
    BYTES palette = f.substr(f.size() - 768);
    EXPECT_EQ(palette.substr(0, 12), BYTES(reinterpret_cast<char *>(small.palette->colors), 12));
    EXPECT_EQ(palette.substr(12), BYTES(756, '\0'));

    JX_BITMAP &none = make(3, 1, 8);
    jx_pal_free(none.palette);
    // Cleared after the free, or TearDown would release the same palette again through the bitmap.
    none.palette = nullptr;
    // Held in the fixture's member, so TearDown frees it even when an assertion ends the test
    // early.
    display_palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB | JX_PAL_OPT_GRAY);
    jx_dsp_palette = display_palette;
    ASSERT_EQ(jx_bit_save(&none, "d.pcx", nullptr, 0), 1);
    f = read_file("d.pcx");
    EXPECT_EQ(f.substr(f.size() - 768), BYTES(reinterpret_cast<char *>(display_palette->colors), 768));
}

// ---- The 3D back end ----

std::vector<std::pair<std::string, JX_RECT>> saves_seen;
// Stands in for the back end's save slot and writes nothing to disk. It returns 7, neither the 1
// of a finished save nor the 0 of a refusal, so the test can tell that jx_bit_save hands the
// slot's result through.
int record_save(const char *name, const JX_RECT *rect, uint32_t flags) {
    EXPECT_EQ(flags, 0u);
    saves_seen.push_back({name, *rect});
    return 7;
}

TEST_F(SaveTest, WhileTheBackEndRunsItWritesTheFile) {
    saves_seen.clear();
    jx_dsp_3d_running = 1;
    jx_dsp_3d_slots.bit_save = record_save;
    JX_BITMAP screen{};  // the screen record while 3D runs: a size, no pixels
    screen.w = 640, screen.h = 480, screen.depth = 32;
    // Columns -10 to 89 clip to 0 to 89 and rows 470 to 569 to 470 to 479, so the slot must see 90
    // x 10.
    JX_RECT r{-10, 470, 100, 100};
    EXPECT_EQ(jx_bit_save(&screen, "Snap0000.tga", &r, 0), 7);
    ASSERT_EQ(saves_seen.size(), 1u);
    EXPECT_EQ(saves_seen[0].first, "Snap0000.tga");
    EXPECT_EQ(saves_seen[0].second.x, 0);
    EXPECT_EQ(saves_seen[0].second.y, 470);
    EXPECT_EQ(saves_seen[0].second.w, 90);
    EXPECT_EQ(saves_seen[0].second.h, 10);
    EXPECT_TRUE(file_exists("Snap0000.tga"));
    // As record_save writes nothing, this empty file was created by jx_bit_save itself.
    EXPECT_EQ(read_file("Snap0000.tga"), "");

    // Flag 0x80 writes it here.
    JX_BITMAP &b = make(4, 4, 24);
    ASSERT_EQ(jx_bit_save(&b, "own.tga", nullptr, JX_BIT_SAVE_SOFTWARE), 1);
    // Still 1: with the flag set, the running back end was not called.
    EXPECT_EQ(saves_seen.size(), 1u);
    EXPECT_EQ(read_file("own.tga").size(), 18u + 48u);
}

// ---- Write failures ----

TEST_F(SaveTest, WriteFailuresDeleteThePartialFile) {
    ASSERT_NE(jx_plat_files_use(jx_plat_files_fault()), nullptr);
    JX_BITMAP &b8 = make(7, 5, 8), &b4 = make(16, 2, 4, 16), &b24 = make(7, 5, 24), &b16 = make(3, 3, 16);
    // skip sets how far a save gets before it fails: 0 hits the first write, larger values a later
    // one. In the close cases the writes go through and the error comes at the very end, which
    // must count as a failed save too.
    struct {
        JX_BITMAP *b;
        const char *name;
        JX_PLAT_FILE_OP op;
        int skip;
    } cases[] = {
        {&b8, "w8.pcx", JX_FILE_OP_WRITE, 0},   {&b8, "w8.pcx", JX_FILE_OP_WRITE, 2},
        {&b8, "w8.pcx", JX_FILE_OP_WRITE, 7},  // the palette
        {&b4, "w4.pcx", JX_FILE_OP_WRITE, 0},   {&b4, "w4.pcx", JX_FILE_OP_WRITE, 3},
        {&b24, "w24.tga", JX_FILE_OP_WRITE, 0}, {&b24, "w24.tga", JX_FILE_OP_WRITE, 4},
        {&b16, "w16.tga", JX_FILE_OP_WRITE, 1}, {&b24, "c24.tga", JX_FILE_OP_CLOSE, 0},
        {&b8, "c8.pcx", JX_FILE_OP_CLOSE, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " op " << c.op << " skip " << c.skip);
        jx_plat_files_fault_reset();
        jx_plat_files_fault_arm(c.op, c.name, c.skip, -1);
        EXPECT_EQ(jx_bit_save(c.b, c.name, nullptr, 0), 0);
        // Shows that the armed fault was really hit; a refusal for some other reason could also
        // return 0 and leave no file.
        EXPECT_GT(jx_plat_files_fault_failures(c.op), 0);
        EXPECT_FALSE(file_exists(c.name));
    }
    jx_plat_files_fault_reset();
    // With the faults cleared the same bitmap saves, so the failed attempts left it usable.
    EXPECT_EQ(jx_bit_save(&b24, "ok.tga", nullptr, 0), 1);
}

}  // namespace
