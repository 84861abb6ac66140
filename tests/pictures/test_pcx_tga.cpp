// PCX and TGA reading: files made by ImageMagick and netpbm against their
// source pixels, the layouts and run rules in small files made here, loading
// by extension, and a table of damaged files per reader.
#include <cstring>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_error.h"
#include "picture_fixture.h"

namespace {

// Builds small picture files from hand-written bytes or has outside tools make them, loads them
// through jx_bit_load or one reader directly, and compares the decoded bytes with a reference. The
// header helpers give a test something to append pixel data to, while ppm makes repeatable source
// pictures for the tools. A typical test writes a file, loads it into a zeroed JX_BITMAP, checks
// depth, palette and pixels, then frees the bitmap before using the record again. File names are
// reused inside loops, so a case must write its file before it loads. Refusals are judged by the
// return value and the recorded messages, which are cleared between cases that count them.
class PcxTgaTest : public PicturesTest {};

// Low byte first, the order both formats use. Only the low 16 bits are kept, so -1 becomes FF FF
// and 40000 becomes 40 9C, which lets the damaged-file tables store sizes that are out of range.
BYTES le16(int v) { return BYTES{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// A 128-byte PCX header.
BYTES pcx_header(int bits, int planes, int w, int h, int bpl, int version = 5, const BYTES &palette16 = "") {
    BYTES p(128, '\0');
    // Bytes 0 to 3 are the manufacturer, version, run-length flag and bits per pixel of one plane.
    // A test varies the first only by cutting it off and putting another byte in front.
    p[0] = 10;
    p[1] = static_cast<char>(version);
    p[2] = 1;
    p[3] = static_cast<char>(bits);
    // PCX stores the last column and row, not the size. The first ones at offset 4 stay 0, so
    // width 3 is stored as 2, and width 0 wraps to FF FF.
    p.replace(8, 2, le16(w - 1));
    p.replace(10, 2, le16(h - 1));
    // The 16-colour palette takes 48 bytes from offset 16. Replacing exactly the argument's own
    // length keeps the header at 128 bytes, and the empty default leaves zeros.
    p.replace(16, palette16.size(), palette16);
    p[65] = static_cast<char>(planes);
    p.replace(66, 2, le16(bpl));
    return p;
}

BYTES tga_header(int type, int w, int h, int bits, int descriptor, int map_length = 0, int map_bits = 0, int id = 0) {
    BYTES t(18, '\0');
    t[0] = static_cast<char>(id);
    // The map flag follows the length, so a header with map_length 0 never claims a colour map.
    t[1] = map_length ? 1 : 0;
    t[2] = static_cast<char>(type);
    // The index of the first map entry, at offset 3, stays 0, as do the picture origins at offsets
    // 8 to 11.
    t.replace(5, 2, le16(map_length));
    t[7] = static_cast<char>(map_bits);
    t.replace(12, 2, le16(w));
    t.replace(14, 2, le16(h));
    t[16] = static_cast<char>(bits);
    // Bit 0x20 means the top row is stored first; without it the bottom row comes first. The low
    // four bits give the number of alpha bits, so 0x28 is top first with 8 bits of alpha.
    t[17] = static_cast<char>(descriptor);
    return t;
}

// A PPM of w x h; with `colors` > 0 only that many distinct colours.
BYTES ppm(int w, int h, int colors, uint32_t seed) {
    BYTES p = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    uint32_t v = seed;
    for (int i = 0; i < w * h; i++) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same picture on every
        // platform and a test can call ppm again instead of keeping the first result.
        v = v * 1103515245u + 12345u;
        uint32_t c = colors ? (v >> 16) % static_cast<uint32_t>(colors) : v >> 8;
        // The multiplier is odd, so different indices stay different in the low 24 bits that are
        // written. Index 0 gives 10 20 30 and index 1 gives 4F 3B 57.
        if (colors) c = c * 0x3F1B27u + 0x102030u;
        p += static_cast<char>(c >> 16);
        p += static_cast<char>(c >> 8);
        p += static_cast<char>(c);
    }
    return p;
}
// Counts back from the end because the length of the text header changes with the number of digits
// in the size.
BYTES ppm_pixels(const BYTES &p, int w, int h) { return p.substr(p.size() - static_cast<size_t>(w * h * 3)); }

// ---- Outside files ----

TEST_F(PcxTgaTest, NetpbmPcxFilesDecodeToTheirSource) {
    std::string ppmtopcx = find_tool({"ppmtopcx"});
    NEED_TOOL(ppmtopcx, "netpbm's ppmtopcx");
    struct {
        const char *options;
        // A colour count of 0 leaves the source unlimited; the others keep it within what the
        // palette can hold, such as 16 for four planes.
        int colors, depth;
    } kinds[] = {{"-8bit", 40, 8}, {"-24bit", 0, 24}, {"-planes=4", 16, 4}, {"", 200, 8}};
    // None of the widths is a multiple of 8, so in one-bit planes the last byte of a row is only
    // partly used: 70 pixels take 9 bytes, with 6 bits used in the last.
    for (const auto &k : kinds)
        for (auto size : {std::pair{7, 5}, std::pair{4, 3}, std::pair{70, 9}}) {
            SCOPED_TRACE(testing::Message() << k.options << " " << size.first << "x" << size.second);
            BYTES src = ppm(size.first, size.second, k.colors, 77);
            write_file("src.ppm", src);
            ASSERT_TRUE(run(ppmtopcx + " " + k.options + " src.ppm > out.pcx 2>/dev/null"));
            JX_BITMAP b{};
            ASSERT_EQ(jx_bit_load(&b, "out.pcx", 1), 1);
            if (k.depth == 24) {  // otherwise ppmtopcx picks 4 or 8 bits by the colours used
                EXPECT_EQ(b.depth, 24);
            }
            // Comparing as RGB makes the check independent of whether the tool chose a palette or
            // direct colour.
            EXPECT_EQ(rgb_of(b), ppm_pixels(src, size.first, size.second));
            jx_bit_free(&b);
        }
}

TEST_F(PcxTgaTest, ImageMagickPcxFilesDecodeToItsPixels) {
    std::string im = imagemagick();
    NEED_TOOL(im, "ImageMagick");
    // 0 asks for a true-colour file and 50 for a palette file. At 9 x 5 there are only 45 pixels,
    // so the palette case cannot exceed 256 colours.
    for (int colors : {0, 50}) {
        SCOPED_TRACE(colors);
        write_file("src.ppm", ppm(9, 5, colors, 5));
        ASSERT_TRUE(run(im + " src.ppm " + (colors ? "-type Palette " : "-type TrueColor ") + "out.pcx"));
        // The reference is ImageMagick's own reading of out.pcx, not src.ppm, so a colour changed
        // while writing the file would not count against the reader.
        ASSERT_TRUE(run(im + " out.pcx -depth 8 rgb:out.raw"));
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, "out.pcx", 1), 1);
        EXPECT_EQ(b.depth, colors ? 8 : 24);
        EXPECT_EQ(rgb_of(b), read_file("out.raw"));
        jx_bit_free(&b);
    }
}

