// Vistrane's core with a fake system and a fake dialog: the description, the
// mode list, the viewport, the OpenGL check's decisions, the formatter and the
// whole flow up to the settings file (a golden file).
#include <sys/stat.h>

#include "setup/setup_text.h"
#include "setup_fixture.h"

namespace {

using CoreTest = SetupTest;

// Serves both outcomes: without an error pointer the parse must succeed, with one it must fail and
// leave its message there. The description is returned either way, so after an expected failure
// only the message is worth looking at.
SETUP_DESC parse(const std::string &text, std::string *error = nullptr) {
    SETUP_INI_TEXT ini;
    setup_ini_parse(text.data(), text.size(), &ini);
    SETUP_DESC desc;
    // Receives the message when the caller expects success, so that an unexpected failure prints
    // its reason.
    std::string e;
    EXPECT_EQ(setup_desc_parse(ini, &desc, error ? error : &e), error ? 0 : 1) << e;
    return desc;
}

TEST(SetupFormat, OnlyTheExpectedConversionsInTheExpectedNumber) {
    struct {
        const char *format;
        std::string out;
    } three_numbers[] = {
        {"%dx%dx%d", "1280x800x32"},
        {"%dx%dx32 here", "1280x800x32 here"},  // fewer is fine
        {"100%% at %d", "100% at 1280"},
        {"%d %d %d %d", "%d %d %d %d"},  // one too many: literal
        {"%s", "%s"},                    // a text where a number stands
        {"%x %n %5d", "%x %n %5d"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    // The arguments are three 64-bit numbers, and a format may use fewer. One that asks for a
    // fourth, for a text, or for a conversion with a width such as %5d comes back whole and
    // unfilled: "%d %d %d %d" does not become "1280 800 32 %d".
    for (const auto &c : three_numbers)
        EXPECT_EQ(setup_format_with(c.format, int64_t{1280}, int64_t{800}, int64_t{32}), c.out) << c.format;
    // Text arguments follow the same rule from the other side: %s takes them, and %d given a text
    // leaves the format as it stands. A null format yields an empty text.
    EXPECT_EQ(setup_format_with("[%s] %s missing", "Display_hard", "Resolution"), "[Display_hard] Resolution missing");
    EXPECT_EQ(setup_format_with("%d", "text"), "%d");
    EXPECT_EQ(setup_format(nullptr, nullptr, 0), "");
}

TEST(SetupViewport, FourByThreeCentredInFloat) {
    struct {
        uint32_t w, h;
        // Expected left and top offsets, then the size of the 4:3 area inside a w x h screen. For
        // 1280 x 1024 the full width needs 1280 * 3 / 4 = 960 lines, leaving (1024 - 960) / 2 = 32
        // above. For 1280 x 800 those 960 lines do not fit, so the height rules: 800 * 4 / 3 is
        // cut to 1066, and (1280 - 1066) / 2 = 107 remains on the left.
        int16_t x, y, vw, vh;
    } cases[] = {
        {640, 480, 0, 0, 640, 480},  // in double arithmetic the height would be 479
        {1280, 1024, 0, 32, 1280, 960}, {1280, 800, 107, 0, 1066, 800}, {1920, 1080, 240, 0, 1440, 1080},
        {1024, 768, 0, 0, 1024, 768},   {800, 600, 0, 0, 800, 600},     {0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SETUP_VIEWPORT v = setup_viewport(c.w, c.h);
        // The four values are compared as one array of int, so a failure prints the whole
        // rectangle.
        EXPECT_EQ((std::array<int, 4>{v.x, v.y, v.width, v.height}), (std::array<int, 4>{c.x, c.y, c.vw, c.vh}))
            << c.w << "x" << c.h;
    }
}

TEST(SetupGlCheck, DecisionsOnRendererStrings) {
    struct {
        bool loaded, context;
        const char *renderer, *extensions;
        // When false, a missing extension is no obstacle: the Radeon row with an empty extension
        // list passes.
        bool needs_vertex_array;
        SETUP_GL_RESULT result;
        // Independent of the result: a software renderer with the extension passes with a warning,
        // while softpipe without it both fails and warns.
        bool warning;
    } cases[] = {
        {true, true, "Radeon", "GL_EXT_abgr GL_EXT_vertex_array", true, SETUP_GL_PASS, false},
        {true, true, "Radeon", "GL_EXT_vertex_array", true, SETUP_GL_PASS, false},
        {true, true, "Radeon", "GL_EXT_vertex_array_bgra GL_EXT_abgr", true, SETUP_GL_NO_VERTEX_ARRAY, false},
        {true, true, "Radeon", "XGL_EXT_vertex_array", true, SETUP_GL_NO_VERTEX_ARRAY, false},
        {true, true, "Radeon", "", false, SETUP_GL_PASS, false},
        {true, true, "Microsoft GDI Generic", "GL_EXT_vertex_array", true, SETUP_GL_PASS, true},
        {true, true, "llvmpipe (LLVM 15.0.6, 256 bits)", "GL_EXT_vertex_array", true, SETUP_GL_PASS, true},
        {true, true, "softpipe", "", true, SETUP_GL_NO_VERTEX_ARRAY, true},
        {true, true, "Mesa X11 swrast", "GL_EXT_vertex_array", true, SETUP_GL_PASS, true},
        {false, false, "", "", true, SETUP_GL_NO_LIBRARY, false},
        {true, false, "", "", false, SETUP_GL_NO_LIBRARY, false},
    };
    // The extension must match as a whole word of the list. GL_EXT_vertex_array_bgra and
    // XGL_EXT_vertex_array both contain the wanted name and are still refused. A library that
    // loads but gives no context is judged like one that does not load.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + " / " + c.extensions);
        SETUP_GL_VERDICT v =
            setup_gl_decide(SETUP_GL_INFO{c.loaded, c.context, c.renderer, c.extensions}, c.needs_vertex_array);
        EXPECT_EQ(v.result, c.result);
        EXPECT_EQ(v.generic_warning, c.warning);
    }
}

TEST(SetupDescription, KeysDefaultsAndTexts) {
    SETUP_DESC d = parse(two_language_desc());
    EXPECT_EQ(d.name, "Kelmora");
    EXPECT_EQ(d.ini_file, "Kelmora.ini");
    ASSERT_EQ(d.languages.size(), 2u);
    EXPECT_EQ(d.languages[1].name, "Français");
    EXPECT_EQ(d.languages[1].number, 2);
    EXPECT_EQ((std::array<int, 6>{d.min_width, d.min_height, d.min_bpp, d.opt_width, d.opt_height, d.opt_bpp}),
              (std::array<int, 6>{640, 480, 16, 1024, 768, 32}));
    EXPECT_EQ(d.requires_vertex_array, 1);
    EXPECT_EQ(d.can_fix_texture_coordinates, 1);
    EXPECT_EQ(setup_section_count(d), 1);
    // This is the number of keys to be written for the section, read from the description.
    EXPECT_EQ(setup_key_count(d, "Display"), 4);
    // A missing text falls back to the dialog's own.
    EXPECT_STREQ(setup_text(&d.languages[1], 1), "Choisissez la langue :");
    // Index 0 has no French text in this description, so the built-in one is expected, while index
    // 1 above has its own.
    EXPECT_STREQ(setup_text(&d.languages[1], 0), setup_default_text(0));
    EXPECT_STREQ(setup_message(&d.languages[1], 8), "Nothing was changed.");

    // Only minimums given: the optimal mode follows them; NbSection stands in.
    SETUP_DESC old =
        parse(crlf({"[Application]", "Name=X", "INIFile=x.ini", "MinimumWidth=800", "NbSection=2", "[Languages]",
                    "NumLanguages=1", "Default=1", "Language_01=English", "Included_01=0", "[S]", "NbKey=3"}));
    EXPECT_EQ(old.opt_width, 800);
    // No height is given in this description, so 480 is the default minimum, and the optimal
    // height follows it just as the width follows the given 800.
    EXPECT_EQ(old.opt_height, 480);
    EXPECT_EQ(setup_section_count(old), 2);
    // [S] lists no keys at all: the count is the number declared by NbKey, not a tally of the
    // lines present.
    EXPECT_EQ(setup_key_count(old, "S"), 3);
    EXPECT_FALSE(old.languages[0].included);
}

TEST(SetupDescription, WhatStopsTheProgram) {
    // A languages section that passes the checks on its two numbers, appended where the fault
    // under test lies in [Application].
    const std::string langs = crlf({"[Languages]", "NumLanguages=1", "Default=1"});
    struct {
        std::string text, error;
    } cases[] = {
        {crlf({"[Application]", "INIFile=x.ini"}) + langs, "JXSetup.ini lacks [Application] Name."},
        {crlf({"[Application]", "Name=X", "INIFile=x.ini", "[Languages]", "Default=1"}),
         "JXSetup.ini lacks [Languages] NumLanguages."},
        {crlf({"[Application]", "Name=X", "INIFile=x.ini", "[Languages]", "NumLanguages=1"}),
         "JXSetup.ini lacks [Languages] Default."},
        {crlf({"[Application]", "Name=X", "INIFile=x.ini", "[Languages]", "NumLanguages=0", "Default=1"}),
         "JXSetup.ini: [Languages] NumLanguages must be between 1 and 99."},
        {crlf({"[Application]", "Name=X"}) + langs, "JXSetup.ini lacks [Application] INIFile."},
        {crlf({"[Application]", "Name=X", "INIFile=../x.ini"}) + langs,
         "JXSetup.ini: [Application] INIFile must name one file, without folders: ../x.ini"},
    };
    for (const auto &c : cases) {
        std::string error;
        // Passing the error pointer is what makes parse expect a failure.
        parse(c.text, &error);
        EXPECT_EQ(error, c.error);
    }
}

TEST(SetupModes, FilterRepeatsAndTheDesktopPick) {
    FAKE_HOST fake;
    // Eight modes shrink to four. The second 1920 x 1080 x 32 differs only in its fourth field and
    // counts as a repeat, 800 x 600 has too few bits, 640 x 400 is too low and 320 x 240 too
    // small. Those left keep their order.
    fake.modes = {{1920, 1080, 32, 60, 0}, {1920, 1080, 32, 50, 0}, {1280, 800, 32, 60, 0}, {1024, 768, 16, 60, 0},
                  {1024, 768, 32, 60, 0},  {800, 600, 8, 60, 0},    {640, 400, 32, 60, 0},  {320, 240, 32, 60, 0}};
    // Built once, yet the changes made to fake further down are expected to show through it, so
    // fake must outlive host.
    SETUP_HOST host = fake.host();
    SETUP_DESC d = parse(two_language_desc());
    std::vector<SETUP_MODE> modes;
    // Neither a list index nor the -1 that means no mode, so an output left unset would be
    // noticed.
    int current = -2;
    setup_modes_build(host.modes, d, &modes, &current);
    std::vector<std::string> labels;
    for (const auto &m : modes) labels.push_back(setup_mode_label(m));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"1920 x 1080 x 32", "1280 x 800 x 32", "1024 x 768 x 16", "1024 x 768 x 32"}));
    // The depth takes part in the match: index 2 has the same size with 16 bits and is passed
    // over.
    EXPECT_EQ(current, 3);  // the desktop's 1024 x 768 x 32
    fake.desktop = {1600, 1200, 32, 60, 0};
    setup_modes_build(host.modes, d, &modes, &current);
    // A desktop mode that is not in the list selects the first entry.
    EXPECT_EQ(current, 0);
    // The desktop unknown: the minimums stand in for it.
    fake.have_desktop = false;
    // Exactly the minimums of 640 x 480 x 16, so the limits are inclusive. It joins the four modes
    // already kept and becomes index 4.
    fake.modes.push_back({640, 480, 16, 60, 0});
    setup_modes_build(host.modes, d, &modes, &current);
    EXPECT_EQ(current, 4);
    // Only modes below the minimums: an empty list.
    fake.modes = {{320, 240, 32, 60, 0}, {640, 480, 8, 60, 0}};
    // The second mode fails on depth alone. The vector still holds the previous five modes, so the
    // build has to empty it as well as find nothing.
    setup_modes_build(host.modes, d, &modes, &current);
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(current, -1);
}

