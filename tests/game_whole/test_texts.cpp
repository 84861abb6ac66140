// The game's texts: messages and credits with their limits, the language's
// file names from texts.txt, the preferences.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/jx_io.h"
#include "engine/display/jx_language.h"
#include "game/game_state.h"
#include "game/game_texts.h"
#include "game/text_screen.h"
#include "game_whole/game_whole_fixture.h"

namespace {

// Messages, credits and the help file's name are globals of the game, so they are given back and
// emptied before the base fixture ends; otherwise the next test would see them.
class Texts : public GameWhole {
protected:
    void TearDown() override {
        Free_Game_Messages();
        Free_Credits();
        help_file_name[0] = '\0';
        GameWhole::TearDown();
    }
};

// n "#" lines with CR LF between other lines.
std::string entries(int n, const char *prefix = "E") {
    // The leading line has no "#" and must not count as an entry. entries(2) continues with "#E0",
    // a blank line, "#E1" and a blank line; entries(0) is this line alone and must load with a
    // count of 0.
    std::string text = "; a comment line\r\n";
    for (int i = 0; i < n; i++) {
        text += "#" + std::string(prefix) + std::to_string(i) + "\r\n\r\n";
    }
    return text;
}

TEST_F(Texts, MessagesAndCreditsUpToTheirLimits) {
    const struct {
        int lines;
        bool credits;
        int stored;
        const char *report;
    } cases[] = {
        {69, false, 69, nullptr},
        {70, false, 70, nullptr},  // a full file loads
        {71, false, 70, "Error: Too many game messages !!"},
        {0, false, 0, nullptr},
        {150, true, 150, nullptr},
        {151, true, 150, "Error: Too many credits messages !!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + (c.credits ? " credits" : " messages"));
        boxes_.messages.clear();
        write("texts.txt", entries(c.lines));
        const int ok = c.credits ? Load_Credits("texts.txt") : Load_Game_Messages("texts.txt");
        // A file over the limit returns 0 yet keeps what fitted: 71 lines store 70 messages, the
        // last of them "E69", and show one box.
        EXPECT_EQ(ok, c.report == nullptr);
        EXPECT_EQ(c.credits ? credit_line_count : game_message_count, c.stored);
        // With nothing stored the index stored - 1 would be -1, so the last entry is compared for
        // non-empty results.
        if (c.stored > 0) {
            EXPECT_STREQ(c.credits ? game_credits[c.stored - 1] : game_messages[c.stored - 1],
                         ("E" + std::to_string(c.stored - 1)).c_str());
        }
        if (c.report != nullptr) {
            ASSERT_EQ(shown().size(), 1u);
            EXPECT_EQ(shown()[0], c.report);
        } else {
            EXPECT_TRUE(shown().empty());
        }
        // Freed inside the loop so that the next case counts from 0; the check that follows proves
        // that the free resets the count.
        c.credits ? Free_Credits() : Free_Game_Messages();
        EXPECT_EQ(c.credits ? credit_line_count : game_message_count, 0);
    }
}

TEST_F(Texts, EntriesKeepTheirBytes) {
    // Latin-1 capitals, LF alone, an empty entry and the longest line the buffer takes.
    const std::string longest(998, 'X');
    // The escape \xC3 ends before "O", which is no hex digit. The bare "#" is an entry with empty
    // text, while the last line lacks the "#" and is skipped, hence a count of 4.
    write("m.txt", "#\xC7\xC3O\r\n#two\n#\r\n#" + longest + "\r\nnot an entry\r\n");
    ASSERT_EQ(Load_Game_Messages("m.txt"), 1);
    ASSERT_EQ(game_message_count, 4);
    EXPECT_STREQ(game_messages[0], "\xC7\xC3O");
    EXPECT_STREQ(game_messages[1], "two");
    EXPECT_STREQ(game_messages[2], "");
    EXPECT_EQ(std::string(game_messages[3]), longest);
    EXPECT_STREQ(Game_Message(1), "two");
    EXPECT_STREQ(Game_Message(4), "") << "past the count: the empty text";
    EXPECT_STREQ(Game_Message(-1), "");

    EXPECT_EQ(Load_Credits("missing.txt"), 0);
    EXPECT_EQ(Load_Game_Messages("missing.txt"), 0);
    ASSERT_EQ(shown().size(), 2u);
    // The reports name the kind of file by a fixed name, not the missing.txt that was passed.
    EXPECT_EQ(shown()[0], "Error: Cant open credits.txt file");
    EXPECT_EQ(shown()[1], "Error: Cant open messages.txt file");
}

TEST_F(Texts, TheLanguagesFilesFromTextsTxt) {
    const std::string long_help = "data\\" + std::string(200, 'h') + ".ini";
    write("data\\texts.txt",
          "[Messages]\r\nMessages_en=data\\m_en.txt\r\nCredits_en=data\\c_en.txt\r\nMessages_fr=data\\m_fr.txt\r\n"
          "\r\n[Help]\r\nHelp_en=data\\help_en.ini\r\nHelp_fr=" +
              long_help + "\r\n");
    write("data\\m_en.txt", "#NEW GAME\r\n#END GAME\r\n");
    write("data\\c_en.txt", "#CREDIT\r\n");
    write("data\\m_fr.txt", "#NOUVEAU JEU\r\n");
    // The French name is split after \xA7 because a hex escape swallows the hex digits that
    // follow, and the "a" of "ais" would be one. The Abbreviation values en and fr match the
    // endings of the keys in texts.txt.
    write("data\\languages.ini",
          "[Languages]\r\nNumLanguages=2\r\nDefault=1\r\nMultiLanguages=1\r\nIncluded_01=1\r\nLanguage_01=English\r\n"
          "Included_02=1\r\nLanguage_02=French\r\n\r\n[English]\r\nName=English\r\nAbbreviation=en\r\nNumber=1\r\n\r\n"
          "[French]\r\nName=Fran\xC3\xA7"
          "ais\r\nAbbreviation=fr\r\nNumber=2\r\n");
    JX_LANGUAGES *list = jx_lng_load("data\\languages.ini");
    ASSERT_NE(list, nullptr);
    Texts_Set_Languages(list);
    EXPECT_EQ(Load_Language_Texts(), 1);
    EXPECT_EQ(game_message_count, 2);
    EXPECT_EQ(credit_line_count, 1);
    EXPECT_STREQ(help_file_name, "data\\help_en.ini");

    // French has no credits of its own: the English credits stay; its help
    // file's long name is cut to the name's size.
    ASSERT_EQ(jx_lng_select(list, 2), 1);
    Load_Language_Texts();
    EXPECT_STREQ(Game_Message(0), "NOUVEAU JEU");
    EXPECT_STREQ(game_credits[0], "CREDIT");
    EXPECT_EQ(std::string(help_file_name), long_help.substr(0, HELP_FILE_NAME_SIZE - 1));
    // The list is withdrawn before it is freed, so the texts are not left with a pointer to freed
    // memory.
    Texts_Set_Languages(nullptr);
    jx_lng_free(list);
}

TEST_F(Texts, Preferences) {
    textured_sky = 0;
    Read_Preferences();
    EXPECT_EQ(textured_sky, 1) << "missing: on";
    textured_sky = 0;
    Write_Preferences();
    // Flipped after the write, so that a 0 can come just from the file.
    textured_sky = 1;
    Read_Preferences();
    EXPECT_EQ(textured_sky, 0);
    EXPECT_NE(read(user_file("Kelmora.ini")).find("[Preferences]\nTextured_Sky=0"), std::string::npos);
}

}  // namespace