// RGB (or RGBA) bytes of a picture file as PIL decodes it.
BYTES pil_decode(const std::string &py, const std::string &name, const char *mode) {
    // The Python code sits inside shell double quotes and uses single quotes itself, so name and
    // mode must contain neither kind. A failed run returns an empty string, which cannot equal the
    // pixels of a loaded picture.
    if (!run(py + " -c \"from PIL import Image; open('ref.raw', 'wb').write(Image.open('" + name + "').convert('" +
             mode + "').tobytes())\""))
        return "";
    return read_file("ref.raw");
}

// ImageMagick 6 stores its TGA rows top first while its header says bottom
// first (and reads them back the same way), so PIL and netpbm are the
// references for TGA orientation.
TEST_F(PcxTgaTest, ImageMagickAndNetpbmTgaFilesDecodeLikePil) {
    std::string im = imagemagick(), py = python_pil(), ppmtotga = find_tool({"ppmtotga", "pamtotga"});
    NEED_TOOL(im, "ImageMagick");
    NEED_TOOL(py, "python3 with PIL");
    write_file("src.ppm", ppm(7, 5, 0, 9));
    write_file("few.ppm", ppm(7, 5, 30, 3));
    // One 32-bit file has alpha rising by column (i/w) and the other by row (j/h), so an alpha
    // channel mirrored or flipped apart from its colours would show.
    struct {
        std::string command;
        int depth;
    } kinds[] = {
        {im + " src.ppm out.tga", 24},
        {im + " src.ppm -compress RLE out.tga", 24},
        {im + " few.ppm -type Palette out.tga", 8},
        {im + " src.ppm -alpha set -channel A -fx 'i/w' +channel out.tga", 32},
        {im + " src.ppm -alpha set -channel A -fx 'j/h' +channel -compress RLE out.tga", 32},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.command);
        ASSERT_TRUE(run(k.command));
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, "out.tga", 1), 1);
        EXPECT_EQ(b.depth, k.depth);
        // Only 32-bit pictures carry alpha to compare. The 8-bit ones hold palette indices, so
        // they have to be turned into RGB first.
        if (k.depth == 32)
            EXPECT_EQ(pixels_of(b), pil_decode(py, "out.tga", "RGBA"));
        else
            EXPECT_EQ(rgb_of(b), pil_decode(py, "out.tga", "RGB"));
        jx_bit_free(&b);
    }
    // Asked for only here, so the ImageMagick half has already run when netpbm is absent.
    NEED_TOOL(ppmtotga, "netpbm's ppmtotga");
    // Same arguments as few.ppm above, hence the same bytes. With at most 30 colours it also fits
    // the colour map that -cmap writes.
    BYTES few = ppm(7, 5, 30, 3);
    for (const char *options : {"-rgb -norle", "-rgb", "-cmap -norle"}) {
        SCOPED_TRACE(options);
        ASSERT_TRUE(run(ppmtotga + " " + options + " few.ppm > net.tga 2>/dev/null"));
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, "net.tga", 1), 1);
        EXPECT_EQ(rgb_of(b), ppm_pixels(few, 7, 5));
        jx_bit_free(&b);
    }
}

