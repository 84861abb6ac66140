// jx_fontgen: renders characters of a TrueType font into a grid of equal
// cells, as an 8-bit grey coverage picture (binary PGM). The content tools
// turn the grid into the game's font pictures and font files.
//
//   jx_fontgen FONT.ttf PIXELS CELL_W CELL_H COLUMNS CHARS.txt OUT.pgm
//
// CHARS.txt holds the characters in UTF-8, cell after cell, left to right
// and top to bottom. Each glyph is centred across its cell and stands on one
// baseline for the whole font. Exit code 0 when written, 1 on any failure.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static std::vector<uint32_t> decode_utf8(const std::string &s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + (size_t)extra >= s.size()) {
            i++;  // a byte that begins no sequence, or one cut short: skip it
            continue;
        }
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; k++) cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

static int read_file(const char *path, std::string *out) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    std::fclose(f);
    return 1;
}

static int fail(const char *what, const char *detail) {
    std::fprintf(stderr, "jx_fontgen: %s %s\n", what, detail);
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 8) return fail("usage:", "FONT.ttf PIXELS CELL_W CELL_H COLUMNS CHARS.txt OUT.pgm");
    int pixels = std::atoi(argv[2]), cell_w = std::atoi(argv[3]), cell_h = std::atoi(argv[4]);
    int columns = std::atoi(argv[5]);
    if (pixels < 4 || cell_w < 4 || cell_h < 4 || columns < 1 || cell_w > 512 || cell_h > 512)
        return fail("bad sizes", "");
    std::string text;
    if (!read_file(argv[6], &text)) return fail("cannot read", argv[6]);
    std::vector<uint32_t> chars = decode_utf8(text);
    if (chars.empty()) return fail("no characters in", argv[6]);

    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib)) return fail("cannot start FreeType", "");
    if (FT_New_Face(lib, argv[1], 0, &face)) return fail("cannot open font", argv[1]);
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels)) return fail("cannot size font", argv[1]);

    int ascender = (int)(face->size->metrics.ascender >> 6);
    int descender = (int)(face->size->metrics.descender >> 6);  // negative
    int baseline = (cell_h - (ascender - descender)) / 2 + ascender;
    int rows = ((int)chars.size() + columns - 1) / columns;
    int width = cell_w * columns, height = cell_h * rows;
    std::vector<uint8_t> grid((size_t)width * height, 0);

    for (size_t i = 0; i < chars.size(); i++) {
        if (FT_Load_Char(face, chars[i], FT_LOAD_RENDER)) return fail("cannot render a character of", argv[6]);
        if (FT_Get_Char_Index(face, chars[i]) == 0 && chars[i] != ' ')
            std::fprintf(stderr, "jx_fontgen: U+%04X is not in the font\n", (unsigned)chars[i]);
        FT_GlyphSlot g = face->glyph;
        int cx = (int)(i % columns) * cell_w, cy = (int)(i / columns) * cell_h;
        int advance = (int)(g->advance.x >> 6);
        int ox = cx + (cell_w - advance) / 2 + g->bitmap_left;
        int oy = cy + baseline - g->bitmap_top;
        for (unsigned y = 0; y < g->bitmap.rows; y++) {
            for (unsigned x = 0; x < g->bitmap.width; x++) {
                int px = ox + (int)x, py = oy + (int)y;
                if (px < cx || px >= cx + cell_w || py < cy || py >= cy + cell_h)
                    continue;  // glyphs stay inside their own cell
                uint8_t v = g->bitmap.buffer[y * g->bitmap.pitch + x];
                uint8_t &dst = grid[(size_t)py * width + px];
                if (v > dst) dst = v;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    FILE *out = std::fopen(argv[7], "wb");
    if (!out) return fail("cannot write", argv[7]);
    std::fprintf(out, "P5\n%d %d\n255\n", width, height);
    int ok = std::fwrite(grid.data(), 1, grid.size(), out) == grid.size();
    ok = (std::fclose(out) == 0) && ok;
    return ok ? 0 : fail("cannot write", argv[7]);
}
