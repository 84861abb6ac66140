// The font loader: the character table, sharing of bitmaps, the error codes
// with their texts, the hostile files it refuses, animated characters.
#include <cstring>

#include "engine/bitmap/jx_anim.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_mem.h"
#include "fonts/font_fixture.h"
#include "support/flic_writer.h"

namespace {

// jx_font_find_char returns an index counted from 1 and falls back to the default character for a
// code the font lacks. Comparing the code found with the one asked for tells the two apart: 'Z' in
// a font of A, B and C finds the space, code 32, and gives a null pointer here.
const JX_FONT_ENTRY *entry(const JX_FONT &f, uint32_t code) {
    int32_t i = jx_font_find_char(&f, code);
    return i >= 1 && i <= f.count && f.chars[i - 1].code == code ? &f.chars[i - 1] : nullptr;
}

TEST_F(FontTest, RowOfThreeTakesCellsInTurnAndOnlyTheFirstOwnsThePicture) {
    // The count is taken before the sheet is drawn, so the comparison at the end covers the
    // fixture's own bitmap as well as the font.
    uint32_t before = jx_mem_get_used();
    sheet("abc.pcx", {3, 1, 32, 8});
    write("font/abc.fnt", font_file(1, 32, "abc.pcx", {"ABC"}));
    ASSERT_EQ(jx_font_load(&font, "font\\abc.fnt", 0), 1);
    EXPECT_STREQ(font.name, "Test");
    EXPECT_EQ(font.count, 4);  // A, B, C and the space the loader adds
    // Each cell is 32 wide and the characters take them from left to right, so B starts at 32 and
    // C at 64.
    const int16_t xs[] = {0, 32, 64};
    for (int k = 0; k < 3; k++) {
        const JX_FONT_ENTRY *e = entry(font, 'A' + k);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->chr->frame_count, 1);
        const JX_CHAR_DATA &f = e->chr->frames[0];
        EXPECT_EQ(f.cell.x, xs[k]);
        EXPECT_EQ(f.cell.w, 32);
        // The three frames point to one bitmap and only A's frame is marked as its owner, which
        // lets the font release the shared picture exactly once.
        EXPECT_EQ(f.owns_bitmap, k == 0 ? 1 : 0);
        EXPECT_EQ(f.bitmap, entry(font, 'A')->chr->frames[0].bitmap);
    }
    // A code point the font lacks is the space, the default character.
    EXPECT_EQ(jx_font_find_char(&font, 'Z'), jx_font_find_char(&font, ' '));
    // default_char counts from 1 like the result of jx_font_find_char, hence the subtraction
    // before it indexes chars.
    EXPECT_EQ(font.chars[font.default_char - 1].code, 32u);
    jx_font_free(&font);
    EXPECT_EQ(font.cell_w, 0);
    EXPECT_EQ(jx_mem_get_used(), before) << "the font leaves nothing allocated";
}

// In "ABAC" the first A takes column 0 and B column 8. The second A is reported and skipped
// without using up a cell, so C gets column 16, not 24.
TEST_F(FontTest, DuplicateRaisesSixAndTheCellDoesNotMoveOn) {
    config.debug = 1;
    sheet("dup.pcx", {4, 1, 8, 8});
    write("font/dup.fnt", font_file(1, 8, "dup.pcx", {"ABAC"}));
    ASSERT_EQ(jx_font_load(&font, "font\\dup.fnt", 0), 1);
    EXPECT_EQ(entry(font, 'C')->chr->frames[0].cell.x, 16) << "C takes the cell the duplicate did not use";
    auto r = reports();
    // Two reports are needed at least: the first names the duplicate character, and the last sums
    // up the whole load.
    ASSERT_GE(r.size(), 2u);
    EXPECT_NE(r[0].find("A character is defined more than once in the font"), std::string::npos);
    EXPECT_NE(r[0].find("\nA"), std::string::npos) << r[0];
    EXPECT_NE(r.back().find("Some characters couldn't be loaded"), std::string::npos);
}

// A result of 0 means the file is refused outright, while 1 means a font was loaded although an
// error was raised. code is compared with g_error_code after the load, and text must occur in the
// last report.
struct LOAD_CASE {
    const char *what;
    const char *fnt;  // NULL: no file at all
    int result;
    int32_t code;
    const char *text;
};