// ---- Layouts and run rules ----

TEST_F(PcxTgaTest, PcxEightBitPaletteOnlyWithOptionOne) {
    BYTES palette(768, '\0');
    // The values wrap at 256 and differ between neighbours, so a palette that is shifted, scaled
    // or has its channels swapped would not match.
    for (int i = 0; i < 768; i++) palette[i] = static_cast<char>(i * 7);
    // 3 x 2, bytes per line 4: a run of 5 is cut at the end of the first scan line.
    BYTES data = BYTES("\xC5\x09", 2) + BYTES("\x01\x02\x03\x04", 4);
    // The 0C byte marks the palette that fills the last 768 bytes of the file.
    write_file("p.pcx", pcx_header(8, 1, 3, 2, 4) + data + "\x0C" + palette);
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load_pcx(&b, "p.pcx", 0), 1);
    EXPECT_EQ(b.palette, nullptr);
    // C5 09 means five 09 bytes, but a scan line holds four, so the fifth is dropped. Row 1 then
    // starts at 01; had the run carried over, it would read 09 01 02. The fourth byte of each line
    // is padding and never becomes a pixel.
    EXPECT_EQ(pixels_of(b), BYTES("\x09\x09\x09\x01\x02\x03", 6));
    jx_bit_free(&b);
    ASSERT_EQ(jx_bit_load_pcx(&b, "p.pcx", 1), 1);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.palette->count, 256);
    EXPECT_EQ(BYTES(reinterpret_cast<char *>(b.palette->colors), 768), palette);
    jx_bit_free(&b);
}