// The whole program in a folder holding the description.
class FlowTest : public CoreTest {
protected:
    FAKE_HOST fake;
    fs::path settings() const { return user_folder("Kelmora") / "Kelmora.ini"; }
    void SetUp() override {
        CoreTest::SetUp();
        // The desktop's 1024 x 768 x 32 is put last, at index 2, so its selection cannot be
        // mistaken for the fallback to index 0.
        fake.modes = {{1920, 1080, 32, 60, 0}, {1280, 800, 32, 60, 0}, {1024, 768, 32, 60, 0}};
    }
    // Writes the description into the current folder under the name the program looks for, then
    // returns the program's exit status. The host structure lives until the run is over.
    int run(const std::string &desc) {
        spit("JXSetup.ini", desc);
        SETUP_HOST host = fake.host();
        return setup_program_run(&host);
    }
    // Flattens the recorded boxes to "caption: text", or the text alone without a caption, so a
    // test can compare the number, order and wording of the boxes at once.
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto &b : fake.boxes) t.push_back(b.caption.empty() ? b.text : b.caption + ": " + b.text);
        return t;
    }
};

TEST_F(FlowTest, ChoosingAModeAndALanguageWritesTheGoldenSettings) {
    // The script stands in for the player and acts on the dialog's state. An ASSERT inside it only
    // leaves the script, after which the test goes on.
    fake.play = [](SETUP_STATE *s) {
        std::vector<SETUP_LANGUAGE_ITEM> items = setup_language_items(*s);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(s->current_mode, 2);  // the desktop's mode is the first choice
        EXPECT_EQ(setup_dialog_text(*s, 6), "Made for 1024x768x32.");
        // The language takes effect at once: the next text asked for is already French, and so is
        // the final box.
        setup_choose_language(s, items[1].number);
        EXPECT_EQ(setup_dialog_text(*s, 1), "Choisissez la langue :");
        // Index 1 is 1280 x 800 x 32, the widescreen case whose viewport is 107,0,1066,800.
        setup_choose_mode(s, 1);
        s->fix_texture_coordinates = 1;
        EXPECT_TRUE(setup_dialog_command(s, SETUP_COMMAND_OK));
    };
    ASSERT_EQ(run(two_language_desc()), 0);
    EXPECT_EQ(slurp(settings()), slurp(fs::path(JX_SOURCE_DIR) / "tests/setup/golden/settings_1280x800.ini"));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Réglage: Enregistré."}));
    // The file used to try out writing must not stay behind in the program's folder.
    EXPECT_FALSE(fs::exists("write.txt"));
}

