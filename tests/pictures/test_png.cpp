// The PNG reader: every colour type, bit depth, filter and interlace against
// the samples written and against libpng; files made by ImageMagick and PIL;
// palettes; and a table of damaged files.
#include <zlib.h>

#include <cstring>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/bitmap/jx_png.h"
#include "picture_fixture.h"

namespace {

class PngTest : public PicturesTest {};

// The two IHDR fields that fix a pixel's layout. Type 0 is grey, 2 RGB, 3 palette indices, 4 grey
// with alpha, 6 RGB with alpha; the depth counts bits per sample, not per pixel.
struct FORMAT {
    int color_type, bit_depth;
};
// Every combination PNG allows that the reader hands over.
const FORMAT accepted[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {2, 8}, {2, 16},
                           {3, 1}, {3, 2}, {3, 4}, {3, 8}, {6, 8}, {6, 16}};

// 12 formats x 2 interlace values x 6 filters x 3 sizes make 432 pictures. The rows are checked
// against the samples they were made from and, where it is installed, against libpng, so a mistake
// shared by the test's own PNG writer and the reader would still show.
TEST_F(PngTest, EveryFormatFilterAndInterlaceGivesTheStoredRows) {
    const bool reference = libpng_available();
    for (const FORMAT &f : accepted)
        for (int interlace = 0; interlace < 2; interlace++)
            for (int filter = -1; filter < 5; filter++)
                for (auto size : {std::pair{5, 3}, std::pair{9, 9}, std::pair{1, 1}}) {
                    // The sizes reach different corners of Adam7 and its seven passes. 1x1 fills
                    // the first pass and leaves six empty; 5x3 leaves just the third empty, as
                    // that one starts at row 4; 9x9 runs one pixel past the 8x8 block. An empty
                    // pass has no bytes in the stream, not even filter bytes.
                    PNG_PICTURE s{size.first, size.second, f.color_type, f.bit_depth, interlace, filter};
                    SCOPED_TRACE(testing::Message()
                                 << "type " << f.color_type << " depth " << f.bit_depth << " interlace " << interlace
                                 << " filter " << filter << " size " << s.w << "x" << s.h);
                    std::vector<uint16_t> samples = png_samples(s, 1000u * f.color_type + f.bit_depth + filter);
                    write_file("m.png", png_file(s, samples));
                    JX_BITMAP b{};
                    ASSERT_EQ(jx_png_load(&b, "m.png", 0), 1);
                    // A palette index counts as one sample, so type 3 has one channel like grey.
                    // The bitmap's depth is bits per pixel: 16-bit RGBA gives 4 x 16 = 64.
                    int channels = f.color_type == 2 ? 3 : f.color_type == 6 ? 4 : 1;
                    EXPECT_EQ(b.w, s.w);
                    EXPECT_EQ(b.h, s.h);
                    EXPECT_EQ(b.depth, channels * f.bit_depth);
                    EXPECT_EQ(b.palette, nullptr);
                    EXPECT_EQ(pixels_of(b), png_rows(s, samples));
                    if (reference) {
                        BYTES rows;
                        int w, h, bits;
                        ASSERT_TRUE(libpng_rows("m.png", &rows, &w, &h, &bits));
                        EXPECT_EQ(pixels_of(b), rows);
                    }
                    jx_bit_free(&b);
                }
    // Skipping after the loop keeps the comparisons with the written samples running without
    // libpng; a failure among them still marks the test as failed, not skipped.
    if (!reference) GTEST_SKIP() << "libpng not found: rows compared with the written samples only";
}

TEST_F(PngTest, InterlacedFourBitEqualsItsPlainTwin) {
    // The two differ just in the interlace field. Thirteen 4-bit pixels take six and a half bytes,
    // so a row ends in a high half byte, and the passes must put single pixels into either half
    // without disturbing the neighbour.
    PNG_PICTURE plain{13, 11, 3, 4, 0, -1}, laced{13, 11, 3, 4, 1, -1};
    std::vector<uint16_t> samples = png_samples(plain, 7);
    write_file("plain.png", png_file(plain, samples));
    write_file("laced.png", png_file(laced, samples));
    JX_BITMAP a{}, b{};
    ASSERT_EQ(jx_png_load(&a, "plain.png", 1), 1);
    ASSERT_EQ(jx_png_load(&b, "laced.png", 1), 1);
    EXPECT_EQ(a.depth, 4);
    EXPECT_EQ(pixels_of(a), pixels_of(b));
    jx_bit_free(&a);
    jx_bit_free(&b);
}

// All three are valid PNG formats, so this is a limit of the reader and not a check for damage: 1
// x 16 = 16 bits, 2 x 8 = 16 and 2 x 16 = 32.
TEST_F(PngTest, RefusesGreyWithAlphaAndSixteenBitGrey) {
    // Their depths (16, 32) would be read as the engine's own 16- and 32-bpp layouts.
    for (FORMAT f : {FORMAT{0, 16}, FORMAT{4, 8}, FORMAT{4, 16}}) {
        PNG_PICTURE s{5, 3, f.color_type, f.bit_depth, 0, 0};
        write_file("g.png", png_file(s, png_samples(s, 3)));
        JX_BITMAP b{};
        EXPECT_EQ(jx_png_load(&b, "g.png", 1), 0) << f.color_type << "/" << f.bit_depth;
        EXPECT_EQ(b.pixels, nullptr);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(PngTest, PaletteOnlyWithOptionOne) {
    // The PLTE has 20 colours, far below the 256 an 8-bit index can reach, so the count must come
    // from the chunk's length and not from the bit depth.
    PNG_PICTURE s{6, 4, 3, 8, 0, -1, true, 20};
    std::vector<uint16_t> samples = png_samples(s, 5);
    write_file("p.png", png_file(s, samples));
    JX_BITMAP b{};
    ASSERT_EQ(jx_png_load(&b, "p.png", 1), 1);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.palette->count, 20);  // exactly the PLTE's colours
    EXPECT_EQ(palette_color(b, 3), BYTES("\x6f\xfc\x26", 3));
    EXPECT_EQ(b.flags & JX_BIT_FLAG_GRAY_PALETTE, 0);
    jx_bit_free(&b);
    ASSERT_EQ(jx_png_load(&b, "p.png", 0), 1);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(pixels_of(b), png_rows(s, samples));
    jx_bit_free(&b);

    // Without PLTE: refused when the palette is asked for, else loaded.
    s.plte = false;
    write_file("n.png", png_file(s, samples));
    // The failed load leaves b empty, so the next one can use it without a free in between.
    EXPECT_EQ(jx_png_load(&b, "n.png", 1), 0);
    ASSERT_EQ(jx_png_load(&b, "n.png", 0), 1);
    EXPECT_EQ(pixels_of(b), png_rows(s, samples));
    jx_bit_free(&b);
}

TEST_F(PngTest, FirstPaletteKeptAndCutTo256) {
    // plte is false, so the helper adds no palette of its own and the two chunks passed in below
    // are all the file has.
    PNG_PICTURE s{4, 4, 3, 8, 0, 0, false};
    std::vector<uint16_t> samples = png_samples(s, 9);
    BYTES big(300 * 3, '\x11'), second(3 * 4, '\x22');
    write_file("p.png", png_file(s, samples, png_chunk("PLTE", big) + png_chunk("PLTE", second)));
    JX_BITMAP b{};
    ASSERT_EQ(jx_png_load(&b, "p.png", 1), 1);
    ASSERT_NE(b.palette, nullptr);
    // Taking the second chunk would give a count of 4, and taking the first one uncut would give
    // 300.
    EXPECT_EQ(b.palette->count, 256);
    EXPECT_EQ(palette_color(b, 255), BYTES(3, '\x11'));
    jx_bit_free(&b);
}

TEST_F(PngTest, GreyPicturesShareTheGreyPalette) {
    PNG_PICTURE s8{5, 3, 0, 8, 0, 0}, s4{5, 3, 0, 4, 1, 0};
    write_file("a.png", png_file(s8, png_samples(s8, 1)));
    write_file("b.png", png_file(s4, png_samples(s4, 2)));
    JX_BITMAP a{}, a2{}, c{}, none{};
    ASSERT_EQ(jx_png_load(&a, "a.png", 1), 1);
    ASSERT_EQ(jx_png_load(&a2, "a.png", 1), 1);
    ASSERT_EQ(jx_png_load(&c, "b.png", 1), 1);
    ASSERT_EQ(jx_png_load(&none, "a.png", 0), 1);
    ASSERT_NE(a.palette, nullptr);
    EXPECT_EQ(a.palette, a2.palette);
    EXPECT_EQ(a.palette->count, 256);
    // The picture in none comes from the same file but was loaded with option 0, so it takes no
    // reference, and the 4-bit picture has a separate palette of 16 entries. The count must be
    // read while a and a2 are both loaded.
    EXPECT_EQ(a.palette->ref_count, 3u);  // the cache's and two pictures'
    EXPECT_EQ(a.flags & JX_BIT_FLAG_GRAY_PALETTE, JX_BIT_FLAG_GRAY_PALETTE);
    ASSERT_NE(c.palette, nullptr);
    EXPECT_EQ(c.palette->count, 16);
    EXPECT_EQ(none.palette, nullptr);
    EXPECT_EQ(none.flags, 0);
    // Since a and a2 point at one palette, freeing a bitmap has to drop one reference and not the
    // palette itself.
    for (JX_BITMAP *b : {&a, &a2, &c, &none}) jx_bit_free(b);
}

TEST_F(PngTest, AncillaryChunksAreIgnored) {
    PNG_PICTURE s{7, 5, 6, 8, 0, -1};
    std::vector<uint16_t> samples = png_samples(s, 11);
    // A tRNS chunk must change neither the depth nor the alpha samples of this RGBA picture. The
    // text's length is given as 9 because a zero byte follows the 7 letters of its keyword.
    BYTES extra = png_chunk("tRNS", BYTES(6, '\0')) + png_chunk("gAMA", be32_bytes(45455)) +
                  png_chunk("tEXt", BYTES("Comment\0x", 9));
    write_file("t.png", png_file(s, samples, extra));
    JX_BITMAP b{};
    ASSERT_EQ(jx_png_load(&b, "t.png", 1), 1);
    EXPECT_EQ(b.depth, 32);
    EXPECT_EQ(pixels_of(b), png_rows(s, samples));
    jx_bit_free(&b);
}

// ---- Files made by outside tools ----

// A picture with gradients, flat areas and an alpha ramp, as a PAM file
// that ImageMagick turns into every PNG kind.
BYTES test_pam(int w, int h) {
    BYTES p = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
              "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            p += static_cast<char>(x * 255 / w);
            p += static_cast<char>(y * 255 / h);
            p += static_cast<char>((x / 3 + y / 2) % 2 ? 200 : 30);
            // The left half is opaque; on the right alpha falls by 10 a row, to 175 in the last of
            // 9 rows. From row 26 on it would drop below zero and wrap, so keep the height at 26
            // or less.
            p += static_cast<char>(x < w / 2 ? 255 : 255 - y * 10);
        }
    return p;
}

TEST_F(PngTest, ImageMagickFilesDecodeLikeLibpng) {
    std::string im = imagemagick();
    NEED_TOOL(im, "ImageMagick");
    if (!libpng_available()) GTEST_SKIP() << "libpng not found";
    write_file("src.pam", test_pam(13, 9));
    struct {
        const char *options;
        int depth;
    } kinds[] = {
        {"-define png:color-type=6 -define png:bit-depth=8", 32},
        {"-alpha off -define png:color-type=2 -define png:bit-depth=8", 24},
        {"-define png:color-type=6 -define png:bit-depth=16", 64},
        {"-alpha off -define png:color-type=2 -define png:bit-depth=16", 48},
        {"-alpha off -colors 200 -define png:color-type=3 -define png:bit-depth=8", 8},
        {"-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=8", 8},
        {"-alpha off -colorspace gray -colors 4 -depth 2 -define png:bit-depth=2", 2},
    };
    for (const auto &k : kinds)
        for (const char *interlace : {"-interlace none", "-interlace PNG"}) {
            SCOPED_TRACE(std::string(k.options) + " " + interlace);
            ASSERT_TRUE(run(im + " src.pam " + k.options + " " + interlace + " out.png"));
            BYTES rows;
            int w, h, bits;
            ASSERT_TRUE(libpng_rows("out.png", &rows, &w, &h, &bits));
            JX_BITMAP b{};
            // Going through jx_bit_load, which the save tests also use for PCX and TGA, covers the
            // choice of the PNG reader as well.
            ASSERT_EQ(jx_bit_load(&b, "out.png", 1), 1);
            EXPECT_EQ(b.depth, bits);
            // Agreement with libpng alone would also pass if ImageMagick wrote another kind than
            // asked for; the table's depth catches that.
            EXPECT_EQ(b.depth, k.depth);
            EXPECT_EQ(pixels_of(b), rows);
            jx_bit_free(&b);
        }
}

TEST_F(PngTest, NetpbmFourBitPalettesDecodeLikeLibpng) {
    std::string pnmtopng = find_tool({"pnmtopng"});
    NEED_TOOL(pnmtopng, "netpbm's pnmtopng");
    if (!libpng_available()) GTEST_SKIP() << "libpng not found";
    // 16 colours: pnmtopng writes a 4-bit palette picture.
    BYTES ppm = "P6\n11 7\n255\n";
    for (int i = 0; i < 11 * 7; i++) {
        // Stepping by 7, which shares no factor with 16, and shifting by one more per row brings
        // all 16 values of c into the picture. That is too many for 2-bit indices, so 4 bits are
        // needed.
        int c = (i * 7 + i / 11) % 16;
        ppm += static_cast<char>(c * 16);
        ppm += static_cast<char>(255 - c * 9);
        ppm += static_cast<char>(c % 3 * 100);
    }
    write_file("src.ppm", ppm);
    for (const char *interlace : {"", "-interlace "}) {
        SCOPED_TRACE(interlace);
        ASSERT_TRUE(run(pnmtopng + " " + interlace + "src.ppm > out.png 2>/dev/null"));
        BYTES rows;
        int w, h, bits;
        ASSERT_TRUE(libpng_rows("out.png", &rows, &w, &h, &bits));
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, "out.png", 1), 1);
        EXPECT_EQ(b.depth, 4);
        EXPECT_EQ(pixels_of(b), rows);
        BYTES rgb = rgb_of(b);
        // The order of the indices is pnmtopng's choice, so the colours they stand for are
        // compared with the source too, which checks the loaded palette. The last 11 x 7 x 3 = 231
        // bytes are the pixels behind the PPM header.
        EXPECT_EQ(rgb, ppm.substr(ppm.size() - 11 * 7 * 3));
        jx_bit_free(&b);
    }
}