// The cases share one 24x8 picture and, where they have a file, overwrite the same case.fnt. Each
// one therefore has to leave font and the message list ready for the next.
TEST_F(FontTest, RefusedFilesRaiseTheirCodeWithItsText) {
    config.debug = 1;
    sheet("s.pcx", {3, 1, 8, 8});
    // Four characters of width 8 need 32 columns, but s.pcx has 24, so the cell of D falls
    // outside. The text is used twice: as a case, and after the loop for the wording of the size
    // report.
    const char *const row_too_long =
        "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=1\n"
        "\n[File001]\nName=s.pcx\nType=1\nNumLines=1\nLine001=ABCD\n";
    // Faults in the properties block, including a palette that cannot be loaded, refuse the font
    // with code 2 or 4. Faults in a file section cost only characters: the load returns 1 with
    // code 5.
    const LOAD_CASE cases[] = {
        {"no file", nullptr, 0, 1, "Couldn't find the font file"},
        {"no name", "[Font Properties]\nWidth=8\nHeight=8\nNumFiles=1\n", 0, 2, "Invalid font file format"},
        {"no width", "[Font Properties]\nName=x\nHeight=8\nNumFiles=1\n", 0, 2, "Invalid font file format"},
        {"width 0", "[Font Properties]\nName=x\nWidth=0\nHeight=8\nNumFiles=1\n", 0, 2, "Invalid font file format"},
        {"height 40000", "[Font Properties]\nName=x\nWidth=8\nHeight=40000\nNumFiles=1\n", 0, 2,
         "Invalid font file format"},
        {"no file count", "[Font Properties]\nName=x\nWidth=8\nHeight=8\n", 0, 2, "Invalid font file format"},
        {"palette missing", "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=1\nPalette=none.pal\n", 0, 4,
         "Couldn't load the font palette"},
        {"cell outside picture", row_too_long, 1, 5, "Some characters couldn't be loaded"},
        {"rows past picture",
         "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=1\n"
         "\n[File001]\nName=s.pcx\nType=1\nNumLines=2\nLine001=ABC\nLine002=DEF\n",
         1, 5, "Some characters couldn't be loaded"},
        {"NumLines in the millions",
         "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=1\n"
         "\n[File001]\nName=s.pcx\nType=1\nNumLines=177777777\nLine001=ABC\n",
         1, 5, "Some characters couldn't be loaded"},
        {"NumLines 0",
         "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=1\n"
         "\n[File001]\nName=s.pcx\nType=1\nNumLines=0\n",
         1, 5, "Some characters couldn't be loaded"},
        {"type 3",
         "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=1\n"
         "\n[File001]\nName=s.pcx\nType=3\nNumLines=1\nLine001=ABC\n",
         1, 5, "Some characters couldn't be loaded"},
        {"missing picture",
         "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=1\n"
         "\n[File001]\nName=gone.pcx\nType=1\nNumLines=1\nLine001=ABC\n",
         1, 5, "Some characters couldn't be loaded"},
    };
    for (const LOAD_CASE &c : cases) {
        // Without this, a case that raised no report could pass on the last one of the case before
        // it.
        boxes->messages.clear();
        if (c.fnt) write("font/case.fnt", c.fnt);
        const char *name = c.fnt ? "font\\case.fnt" : "font\\nothing.fnt";
        EXPECT_EQ(jx_font_load(&font, name, 0), c.result) << c.what;
        EXPECT_EQ(g_error_code, c.code) << c.what;
        EXPECT_STREQ(jx_error_module_name(g_error_module), "Font") << c.what;
        auto r = reports();
        ASSERT_FALSE(r.empty()) << c.what;
        // The last report is the one to check, since detail reports about single characters or
        // pictures can come before it.
        EXPECT_NE(r.back().find(c.text), std::string::npos) << c.what << ": " << r.back();
        // A refused font must look empty, with no cell width and no name. A font that was accepted
        // still finds a space even when its only section gave no characters.
        if (c.result == 0) {
            EXPECT_EQ(font.cell_w, 0) << c.what;
            EXPECT_EQ(font.name, nullptr) << c.what;
        } else {
            EXPECT_NE(jx_font_find_char(&font, ' '), 0) << c.what;
        }
        // The free runs after refused loads too, so jx_font_free has to accept the emptied font a
        // refusal leaves behind.
        jx_font_free(&font);
    }
    // The size check of a picture too narrow for its row (shown under the debug flag).
    write("font/case.fnt", row_too_long);
    boxes->messages.clear();
    ASSERT_EQ(jx_font_load(&font, "font\\case.fnt", 0), 1);
    jx_font_free(&font);
    auto r = reports();
    ASSERT_GE(r.size(), 2u);
    EXPECT_NE(r[0].find("The size of the bitmap is smaller than the size of the character"), std::string::npos);
    EXPECT_NE(r[0].find("Bitmap font\\case.fnt [File001] is 24x8, and characters \"ABCD\" are 32x8"), std::string::npos)
        << r[0];
    // A null font is refused with a report, but the error code ends up as 0, unlike the refusals
    // in the table.
    EXPECT_EQ(jx_font_load(nullptr, "font\\case.fnt", 0), 0);
    EXPECT_EQ(g_error_code, 0);
    EXPECT_NE(reports().back().find("Invalid font pointer"), std::string::npos);
}