TEST_F(PcxTgaTest, PcxTwentyFourBitOddWidthRunsCrossPlanes) {
    // 3 x 2, bytes per line 4 (width + 1). Row 0: a run of 6 covers plane 0 and
    // half of plane 1; row 1: a run of 20 is cut at the row's end.
    BYTES row0 = BYTES("\xC6\x10", 2) + BYTES("\x20\x21", 2) + BYTES("\x30\x31\x32\x33", 4);
    // D4 is C0 plus a count of 20, while a row needs 3 planes x 4 bytes = 12, so 8 are thrown
    // away.
    BYTES row1 = BYTES("\xD4\x44", 2);
    // A spare byte after the last row, which must not turn up in the picture.
    BYTES tail = BYTES("\x55", 1);
    write_file("t.pcx", pcx_header(8, 3, 3, 2, 4) + row0 + row1 + tail);
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load_pcx(&b, "t.pcx", 1), 1);
    EXPECT_EQ(b.depth, 24);
    EXPECT_EQ(b.palette, nullptr);
    // Plane 0 is 10 10 10 10, plane 1 is 10 10 20 21 and plane 2 is 30 31 32 33. Pixel 2 takes the
    // third byte of each, 10 20 32, and the fourth bytes are padding.
    EXPECT_EQ(pixels_of(b), BYTES("\x10\x10\x30\x10\x10\x31\x10\x20\x32"
                                  "\x44\x44\x44\x44\x44\x44\x44\x44\x44",
                                  18));
    jx_bit_free(&b);
}

TEST_F(PcxTgaTest, PcxFourBitRunsCarryIntoTheNextRow) {
    // 5 x 2, bytes per line 1: four one-byte planes a row. Row 0's last plane
    // and row 1's first three come from one run of 4.
    BYTES palette16(48, '\0');
    for (int i = 0; i < 48; i++) palette16[i] = static_cast<char>(100 + i);
    BYTES data = BYTES("\xA8\x50\xC1\xF8", 4) + BYTES("\xC4\x08", 2) + BYTES("\x88", 1);
    // Bytes from C0 up are read as run counts, so the plane byte F8 has to be written as a run of
    // one, C1 F8. A8, 50 and 88 are below C0 and stand for themselves. Unlike the 8 and 24-bit
    // layouts, the run C4 08 is not cut at the row's end.
    write_file("f.pcx", pcx_header(1, 4, 5, 2, 1, 5, palette16) + data);
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load_pcx(&b, "f.pcx", 1), 1);
    EXPECT_EQ(b.depth, 4);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.palette->count, 16);
    // Entry 15 is bytes 45 to 47 of the palette, 145, 146 and 147, taken without scaling.
    EXPECT_EQ(palette_color(b, 15), BYTES("\x91\x92\x93", 3));
    // Row 0 planes A8 50 F8 08: pixel x takes bit (7 - x) of plane k as bit k.
    // x0: 1,0,1,0 = 5; x1: 0,1,1,0 = 6; x2: 1,0,1,0 = 5; x3: 0,1,1,0 = 6; x4: 1,0,1,1 = 13.
    // Row 1 planes 08 08 08 88: x0: 0,0,0,1 = 8; x4: 1,1,1,1 = 15; others 0.
    EXPECT_EQ(pixels_of(b), BYTES("\x56\x56\xD0\x80\x00\xF0", 6));
    jx_bit_free(&b);
}