TEST_F(FlowTest, NumSectionMissingWithNbSectionTwoWritesTwoSections) {
    std::string desc = two_language_desc("NbSection=2\r\nSection_02=Sound");
    size_t at = desc.find("NumSection=1\r\n");
    // Removes the whole line, CR LF included, so the count has to come from NbSection. Should the
    // line be absent from the description, at is npos and erase throws, so the test cannot pass
    // with NumSection still in place.
    desc.erase(at, strlen("NumSection=1\r\n"));
    // [Sound] names two keys, but [Sound_hard] supplies a value only for Music. The missing one
    // costs a message box, not the run: the exit status stays 0 and Music is written.
    desc += crlf({"[Sound]", "NbKey=2", "Key_01=Music", "Key_02=Missing", "[Sound_hard]", "Music=1"});
    ASSERT_EQ(run(desc), 0);
    std::string text = slurp(settings());
    EXPECT_NE(text.find("[Display]\nResolution=1024x768x32\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Sound]\nMusic=1\n"), std::string::npos) << text;
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"Cannot find [Sound_hard] Missing in JXSetup.ini.", "Display Setup: Saved."}));
}

TEST_F(FlowTest, MultiLanguagesZeroListsOnlyTheDefault) {
    // The description still holds two languages; the second argument of two_language_desc below,
    // "0", is what cuts the list to one.
    fake.play = [](SETUP_STATE *s) {
        std::vector<SETUP_LANGUAGE_ITEM> items = setup_language_items(*s);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].name, "English");
        setup_dialog_command(s, SETUP_COMMAND_OK);
    };
    ASSERT_EQ(run(two_language_desc("", "0")), 0);
}