// The first section has no Type line. The second is well formed, yet D must be absent from the
// font, which shows that loading stopped at the first section instead of skipping it.
TEST_F(FontTest, MissingTypeStopsEveryLaterSection) {
    sheet("s.pcx", {3, 1, 8, 8});
    write("font/t.fnt",
          "[Font Properties]\nName=x\nWidth=8\nHeight=8\nNumFiles=2\n"
          "\n[File001]\nName=s.pcx\nNumLines=1\nLine001=ABC\n"
          "\n[File002]\nName=s.pcx\nType=1\nNumLines=1\nLine001=DEF\n");
    ASSERT_EQ(jx_font_load(&font, "font\\t.fnt", 0), 1);
    EXPECT_EQ(g_error_code, JX_FONT_ERR_SOME_CHARS);
    EXPECT_EQ(entry(font, 'D'), nullptr);
    EXPECT_EQ(font.count, 1) << "only the space";
}

TEST_F(FontTest, TypeTwoVersionTwoMapAndPaletteFile) {
    sheet("big.pcx", {3, 1, 8, 8});
    sheet("small.pcx", {2, 1, 4, 8});
    // A palette is 256 entries of three bytes, 768 in all. Byte 3 * 7 = 21 is the first component
    // of entry 7.
    std::string pal(768, '\0');
    pal[3 * 7] = 70;
    // The 100 bytes in front shift the palette, so a loader reading from the start of the file
    // would find 'x', 120, at byte 21 and not 70.
    write("font/p.pal", std::string(100, 'x') + pal);
    // The bytes C3 A9 are one character, E9, and must use one cell. The literal is split before
    // "C" because C is a hex digit and would otherwise be read as part of the escape. The map asks
    // for C9 to show E9's picture and for Q to show Z's.
    write("font/v2.fnt",
          "[Font Properties]\nName=Two\nVersion=2\nWidth=8\nHeight=8\nNumFiles=2\nPalette=p.pal\n"
          "\n[File000001]\nName=big.pcx\nType=1\nNumLines=1\nLine001=A\xC3\xA9"
          "C\n"
          "\n[File000002]\nName=small.pcx\nType=2\nWidth=4\nHeight=4\nNumLines=1\nLine001=xy\n"
          "\n[Character Properties]\nMapSrc=\xC3\x89Q\nMapDst=\xC3\xA9Z\n");
    ASSERT_EQ(jx_font_load(&font, "font\\v2.fnt", 0), 1);
    EXPECT_EQ(font.version, 2u);
    ASSERT_NE(font.palette, nullptr);
    EXPECT_EQ(font.palette->colors[21], 70) << "the last 768 bytes of the palette file";
    const JX_FONT_ENTRY *e = entry(font, 0xE9);
    ASSERT_NE(e, nullptr);
    // The second cell starts at column 8, so the two bytes were counted as one character.
    EXPECT_EQ(e->chr->frames[0].cell.x, 8);
    const JX_FONT_ENTRY *y = entry(font, 'y');
    ASSERT_NE(y, nullptr);
    // The type 2 section brings its own 4x4 cell size, so y starts at 4 although the font's cells
    // are 8 wide.
    EXPECT_EQ(y->chr->frames[0].cell.x, 4);
    EXPECT_EQ(y->chr->frames[0].cell.w, 4);
    const JX_FONT_ENTRY *mapped = entry(font, 0xC9);
    ASSERT_NE(mapped, nullptr);
    // A mapped entry borrows the character data of its target. owns must be 0, or freeing the font
    // would release the same data twice.
    EXPECT_EQ(mapped->owns, 0u);
    EXPECT_EQ(mapped->chr, e->chr);
    EXPECT_EQ(entry(font, 'Q'), nullptr) << "Z is not in the font, so Q is not mapped";
    // The table is in strictly rising order of code, which also rules out two entries for one
    // code. Pairs are compared, so the loop stops one short of count.
    for (int32_t i = 1; i < font.count; i++) EXPECT_LT(font.chars[i - 1].code, font.chars[i].code);
}