TEST_F(PcxTgaTest, PcxDataEndingEarlyLeavesZeros) {
    // The last 768 bytes are reserved for the palette even though option 0 does not load it. The
    // data therefore ends at C2, a run without its value. Were the palette area read as pixels, 01
    // bytes would show up in row 1.
    write_file("s.pcx", pcx_header(8, 1, 4, 3, 4) + "\x07\x07\x07\x07\xC2" + BYTES(768, '\1'));
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load_pcx(&b, "s.pcx", 0), 1);
    EXPECT_EQ(pixels_of(b), BYTES(4, '\x07') + BYTES(8, '\0'));
    jx_bit_free(&b);
}

TEST_F(PcxTgaTest, TgaSixteenBitLoadsAsFifteen) {
    // Bottom row first: the first stored row becomes the last.
    write_file("s.tga", tga_header(2, 2, 2, 16, 0) + BYTES("\x1F\x7C\x00\x80\xE0\x03\xFF\x7F", 8));
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load_tga(&b, "s.tga", 1), 1);
    EXPECT_EQ(b.depth, 15);
    // The words are kept as stored, including 8000 with its top bit set; only the row order
    // changes.
    EXPECT_EQ(pixels_of(b), BYTES("\xE0\x03\xFF\x7F\x1F\x7C\x00\x80", 8));
    jx_bit_free(&b);
    // A stated depth of 15 is accepted as well, and still takes two bytes a pixel.
    write_file("f.tga", tga_header(2, 1, 1, 15, 0x20) + "\x34\x12");
    ASSERT_EQ(jx_bit_load_tga(&b, "f.tga", 1), 1);
    EXPECT_EQ(b.depth, 15);
    EXPECT_EQ(pixels_of(b), BYTES("\x34\x12", 2));
    jx_bit_free(&b);
}

TEST_F(PcxTgaTest, TgaOrientationIdFieldAndSwappedChannels) {
    // Pixels are stored blue, green, red, so 01 02 03 must come out as 03 02 01. The two files
    // differ only in the 0x20 bit, and the three ID bytes "abc" have to be skipped before the
    // first pixel.
    BYTES rows = BYTES("\x01\x02\x03\x04\x05\x06", 6) + BYTES("\x11\x12\x13\x14\x15\x16", 6);
    write_file("top.tga", tga_header(2, 2, 2, 24, 0x20, 0, 0, 3) + "abc" + rows);
    write_file("bottom.tga", tga_header(2, 2, 2, 24, 0, 0, 0, 3) + "abc" + rows);
    JX_BITMAP t{}, u{};
    ASSERT_EQ(jx_bit_load_tga(&t, "top.tga", 0), 1);
    ASSERT_EQ(jx_bit_load_tga(&u, "bottom.tga", 0), 1);
    EXPECT_EQ(pixels_of(t), BYTES("\x03\x02\x01\x06\x05\x04\x13\x12\x11\x16\x15\x14", 12));
    EXPECT_EQ(pixels_of(u), BYTES("\x13\x12\x11\x16\x15\x14\x03\x02\x01\x06\x05\x04", 12));
    jx_bit_free(&t);
    jx_bit_free(&u);
}

