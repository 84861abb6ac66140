// The high-score table against files written and read by an independent
// Python writer (struct '<i4s'): the first-start copy, damaged files, the
// insertion rule, the safe save and the drawn table.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/game_texts.h"
#include "game/hiscores.h"
#include "game_whole/game_whole_fixture.h"
#include "platform/plat_files.h"

namespace {

// Runs the high-score table through loading, inserting, saving and drawing, with a Python script
// writing and reading the files so that the game's own reader and writer are not checked against
// themselves. Tests put a file in place, load it into the global score and name arrays, and
// compare them as rows. Saving is also tried with injected file faults. Drawing goes to a
// recording callback, whose list of calls is then searched by text.
struct ROW {
    int32_t score;
    std::string name;
};

class Hiscores : public GameWhole {
protected:
    // name_entry has to be cleared first: while it is set, Hiscores_Free keeps the blocks, and
    // they would carry over into the next test.
    void TearDown() override {
        name_entry = 0;
        Hiscores_Free();
        GameWhole::TearDown();
    }
    // A missing name becomes "?" because building a std::string from a null pointer is undefined.
    std::vector<ROW> table() {
        std::vector<ROW> rows;
        for (int r = 0; r < HISCORE_ROWS; r++) {
            rows.push_back({hi_scores[r], hi_score_name[r] != nullptr ? hi_score_name[r] : "?"});
        }
        return rows;
    }
    // These are score:name arguments for the Python script, in falling order. Other tests count on
    // the positions: BAT with 20000 is the fifth row and ROB with 2500 the tenth.
    std::string ten_rows() {
        return "50000:KEL 40000:MOR 30000:ANA 25000:LUX 20000:BAT 15000:GEM 10000:OWL 7500:ZED 5000:ACE 2500:ROB";
    }
};

bool operator==(const ROW &a, const ROW &b) { return a.score == b.score && a.name == b.name; }

// GoogleTest finds this by argument lookup and uses it to print rows when a comparison fails.
void PrintTo(const ROW &row, std::ostream *out) { *out << row.score << " " << row.name; }

// The rows given, then defaults.
std::vector<ROW> defaults(std::vector<ROW> rows) {
    while (rows.size() < static_cast<size_t>(HISCORE_ROWS)) {
        rows.push_back({100, "AAA"});
    }
    return rows;
}

TEST_F(Hiscores, FirstStartCopiesTheOriginalAndReadsIt) {
    write("data\\highscor.ori", "");
    python("hiscores " + dir_.path + "/data/highscor.ori " + ten_rows());
    Hiscores_Load();
    EXPECT_EQ(read(user_file("highscor.dat")), read(dir_.path + "/data/highscor.ori"));
    const std::vector<ROW> rows = table();
    EXPECT_EQ(rows[0], (ROW{50000, "KEL"}));
    EXPECT_EQ(rows[9], (ROW{2500, "ROB"}));
    EXPECT_TRUE(shown().empty());

    // Once the per-user file exists, a changed original is not copied again.
    python("hiscores " + dir_.path + "/data/highscor.ori 1:NEW");
    Hiscores_Load();
    EXPECT_EQ(table()[0], (ROW{50000, "KEL"}));
}

TEST_F(Hiscores, WithoutTheOriginalTheTableIsTheDefaultsAndASaveWritesThem) {
    Hiscores_Load();
    EXPECT_EQ(table(), defaults({}));
    Hiscores_Save();
    EXPECT_TRUE(shown().empty());
    std::string expected;
    for (int r = 0; r < HISCORE_ROWS; r++) {
        expected += "100 AAA\n";
    }
    EXPECT_EQ(python("read-hiscores " + user_file("highscor.dat")), expected);
}

// Each damaged per-user file: what the table shows.
TEST_F(Hiscores, DamagedFilesAreReadSafely) {
    // The score is a little-endian 32-bit number: bytes 50 c3 00 00 are 0xC350, or 50000. Three
    // letters and a NUL follow, so a record takes 8 bytes.
    const std::string record_kel =
        "50c30000"
        "4b454c00";  // 50000 "KEL"
    // A fourth name byte is replaced by a NUL, so "ABCD" loads as "ABC". A record cut short is
    // dropped whole: the bytes 10 27 00 00 would be a score of 10000, but without a full name the
    // third row stays 100 AAA. Scores are signed, so ffffffff loads as -1.
    const struct {
        const char *what;
        std::string hex;
        std::vector<ROW> rows;  // the rest are defaults
    } cases[] = {
        {"empty", "", {}},
        {"a name without its NUL",
         "50c30000"
         "41424344",
         {{50000, "ABC"}}},
        {"two records and half a third", record_kel + record_kel + "10270000", {{50000, "KEL"}, {50000, "KEL"}}},
        {"a record cut inside its name", record_kel + "1027000041", {{50000, "KEL"}}},
        {"a negative score",
         "ffffffff"
         "5a5a5a00",
         {{-1, "ZZZ"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        python("hiscores-raw " + user_file("highscor.dat") + " '" + c.hex + "'");
        // The cases load one after another without a free between them, so a row left over from
        // the case before would show up in the comparison.
        Hiscores_Load();
        EXPECT_EQ(table(), defaults(c.rows));
        for (int r = 0; r < HISCORE_ROWS; r++) {
            EXPECT_EQ(hi_score_name[r][3], '\0');
        }
    }
    // Eleven records: the first ten count.
    python("hiscores " + user_file("highscor.dat") + " " + ten_rows() + " 99:XYZ");
    Hiscores_Load();
    EXPECT_EQ(table()[9], (ROW{2500, "ROB"}));
    EXPECT_TRUE(shown().empty());
}

// Comparing the pointer shows that a second load fills the same block instead of allocating a new
// one. With name_entry set, Hiscores_Free leaves both the loaded flag and the blocks alone.
TEST_F(Hiscores, LoadingAgainReusesTheBlocksAndAnEntryKeepsThem) {
    Hiscores_Load();
    char *first = hi_score_name[0];
    Hiscores_Load();
    EXPECT_EQ(hi_score_name[0], first);
    name_entry = 1;
    Hiscores_Free();
    EXPECT_EQ(hi_scores_loaded, 1);
    EXPECT_EQ(hi_score_name[0], first);
    name_entry = 0;
    Hiscores_Free();
    EXPECT_EQ(hi_scores_loaded, 0);
    EXPECT_EQ(hi_score_name[0], nullptr);
}

// A score must beat a row to take its place, and a tie keeps it out altogether: 20000 is more than
// the sixth row's 15000 but equals the fifth row, so the answer is -1 and the table stays as it
// was.
TEST_F(Hiscores, InsertionRule) {
    python("hiscores " + user_file("highscor.dat") + " " + ten_rows());
    Hiscores_Load();
    EXPECT_EQ(Hiscores_Insert(20000), -1) << "equal to the fifth row: not in the table";
    EXPECT_EQ(Hiscores_Insert(1), -1);
    EXPECT_EQ(table()[4], (ROW{20000, "BAT"}));

    // 20001 is below 25000 and above 20000, so it takes index 4 with the default name AAA. The
    // rows from BAT on move down by one and ROB drops out, which leaves ACE last.
    EXPECT_EQ(Hiscores_Insert(20001), 4);
    EXPECT_EQ(table()[4], (ROW{20001, "AAA"}));
    EXPECT_EQ(table()[5], (ROW{20000, "BAT"}));
    EXPECT_EQ(table()[9], (ROW{5000, "ACE"}));

    EXPECT_EQ(Hiscores_Insert(99999), 0);
    const std::vector<ROW> rows = table();
    EXPECT_EQ(rows[0], (ROW{99999, "AAA"}));
    EXPECT_EQ(rows[1], (ROW{50000, "KEL"}));
    EXPECT_EQ(rows[9], (ROW{7500, "ZED"})) << "the old tenth row is lost";
    // Rows own their names: editing the new row changes no other.
    hi_score_name[0][0] = 'Q';
    EXPECT_EQ(std::string(hi_score_name[5]), "AAA");
    // Moving the rows down must not leave two neighbours pointing at one name block, or typing a
    // name in one row would change the other.
    for (int r = 1; r < HISCORE_ROWS; r++) {
        EXPECT_NE(hi_score_name[r], hi_score_name[r - 1]);
    }
}

TEST_F(Hiscores, SaveRoundTripThroughTheOtherReader) {
    python("hiscores " + user_file("highscor.dat") + " " + ten_rows());
    Hiscores_Load();
    // 31000 lies between 40000 and 30000, hence index 2. The name is then written in place, as
    // name entry would leave it; the 4 bytes copied include the NUL.
    ASSERT_EQ(Hiscores_Insert(31000), 2);
    std::memcpy(hi_score_name[2], "JOE", 4);
    Hiscores_Save();
    EXPECT_EQ(python("read-hiscores " + user_file("highscor.dat")),
              "50000 KEL\n40000 MOR\n31000 JOE\n30000 ANA\n25000 LUX\n20000 BAT\n15000 GEM\n10000 OWL\n"
              "7500 ZED\n5000 ACE\n");
    // Freeing before the load makes sure the row checked next comes from the file and not from
    // memory still holding JOE.
    Hiscores_Free();
    Hiscores_Load();
    EXPECT_EQ(table()[2], (ROW{31000, "JOE"}));
    EXPECT_TRUE(shown().empty());
}

// A save that cannot write, or cannot rename, reports and leaves the old file.
TEST_F(Hiscores, AFailedSaveReportsAndKeepsTheOldFile) {
    python("hiscores " + user_file("highscor.dat") + " " + ten_rows());
    const std::string before = read(user_file("highscor.dat"));
    Hiscores_Load();
    Hiscores_Insert(99999);
    // The faulty file layer goes in after the table is loaded, so that just the saves meet it. The
    // inserted 99999 makes the table differ from the file, so an overwritten file would be
    // noticed.
    jx_plat_files_use(jx_plat_files_fault());
    for (JX_PLAT_FILE_OP op : {JX_FILE_OP_OPEN, JX_FILE_OP_WRITE, JX_FILE_OP_RENAME}) {
        SCOPED_TRACE(op);
        jx_plat_files_fault_reset();
        jx_plat_files_fault_arm(op, "highscor.dat", 0, -1);
        // The messages are emptied for each fault because exactly one is expected per failed save.
        boxes_.messages.clear();
        Hiscores_Save();
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0], "Error: Cant create hi_score file");
        EXPECT_EQ(read(user_file("highscor.dat")), before);
        EXPECT_EQ(read(user_file("highscor.dat.new")), "");
    }
    jx_plat_files_fault_reset();
    jx_plat_files_use(nullptr);
}

// The drawn table: the sprite-text calls.
struct TEXT_CALL {
    std::string text;
    double x, y;
    int colour;
    double height, width, advance;
};
std::vector<TEXT_CALL> g_text;

// Stands in for the sprite-text drawer and must keep its parameter list. The four unnamed integers
// are not recorded.
void record_text(const char *text, double x, double y, int colour, int, int, double height, double width, int, int,
                 double advance) {
    g_text.push_back({text, x, y, colour, height, width, advance});
}

// Gives the first call with exactly this text, or null. The pointer leads into g_text and is
// invalid once the list is cleared or grows.
const TEXT_CALL *find_text(const std::string &text) {
    for (const TEXT_CALL &c : g_text) {
        if (c.text == text) {
            return &c;
        }
    }
    return nullptr;
}

TEST_F(Hiscores, DrawnTable) {
    std::string messages;
    // Message 17 is the table's title and 33 the confirm hint; the others get distinct texts so
    // that a wrong index cannot pass for either.
    for (int i = 0; i < 40; i++) {
        messages += "#" + std::string(i == 17 ? "HIGH SCORES" : i == 33 ? "OK" : "M" + std::to_string(i)) + "\r\n";
    }
    write("messages.txt", messages);
    ASSERT_EQ(Load_Game_Messages("messages.txt"), 1);
    python("hiscores " + user_file("highscor.dat") + " 12345:KEL 9:MOR 8:ANA 7:LUX 6:BAT");
    Hiscores_Load();
    Hiscores_Set_Text(record_text);

    g_text.clear();
    Hiscores_Draw();
    // The title is centred on 81: 11 letters with advance 11 take 121, whose integer half is 60,
    // so x is 21.
    const TEXT_CALL *title = find_text("HIGH SCORES");
    ASSERT_NE(title, nullptr);
    // 11 letters of glyph 14 are wider than 125: glyph 125 / 11 + 2 = 13, advance 11.
    EXPECT_DOUBLE_EQ(title->x, 81 - 11 * 11 / 2);
    EXPECT_DOUBLE_EQ(title->width, 13);
    EXPECT_DOUBLE_EQ(title->y, 2);
    const TEXT_CALL *score = find_text("12345");
    ASSERT_NE(score, nullptr);
    EXPECT_DOUBLE_EQ(score->x, 106);
    EXPECT_DOUBLE_EQ(score->y, 23);
    EXPECT_EQ(score->colour, 0) << "no entry: the first row is lit";
    // Colour 0 marks the lit row and 7 the others. Rows are 19 apart, from 23 for the first to 42
    // for the second.
    EXPECT_EQ(find_text("MOR")->colour, 7);
    EXPECT_DOUBLE_EQ(find_text("MOR")->y, 42);
    EXPECT_DOUBLE_EQ(find_text("MOR")->x, 38);
    // The scores in the file stop at 6 and the defaults are 100, so the text "5" cannot be a
    // score; it is the fifth row's number.
    EXPECT_DOUBLE_EQ(find_text("5")->x, 10);
    EXPECT_EQ(find_text("OK"), nullptr);

    // The row being entered is lit; the hint blinks on the confirm position.
    name_entry = 1;
    // Ranks count from 0, so 2 is ANA's row, at 23 + 2 * 19 = 61, where the hint is expected too.
    // Position 3 comes after the three letters, at 0 to 2.
    new_rank = 2;
    name_position = 3;
    for (int blink : {1, 0}) {
        cursor_blink = static_cast<uint8_t>(blink);
        g_text.clear();
        Hiscores_Draw();
        EXPECT_EQ(find_text("ANA")->colour, 0);
        EXPECT_EQ(find_text("KEL")->colour, 7);
        const TEXT_CALL *hint = find_text("OK");
        if (blink) {
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(hint->colour, 0);
            EXPECT_DOUBLE_EQ(hint->x, 66);
            EXPECT_DOUBLE_EQ(hint->y, 61);
            EXPECT_DOUBLE_EQ(hint->width, 5);
        } else {
            EXPECT_EQ(hint, nullptr);
        }
    }
    // With the cursor on a letter the hint no longer blinks: it is drawn in the unlit colour even
    // though cursor_blink is 0.
    name_position = 1;
    cursor_blink = 0;
    g_text.clear();
    Hiscores_Draw();
    ASSERT_NE(find_text("OK"), nullptr);
    EXPECT_EQ(find_text("OK")->colour, 7);
    Hiscores_Set_Text(nullptr);
    name_entry = 0;
    // The fixture's TearDown does not reset the rank or the text callback, so the test puts them
    // back itself.
    new_rank = -1;
    Free_Game_Messages();
}

}  // namespace