TEST_F(PngTest, RgbaBytesEqualImageMagicksOwnDecode) {
    std::string im = imagemagick();
    NEED_TOOL(im, "ImageMagick");
    write_file("src.pam", test_pam(17, 6));
    ASSERT_TRUE(run(im + " src.pam -define png:color-type=6 -interlace PNG out.png"));
    // ImageMagick decodes the PNG it has just written into bare R, G, B, A bytes, so this
    // comparison needs no libpng.
    ASSERT_TRUE(run(im + " out.png -depth 8 rgba:out.raw"));
    JX_BITMAP b{};
    ASSERT_EQ(jx_png_load(&b, "out.png", 1), 1);
    EXPECT_EQ(pixels_of(b), read_file("out.raw"));
    jx_bit_free(&b);
}

TEST_F(PngTest, PilFilesOfEveryModeDecodeToPilsSamples) {
    std::string py = python_pil();
    NEED_TOOL(py, "python3 with PIL");
    // PIL writes each mode and dumps the samples it wrote, packed as PNG packs them.
    const char *script = R"PY(
from PIL import Image
import random
random.seed(3)
w, h = 11, 7
for mode, name, bits in (('RGB', 'rgb', 8), ('RGBA', 'rgba', 8), ('L', 'l', 8), ('P', 'p', 8), ('P', 'p4', 4), ('1', 'one', 1)):
    im = Image.new(mode, (w, h))
    if mode == 'P':
        im.putpalette([random.randrange(256) for _ in range(3 * (1 << bits))])
    top = {'RGB': None, 'RGBA': None, '1': 2}.get(mode, 1 << bits)
    data = []
    for y in range(h):
        for x in range(w):
            if mode == 'RGB': v = tuple(random.randrange(256) for _ in range(3))
            elif mode == 'RGBA': v = tuple(random.randrange(256) for _ in range(4))
            elif mode == '1': v = random.randrange(2) * 255
            else: v = random.randrange(top)
            im.putpixel((x, y), v)
    im.save(name + '.png', bits=bits) if mode == 'P' else im.save(name + '.png')
    raw = bytearray()
    for y in range(h):
        if bits == 8:
            for x in range(w):
                v = im.getpixel((x, y))
                raw += bytes(v) if isinstance(v, tuple) else bytes([v])
        else:
            acc, n = 0, 0
            for x in range(w):
                v = im.getpixel((x, y))
                v = 1 if mode == '1' and v else v
                acc = acc << bits | v; n += bits
                if n == 8: raw.append(acc); acc, n = 0, 0
            if n: raw.append(acc << (8 - n))
    open(name + '.raw', 'wb').write(raw)
)PY";
    // The script seeds its random numbers, so the pictures repeat. Rows in the .raw files end on
    // whole bytes, filled up with zero bits: 11 pixels of 4 bits take 6 bytes, 11 of 1 bit take 2.
    // Mode 1 hands back 255 for white, which is packed as a single 1 bit.
    write_file("make.py", script);
    ASSERT_TRUE(run(py + " make.py"));
    for (const char *name : {"rgb", "rgba", "l", "p", "p4", "one"}) {
        SCOPED_TRACE(name);
        JX_BITMAP b{};
        // Option 0 because for p and p4 the .raw files hold indices, not colours.
        ASSERT_EQ(jx_png_load(&b, (std::string(name) + ".png").c_str(), 0), 1);
        EXPECT_EQ(pixels_of(b), read_file(std::string(name) + ".raw"));
        jx_bit_free(&b);
    }
}