TEST_F(PcxTgaTest, TgaRunLengthPacketsCrossRowsAndStopAtTheEnd) {
    // 3 x 2 at 32 bits, bottom row first: a run of 4 crosses into the upper
    // row, then a raw packet of 1, then a run of 100 of which one pixel fits.
    BYTES px1("\x01\x02\x03\x04", 4), px2("\x05\x06\x07\x08", 4), px3("\x09\x0A\x0B\x0C", 4);
    // The top bit of a packet byte marks a run and the low seven bits are the count less one: 83
    // is a run of 4, 00 one raw pixel, E3 a run of 100. The zero byte is built with a count
    // because a "\0" literal would add nothing.
    BYTES data = "\x83" + px1 + BYTES(1, '\0') + px2 + "\xE3" + px3;
    // The 7F bytes follow the point where the picture is full, so none of them may reach the
    // pixels.
    write_file("r.tga", tga_header(10, 3, 2, 32, 8) + data + BYTES(50, '\x7F'));
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load_tga(&b, "r.tga", 0), 1);
    BYTES s1("\x03\x02\x01\x04", 4), s2("\x07\x06\x05\x08", 4), s3("\x0B\x0A\x09\x0C", 4);
    // Stored order is px1 px1 px1, then px1 px2 px3. With the bottom row first, the second group
    // becomes the top row. Red and blue swap, while alpha stays in fourth place.
    EXPECT_EQ(pixels_of(b), s1 + s2 + s3 + s1 + s1 + s1);
    jx_bit_free(&b);
    // Data ending inside a packet: the rest stays 0.
    write_file("c.tga", tga_header(10, 3, 2, 32, 0x28) + "\x01" + px1 + BYTES("\x05\x06", 2));
    ASSERT_EQ(jx_bit_load_tga(&b, "c.tga", 0), 1);
    // Packet 01 promises two raw pixels, but the second has only two of its four bytes and is
    // dropped whole, leaving 20 of the 24 bytes at 0.
    EXPECT_EQ(pixels_of(b), s1 + BYTES(20, '\0'));
    jx_bit_free(&b);
}

TEST_F(PcxTgaTest, TgaColourMapEntriesOfEachSize) {
    struct {
        int bits;
        BYTES entries;
    } maps[] = {
        {24, BYTES("\x30\x20\x10\x60\x50\x40", 6)},
        {32, BYTES("\x30\x20\x10\xFF\x60\x50\x40\xFF", 8)},
        {16, BYTES("\x1F\x7C\xE0\x03", 4)},  // magenta and green in 5-5-5
    };
    for (const auto &m : maps) {
        SCOPED_TRACE(m.bits);
        write_file("m.tga", tga_header(1, 2, 1, 8, 0x20, 2, m.bits) + m.entries + BYTES("\x01\x00", 2));
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load_tga(&b, "m.tga", 1), 1);
        EXPECT_EQ(b.depth, 8);
        EXPECT_EQ(pixels_of(b), BYTES("\x01\x00", 2));
        ASSERT_NE(b.palette, nullptr);
        EXPECT_EQ(b.palette->count, 256);
        // Five-bit channels widen to the full range, so 31 becomes FF: 7C1F gives FF 00 FF and
        // 03E0 gives 00 FF 00. For 32-bit entries the fourth byte is ignored.
        BYTES expected = m.bits == 16 ? BYTES("\xFF\x00\xFF\x00\xFF\x00", 6) : BYTES("\x10\x20\x30\x40\x50\x60", 6);
        EXPECT_EQ(palette_color(b, 0) + palette_color(b, 1), expected);
        // The palette has 256 entries whatever the map's length, and those beyond the map stay
        // black.
        EXPECT_EQ(palette_color(b, 2), BYTES(3, '\0'));
        jx_bit_free(&b);
        ASSERT_EQ(jx_bit_load_tga(&b, "m.tga", 0), 1);  // map skipped, pixels still right
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(pixels_of(b), BYTES("\x01\x00", 2));
        jx_bit_free(&b);
    }
}

// ---- Loading by extension ----

