// The levels list: defaults, keys, records, the checks (reported, stored all
// the same) and the record limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/levels_list.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "engine/core/jx_io.h"

namespace {

struct LEVELS_ROW {
    const char *rule;
    std::string text;
    // Level 0 holds the defaults and is counted too, so n stored records give n + 1.
    int32_t count;
    int level;                         // the level whose values are checked
    std::vector<int16_t> values;       // "!" "@" "#" "$" "%" "^" "&" "*" "{" "}" of that level
    std::vector<std::string> reports;  // after "Error: "
};

// Gathers one level's fields from the shared level_params in the key order of LEVELS_ROW::values,
// so one vector compare covers them all.
std::vector<int16_t> values_of(int level) {
    const LEVEL_PARAMS &p = level_params;
    return {p.background[level],         p.sky[level],         p.sky_scroll_a_speed[level],
            p.sky_scroll_b_speed[level], p.sky_param_a[level], p.sky_param_b[level],
            p.sky_altitude[level],       p.sky_height[level],  p.rows_before_darkening[level],
            p.darkening_per_row[level]};
}

// The final 2 lasts only until a record's closing } stores its own number, so rows that expect
// kDefaults for a record end it with }2; a bare } stores 0.
const std::vector<int16_t> kDefaults = {1, 1, 0, 0, 500, 80, 15, 33, 5, 2};

// Each } line ends a record, so this makes n levels with background 2 and darkening 3.
std::string records(int n) {
    std::string text;
    for (int i = 0; i < n; i++) text += "!2\r\n}3\r\n";
    return text;
}

TEST(LevelsList, Table) {
    // Rows run in order over the same level_params. The fifth expects background 1 at level 2,
    // where the row before it stored 3, so it also shows that a parse resets old values. The last
    // row holds 50 records: the fiftieth is reported and dropped, and the count stays at 50.
    const LEVELS_ROW rows[] = {
        {"empty file", "", 1, 0, kDefaults, {}},
        {"no key: defaults", "; levels\r\n}\r\n", 2, 1, {1, 1, 0, 0, 500, 80, 15, 33, 5, 0}, {}},
        {"every key",
         "!3\r\n@4\r\n#-7\r\n$12\r\n%600\r\n^90\r\n&20\r\n*40\r\n{8\r\n}3\r\n",
         2,
         1,
         {3, 4, -7, 12, 600, 90, 20, 40, 8, 3},
         {}},
        {"three records", "!2\r\n}1\r\n!3\r\n}1\r\n!4\r\n}1\r\n", 4, 3, {4, 1, 0, 0, 500, 80, 15, 33, 5, 1}, {}},
        {"record without ! keeps 1", "!2\r\n}1\r\n@3\r\n}1\r\n", 3, 2, {1, 3, 0, 0, 500, 80, 15, 33, 5, 1}, {}},
        {"atoi reading",
         "! -3x\r\n}\r\n",
         2,
         1,
         {-3, 1, 0, 0, 500, 80, 15, 33, 5, 0},
         {"Level background should be 1 to 4!"}},
        {"!7 reported, stored",
         "!7\r\n}2\r\n",
         2,
         1,
         {7, 1, 0, 0, 500, 80, 15, 33, 5, 2},
         {"Level background should be 1 to 4!"}},
        {"sky 0", "@0\r\n}2\r\n", 2, 1, {1, 0, 0, 0, 500, 80, 15, 33, 5, 2}, {"Level sky should be 1 to 4!"}},
        {"altitude 0",
         "}2\r\n&0\r\n}2\r\n",
         3,
         2,
         {1, 1, 0, 0, 500, 80, 0, 33, 5, 2},
         {"Sky altitude must be at least 1, level 2"}},
        {"height 9",
         "*9\r\n}2\r\n",
         2,
         1,
         {1, 1, 0, 0, 500, 80, 15, 9, 5, 2},
         {"Sky height must be at least 10%, level 1"}},
        {"other lines and keys not first", " !3\r\nx!3\r\n}2\r\n", 2, 1, kDefaults, {}},
        {"48 records", records(48), 49, 48, {2, 1, 0, 0, 500, 80, 15, 33, 5, 3}, {}},
        {"49 records", records(49) + records(1), 50, 49, {2, 1, 0, 0, 500, 80, 15, 33, 5, 3}, {"Too many levels"}},
    };
    for (const LEVELS_ROW &row : rows) {
        SCOPED_TRACE(row.rule);
        // A new recorder for each row keeps one row's reports out of the next.
        JX_MESSAGE_RECORDER boxes;
        EXPECT_EQ(Levels_Parse(row.text.data(), row.text.size()), row.count);
        EXPECT_EQ(level_params.level_count, row.count);
        EXPECT_EQ(values_of(row.level), row.values);
        EXPECT_EQ(values_of(0), kDefaults);
        std::vector<std::string> reports;
        for (const JX_RECORDED_MESSAGE &m : boxes.messages) {
            EXPECT_EQ(m.caption, "Error");
            // Drops the 7 characters of the prefix; substr throws on a shorter text.
            reports.push_back(m.text.substr(std::string("Error: ").size()));
        }
        EXPECT_EQ(reports, row.reports);
    }
}

TEST(LevelsList, ReadsDataLevelsTxtOrReportsItsAbsence) {
    JX_TEMP_DIR here(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    JX_IO_CONFIG io{0, nullptr, "kelmora.ini"};
    jx_io_init(&io);
    {
        JX_MESSAGE_RECORDER boxes;
        EXPECT_EQ(Levels_Init(), 1);
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].text, "Error: Cant open levels.txt file");
        // Without the file the defaults still reach level 1, although the count of 1 covers level
        // 0 alone.
        EXPECT_EQ(values_of(1), kDefaults);
    }
    std::filesystem::create_directories(here.path + "/data");
    ASSERT_TRUE(jx_test_write_file(here.path, "data/levels.txt", "!2\r\n}1\r\n!4\r\n}1\r\n"));
    JX_MESSAGE_RECORDER boxes;
    // Level 0 and two records make 3; the second record is level 2, hence background 4.
    EXPECT_EQ(Levels_Init(), 3);
    EXPECT_EQ(level_params.background[2], 4);
    EXPECT_TRUE(boxes.messages.empty());
    jx_io_deinit();
}

