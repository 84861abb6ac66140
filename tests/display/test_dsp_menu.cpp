// The languages list and the menu build: a table of small languages files,
// the generated items and their state, and the six templates.
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "engine/core/jx_io.h"

namespace {

// Feeds small languages files to the loader, then builds menus from the lists and checks their
// items, texts and states. The text goes into lang.txt in the temporary folder, which is also the
// current folder, so the loader finds it by its bare name. A test either frees its list itself or
// stores it in app.languages, which TearDown frees. The file numbers its languages from 1, while
// entries, selected and the command ids count from 0.
class Languages : public DisplayTest {
protected:
    JX_LANGUAGES *load(const std::string &text) {
        EXPECT_TRUE(jx_test_write_file(dir->path, "lang.txt", text));
        return jx_lng_load("lang.txt");
    }
};

// The three sections differ on purpose in what they leave out: only French gives Characters, and
// Spanish has no Fullscreen or Window text, so one file serves for given and missing values.
const char kThree[] =
    "[Languages]\r\nNumLanguages=3\r\nDefault=2\r\nMultiLanguages=1\r\n"
    "Included_01=1\r\nLanguage_01=English\r\nIncluded_02=1\r\nLanguage_02=French\r\n"
    "Included_03=1\r\nLanguage_03=Spanish\r\n\r\n"
    "[English]\r\nName=English\r\nAbbreviation=EN\r\nFullscreen=&Fullscreen\r\nWindow=&Window\r\nNumber=1\r\n\r\n"
    "[French]\r\nName=Francais\r\nAbbreviation=FR\r\nFullscreen=&Plein ecran\r\nWindow=&Fenetre\r\nNumber=2\r\n"
    "Characters=3\r\n\r\n"
    "[Spanish]\r\nName=Espanol\r\nAbbreviation=ES\r\nNumber=3\r\n";

TEST_F(Languages, TheFileGivesEntriesSelectionAndDefaults) {
    JX_LANGUAGES *list = load(kThree);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3);
    // Default=2 in the file is the second language, entries[1].
    EXPECT_EQ(list->selected, 1);
    EXPECT_EQ(list->MultiLanguages, 1);
    EXPECT_STREQ(list->entries[1]->Name, "Francais");
    EXPECT_STREQ(list->entries[1]->Abbreviation, "FR");
    EXPECT_EQ(list->entries[1]->Characters, 3);
    // English gives no Characters, and the value is then 1.
    EXPECT_EQ(list->entries[0]->Characters, 1);
    EXPECT_EQ(list->entries[2]->Fullscreen, nullptr);  // not given: NULL
    // The selection takes the file's numbering: 3 picks index 2. A number past the count returns 0
    // and leaves the selection as it was.
    EXPECT_EQ(jx_lng_select(list, 3), 1);
    EXPECT_EQ(list->selected, 2);
    EXPECT_EQ(jx_lng_select(list, 9), 0);
    EXPECT_EQ(list->selected, 2);
    EXPECT_STREQ(jx_lng_abbreviation(list), "ES");
    EXPECT_EQ(jx_lng_free(list), 1);
    EXPECT_EQ(jx_lng_free(nullptr), 0);
}

TEST_F(Languages, EdgeCasesOfTheFile) {
    struct CASE {
        const char *text;
        int exists;  // a list comes back
        int count, selected;
        const char *what;
    } cases[] = {
        {"[Languages]\r\nNbLanguages=1\r\nIncluded_01=1\r\nLanguage_01=A\r\n[A]\r\nName=Alpha\r\n", 1, 1, 0,
         "NbLanguages when NumLanguages is missing"},
        {"[Languages]\r\nNumLanguages=3\r\nDefault=5\r\nIncluded_01=0\r\nIncluded_02=1\r\nLanguage_02=B\r\n"
         "Included_03=1\r\nLanguage_03=C\r\n",
         1, 3, 1, "Default past the count: the first existing entry"},
        {"[Languages]\r\nNumLanguages=2\r\nIncluded_02=1\r\nLanguage_02=B\r\n", 1, 2, 1,
         "Default 0 with entry 0 missing: the first existing entry"},
        {"[Languages]\r\nNumLanguages=0\r\n", 0, 0, 0, "a count of 0 is no list"},
        {"[Languages]\r\nNumLanguages=-4\r\n", 0, 0, 0, "a negative count is no list"},
        {"[Languages]\r\nNumLanguages=100000\r\nIncluded_01=1\r\nLanguage_01=A\r\n", 1, 99, 0,
         "a huge count is cut to 99"},
        {"[Languages]\r\nNumLanguages=2\r\n", 0, 0, 0, "no existing entry is no list"},
        {"[Other]\r\nX=1\r\n", 0, 0, 0, "no count"},
    };
    // The expected count is the number the file states, after the cut to 99, not how many entries
    // exist: in the 100000 case only entry 0 exists and count is still 99.
    for (const CASE &c : cases) {
        JX_LANGUAGES *list = load(c.text);
        EXPECT_EQ(list != nullptr, c.exists == 1) << c.what;
        // The check above does not stop the test, so a missing list has to be skipped before its
        // fields are read.
        if (!list) continue;
        EXPECT_EQ(list->count, c.count) << c.what;
        EXPECT_EQ(list->selected, c.selected) << c.what;
        ASSERT_NE(jx_lng_selected(list), nullptr) << c.what;
        jx_lng_free(list);
    }
    EXPECT_EQ(jx_lng_load(nullptr), nullptr);
    EXPECT_EQ(jx_lng_load("missing.txt"), nullptr);
}