TEST_F(FlowTest, WhileTheCheckFailsOkStaysAndClosingEndsWithoutWriting) {
    // A longer name that merely begins like the required one, so the check fails although the
    // library loads.
    fake.gl.extensions = "GL_EXT_vertex_array_bgra";
    fake.play = [](SETUP_STATE *s) {
        // The return value tells whether the dialog ends. A refused Ok keeps it open; closing
        // after that ends it unconfirmed.
        EXPECT_FALSE(setup_dialog_command(s, SETUP_COMMAND_OK));
        EXPECT_TRUE(setup_dialog_command(s, SETUP_COMMAND_CLOSE));
        EXPECT_FALSE(s->confirmed);
    };
    // Leaving without saving is a normal end with status 0, so the absent settings file is what
    // tells it from a saved run.
    ASSERT_EQ(run(two_language_desc()), 0);
    EXPECT_FALSE(fs::exists(settings()));
    EXPECT_EQ(fake.probes, 1);  // closing after the failure asks no more
    EXPECT_EQ(texts(), (std::vector<std::string>{setup_default_message(11), "Nothing was changed."}));
    EXPECT_EQ(fake.boxes[0].kind, SETUP_BOX_ERROR);
}

TEST_F(FlowTest, ClosingFirstWithAFailingCheckEndsWithoutWriting) {
    fake.gl.loaded = false;
    // Here closing is the first command, so it runs the check itself. The failure is reported, but
    // unlike Ok it does not hold the dialog open.
    fake.play = [](SETUP_STATE *s) { EXPECT_TRUE(setup_dialog_command(s, SETUP_COMMAND_CLOSE)); };
    ASSERT_EQ(run(two_language_desc()), 0);
    EXPECT_FALSE(fs::exists(settings()));
    EXPECT_EQ(texts(), (std::vector<std::string>{setup_default_message(12), "Nothing was changed."}));
}