// A line longer than the 1000-byte buffer ends the program through the
// game's text reader.
TEST(LevelsListDeathTest, LineLongerThanTheBufferIsFatal) {
    // The semicolon and 999 x make 1000 characters, one more than fits beside the terminating
    // zero.
    const std::string text = "!2\r\n;" + std::string(999, 'x') + "\r\n}\r\n";
    // The parse runs in a child process, so its exit does not end the test program. The text is a
    // regular expression matched against the child's stderr, hence the escaped brackets.
    EXPECT_EXIT(Levels_Parse(text.data(), text.size()), testing::ExitedWithCode(1),
                "Line is too long! \\( maximun 999 \\)");
}

// The content's list describes every content level and passes its checks.
TEST(LevelsList, ContentListDescribesEveryLevel) {
    // Maps are counted from level1.map up to the first missing number: with 1, 2, 3 and 5 present
    // the result is 3.
    int maps = 0;
    const std::filesystem::path levels = std::filesystem::path(JX_GAME_DIR) / "level";
    while (std::filesystem::exists(levels / ("level" + std::to_string(maps + 1) + ".map"))) maps++;
    ASSERT_GE(maps, 1) << "no content built in " << JX_GAME_DIR;
    std::string text;
    ASSERT_TRUE(jx_test_read_file(std::string(JX_GAME_DIR) + "/data/levels.txt", &text));
    JX_MESSAGE_RECORDER boxes;
    // One more than the maps, for level 0: three maps need a count of 4.
    EXPECT_EQ(Levels_Parse(text.data(), text.size()), maps + 1);
    EXPECT_TRUE(boxes.messages.empty());
    for (int level = 1; level <= maps; level++) {
        EXPECT_GE(level_params.background[level], 1);
        EXPECT_LE(level_params.background[level], 4);
    }
}

}  // namespace
