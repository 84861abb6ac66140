// Text with fonts: UTF-8 decoding against Python's decoder, the text size,
// the drawing modes pixel by pixel, the layout of the scaled modes as the
// rectangles handed to the copy routine, and the cut text buffer.
#include <cstdio>
#include <cstring>
#include <sstream>

#include "engine/bitmap/jx_bit_copy.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_mem.h"
#include "engine/display_state/dsp_state.h"
#include "fonts/font_fixture.h"

namespace {

// The bytes reach the decoder through c_str(), so a case cannot contain a zero byte: the text
// would end there for the decoder but not for Python.
struct UTF_CASE {
    const char *what;
    std::string bytes;
};

std::string hex(const std::string &s) {
    std::string out;
    char b[3];
    // The loop variable must be unsigned. A signed char such as C3 would be widened to a negative
    // int, and its two digits would come out as "ff".
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Python's verdict on each byte string: "1 cp cp ..." when it decodes
// strictly, else "0" and the code points of errors="replace".
std::vector<std::string> python_decode(const std::vector<UTF_CASE> &cases) {
    // The script drops the first letter of each word, decodes strictly to get the verdict, then
    // prints the code points of the replacing decode in decimal. "A" followed by a lone C3 gives
    // "0 65 65533".
    std::string script =
        "import sys\n"
        "for line in sys.stdin.read().split():\n"
        "    b = bytes.fromhex(line[1:])\n"
        "    try:\n"
        "        b.decode('utf-8'); ok = 1\n"
        "    except UnicodeDecodeError:\n"
        "        ok = 0\n"
        "    print(ok, *[ord(c) for c in b.decode('utf-8', 'replace')])\n";
    jx_test_write_file(".", "utf.py", script);
    std::string input;
    // The leading x keeps even an empty byte string visible as a word; split() would drop a blank
    // line and shift the answers against the cases.
    for (const UTF_CASE &c : cases) input += "x" + hex(c.bytes) + "\n";
    jx_test_write_file(".", "utf.txt", input);
    std::vector<std::string> lines;
    // The relative names work because the fixture has made its temporary folder current. If Python
    // cannot be started, no lines come back and the caller sees that the counts differ.
    FILE *p = popen("/usr/bin/python3 utf.py < utf.txt", "r");
    if (!p) return lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        while (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    pclose(p);
    return lines;
}

TEST_F(FontTest, Utf8DecodesAsPythonDoesAndReportsWhatPythonRefuses) {
    config.debug = 1;
    // Some literals are split after an escape because the next character, such as b, 5 or A, is a
    // hex digit and would be taken into it.
    const std::vector<UTF_CASE> cases = {
        {"ascii", "Kelmora"},
        {"two bytes", "\xC3\xA9t\xC3\xA9"},
        {"three bytes",
         "\xE2\x82\xAC"
         "5"},
        {"four bytes", "\xF0\x9F\x98\x80"},
        {"largest", "\xF4\x8F\xBF\xBF"},
        {"lone continuation",
         "a\x80"
         "b"},
        {"overlong two", "\xC0\xAF"},
        {"overlong C1",
         "\xC1\xBF"
         "x"},
        {"overlong three", "\xE0\x80\xAF"},
        {"overlong four", "\xF0\x80\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80"},
        {"FF",
         "\xFF"
         "A"},
        {"cut two at end", "A\xC3"},
        {"cut three at end", "\xE2\x82"},
        {"cut four at end", "\xF0\x9F\x98"},
        {"cut then ascii",
         "\xE2\x82"
         "A"},
        {"lead then lead", "\xC3\xC3\xA9"},
    };
    std::vector<std::string> want = python_decode(cases);
    // A missing interpreter skips the test; a wrong answer from the decoder can still only fail
    // it.
    if (want.size() != cases.size()) GTEST_SKIP() << "python3 not found";
    for (size_t i = 0; i < cases.size(); i++) {
        boxes->messages.clear();
        // A null buffer with capacity 0 makes the function allocate one under JX_FONT_UTF_GROW.
        // The test owns it and frees it after each case.
        uint32_t *buf = nullptr, cap = 0;
        int32_t n = jx_font_utf_8_to_unicode(&buf, &cap, cases[i].bytes.c_str(), JX_FONT_UTF_GROW | JX_FONT_UTF_UTF8);
        std::ostringstream got;
        // The line is built in the script's format: a report counts as Python's refusal, then the
        // codes follow in decimal. One comparison thus checks both the verdict and the replacement
        // characters.
        got << (reports().empty() ? 1 : 0);
        for (int32_t k = 0; k < n; k++) got << " " << buf[k];
        EXPECT_EQ(got.str(), want[i]) << cases[i].what;
        ASSERT_NE(buf, nullptr);
        // The result counts the codes without the closing 0, which must stand right after them.
        EXPECT_EQ(buf[n], 0u) << cases[i].what;
        if (!reports().empty()) {
            EXPECT_NE(reports()[0].find("is an invalid UTF-8 code"), std::string::npos);
            EXPECT_NE(reports()[0].find("The string isn't UTF-8 compliant"), std::string::npos);
        }
        jx_mem_free(buf);
    }
}

TEST_F(FontTest, Utf8FlagsBytesAndFixedBuffer) {
    uint32_t *buf = nullptr, cap = 0;
    // With options 3 the two bytes decode to one code, E9. With options 1 each byte becomes a code
    // of its own, C3 and A9. The second call is given the buffer and capacity of the first.
    ASSERT_EQ(jx_font_utf_8_to_unicode(&buf, &cap, "\xC3\xA9", 3), 1);
    EXPECT_EQ(buf[0], 0xE9u);
    ASSERT_EQ(jx_font_utf_8_to_unicode(&buf, &cap, "\xC3\xA9", 1), 2);
    EXPECT_EQ(buf[0], 0xC3u);
    EXPECT_EQ(buf[1], 0xA9u);
    jx_mem_free(buf);
    uint32_t fixed[3] = {9, 9, 9};
    uint32_t *p = fixed, fixed_cap = 3;
    // Of four characters two are kept, since the third slot is needed for the terminator; p still
    // pointing at fixed shows that the buffer was not replaced.
    EXPECT_EQ(jx_font_utf_8_to_unicode(&p, &fixed_cap, "ABCD", 0), 2) << "a fixed buffer keeps room for the 0";
    EXPECT_EQ(fixed[2], 0u);
    EXPECT_EQ(p, fixed);
}

// Loads the 4-character 8 x 8 font "ABCD" of the given depth.
void load_abcd(FontTest *t, JX_FONT *font, int depth, uint8_t options) {
    t->sheet(depth == 8 ? "d.pcx" : "d.tga", {4, 1, 8, depth});
    t->write("font/d.fnt", font_file(1, 8, depth == 8 ? "d.pcx" : "d.tga", {"ABCD"}));
    // A failed ASSERT returns from this helper only, so the calling test carries on after it.
    ASSERT_EQ(jx_font_load(font, "font\\d.fnt", options), 1);
}

// The expected destination: each character's source rectangle copied to its
// pen position, within the area's width.
struct PLACED {
    // For example {1, 9, 3, 19} draws B without its blank first column: sheet columns 9 to 11 go
    // to destination columns 19 to 21.
    int k;         // character index in the sheet
    int src_x, w;  // source columns (sheet coordinates) and width drawn
    int dst_x;
};

std::string expected_pixels(int depth, int dw, int dh, const std::vector<PLACED> &placed, bool transparent,
                            uint8_t background) {
    SHEET s{4, 1, 8, depth};
    int bpp = depth / 8;
    std::string out(static_cast<size_t>(dw) * dh * bpp, static_cast<char>(background));
    for (const PLACED &p : placed)
        for (int y = 0; y < 8 && y < dh; y++)
            for (int x = 0; x < p.w && p.dst_x + x < dw; x++) {
                uint8_t v = sheet_pixel(s, p.src_x + x, y);
                // Colour 0 is the key: in transparent mode such a pixel keeps the background byte
                // already in out.
                if (transparent && v == 0) continue;
                size_t at = (static_cast<size_t>(y) * dw + p.dst_x + x) * bpp;
                if (depth == 8) {
                    out[at] = static_cast<char>(v);
                } else {
                    // This must match how FontTest::sheet paints 32-bpp pictures: D has index 4,
                    // so its grey is 40 with alpha 255.
                    out[at] = out[at + 1] = out[at + 2] = static_cast<char>(v * 10);
                    out[at + 3] = static_cast<char>(v ? 255 : 0);
                }
            }
    return out;
}

TEST_F(FontTest, FixedAndProportionalTextDrawnPixelExactAtBothDepths) {
    for (int depth : {8, 32}) {
        SCOPED_TRACE(depth);
        load_abcd(this, &font, depth, JX_FONT_LOAD_BOXES);
        JX_BITMAP dst{};
        JX_RECT size{0, 0, 40, 8};
        ASSERT_EQ(jx_bit_alloc(&dst, &size, static_cast<uint8_t>(depth)), 1);
        // Fixed cells, natural size, no area: cells 9 pixels apart; "Z" is the space.
        EXPECT_EQ(jx_font_printf(&font, &dst, nullptr, 0, "%s", "ABZD"), 36);
        // The list has no entry for "Z": the space fills columns 18 to 25 with empty pixels, equal
        // to the background of 0. The 36 returned is 4 * (8 + 1), so the gap after the last
        // character counts.
        EXPECT_EQ(bitmap_bytes(dst),
                  expected_pixels(depth, 40, 8, {{0, 0, 8, 0}, {1, 8, 8, 9}, {3, 24, 8, 27}}, false, 0));
        // Transparent over a background: the key pixels leave it (the 32-bpp
        // member copies alpha 0 as it stands).
        std::memset(dst.pixels, 7, bitmap_bytes(dst).size());
        EXPECT_EQ(jx_font_printf(&font, &dst, nullptr, JX_FONT_TRANSPARENT, "AB"), 18);
        // The last two arguments differ by depth only in effect: at 8 bpp the 7s show through the
        // empty pixels, at 32 bpp those pixels are overwritten.
        std::string want = expected_pixels(depth, 40, 8, {{0, 0, 8, 0}, {1, 8, 8, 9}}, depth == 8, 7);
        EXPECT_EQ(bitmap_bytes(dst), want);
        // Proportional and centred: "AB" is 3 + 4 = 7 wide, so it starts at (40 - 7) / 2.
        std::memset(dst.pixels, 0, bitmap_bytes(dst).size());
        EXPECT_EQ(jx_font_printf(&font, &dst, nullptr, JX_FONT_PROPORTIONAL | JX_FONT_CENTER, "AB"), 23);
        // Integer division gives 33 / 2 = 16. A takes columns 16 and 17, B starts after a gap at
        // 19, and the pen ends at 16 + 7 = 23, the value returned. The source starts at 1 and 9
        // because proportional mode leaves out the blank columns.
        EXPECT_EQ(bitmap_bytes(dst), expected_pixels(depth, 40, 8, {{0, 1, 2, 16}, {1, 9, 3, 19}}, false, 0));
        // Into an area: the width left cuts the last character.
        std::memset(dst.pixels, 0, bitmap_bytes(dst).size());
        JX_RECT area{5, 0, 12, 8};
        EXPECT_EQ(jx_font_printf(&font, &dst, &area, 0, "AB"), 18);
        // The area ends at column 5 + 12 = 17 and B starts at 5 + 9 = 14, so 3 of its columns fit.
        // The result stays 18: it neither shrinks with the cut nor includes the area's x.
        EXPECT_EQ(bitmap_bytes(dst), expected_pixels(depth, 40, 8, {{0, 0, 8, 5}, {1, 8, 3, 14}}, false, 0));
        jx_bit_free(&dst);
        jx_font_free(&font);
    }
}

TEST_F(FontTest, TextSizeAndAreasThatDrawNothing) {
    sheet("w.pcx", {3, 1, 32, 8});
    write("font/w.fnt", font_file(1, 32, "w.pcx", {"ABC"}));
    ASSERT_EQ(jx_font_load(&font, "font\\w.fnt", JX_FONT_LOAD_BOXES), 1);
    JX_RECT r{1, 2, 3, 4};
    // The size is 32 + 1 + 32: fixed mode leaves out the gap after the last character, although
    // jx_font_printf counts it.
    EXPECT_EQ(jx_font_text_size(&font, "AB", &r, 0), 65);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.w, 65);
    EXPECT_EQ(r.h, 32);
    EXPECT_EQ(jx_font_text_size(&font, "AB", nullptr, JX_FONT_NO_GAP), 64);
    // Here the gap after the last character is included, so "AB" measures 7 and not 6.
    EXPECT_EQ(jx_font_text_size(&font, "AB", nullptr, JX_FONT_PROPORTIONAL), 2 + 1 + 3 + 1);
    EXPECT_EQ(jx_font_text_size(&font, "", &r, 0), 0);
    EXPECT_EQ(jx_font_text_size(nullptr, "AB", &r, 0), 0);

    JX_BITMAP dst{};
    JX_RECT size{0, 0, 100, 40};
    ASSERT_EQ(jx_bit_alloc(&dst, &size, 8), 1);
    // The first two areas are empty. The others only touch an edge of the 100x40 bitmap from
    // outside; for instance x = -10 with width 10 ends just before column 0.
    const JX_RECT nothing[] = {{0, 0, 0, 10},    {0, 0, 10, 0},   {100, 0, 10, 10},
                               {-10, 0, 10, 10}, {0, 40, 10, 10}, {0, -10, 10, 10}};
    for (const JX_RECT &a : nothing) EXPECT_EQ(jx_font_printf(&font, &dst, &a, 0, "A"), 0) << a.x << "," << a.y;
    EXPECT_EQ(jx_font_printf(&font, &dst, nullptr, 0, "%s", ""), 0);
    EXPECT_EQ(jx_font_printf(&font, nullptr, nullptr, 0, "A"), 0);
    jx_bit_free(&dst);
}

// record_copy can reach its results only through these globals, so they must be emptied before
// each case.
std::vector<JX_RECT> g_dst_rects, g_src_rects;
std::vector<uint16_t> g_copy_flags;
// This stands in for the display's copy routine and draws nothing. The rectangles are stored by
// value, so they stay valid after the caller's own are gone.
void record_copy(JX_BITMAP *, JX_BITMAP *, const JX_RECT *d, const JX_RECT *s, uint16_t flags) {
    g_dst_rects.push_back(*d);
    g_src_rects.push_back(*s);
    g_copy_flags.push_back(flags);
}

std::vector<int> widths() {
    std::vector<int> w;
    for (const JX_RECT &r : g_dst_rects) w.push_back(r.w);
    return w;
}

TEST_F(FontTest, ScaledLayoutSpreadsTheRemainderAsWorkedOut) {
    load_abcd(this, &font, 8, JX_FONT_LOAD_BOXES);
    JX_BITMAP dst{};
    JX_RECT size{0, 0, 200, 20};
    ASSERT_EQ(jx_bit_alloc(&dst, &size, 8), 1);
    // Both settings are needed for the scaled copies to arrive at record_copy; TearDown clears
    // them again.
    jx_dsp_ready = 1;
    jx_dsp_copy_routine = record_copy;
    struct CASE {
        uint32_t flags;
        uint16_t area_w, area_h;
        const char *text;
        std::vector<int> widths;
    };
    // In the first case 10 gaps leave 125 - 10 = 115 pixels for 10 characters: 11 each and 5 over,
    // given to every other one. In the second 93 remain, 9 each and 3 over, which go to the last
    // three. With the aspect kept, height 16 doubles the 8-pixel cell to 16, a width of 15 plus
    // the gap.
    const CASE cases[] = {
        {JX_FONT_SCALE, 125, 8, "ABCDABCDAB", {12, 11, 12, 11, 12, 11, 12, 11, 12, 11}},
        {JX_FONT_SCALE, 103, 8, "ABCDABCDAB", {9, 9, 9, 9, 9, 9, 9, 10, 10, 10}},
        {JX_FONT_SCALE | JX_FONT_NO_GAP, 100, 8, "ABCDABCDAB", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {JX_FONT_SCALE | JX_FONT_KEEP_ASPECT, 200, 16, "AB", {15, 15}},
        // Proportional: factor 7 / 70 in 16.16; R = 70 - 2 - 50 + 1 exceeds n, so s = 0 spreads nothing.
        {JX_FONT_SCALE | JX_FONT_PROPORTIONAL, 70, 8, "AB", {20, 30}},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(std::to_string(c.area_w) + " " + c.text);
        g_dst_rects.clear();
        g_src_rects.clear();
        g_copy_flags.clear();
        JX_RECT area{0, 0, c.area_w, c.area_h};
        jx_font_printf(&font, &dst, &area, c.flags, "%s", c.text);
        EXPECT_EQ(widths(), c.widths);
        // Each character must start where the widths and gaps before it end, so a rounding error
        // in one position shows up at its index.
        int pen = 0, gap = c.flags & JX_FONT_NO_GAP ? 0 : 1;
        for (size_t i = 0; i < g_dst_rects.size(); i++) {
            EXPECT_EQ(g_dst_rects[i].x, pen) << i;
            EXPECT_EQ(g_dst_rects[i].h, c.area_h);
            EXPECT_TRUE(g_copy_flags[i] & JX_BIT_COPY_SCALE);
            pen += g_dst_rects[i].w + gap;
        }
        // The two excluded modes may leave room at the right: keeping the aspect uses 2 * 16 = 32
        // of 200 pixels, and the proportional case 20 + 1 + 30 + 1 = 52 of 70.
        if (!(c.flags & (JX_FONT_KEEP_ASPECT | JX_FONT_PROPORTIONAL))) {
            EXPECT_EQ(pen, c.area_w) << "the characters and their gaps fill the area";
        }
    }
    jx_bit_free(&dst);
}

TEST_F(FontTest, LongTextIsCutAtTheBufferWithErrorTen) {
    config.debug = 1;
    load_abcd(this, &font, 8, 0);
    JX_BITMAP dst{};
    JX_RECT size{0, 0, 100, 8};
    ASSERT_EQ(jx_bit_alloc(&dst, &size, 8), 1);
    // Old messages are dropped so that the first report checked below comes from the long text.
    boxes->messages.clear();
    std::string longer(300, 'A');
    // A text that is cut is still drawn, so the width returned stays above 0 even though the error
    // is raised.
    EXPECT_GT(jx_font_printf(&font, &dst, nullptr, 0, "%s", longer.c_str()), 0);
    EXPECT_EQ(g_error_code, JX_FONT_ERR_TOO_LONG);
    ASSERT_FALSE(reports().empty());
    EXPECT_NE(reports()[0].find("The formatted text is too long and has been cut"), std::string::npos);
    // Measuring goes over all 300 characters: 300 * 9 - 1 = 2699, again without the gap after the
    // last one.
    EXPECT_EQ(jx_font_text_size(&font, longer.c_str(), nullptr, 0), 300 * 9 - 1) << "the size is not cut";
    jx_bit_free(&dst);
}

}  // namespace