TEST_F(PcxTgaTest, LoadPicksTheReaderByTheFirstTextFound) {
    // The content is PCX, so picking the PNG reader by the final extension could not load it.
    write_file("flag.pcx.png", pcx_header(8, 1, 1, 1, 1) + "\x05" + "\x0C" + BYTES(768, '\0'));
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load(&b, "flag.pcx.png", 1), 1);  // ".PCX" is tested before ".PNG"
    EXPECT_EQ(b.depth, 8);
    jx_bit_free(&b);
    // Mixed case shows that the extension is matched without regard to case.
    write_file("Shot.Tga", tga_header(2, 1, 1, 24, 0) + "\x01\x02\x03");
    ASSERT_EQ(jx_bit_load(&b, "Shot.Tga", 0), 1);
    EXPECT_EQ(pixels_of(b), BYTES("\x03\x02\x01", 3));
    jx_bit_free(&b);
    EXPECT_TRUE(messages().empty());

    // Other names: 0, no message, the record untouched.
    JX_BITMAP kept{};
    // A marker value: if a refused name cleared or filled the record, w would no longer be 12.
    kept.w = 12;
    write_file("x.bmp", "BM");
    EXPECT_EQ(jx_bit_load(&kept, "x.bmp", 1), 0);
    // Without the dot, "png" is not taken for an extension.
    EXPECT_EQ(jx_bit_load(&kept, "png", 1), 0);
    EXPECT_EQ(kept.w, 12);
    EXPECT_TRUE(messages().empty());

    // JPEG names go to the JPEG reader (test_jpg.cpp), which reports nothing.
    for (const char *name : {"a.jpg", "b.JPEG", "c.jpe"}) EXPECT_EQ(jx_bit_load(&kept, name, 1), 0);
    EXPECT_TRUE(messages().empty());

    // Only the first 255 characters are searched.
    std::string long_name = std::string(252, 'a') + ".png";
    // The name has 256 characters, so the searched part ends in ".pn" and no reader matches.
    EXPECT_EQ(jx_bit_load(&kept, long_name.c_str(), 1), 0);
    EXPECT_TRUE(messages().empty());
}

// ---- Damaged files ----