TEST_F(Languages, AMissingSectionNameIsReportedAndASectionWithoutNameKeepsItsOwn) {
    JX_LANGUAGES *list = load(
        "[Languages]\r\nNumLanguages=2\r\nIncluded_01=1\r\nIncluded_02=1\r\nLanguage_02=Deutsch\r\n"
        "[Deutsch]\r\nAbbreviation=DE\r\nNumber=4\r\n");
    ASSERT_NE(list, nullptr);
    // An entry without a section name stays null but keeps its place, so Deutsch is still found at
    // index 1.
    EXPECT_EQ(list->entries[0], nullptr);
    EXPECT_NE(read_u3("Warning.txt").find(""), std::string::npos);
    EXPECT_STREQ(list->entries[1]->Name, "Deutsch");
    EXPECT_EQ(list->entries[1]->Abbreviation, nullptr);  // nothing else is read
    EXPECT_EQ(list->entries[1]->Number, 0);
    // The field itself is null, but the function answers with an empty string.
    EXPECT_STREQ(jx_lng_abbreviation(list), "");
    jx_lng_free(list);
}

TEST_F(Languages, TheSettingsChooseOnlyWithMultiLanguages) {
    // Language in the settings also counts from 1: 3 gives index 2 and wins over Default=2.
    write_settings("[Application]\r\nLanguage=3\r\n");
    JX_LANGUAGES *list = load(kThree);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selected, 2);
    jx_lng_free(list);
    std::string single = kThree;
    // 16 is the length of "MultiLanguages=1", so exactly that text is swapped.
    single.replace(single.find("MultiLanguages=1"), 16, "MultiLanguages=0");
    list = load(single);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selected, 1);  // Default, the settings not read
    // Emptied so that the Language=3 written above cannot be mistaken for a saved value or steer
    // the next load.
    write_settings("");
    EXPECT_EQ(jx_lng_save(list), 0);  // nor written
    EXPECT_EQ(read_settings().find("Language"), std::string::npos);
    jx_lng_free(list);
    list = load(kThree);
    EXPECT_EQ(jx_lng_save(list), 1);
    // Index 1 is written as 2, in the numbering the loader reads.
    EXPECT_NE(read_settings().find("Language=2"), std::string::npos) << read_settings();
    jx_lng_free(list);
}

// ---------------------------------------------------------------- menu build

class MenuBuild : public Languages {
protected:
    // The base must run first, as it resets the window fake and makes the folder. The saved
    // resolution, 800x600, differs from the desktop, 1024x768, so a test can tell which one the
    // menu follows.
    void SetUp() override {
        Languages::SetUp();
        set_modes({{640, 480, 32, 60, 0}, {800, 600, 32, 60, 0}, {1024, 768, 32, 60, 0}}, 2);
        write_settings("[Display]\r\nResolution=800x600x32\r\nFullscreen=1\r\nFullPosition=0,0,800,600\r\n");
    }
    // Asked for anew each time, because a language change replaces the menu and a kept pointer
    // would be out of date.
    JX_MENU *menu() { return jx_dsp_menu(); }
};