TEST_F(FontTest, GlyphBoxesAndAnEmptyCellDrawnAsASpace) {
    SHEET s{4, 1, 8, 8};
    // The row names a third character whose cell is empty.
    write("font/g.fnt", font_file(1, 8, "g.pcx", {"ABC"}));
    JX_BITMAP b{};
    JX_RECT size{0, 0, 32, 8};
    ASSERT_EQ(jx_bit_alloc(&b, &size, 8), 1);
    // Only columns 0 to 15 are painted, the cells of A and B. Cell C, columns 16 to 23, stays as
    // jx_bit_alloc left it, and the test counts on zeros there.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) b.pixels[y * 32 + x] = sheet_pixel(s, x, y);
    b.palette = jx_pal_alloc(nullptr, 256, JX_PAL_OPT_RGB | JX_PAL_OPT_GRAY);
    ASSERT_EQ(jx_bit_save(&b, "font\\g.pcx", nullptr, 0), 1);
    jx_bit_free(&b);
    ASSERT_EQ(jx_font_load(&font, "font\\g.fnt", JX_FONT_LOAD_BOXES), 1);
    JX_FONT_CHAR_BOXES a{}, c{}, sp{};
    ASSERT_NE(jx_font_get_char(&font, 'A', 1, &a), nullptr);
    // A is a bar in columns 1 and 2, rows 1 to 6. glyph narrows only the width and keeps all 8
    // rows, while box2 follows the visible rows too: y = 1, height 6.
    EXPECT_EQ(a.glyph.x, 1);
    EXPECT_EQ(a.glyph.w, 2);
    EXPECT_EQ(a.glyph.h, 8) << "the visible columns over the cell's height";
    EXPECT_EQ(a.box2.y, 1);
    EXPECT_EQ(a.box2.h, 6);
    ASSERT_NE(jx_font_get_char(&font, 'C', 1, &c), nullptr);
    // The box still starts at C's own cell, column 16; only the width is taken from the space.
    EXPECT_EQ(c.glyph.x, 16);
    EXPECT_EQ(c.glyph.w, 4) << "an empty cell gets the space's box";
    ASSERT_NE(jx_font_get_char(&font, ' ', 1, &sp), nullptr);
    EXPECT_EQ(sp.glyph.w, 4);
    EXPECT_EQ(sp.glyph.h, 8);
}

// A 3-frame FLIC whose frame f paints an 8 x 8 block of colour 10 + f.
std::string three_frame_flic() {
    std::vector<FLIC_FRAME> frames;
    std::string pal;
    // Entry i is (i, 0, 255 - i), so each index can be told from its colour; the third byte of
    // entry 11 is 244.
    for (int i = 0; i < 256; i++) pal += std::string{static_cast<char>(i), 0, static_cast<char>(255 - i)};
    for (int f = 0; f < 3; f++) {
        std::string px(8 * 8, '\0');
        // Frame f fills rows 1 to 6 and columns 1 to 3 + f, so the bar is 3, 4 and then 5 pixels
        // wide.
        for (int y = 1; y < 7; y++)
            for (int x = 1; x < 2 + f + 2; x++) px[y * 8 + x] = static_cast<char>(10 + f);
        FLIC_FRAME fr;
        // Only the first frame carries a palette, so later frames have to keep the colours set
        // there.
        if (f == 0) fr.push_back({JX_FLIC_COLOR_256, flic_palette(0, pal)});
        fr.push_back({JX_FLIC_BYTE_RUN, flic_brun(8, 8, px)});
        frames.push_back(fr);
    }
    return flic_file(JX_FLC_MAGIC, 8, 8, 10, frames);
}