// ---- Damaged and hostile files ----

BYTES signature() { return BYTES("\x89PNG\r\n\x1a\n", 8); }

// The raw bytes must already have a filter byte ahead of each row; nothing is added here but
// compression and the chunk's framing.
BYTES idat_of(const BYTES &raw) { return png_chunk("IDAT", zlib_compress(raw)); }

TEST_F(PngTest, DamagedFilesAreRefused) {
    PNG_PICTURE good{5, 3, 2, 8, 0, 1};
    BYTES valid = png_file(good, png_samples(good, 1));
    // Being all zeros, this is a complete picture with filter 0 in each row, so the cases that
    // pair it with an altered 5 x 3 header fail on the header and not on the data.
    BYTES raw15(3 * 16, '\0');  // 5 x 3 RGB: 3 rows of filter byte + 15 bytes
    BYTES header = signature() + png_ihdr(5, 3, 8, 2, 0);
    BYTES iend = png_chunk("IEND", "");
    // The data would start at byte 41 (8 of signature, 25 of IHDR, 8 of length and type), and 41 +
    // 0xFFFFFFF0 wraps in 32 bits to 25, inside the file. A bounds check built on that sum would
    // let the chunk through.
    BYTES huge_length = be32_bytes(0xFFFFFFF0u) + "IDAT" + BYTES(16, 'x');
    BYTES short_ihdr = signature() + png_chunk("IHDR", BYTES(5, '\1')) + idat_of(raw15) + iend;
    // A zlib stream names its method in the low four bits of its first byte, where 8 is deflate;
    // 0x55 has 5 there.
    BYTES garbage_z = header + png_chunk("IDAT", BYTES(40, '\x55')) + iend;
    // The stream itself is valid but holds 20 of the 48 bytes needed: one full row and 4 bytes of
    // the next.
    BYTES short_stream = header + idat_of(BYTES(20, '\0')) + iend;
    BYTES no_idat = header + iend;
    BYTES idat_first = signature() + idat_of(raw15) + png_ihdr(5, 3, 8, 2, 0) + iend;
    // The 40000 x 1 case carries all its 40001 bytes, so its width is what gets it refused.
    // Cutting 20 bytes from the valid file takes the 12-byte IEND and 8 bytes of the chunk before
    // it; losing the IEND alone would not be enough, as MissingIendStillLoadsWholeData shows.
    struct {
        const char *what;
        BYTES file;
    } cases[] = {
        {"empty file", ""},
        {"bad signature", BYTES("\x89PNH\r\n\x1a\n", 8) + valid.substr(8)},
        {"signature only", signature()},
        {"chunk length 0xFFFFFFF0", header + huge_length},
        {"chunk longer than the file", header + be32_bytes(1000) + "IDAT" + BYTES(20, 'x')},
        {"IHDR of 5 bytes", short_ihdr},
        {"truncated in an IDAT", valid.substr(0, valid.size() - 20)},
        {"cut after the IHDR's length", valid.substr(0, 8 + 4)},
        {"zlib garbage", garbage_z},
        {"stream shorter than the picture", short_stream},
        {"no IDAT", no_idat},
        {"IDAT before IHDR", idat_first},
        {"0 x 0", signature() + png_ihdr(0, 0, 8, 2, 0) + idat_of(raw15) + iend},
        {"40000 x 1", signature() + png_ihdr(40000, 1, 8, 0, 0) + idat_of(BYTES(40001, '\0')) + iend},
        {"1 x 2^31", signature() + png_ihdr(1, 0x80000000u, 8, 0, 0) + idat_of(raw15) + iend},
        {"filter method 1", signature() + png_ihdr(5, 3, 8, 2, 0, 1) + idat_of(raw15) + iend},
        {"interlace method 2", signature() + png_ihdr(5, 3, 8, 2, 2) + idat_of(raw15) + iend},
        {"colour type 5", signature() + png_ihdr(5, 3, 8, 5, 0) + idat_of(raw15) + iend},
        {"RGB of 4 bits", signature() + png_ihdr(5, 3, 4, 2, 0) + idat_of(raw15) + iend},
        {"grey of 3 bits", signature() + png_ihdr(5, 3, 3, 0, 0) + idat_of(raw15) + iend},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("bad.png", c.file);
        JX_BITMAP b{};
        // A stale width is planted so that the check for 0 below proves the reader clears the
        // record even when it fails.
        b.w = 99;
        EXPECT_EQ(jx_png_load(&b, "bad.png", 1), 0);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(b.w, 0);  // cleared
    }
    EXPECT_TRUE(messages().empty());
    JX_BITMAP b{};
    EXPECT_EQ(jx_png_load(&b, "missing.png", 1), 0);
}