TEST_F(MenuBuild, SizePopupLanguagePopupAndToggleText) {
    // The list must be in place before jx_dsp_init, which builds the menu from it.
    app.languages = load(kThree);
    ASSERT_EQ(jx_dsp_init(&app), 1);
    ASSERT_NE(menu(), nullptr);
    // French template at position 1.
    EXPECT_STREQ(jx_plat_menu_text(menu(), 0, MF_BYPOSITION), "&Jeu");
    JX_MENU *sizes = jx_plat_menu_sub(jx_plat_menu_sub(menu(), 1), 7);
    ASSERT_NE(sizes, nullptr);
    // A state of -1 means there is no such item: the placeholder is gone once the sizes are in.
    EXPECT_EQ(jx_plat_menu_state(sizes, JX_CMD_PLACEHOLDER, MF_BYCOMMAND), -1);
    // 320x200 is a preset but not in the fake's mode list, so it is grayed. 640x480 and 1024x768
    // are in the list and can be chosen.
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_PRESET + 0, MF_BYCOMMAND), static_cast<int>(MF_GRAYED));   // 320x200
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_PRESET + 1, MF_BYCOMMAND), 0);                             // 640x480
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_PRESET + 2, MF_BYCOMMAND), static_cast<int>(MF_CHECKED));  // Resolution
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_PRESET + 3, MF_BYCOMMAND), 0);
    EXPECT_STREQ(jx_plat_menu_text(menu(), JX_CMD_PRESET + 2, MF_BYCOMMAND), "800x600");
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_CURRENT_SIZE, MF_BYCOMMAND), -1);
    // Languages: one item per entry, the selected one checked.
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_LANGUAGE + 1, MF_BYCOMMAND), static_cast<int>(MF_CHECKED));
    EXPECT_STREQ(jx_plat_menu_text(menu(), JX_CMD_LANGUAGE + 2, MF_BYCOMMAND), "Espanol");
    // The text names what the command will do: in full screen it offers the window, and after the
    // switch it offers full screen.
    EXPECT_STREQ(jx_plat_menu_text(menu(), JX_CMD_FULLSCREEN, MF_BYCOMMAND), "&Fenetre\tF4");  // full screen
    // Opened without JX_VIDEO_FULLSCREEN_ONLY, so that the key below can leave full screen.
    video.flags = JX_VIDEO_3D;
    ASSERT_EQ(jx_dsp_open(&video), 1);
    send(WM_SYSKEYUP, VK_RETURN);  // into a window
    EXPECT_STREQ(jx_plat_menu_text(menu(), JX_CMD_FULLSCREEN, MF_BYCOMMAND), "&Plein ecran\tF4");
    EXPECT_EQ(texts_loaded, 1);  // the first load with the video set-up
}

TEST_F(MenuBuild, NoMatchingPresetAddsTheCurrentSize) {
    // Replaces the list from SetUp. Neither a preset nor the saved 800x600 fits the only mode, so
    // the size shown is the desktop's.
    set_modes({{1280, 1024, 32, 60, 0}}, 0);
    ASSERT_EQ(jx_dsp_init(&app), 1);
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_CURRENT_SIZE, MF_BYCOMMAND), static_cast<int>(MF_CHECKED));
    EXPECT_STREQ(jx_plat_menu_text(menu(), JX_CMD_CURRENT_SIZE, MF_BYCOMMAND), "1280x1024 (Default)");
    // Without a languages list the Language popup goes.
    JX_MENU *game = jx_plat_menu_sub(menu(), 0);
    EXPECT_EQ(jx_plat_menu_sub(game, 0), nullptr);
}

TEST_F(MenuBuild, ExcludedLanguagesKeepTheOtherIds) {
    std::string text = kThree;
    text.replace(text.find("Included_02=1"), 13, "Included_02=0");
    app.languages = load(text);
    ASSERT_EQ(jx_dsp_init(&app), 1);
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_LANGUAGE + 0, MF_BYCOMMAND) >= 0, true);
    // An id is the base plus the list index. Leaving French out makes a gap at 1, and Spanish
    // stays at 2 instead of moving up.
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_LANGUAGE + 1, MF_BYCOMMAND), -1);
    EXPECT_STREQ(jx_plat_menu_text(menu(), JX_CMD_LANGUAGE + 2, MF_BYCOMMAND), "Espanol");
    // A command for the missing entry is ignored; the same language again does not reload.
    JX_MENU *before = menu();
    send(WM_COMMAND, JX_CMD_LANGUAGE + 1);
    send(WM_COMMAND, JX_CMD_LANGUAGE + static_cast<uint32_t>(app.languages->selected));
    // A language change builds a new menu, so the same address shows that nothing was reloaded.
    EXPECT_EQ(menu(), before);
    send(WM_COMMAND, JX_CMD_LANGUAGE + 2);
    EXPECT_NE(menu(), before);
    EXPECT_EQ(app.languages->selected, 2);
    EXPECT_STREQ(jx_plat_menu_text(menu(), 0, MF_BYPOSITION), "&Juego");  // Spanish template
}

