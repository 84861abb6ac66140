// The help screen of every language through the game's text screen loader,
// from the loose files and from the data pack alone, on the smallest screen
// the game opens (the help picture's own size): it loads with no message,
// its background at the screen's size and its font; its lines are the
// source's [Text] lines in order; every character of them is in the font;
// and the text stays inside the picture's frame, left of the column of
// pictures of the game's things.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "content_files.h"
#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_io.h"
#include "game/text_screen.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What a help file's source in content/data says.
struct HELP_SOURCE {
    std::string file;  // the game name from data\texts.txt
    int number_of_lines = -1;
    std::vector<std::string> lines;
};

std::vector<HELP_SOURCE> help_sources() {
    std::vector<HELP_SOURCE> out;
    std::vector<INI_LINE> texts = ini_lines(game_file("data\\texts.txt"));
    for (const INI_LINE &t : texts) {
        if (t.section != "Help" || t.key.rfind("Help_", 0) != 0) continue;
        HELP_SOURCE h;
        h.file = t.value;
        std::string source;
        const std::string base = t.value.substr(t.value.rfind('\\') + 1);
        EXPECT_TRUE(jx_test_read_file(std::string(JX_SOURCE_DIR) + "/content/data/" + base, &source)) << base;
        std::vector<INI_LINE> ini = ini_lines(source);
        h.number_of_lines = std::atoi(ini_value(ini, "Text", "NumberOfLines").c_str());
        for (const INI_LINE &l : ini)
            if (l.section == "Text" && l.key == "Text") h.lines.push_back(l.value);
        out.push_back(h);
    }
    return out;
}

// The help picture's frame from its line of content/gfx/pictures.txt: its
// size, the margin of its frame and the x where its column of pictures starts.
struct HELP_LAYOUT {
    int w = 0, h = 0, margin = 0, column = 0;
};

HELP_LAYOUT help_layout(const std::string &picture) {
    HELP_LAYOUT l;
    std::string text;
    EXPECT_TRUE(jx_test_read_file(std::string(JX_SOURCE_DIR) + "/content/gfx/pictures.txt", &text));
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name, kind, size;
        if (!(words >> name >> kind >> size) || name != picture) continue;
        std::sscanf(size.c_str(), "%dx%d", &l.w, &l.h);
        for (std::string w; words >> w;) {
            if (w.rfind("margin=", 0) == 0) l.margin = std::atoi(w.c_str() + 7);
            if (w.rfind("column=", 0) == 0) l.column = std::atoi(w.c_str() + 7);
        }
    }
    EXPECT_GT(l.w, 0) << picture << " is not a line of pictures.txt";
    return l;
}

void check_every_help_screen() {
    const std::vector<HELP_SOURCE> sources = help_sources();
    ASSERT_EQ(sources.size(), 6u) << "a help file for each of the six languages";
    JX_MESSAGE_RECORDER boxes;
    JX_MODULE_CONFIG font_config{1};  // every report shown, so the recorder sees it
    ASSERT_EQ(jx_font_init(&font_config), 1);
    for (const HELP_SOURCE &source : sources) {
        SCOPED_TRACE(source.file);
        const std::vector<INI_LINE> ini = ini_lines(game_file(source.file));
        const HELP_LAYOUT layout = help_layout(ini_value(ini, "Help", "Background"));
        TEXT_SCREEN screen{};
        screen.rect = {0, 0, static_cast<uint16_t>(layout.w), static_cast<uint16_t>(layout.h)};
        Text_Screen_Load(&screen, source.file.c_str());
        EXPECT_EQ(screen.state, TEXT_SCREEN_OPEN);
        EXPECT_TRUE(screen.background.pixels != nullptr && screen.background.w == layout.w &&
                    screen.background.h == layout.h)
            << "the background at the screen's size";
        EXPECT_GT(screen.font.cell_h, 0) << "the font";
        EXPECT_GT(screen.timeout, 0u);
        // The lines, as many as NumberOfLines says and as the source has.
        EXPECT_EQ(source.number_of_lines, static_cast<int>(source.lines.size()));
        ASSERT_EQ(screen.line_count, static_cast<int32_t>(source.lines.size()));
        uint32_t *codes = nullptr;
        uint32_t capacity = 0;
        for (int32_t i = 0; i < screen.line_count; i++) {
            SCOPED_TRACE(source.lines[i]);
            ASSERT_NE(screen.lines[i], nullptr);
            EXPECT_EQ(std::string(screen.lines[i]), source.lines[i]);
            const int32_t n =
                jx_font_utf_8_to_unicode(&codes, &capacity, screen.lines[i], JX_FONT_UTF_GROW | JX_FONT_UTF_UTF8);
            for (int32_t k = 0; k < n; k++) {
                const int32_t found = jx_font_find_char(&screen.font, codes[k]);
                EXPECT_TRUE(found >= 1 && screen.font.chars[found - 1].code == codes[k])
                    << "U+" << std::hex << codes[k] << " is not in the font";
            }
            // Inside the frame and left of the pictures, as the screen draws it.
            JX_RECT size{};
            jx_font_text_size(&screen.font, screen.lines[i], &size, JX_FONT_PROPORTIONAL);
            EXPECT_GE(screen.text_x, layout.margin);
            EXPECT_LE(screen.text_x + size.w, layout.column > 0 ? layout.column : layout.w - layout.margin)
                << "the line runs " << size.w << " pixels wide from x " << screen.text_x;
        }
        std::free(codes);
        const int32_t bottom = screen.text_y + screen.line_count * (screen.font.cell_h + 1) - 1;
        EXPECT_GE(screen.text_y, layout.margin);
        EXPECT_LE(bottom, layout.h - layout.margin) << "the last line ends at y " << bottom;
        Text_Screen_Unload(&screen);
    }
    jx_font_deinit();
    for (const JX_RECORDED_MESSAGE &m : boxes.messages) ADD_FAILURE() << m.text;
}

TEST(ContentHelp, EveryLanguagesHelpScreenLoadsFromTheLooseFiles) { with_loose_files(check_every_help_screen); }

TEST(ContentHelp, EveryLanguagesHelpScreenLoadsFromThePackAlone) { with_pack_alone(check_every_help_screen); }

}  // namespace