TEST_F(PcxTgaTest, DamagedPcxFilesAreRefusedWithTheMessage) {
    BYTES palette(768, '\0');
    struct {
        // The version, bit-depth and manufacturer cases carry the full 16 data bytes and 768
        // palette bytes, so a short file cannot be the reason for their refusal. The depth is bits
        // times planes, hence 24 for 8 x 3, and 0 only where the header itself is cut. A width of
        // 17 needs 3 bytes per one-bit plane and is given 2.
        const char *what;
        BYTES file;
        int depth;  // the record keeps the computed depth
    } cases[] = {
        {"short header", pcx_header(8, 1, 4, 4, 4).substr(0, 100), 0},
        {"version 3", pcx_header(8, 1, 4, 4, 4, 3) + BYTES(16, '\0') + palette, 8},
        {"2 bits x 1 plane", pcx_header(2, 1, 4, 4, 4) + BYTES(16, '\0') + palette, 2},
        {"4 bits x 1 plane", pcx_header(4, 1, 4, 4, 4) + BYTES(16, '\0') + palette, 4},
        {"manufacturer 11", BYTES("\x0B") + pcx_header(8, 1, 4, 4, 4).substr(1) + BYTES(16, '\0') + palette, 8},
        {"width 0", pcx_header(8, 1, 0, 4, 4) + palette, 8},
        {"height -5", pcx_header(8, 1, 4, -5, 4) + palette, 8},
        {"width 32768", pcx_header(8, 3, 32768, 1, 32767), 24},
        {"bytes per line below the width", pcx_header(8, 1, 9, 2, 8) + BYTES(18, '\0') + palette, 8},
        {"4 bpp bytes per line below w / 8", pcx_header(1, 4, 17, 1, 2) + BYTES(12, '\0'), 4},
        {"negative bytes per line", pcx_header(8, 3, 4, 1, -4) + BYTES(12, '\0'), 24},
        {"8 bpp without room for the palette", pcx_header(8, 1, 4, 4, 4) + BYTES(100, '\0'), 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must add exactly one message, so those of the case before have to go.
        boxes->messages.clear();
        write_file("bad.pcx", c.file);
        JX_BITMAP b{};
        EXPECT_EQ(jx_bit_load(&b, "bad.pcx", 1), 0);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(b.depth, c.depth);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], "PCX format not supported yet. (File bad.pcx)");
        EXPECT_STREQ(g_error_detail, "PCX format not supported yet. (File bad.pcx)");
    }
    // Runs of length 0 and data of nothing but run bytes: loaded, all 0.
    write_file("zero.pcx", pcx_header(8, 3, 3, 2, 3) + BYTES(4000, '\xC0'));
    JX_BITMAP b{};
    ASSERT_EQ(jx_bit_load(&b, "zero.pcx", 1), 1);
    EXPECT_EQ(pixels_of(b), BYTES(18, '\0'));
    jx_bit_free(&b);
    // The last damaged case left its message behind. A missing file, unlike a damaged one, must
    // return 0 without adding any.
    boxes->messages.clear();
    EXPECT_EQ(jx_bit_load(&b, "missing.pcx", 1), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(PcxTgaTest, DamagedTgaFilesAreRefusedWithTheMessage) {
    struct {
        // Type 9, a run-length picture with a colour map, is refused although types 1 and 10 load.
        // The map of 257 entries comes with all its bytes, so it is the count, one above the
        // palette's 256, that is at fault.
        const char *what;
        BYTES file;
    } cases[] = {
        {"short header", tga_header(2, 2, 2, 24, 0).substr(0, 17)},
        {"image type 3", tga_header(3, 2, 2, 8, 0) + BYTES(4, '\0')},
        {"image type 9", tga_header(9, 2, 2, 8, 0, 2, 24) + BYTES(10, '\0')},
        {"width 0", tga_header(2, 0, 2, 24, 0)},
        {"height -1", tga_header(2, 2, -1, 24, 0)},
        {"width 40000", tga_header(2, 40000, 1, 24, 0)},
        {"pixel depth 7", tga_header(2, 2, 2, 7, 0) + BYTES(4, '\0')},
        {"pixel depth 0", tga_header(2, 2, 2, 0, 0)},
        {"pixel depth 64", tga_header(2, 1, 1, 64, 0) + BYTES(8, '\0')},
        {"colour map of 257 entries", tga_header(1, 2, 1, 8, 0, 257, 24) + BYTES(257 * 3 + 2, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes->messages.clear();
        write_file("bad.tga", c.file);
        JX_BITMAP b{};
        EXPECT_EQ(jx_bit_load(&b, "bad.tga", 1), 0);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], "TGA format not supported yet. (File bad.tga)");
    }
    // Short data and odd maps load, the missing pixels 0.
    struct {
        const char *what;
        BYTES file;
        // With pixels cut short, the lone byte 04 is the blue of pixel 1 and lands in its third
        // place, unlike the partial pixel in a run-length packet. Entries of 255 bits round up to
        // 32 bytes, so two of them cover the 64 bytes of 11 and the pixel is the 01 behind them;
        // rounding down to 31 would give 11.
        BYTES pixels;
    } loads[] = {
        {"pixels cut short", tga_header(2, 2, 2, 24, 0x20) + "\x01\x02\x03\x04",
         BYTES("\x03\x02\x01\x00\x00\x04", 6) + BYTES(6, '\0')},
        {"no pixels at all", tga_header(2, 1, 2, 16, 0), BYTES(4, '\0')},
        {"colour map past the end", tga_header(1, 1, 1, 8, 0, 200, 24) + BYTES(5, '\0'), BYTES(1, '\0')},
        {"colour-map entries of 255 bits", tga_header(1, 1, 1, 8, 0x20, 2, 255) + BYTES(64, '\x11') + "\x01",
         BYTES(1, '\x01')},
        {"RLE header byte only", tga_header(10, 2, 1, 24, 0) + "\x81", BYTES(6, '\0')},
        {"ID field past the end", tga_header(2, 1, 1, 24, 0, 0, 0, 200) + "abc", BYTES(3, '\0')},
    };
    for (const auto &c : loads) {
        SCOPED_TRACE(c.what);
        write_file("short.tga", c.file);
        JX_BITMAP b{};
        ASSERT_EQ(jx_bit_load(&b, "short.tga", 1), 1);
        EXPECT_EQ(pixels_of(b), c.pixels);
        jx_bit_free(&b);
    }
}

}  // namespace
