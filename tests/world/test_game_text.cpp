// The game's text helpers: line reading, upper-casing, tracked blocks and
// the error report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/jx_io.h"
#include "game/world/game_errors.h"
#include "game/world/game_memory.h"
#include "game/world/game_text.h"
#include "level_fixture.h"

namespace {

using GameText = LevelTest;

// Collects lines until Read_Line returns nonzero, which means the end of the file with no line
// stored. ends becomes 1 then and stays 0 if the guard of 100 calls runs out, so a reader that
// never reports the end shows up in the caller's check instead of hanging the test.
std::vector<std::string> read_all(int capacity, int *ends) {
    std::vector<std::string> lines;
    JX_FILE *file = jx_io_fopen("level\\lines.txt", "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return lines;
    }
    std::vector<char> buffer(static_cast<size_t>(capacity));
    *ends = 0;
    for (int guard = 0; guard < 100; guard++) {
        // Filling with '?' makes a missing terminator show up in the line read.
        std::memset(buffer.data(), '?', buffer.size());
        if (Read_Line(file, buffer.data(), capacity)) {
            EXPECT_STREQ(buffer.data(), "") << "the buffer is terminated at the end too";
            (*ends)++;
            break;
        }
        lines.emplace_back(buffer.data());
    }
    jx_io_fclose(file);
    return lines;
}

// The same bytes through Read_Line_From_Memory.
std::vector<std::string> read_all_from_memory(const std::string &bytes, int capacity, int *ends) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(capacity));
    size_t position = 0;
    *ends = 0;
    for (int guard = 0; guard < 100; guard++) {
        std::memset(buffer.data(), '?', buffer.size());
        if (Read_Line_From_Memory(bytes.data(), bytes.size(), &position, buffer.data(), capacity)) {
            EXPECT_STREQ(buffer.data(), "");
            (*ends)++;
            break;
        }
        lines.emplace_back(buffer.data());
    }
    EXPECT_EQ(position, bytes.size());
    return lines;
}

// Both readers must split the bytes alike. In the third case the LF ends one line, the first CR a
// second, since another CR follows it, and CR LF a third. With 255 letters the CR sits at offset
// 255, the last of 256 bytes, so whether an LF follows is known only from the next block. A last
// line without a line end still counts, and the end is reported on the call after it.
TEST_F(GameText, ReadLineEndsAndDroppedBytes) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\r\n\r\n", {"", ""}},
        {"\n\r\r\n", {"", "", ""}},      // LF, then CR alone, then CR LF
        {"x\ty\x01z\x1f\r\n", {"xyz"}},  // bytes below 32 disappear
        {"\xff\xff"
         "A\r\n\xff",
         {"\xff\xff"
          "A",
          "\xff"}},  // 255 is a byte, not the end
        {"", {}},
        {"\t", {}},  // nothing stored before the end
        {"last", {"last"}},
        // A line end on the last byte of a block that Read_Line reads.
        {std::string(255, 'a') + "\rnext", {std::string(255, 'a'), "next"}},
        {std::string(255, 'a') + "\r\nz\r\n", {std::string(255, 'a'), "z"}},
        {std::string(600, 'b') + "\n", {std::string(600, 'b')}},
    };
    for (const Case &c : cases) {
        write_file("level\\lines.txt", c.bytes);
        int ends = 0;
        EXPECT_EQ(read_all(1000, &ends), c.lines) << testing::PrintToString(c.bytes);
        EXPECT_EQ(ends, 1);
        ends = 0;
        EXPECT_EQ(read_all_from_memory(c.bytes, 1000, &ends), c.lines) << testing::PrintToString(c.bytes);
        EXPECT_EQ(ends, 1);
    }
}