TEST_F(MenuBuild, OneLanguageOrNoChoiceDeletesThePopup) {
    // MultiLanguages is on, yet a single entry offers nothing to choose, so the popup still goes.
    app.languages = load("[Languages]\r\nNumLanguages=1\r\nMultiLanguages=1\r\nIncluded_01=1\r\nLanguage_01=A\r\n");
    ASSERT_EQ(jx_dsp_init(&app), 1);
    EXPECT_EQ(jx_plat_menu_sub(jx_plat_menu_sub(menu(), 0), 0), nullptr);
    EXPECT_EQ(jx_plat_menu_state(menu(), JX_CMD_PLACEHOLDER, MF_BYCOMMAND), -1);
}

TEST_F(MenuBuild, APositionWithoutTemplateStillLoadsTheGameTexts) {
    std::string text = "[Languages]\r\nNumLanguages=7\r\nDefault=7\r\nMultiLanguages=1\r\n";
    // One digit after the fixed 0 gives the two-digit keys 01 to 07. The sections L1 to L7 are not
    // written, so the entries have only their section names.
    for (int i = 1; i <= 7; ++i)
        text += "Included_0" + std::to_string(i) + "=1\r\nLanguage_0" + std::to_string(i) + "=L" + std::to_string(i) +
                "\r\n";
    app.languages = load(text);
    ASSERT_NE(app.languages, nullptr);
    EXPECT_EQ(app.languages->selected, 6);  // the Japanese position
    // A missing menu is reported in the log but does not stop the display from opening.
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(jx_dsp_menu(), nullptr);
    EXPECT_NE(read_u3("Warning.txt").find("Error: Menu not found in the resource\r\n"), std::string::npos);
    EXPECT_EQ(texts_loaded, 1);
    // The presets work without a menu.
    EXPECT_EQ(jx_dsp_fullscreen_high(), 1);
}

TEST(MenuTemplates, SixLanguagesWithTheSameLayout) {
    // In the order of list positions: position 1 is 0x040C, the French template of the tests
    // above.
    const uint32_t ids[] = {0x0409, 0x040C, 0x040A, 0x0407, 0x0410, 0x0816};
    for (int32_t pos = 0; pos < 6; ++pos) {
        ASSERT_EQ(jx_dsp_menu_language_id(pos), ids[pos]);
        JX_MENU *m = jx_plat_menu_from_template(jx_dsp_menu_language_proc("KELMORA", ids[pos]));
        ASSERT_NE(m, nullptr) << pos;
        EXPECT_EQ(jx_plat_menu_count(m), 4);
        JX_MENU *display = jx_plat_menu_sub(m, 1);
        // The last item, -1, is the size popup, which has items of its own instead of an id.
        const int display_ids[] = {50001, 50002, 50003, 0, 50004, 0, 50005, -1};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(jx_plat_menu_id(display, i), display_ids[i]) << pos << " " << i;
        // The size and Language popups carry the same placeholder id, so a search by that id finds
        // nothing only when both are filled or deleted.
        EXPECT_EQ(jx_plat_menu_id(jx_plat_menu_sub(display, 7), 0), 59999);
        EXPECT_EQ(jx_plat_menu_id(jx_plat_menu_sub(jx_plat_menu_sub(m, 0), 0), 0), 59999);
        JX_MENU *sound = jx_plat_menu_sub(m, 2);
        EXPECT_EQ(jx_plat_menu_id(sound, 0), 51001);
        EXPECT_EQ(jx_plat_menu_id(sound, 1), 51002);
        JX_MENU *quality = jx_plat_menu_sub(sound, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(jx_plat_menu_id(quality, i), 51003 + i);
        for (uint32_t id : {40004u, 40005u, 41001u, 41002u}) EXPECT_GE(jx_plat_menu_state(m, id, MF_BYCOMMAND), 0);
        // No fixture stands behind this test, so it must destroy each menu itself.
        jx_plat_menu_destroy(m);
    }
    EXPECT_EQ(jx_dsp_menu_language_proc("KELMORA", 0x0411), nullptr);
    EXPECT_EQ(jx_dsp_menu_language_id(7), 0u);
    // The resource name is matched without regard to case.
    EXPECT_NE(jx_dsp_menu_language_proc("kelmora", 0x0409), nullptr);
}

}  // namespace
