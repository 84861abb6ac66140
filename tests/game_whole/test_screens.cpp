// The help text screen on the fake clock, and the language screen's slots,
// keys and choice, drawn into a software screen (kept as a picture under
// the build folder for a person to look at).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "engine/bitmap/jx_bit_convert.h"
#include "engine/bitmap/jx_bit_file.h"
#include "engine/bitmap/jx_font.h"
#include "engine/core/jx_io.h"
#include "engine/display/jx_language.h"
#include "game/game_texts.h"
#include "game/language_screen.h"
#include "game/text_screen.h"
#include "game_whole/game_whole_fixture.h"
#include "platform/plat_time.h"

namespace fs = std::filesystem;

namespace {

// Tests the timed help screen and the language chooser in a temporary game folder, with a fake
// clock and an 800 by 600 software screen. The fixture copies in the fonts, flags and backgrounds;
// the tests write the ini files, open a screen and look at its global state or at pixels. Help
// tests move the clock by hand, while language tests feed one set of released keys to a frame. The
// choice is followed through to the loaded messages and the saved setting.
JX_MODULE_CONFIG g_font_config = {0};

class Screens : public GameWhole {
protected:
    void SetUp() override {
        GameWhole::SetUp();
        jx_font_init(&g_font_config);
        jx_plat_time_use(jx_plat_time_fake());
        jx_plat_time_fake_reset();
        const fs::path game = JX_GAME_DIR;
        // Creating gfx/lngflags also creates gfx, which the two single file copies below need.
        for (const char *part : {"font", "gfx/lngflags"}) {
            fs::create_directories(fs::path(dir_.path) / part);
            fs::copy(game / part, fs::path(dir_.path) / part, fs::copy_options::recursive);
        }
        fs::copy_file(game / "gfx/helpback.png", fs::path(dir_.path) / "gfx/helpback.png");
        fs::copy_file(game / "gfx/helpscr.png", fs::path(dir_.path) / "gfx/helpscr.png");
        JX_RECT size = {0, 0, 800, 600};  // the game's virtual screen
        ASSERT_EQ(jx_bit_alloc(&screen_, &size, 32), 1);
        Texts_Set_Screen(&screen_);
    }
    // The closed text screen still remembers when it may open again, so it is zeroed as well, or
    // the next test's help screen could be refused. The screen pointer is withdrawn before the
    // bitmap is freed so that no drawing code is left with a dangling one.
    void TearDown() override {
        Text_Screen_Close(&text_screen);
        text_screen = {};
        Language_Screen_Free();
        Language_Screen_Set_Input(nullptr);
        language_chosen = 0;
        language_selection = 0;
        Texts_Set_Screen(nullptr);
        jx_bit_free(&screen_);
        Free_Game_Messages();
        Free_Credits();
        jx_plat_time_use(nullptr);
        jx_font_deinit();
        GameWhole::TearDown();
    }
    void help_file(const std::string &name, const std::string &help, const std::string &text) {
        write(name, "[Help]\r\n" + help + "\r\n[Text]\r\n" + text);
    }
    JX_BITMAP screen_ = {};
};

const std::string k_three_lines = "NumberOfLines=3\r\nText=Fly with the up arrow.\r\nText=\r\nText=Burn them all.\r\n";

// Follows one help screen through opening, expiry, closing and reopening. With a timeout of 1500
// it is still valid after 1499 ticks and expired at 1500.
TEST_F(Screens, HelpScreenStaysItsTimeoutAndRestsHalfOfIt) {
    help_file("help_en.ini", "Font=font\\help.fnt\r\nText_X=40\r\nText_Y=36\r\nTimeout=1500\r\n", k_three_lines);
    help_file("help_fr.ini", "Timeout=1500\r\n", "NumberOfLines=1\r\nText=Volez.\r\n");
    std::strcpy(help_file_name, "help_en.ini");
    jx_plat_time_fake_advance(5000);
    ASSERT_EQ(Show_Text_Screen(TEXT_SCREEN_HELP), 1);
    EXPECT_EQ(text_screen.state, TEXT_SCREEN_OPEN);
    ASSERT_EQ(text_screen.line_count, 3);
    EXPECT_STREQ(text_screen.lines[2], "Burn them all.");
    EXPECT_EQ(text_screen.text_x, 40);
    EXPECT_EQ(text_screen.rect.w, 800);
    EXPECT_GT(text_screen.font.cell_h, 0);

    // A language change while it is open leaves it as it is.
    std::strcpy(help_file_name, "help_fr.ini");
    // The call still answers 1, but the three English lines stay, since an open screen is not read
    // again.
    EXPECT_EQ(Show_Text_Screen(TEXT_SCREEN_HELP), 1);
    EXPECT_EQ(text_screen.line_count, 3);

    jx_plat_time_fake_advance(1499);
    EXPECT_FALSE(Text_Screen_Expired(&text_screen, jx_plat_time()->ticks()));
    jx_plat_time_fake_advance(1);
    EXPECT_TRUE(Text_Screen_Expired(&text_screen, jx_plat_time()->ticks()));
    // The rest of 1500 / 2 = 750 counts from the closing, not from the expiry: 749 ticks after the
    // close is already 849 after the expiry, and the screen is still refused. One tick more and it
    // opens.
    jx_plat_time_fake_advance(100);
    Text_Screen_Close(&text_screen);
    EXPECT_EQ(text_screen.state, 0u);
    jx_plat_time_fake_advance(749);
    EXPECT_EQ(Show_Text_Screen(TEXT_SCREEN_HELP), 0) << "F1 again within Timeout / 2";
    jx_plat_time_fake_advance(1);
    ASSERT_EQ(Show_Text_Screen(TEXT_SCREEN_HELP), 1);
    ASSERT_EQ(text_screen.line_count, 1);
    EXPECT_STREQ(text_screen.lines[0], "Volez.") << "the next opening shows the new language";
    EXPECT_TRUE(shown().empty());
}

// Negative values become 0 and large ones the maximum. The line count follows NumberOfLines and
// not the lines present: the file holds two Text entries, yet 5000 gives TEXT_SCREEN_MAX_LINES.
TEST_F(Screens, HelpFileValuesAreClamped) {
    const struct {
        const char *timeout, *lines;
        uint32_t expect_timeout;
        int32_t expect_lines;
    } cases[] = {
        {"-5", "-3", 0, 0},
        {"99999999", "5000", TEXT_SCREEN_MAX_TIMEOUT, TEXT_SCREEN_MAX_LINES},
        {"600000", "2", 600000, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timeout);
        help_file("h.ini", std::string("Timeout=") + c.timeout + "\r\n",
                  std::string("NumberOfLines=") + c.lines + "\r\nText=a\r\nText=b\r\n");
        Text_Screen_Close(&text_screen);
        // Setting the expiry to the present tick keeps a case from starting with the one left by
        // the case before, which may lie far ahead.
        text_screen.expiry = jx_plat_time()->ticks();
        ASSERT_EQ(Text_Screen_Open(&text_screen, "h.ini"), 1);
        EXPECT_EQ(text_screen.timeout, c.expect_timeout);
        EXPECT_EQ(text_screen.line_count, c.expect_lines);
    }
}

// The tick counter is 32 bits wide and wraps, so the sign of the difference has to decide. From
// 0xFFFFFF00 to 0x10 is 272 ticks forward, hence expired, while 0xFFFFFFF0 is 272 ticks before
// 0x100, hence not, although it is the larger number. Equal ticks count as expired.
TEST_F(Screens, ExpiryComparesAcrossTheTickWrap) {
    TEXT_SCREEN s = {};
    s.expiry = 0xFFFFFF00u;
    EXPECT_TRUE(Text_Screen_Expired(&s, 0x10u));
    EXPECT_FALSE(Text_Screen_Expired(&s, 0xFFFFFE00u));
    s.expiry = 0x100u;
    EXPECT_FALSE(Text_Screen_Expired(&s, 0xFFFFFFF0u));
    EXPECT_TRUE(Text_Screen_Expired(&s, 0x100u));
}

TEST_F(Screens, HelpScreenDrawsItsBackgroundAndLines) {
    help_file("help_en.ini", "Background=gfx\\helpscr.png\r\nFont=font\\help.fnt\r\nText_X=40\r\nText_Y=36\r\n",
              k_three_lines);
    std::strcpy(help_file_name, "help_en.ini");
    ASSERT_EQ(Show_Text_Screen(TEXT_SCREEN_HELP), 1);
    // The background is loaded with 24 bits per pixel and has to match the 32-bit screen before it
    // is drawn.
    ASSERT_EQ(jx_bit_convert_24_32(&text_screen.background, 0), 1);
    Text_Screen_Draw_If_Open(&text_screen, &screen_);
    EXPECT_EQ(text_screen.state, TEXT_SCREEN_DRAWN);
    const uint8_t *p = screen_.pixels;
    // A pixel takes 4 bytes in rows of 800; the fourth byte is left out of the comparison.
    const auto pixel = [&](int x, int y) {
        return std::string(reinterpret_cast<const char *>(p + (y * 800 + x) * 4), 3);
    };
    const std::string background = pixel(5, 470);
    int text_pixels = 0;
    // Goes over the height of the first text line and compares each pixel with the one at row 470
    // in the same column. What differs counts as text, which relies on a background that hardly
    // changes down a column.
    for (int y = 36; y < 36 + text_screen.font.cell_h; y++) {
        for (int x = 40; x < 400; x++) {
            text_pixels += pixel(x, y) != pixel(x, 470);
        }
    }
    EXPECT_GT(text_pixels, 50) << "the first line is drawn";
    EXPECT_NE(background, std::string(3, '\0'));
    EXPECT_TRUE(shown().empty());
}

std::set<uint16_t> g_released;
int fake_released(uint16_t code) { return g_released.count(code) != 0; }

// Runs the language screen once with these keys reported as released. Clearing them afterwards
// keeps a key press from reaching a second frame.
void frame(std::set<uint16_t> keys) {
    g_released = std::move(keys);
    Language_Screen();
    g_released.clear();
}

// Languages 1, 3 and 5 are included; 2 and 6 are switched off, and 4 has no Included entry, which
// counts as off too. The French name is split into two literals because the "a" after \xA7 is a
// hex digit and would be read as part of the escape.
const std::string k_languages =
    "[Languages]\r\nNumLanguages=6\r\nDefault=1\r\nMultiLanguages=1\r\n"
    "Included_01=1\r\nLanguage_01=English\r\nIncluded_02=0\r\nLanguage_02=French\r\n"
    "Included_03=1\r\nLanguage_03=Spanish\r\nLanguage_04=German\r\n"
    "Included_05=1\r\nLanguage_05=Italian\r\nIncluded_06=0\r\nLanguage_06=Portuguese\r\n\r\n"
    "[English]\r\nName=English\r\nAbbreviation=en\r\nNumber=1\r\n\r\n"
    "[French]\r\nName=Fran\xC3\xA7"
    "ais\r\nAbbreviation=fr\r\nNumber=2\r\n\r\n"
    "[Spanish]\r\nName=Espa\xC3\xB1ol\r\nAbbreviation=es\r\nNumber=3\r\n\r\n"
    "[German]\r\nName=Deutsch\r\nAbbreviation=de\r\nNumber=4\r\n\r\n"
    "[Italian]\r\nName=Italiano\r\nAbbreviation=it\r\nNumber=5\r\n\r\n"
    "[Portuguese]\r\nName=Portugu\xC3\xAAs\r\nAbbreviation=pt\r\nNumber=6\r\n";

TEST_F(Screens, LanguageScreenListsTheIncludedSlotsAndWritesTheChoice) {
    write("data\\languages.ini", k_languages);
    // The key Messages_it ends in the abbreviation of Italian, the language chosen below, and
    // leads to the file whose first message is checked.
    write("data\\texts.txt", "[Messages]\r\nMessages_it=data\\m_it.txt\r\n");
    write("data\\m_it.txt", "#NUOVA PARTITA\r\n");
    JX_LANGUAGES *list = jx_lng_load("data\\languages.ini");
    ASSERT_NE(list, nullptr);
    Texts_Set_Languages(list);
    Language_Screen_Set_Input(fake_released);
    read_languages("data\\languages.ini");
    EXPECT_EQ(language_count, 3);
    EXPECT_EQ(language_chosen, 0);
    // Slots are indexed by language number less one, so slot 2 is Spanish, and the slot of the
    // excluded French has no name. language_selection instead counts the included rows: 0, 1 and 2
    // stand for languages 1, 3 and 5.
    EXPECT_STREQ(language_slots[2].name, "Espa\xC3\xB1ol");
    EXPECT_EQ(language_slots[1].name, nullptr);
    for (LANGUAGE_SLOT &s : language_slots) {
        if (s.name != nullptr) {
            ASSERT_EQ(jx_bit_convert_24_32(&s.flag, 0), 1) << s.name;  // the software screen's depth
        }
    }

    frame({});
    EXPECT_EQ(language_highlighted_number, 1);
    frame({200});  // Up on the first row: the third
    EXPECT_EQ(language_selection, 2);
    EXPECT_EQ(language_highlighted_number, 5);
    frame({208});  // Down on the last: the first
    EXPECT_EQ(language_selection, 0);
    frame({208});
    EXPECT_EQ(language_highlighted_number, 3);
    // From Spanish, the first Up goes to English and the second wraps round to Italian, the row
    // whose flags are sampled next.
    frame({200});
    frame({200});

    // The flags on both sides of the highlighted row (Italiano, 8 letters, row 2).
    const int x = (800 - 64 * 8) / 2, y = 300 + 64 * 2 + 16;
    const auto pixel = [&](int px, int py) {
        const uint8_t *p = screen_.pixels + (py * 800 + px) * 4;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    // Eight letters of 64 make 512, so the name starts at x = 144 and its flags at y = 444. The
    // samples are taken at (78, 460) and (722, 460).
    EXPECT_EQ(pixel(x - 71 + 5, y + 16), 0x109040) << "green of the left flag";
    EXPECT_EQ(pixel(x + 64 * 8 + 16 + 50, y + 16), 0xD02030) << "red of the right flag";
    const std::string picture = std::string(JX_BINARY_DIR) + "/game_whole_language_screen.tga";
    jx_bit_save(&screen_, picture.c_str(), nullptr, JX_BIT_SAVE_SOFTWARE);

    // Enter has to do several things in one frame: select the language in the list, load its
    // messages, write its number to the per-user ini file and put the selection back to the first
    // row.
    frame({28});  // Enter
    EXPECT_EQ(language_chosen, 1);
    EXPECT_EQ(jx_lng_selected(list)->Number, 5);
    EXPECT_STREQ(Game_Message(0), "NUOVA PARTITA");
    EXPECT_NE(read(user_file("Kelmora.ini")).find("Language=5"), std::string::npos);
    EXPECT_EQ(language_selection, 0);
    EXPECT_TRUE(shown().empty());
    // The text module must let go of the list before it is freed.
    Texts_Set_Languages(nullptr);
    jx_lng_free(list);
}

// Six languages on the 600-line screen: the rows start below the title so
// that the last one, with its flags, stays on the screen.
TEST_F(Screens, SixLanguagesFitTheScreen) {
    write("data\\languages.ini", read(JX_SOURCE_DIR "/content/data/languages.ini"));
    Language_Screen_Set_Input(fake_released);
    read_languages("data\\languages.ini");
    ASSERT_EQ(language_count, 6);
    // The last slot's flag is the one sampled, so it is the one converted to the screen's depth.
    ASSERT_EQ(jx_bit_convert_24_32(&language_slots[5].flag, 0), 1);
    frame({200});  // the last row: Português, 9 characters
    EXPECT_EQ(language_highlighted_number, 6);
    // The rows start at 172 + 40 = 212, which leaves 388 / 6 = 64 for each, and the last flag lies
    // at y = 212 + 320 + 16 = 548. The width counts characters, not bytes: the name has 9
    // characters but 10 bytes in UTF-8, so x is 112.
    const int title_y = 300 - 128, top = title_y + 32 + 8, step = (600 - top) / 6;
    const int x = (800 - 64 * 9) / 2, y = top + 5 * step + 16;
    ASSERT_LE(y + 33, 600);
    const uint8_t *p = screen_.pixels + ((y + 16) * 800 + x - 71 + 5) * 4;
    EXPECT_EQ((p[0] << 16) | (p[1] << 8) | p[2], 0x106A30) << "green of the last row's left flag";
}

// With nothing to choose from, reading the list already marks the language as chosen. The Enter in
// the following frame must then not write a Language entry.
TEST_F(Screens, WithoutAnIncludedLanguageTheScreenIsSkipped) {
    write("data\\languages.ini", "[Languages]\r\nNumLanguages=1\r\nIncluded_01=0\r\nLanguage_01=English\r\n");
    read_languages("data\\languages.ini");
    EXPECT_EQ(language_count, 0);
    EXPECT_EQ(language_chosen, 1);
    frame({28});
    EXPECT_EQ(read(user_file("Kelmora.ini")).find("Language="), std::string::npos);
}

}  // namespace