// The run before the first byte below 32, found eight bytes a step: the
// byte may stand at any place of a step, bytes of 128 and above are
// ordinary, and a run may end with the bytes given.
TEST_F(GameText, TextRunLengthStopsAtTheFirstByteBelow32) {
    // Bytes from 128 up are negative as signed char, so a signed comparison with 32 would stop
    // here at once.
    const std::string high = "\x80\xa0\xff\x9f\xc0 ~!";  // eight ordinary bytes
    struct Case {
        std::string bytes;
        size_t run;
    } cases[] = {
        {"", 0},
        {"\r", 0},
        {"abc", 3},
        {"abcdefg\n", 7},
        {"abcdefgh\n", 8},
        {"abcdefghi\x1f", 9},
        {std::string(15, 'x') + '\t' + "yy", 15},
        {std::string(16, 'x'), 16},
        {high + high + "\x01", 16},
        {std::string("\x20\x1f", 2), 1},
        {std::string("ab\0cd", 5), 2},
    };
    // The cases place the stop inside the first step of eight, just after it and at the last place
    // of the second (15). The length is passed along, so the zero byte after "ab" stops the run at
    // 2 like any other low byte.
    for (const Case &c : cases) {
        EXPECT_EQ(Text_Run_Length(c.bytes.data(), c.bytes.size()), c.run) << testing::PrintToString(c.bytes);
    }
}

TEST_F(GameText, ReadLineLeavesTheFileJustAfterTheLine) {
    write_file("level\\lines.txt", "one\r\ntwo\rthree");
    JX_FILE *file = jx_io_fopen("level\\lines.txt", "rb");
    ASSERT_NE(file, nullptr);
    char line[64];
    EXPECT_EQ(Read_Line(file, line, sizeof line), 0);
    // After a CR the reader must look at the next byte: the LF at offset 4 is taken in, and the
    // 't' at 5 is left. fgetc then moves to 6, so the next line is "wo".
    EXPECT_EQ(jx_io_fgetc(file), 't');
    EXPECT_EQ(Read_Line(file, line, sizeof line), 0);
    EXPECT_STREQ(line, "wo");
    // Here the byte after the CR at offset 8 is a 't', which must stay unread.
    EXPECT_EQ(jx_io_ftell(file), 9);  // just past the CR
    jx_io_fclose(file);
}

TEST_F(GameText, ReadLineKeepsToTheCallersCapacity) {
    write_file("level\\lines.txt", std::string(999, 'a') + "\r\n" + std::string(9999, 'b') + "\r\n");
    int ends = 0;
    std::vector<std::string> lines = read_all(11000, &ends);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 9999u);  // the longest line any reader takes

    // The first line's 999 letters and a terminator need 1000 bytes; a capacity of 999 leaves room
    // for 998.
    EXPECT_EXIT(
        {
            install_reporting_exit();
            read_all(999, &ends);
        },
        testing::ExitedWithCode(1), literal("Error: ERROR : Line is too long! ( maximun 998 )"));
    // No line end is needed to fail: byte 10000 is over the limit however large the buffer is.
    write_file("level\\lines.txt", std::string(10000, 'c'));
    EXPECT_EXIT(
        {
            install_reporting_exit();
            read_all(20000, &ends);
        },
        testing::ExitedWithCode(1), literal("Error: ERROR : Line is too long! ( maximun 9999 )"));
}

TEST_F(GameText, StrUpperChangesOnlyLetters) {
    // '{' comes right after 'z' in ASCII and 0xE1 is negative as signed char, so both catch a
    // loose range test.
    char text[] = "abz AZ09_{}\xe1!";
    Str_Upper(text);
    EXPECT_STREQ(text, "ABZ AZ09_{}\xe1!");
}

TEST_F(GameText, MemAllocZeroFillsAndMemFreeRefusesNull) {
    auto *block = static_cast<uint8_t *>(Mem_Alloc(300, "test block"));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(block[i], 0) << i;
    }
    Mem_Free(block);
    EXPECT_EQ(g_messages.size(), 0u);
    // A null pointer is reported and the call returns; the process does not end.
    Mem_Free(nullptr);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Error: Trying to free a NULL pointer");
}

TEST_F(GameText, ShowErrorFormatsCutsAndAsksToClose) {
    Show_Error("Sprite %d is %s", 7, "odd");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Error: Sprite 7 is odd");
    EXPECT_EQ(g_close_requests, 1);
    Show_Error("%s", std::string(2000, 'x').c_str());
    ASSERT_EQ(g_messages.size(), 2u);
    // The cut counts the seven characters of "Error: " too.
    EXPECT_EQ(g_messages[1].size(), static_cast<size_t>(SHOW_ERROR_MAX));
    EXPECT_EQ(g_messages[1].substr(0, 8), "Error: x");
    EXPECT_EQ(g_close_requests, 2);
}

}  // namespace