TEST_F(FlowTest, ClosingWhileTheCheckPassesConfirms) {
    // A software renderer only warns, so the check passes and closing saves just as Ok would.
    fake.gl.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    fake.play = [](SETUP_STATE *s) { setup_dialog_command(s, SETUP_COMMAND_CLOSE); };
    ASSERT_EQ(run(two_language_desc()), 0);
    EXPECT_TRUE(fs::exists(settings()));
    EXPECT_EQ(texts(), (std::vector<std::string>{setup_default_message(13), "Display Setup: Saved."}));
    EXPECT_EQ(fake.boxes[0].kind, SETUP_BOX_WARNING);
}

TEST_F(FlowTest, AnEmptyModeListLeavesTheModeKeysOut) {
    fake.modes = {{320, 200, 32, 60, 0}};
    ASSERT_EQ(run(two_language_desc()), 0);
    // Without a mode there is neither a resolution nor a viewport to derive from it. The check box
    // and the language are still written, and the run counts as a success.
    EXPECT_EQ(slurp(settings()), "[Display]\nFixTextureCoordinates=0\n\n[Application]\nLanguage=1\n");
}

TEST_F(FlowTest, AFailedWriteIsReportedWithTheFileName) {
    // A folder in the way stops the write for any user, whereas permission bits would not stop
    // root.
    fs::create_directories(settings());  // a folder where the file should be
    ASSERT_EQ(run(two_language_desc()), 1);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].kind, SETUP_BOX_ERROR);
    EXPECT_NE(fake.boxes[0].text.find(settings().string()), std::string::npos) << fake.boxes[0].text;
}

TEST_F(FlowTest, NoDescriptionOrABrokenOneStops) {
    // Calls the program directly because run would first create the description.
    SETUP_HOST host = fake.host();
    EXPECT_EQ(setup_program_run(&host), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Can't find a required file: JXSetup.ini\nVistrane Aborted"}));
    fake.boxes.clear();
    // INIFile is missing too, but the message names NumLanguages: the language numbers are checked
    // before the settings file's name.
    EXPECT_EQ(run(crlf({"[Application]", "Name=Kelmora"})), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"JXSetup.ini lacks [Languages] NumLanguages.\nVistrane Aborted"}));
    // Covers both runs: neither got as far as opening the dialog.
    EXPECT_EQ(fake.dialogs, 0);
}

TEST_F(FlowTest, TheGameDescriptionReadsWhole) {
    SETUP_INI_TEXT ini;
    ASSERT_EQ(setup_ini_load((std::string(JX_SOURCE_DIR) + "/content/JXSetup.ini").c_str(), &ini), 1);
    SETUP_DESC d;
    std::string error;
    ASSERT_EQ(setup_desc_parse(ini, &d, &error), 1) << error;
    for (const SETUP_LANGUAGE &l : d.languages) {
        EXPECT_TRUE(l.included);
        // Indices start at 0 while the labels start at 1, so a missing texts[0] is reported as
        // Text 1.
        for (int i = 0; i < SETUP_TEXT_COUNT; i++) EXPECT_FALSE(l.texts[i].empty()) << l.name << " Text " << i + 1;
        for (int i = 0; i < SETUP_MESSAGE_COUNT; i++)
            EXPECT_FALSE(l.messages[i].empty()) << l.name << " Message " << i + 1;
    }
}

}  // namespace
