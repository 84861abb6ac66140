// Every font of the content loads through jx_font_load from the data pack, as
// the game loads it, and draws every text that uses it: no report (a missing
// character, a bad cell, invalid UTF-8) and every character of the texts in
// the font itself, not drawn as the default.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content_files.h"
#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const std::string &game_name) {
    std::string bytes;
    jx_test_read_file((fs::path(JX_GAME_DIR) / jx_test_os_name(game_name)).string(), &bytes);
    return bytes;
}

// Every font with the texts the game draws with it and the options it loads it with.
struct FONT_USE {
    uint8_t options = 0;
    std::vector<std::string> texts;
};

std::map<std::string, FONT_USE> font_uses() {
    std::map<std::string, FONT_USE> uses;
    std::vector<INI_LINE> lng = ini_lines(read_all("data\\languages.ini"));
    std::vector<std::string> names, abbreviations;
    for (int i = 1; i <= 6; i++) {
        std::string section = ini_value(lng, "Languages", "Language_0" + std::to_string(i));
        names.push_back(ini_value(lng, section, "Name"));
        abbreviations.push_back(ini_value(lng, section, "Abbreviation"));
    }
    uses["font\\langfont32.fnt"].texts = {"Select a Language:"};
    uses["font\\langfont64.fnt"].texts = names;
    uses["font\\langfont_highlighted.fnt"].texts = names;
    for (const std::string &a : abbreviations) {
        std::vector<INI_LINE> help = ini_lines(read_all("data\\help_" + a + ".ini"));
        FONT_USE &u = uses[ini_value(help, "Help", "Font")];
        u.options = JX_FONT_LOAD_PALETTE | JX_FONT_LOAD_BOXES;
        for (const INI_LINE &l : help)
            if (l.section == "Text" && l.key == "Text" && !l.value.empty()) u.texts.push_back(l.value);
    }
    return uses;
}

TEST(ContentFonts, EveryFontLoadsFromThePackAndDrawsItsTexts) {
    std::map<std::string, FONT_USE> uses = font_uses();
    std::istringstream list(read_all("content.lst"));
    size_t listed = 0;
    for (std::string n; std::getline(list, n);)
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".fnt") == 0) {
            listed++;
            EXPECT_TRUE(uses.count(n)) << n << " is made but nothing draws with it";
        }
    EXPECT_EQ(listed, uses.size());

    JX_MESSAGE_RECORDER boxes;
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    fs::copy_file(fs::path(JX_GAME_DIR) / "resource.dat", fs::path(dir.path) / "resource.dat");
    JX_IO_CONFIG io = {0, "resource.dat", nullptr};
    ASSERT_EQ(jx_io_init(&io), 1);
    JX_MODULE_CONFIG font_config{1};  // every report shown, so the recorder sees it
    ASSERT_EQ(jx_font_init(&font_config), 1);
    for (const auto &[name, use] : uses) {
        SCOPED_TRACE(name);
        JX_FONT font{};
        ASSERT_EQ(jx_font_load(&font, name.c_str(), use.options), 1);
        // Drawn into a picture of the font's depth, as the software copy needs.
        JX_BITMAP *glyphs = jx_font_get_char(&font, font.chars[0].code, 1, nullptr);
        ASSERT_NE(glyphs, nullptr);
        JX_BITMAP screen{};
        JX_RECT size{0, 0, 1024, static_cast<uint16_t>(font.cell_h)};
        ASSERT_EQ(jx_bit_alloc(&screen, &size, static_cast<uint8_t>(glyphs->depth)), 1);
        uint32_t flags = use.options & JX_FONT_LOAD_BOXES ? JX_FONT_PROPORTIONAL : 0;
        for (const std::string &text : use.texts) {
            SCOPED_TRACE(text);
            std::memset(screen.pixels, 0, jx_bit_row_bytes(screen.depth, screen.w) * screen.h);
            EXPECT_GT(jx_font_printf(&font, &screen, nullptr, flags, "%s", text.c_str()), 0);
            JX_RECT drawn{};
            ASSERT_EQ(jx_bit_bounding_box_get(&screen, &drawn, nullptr), 1);
            EXPECT_LT(drawn.w, screen.w) << "the text left visible pixels";
            int32_t n = jx_font_code_count();
            std::vector<uint32_t> codes(jx_font_codes(), jx_font_codes() + n);
            for (uint32_t c : codes) {
                int32_t i = jx_font_find_char(&font, c);
                ASSERT_GE(i, 1);
                EXPECT_EQ(font.chars[i - 1].code, c) << "U+" << std::hex << c << " is not in the font";
            }
        }
        jx_bit_free(&screen);
        jx_font_free(&font);
    }
    jx_font_deinit();
    jx_io_deinit();
    for (const JX_RECORDED_MESSAGE &m : boxes.messages) ADD_FAILURE() << m.text;
}

}  // namespace