TEST_F(PngTest, DecompressionBombStopsAtThePicturesSize) {
    // 64 MB of zeros behind a 4 x 4 grey picture: the reader keeps 20 bytes.
    z_stream z{};
    // Zero-initialising z left zlib's allocator fields null, which selects its default allocator;
    // deflateInit reads them.
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    BYTES zeros(1 << 20, '\0'), out;
    std::vector<unsigned char> buffer(1 << 16);
    for (int i = 0; i < 64; i++) {
        // deflate moves next_in forward as it consumes input, so the pointer returns to the start
        // of the same 1 MB block for each of the 64 rounds.
        z.next_in = reinterpret_cast<Bytef *>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        int flush = i == 63 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is waiting, so the calls go on until one leaves
        // room over. By then the block is used up, and in the last round the stream is ended.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char *>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    write_file("bomb.png", signature() + png_ihdr(4, 4, 8, 0, 0) + png_chunk("IDAT", out) + png_chunk("IEND", ""));
    JX_BITMAP b{};
    // Data beyond the picture is no error, unlike data that falls short: 4 rows of 1 + 4 bytes are
    // needed, and 16 bytes remain once the filter bytes are gone.
    ASSERT_EQ(jx_png_load(&b, "bomb.png", 0), 1);
    EXPECT_EQ(pixels_of(b), BYTES(16, '\0'));
    jx_bit_free(&b);
}

TEST_F(PngTest, MissingIendStillLoadsWholeData) {
    PNG_PICTURE s{5, 3, 0, 8, 0, 2};
    std::vector<uint16_t> samples = png_samples(s, 4);
    BYTES f = png_file(s, samples);
    // An IEND chunk is 12 bytes: length, type and checksum, with no data. The cut leaves the IDAT
    // whole.
    write_file("e.png", f.substr(0, f.size() - 12));
    JX_BITMAP b{};
    ASSERT_EQ(jx_png_load(&b, "e.png", 0), 1);
    EXPECT_EQ(pixels_of(b), png_rows(s, samples));
    jx_bit_free(&b);
}

}  // namespace