TEST_F(FontTest, AnimatedCharacterHasThreeFramesThatWrap) {
    uint32_t before = jx_mem_get_used();
    write("font/anim.flc", three_frame_flic());
    write("font/a.fnt",
          "[Font Properties]\nName=Anim\nWidth=8\nHeight=8\nNumFiles=1\n"
          "\n[File001]\nName=anim.flc\nType=4\nNumLines=1\nLine001=A\n");
    ASSERT_EQ(jx_font_load(&font, "font\\a.fnt", JX_FONT_LOAD_FRAMES), 1);
    const JX_FONT_ENTRY *e = entry(font, 'A');
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->chr->frame_count, 3);
    // Frames count from 1 and wrap after the last: frame 4 gives (4 - 1) % 3 = 0, the first
    // picture again.
    for (int f = 1; f <= 4; f++) {
        JX_BITMAP *b = jx_font_get_char(&font, 'A', static_cast<int16_t>(f), nullptr);
        ASSERT_NE(b, nullptr);
        int shown = (f - 1) % 3;
        EXPECT_EQ(b->pixels[1 * 8 + 1], 10 + shown) << "frame " << f;
        // Column 4 + shown is the first one right of that frame's bar, so a neighbouring wider
        // frame shown by mistake is caught.
        EXPECT_EQ(b->pixels[1 * 8 + 4 + shown], 0) << "frame " << f;
        ASSERT_NE(b->palette, nullptr);
        EXPECT_EQ(b->palette->colors[3 * 11 + 2], 244);
    }
    // Frame 0 is accepted and gives the same bitmap as frame 1.
    EXPECT_EQ(jx_font_get_char(&font, 'A', 0, nullptr), jx_font_get_char(&font, 'A', 1, nullptr));
    jx_font_free(&font);
    EXPECT_EQ(jx_mem_get_used(), before);

    // The region as the box of every visible pixel over all frames (type 5, sizes 0).
    write("font/b.fnt",
          "[Font Properties]\nName=Anim\nWidth=8\nHeight=8\nNumFiles=1\n"
          "\n[File001]\nName=anim.flc\nType=5\nNumLines=1\nLine001=A\n");
    ASSERT_EQ(jx_font_load(&font, "font\\b.fnt", JX_FONT_LOAD_FRAMES), 1);
    JX_BITMAP *b = jx_font_get_char(&font, 'A', 3, nullptr);
    ASSERT_NE(b, nullptr);
    // The widest bar, in the third frame, reaches from column 1 to 5, and the bars fill rows 1 to
    // 6, so the common region is 5x6.
    EXPECT_EQ(b->w, 5);
    EXPECT_EQ(b->h, 6);
    jx_font_free(&font);

    // Without option 4 the second frame is a duplicate; a region past the frame is clipped.
    write("font/c.fnt",
          "[Font Properties]\nName=Anim\nWidth=8\nHeight=8\nNumFiles=1\n"
          "\n[File001]\nName=anim.flc\nType=5\nX=4\nY=4\nWidth=100\nHeight=100\nNumLines=1\nLine001=A\n");
    ASSERT_EQ(jx_font_load(&font, "font\\c.fnt", 0), 1);
    // The load still returns 1, but the error code tells that something was left out, and the
    // character keeps a single frame.
    EXPECT_EQ(g_error_code, JX_FONT_ERR_SOME_CHARS);
    b = jx_font_get_char(&font, 'A', 1, nullptr);
    ASSERT_NE(b, nullptr);
    // The region starts at column 4 of an 8-pixel frame, so of the 100 columns asked for 8 - 4 = 4
    // remain.
    EXPECT_EQ(b->w, 4);
    EXPECT_EQ(entry(font, 'A')->chr->frame_count, 1);
    jx_font_free(&font);

    // A corner and size whose sums pass the integer range are clipped, not wrapped.
    write("font/d.fnt",
          "[Font Properties]\nName=Anim\nWidth=8\nHeight=8\nNumFiles=1\n"
          "\n[File001]\nName=anim.flc\nType=5\nX=4\nY=4\nWidth=2147483000\nHeight=2147483000\nNumLines=1\n"
          "Line001=A\n"
          "\n[File002]\nName=anim.flc\nType=4\nNumLines=2000000000\nLine001=B\n");
    ASSERT_EQ(jx_font_load(&font, "font\\d.fnt", 0), 1);
    b = jx_font_get_char(&font, 'A', 1, nullptr);
    ASSERT_NE(b, nullptr);
    // The huge width must end at the same 4 columns as the width of 100 did.
    EXPECT_EQ(b->w, 4);
    jx_font_free(&font);
    // before dates from the start of the test, so this covers all four fonts, with and without
    // clipping.
    EXPECT_EQ(jx_mem_get_used(), before);
}

}  // namespace
