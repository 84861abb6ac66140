// jxfont: draws a text in an engine font into a picture file, so that a
// person can look at a font.
//
//   jxfont [-C folder] [--fixed] FONT TEXT [--out FILE]
//
// FONT is the font file in the game's form ("font\help.fnt", "/" works too),
// found through the file layer relative to the folder given with -C (e.g. the
// game folder). TEXT is drawn once at the font's natural size, proportionally
// (glyph boxes) unless --fixed, on a picture of the text's size in the depth
// of the font's pictures: an 8-bit font gives a PCX file with the font's
// palette (default "jxfont.pcx"), a 32-bit one a TGA file with alpha 0 around
// the glyphs (default "jxfont.tga"). Reports of the font module are printed. Exit status 0 when written, 1 on any failure, 2 for a
// wrong command line.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_font.h"
#include "engine/bitmap/jx_palette.h"
#include "engine/core/jx_message.h"

namespace {

int print_message(const char *text, const char *, uint32_t) {
    if (std::strncmp(text, "Call stack", 10) != 0) std::fprintf(stderr, "jxfont: %s\n", text);
    return IDOK;
}

int usage() {
    std::fprintf(stderr, "usage: jxfont [-C folder] [--fixed] FONT TEXT [--out FILE]\n");
    return 2;
}

std::string game_name(std::string s) {
    for (char &c : s)
        if (c == '/') c = '\\';
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder, font_name, text, out;
    bool fixed = false, have_text = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            usage();
            return 0;
        }
        if (a == "-C" && i + 1 < argc) {
            folder = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--fixed") {
            fixed = true;
        } else if (font_name.empty()) {
            font_name = a;
        } else if (!have_text) {
            text = a;
            have_text = true;
        } else {
            return usage();
        }
    }
    if (font_name.empty() || !have_text || text.empty()) return usage();
    const std::filesystem::path here = std::filesystem::current_path();
    if (!out.empty()) out = std::filesystem::absolute(out).string();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::current_path(folder, ec);
        if (ec) {
            std::fprintf(stderr, "jxfont: cannot enter %s\n", folder.c_str());
            return 1;
        }
    }
    jx_message_set_handler(print_message);
    static JX_MODULE_CONFIG config{1};  // every report printed
    jx_font_init(&config);
    JX_FONT font{};
    if (!jx_font_load(&font, game_name(font_name).c_str(), JX_FONT_LOAD_PALETTE | JX_FONT_LOAD_BOXES)) {
        std::fprintf(stderr, "jxfont: cannot load the font %s\n", font_name.c_str());
        return 1;
    }
    uint32_t flags = fixed ? 0 : JX_FONT_PROPORTIONAL;
    JX_RECT size{};
    jx_font_text_size(&font, text.c_str(), &size, flags);
    JX_BITMAP *glyphs = jx_font_get_char(&font, font.chars[0].code, 1, nullptr);
    uint8_t depth = glyphs ? static_cast<uint8_t>(glyphs->depth) : 8;
    if (out.empty()) out = (here / (depth == 8 ? "jxfont.pcx" : "jxfont.tga")).string();
    JX_BITMAP picture{};
    JX_RECT whole{0, 0, size.w ? size.w : uint16_t{1}, size.h ? size.h : font.cell_h};
    int ok = jx_bit_alloc(&picture, &whole, depth);
    if (ok && depth == 8 && font.palette) {
        picture.palette = font.palette;
        font.palette->ref_count++;
    }
    if (ok) jx_font_printf(&font, &picture, nullptr, flags | JX_FONT_TRANSPARENT, "%s", text.c_str());
    ok = ok && jx_bit_save(&picture, out.c_str(), nullptr, JX_BIT_SAVE_SOFTWARE);
    if (ok)
        std::printf("%s: %dx%d, \"%s\" in %s\n", out.c_str(), picture.w, picture.h, text.c_str(), font.name);
    else
        std::fprintf(stderr, "jxfont: cannot write %s\n", out.c_str());
    jx_bit_free(&picture);
    jx_font_free(&font);
    jx_font_deinit();
    return ok ? 0 : 1;
}
