// Engine strings: create, destroy, copy, length, trim.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/jx_error.h"
#include "engine/core/jx_string.h"
#include "support/message_recorder.h"

namespace {

// Checks engine strings as raw blocks: how many bytes a create fills, what it refuses and how the
// helpers treat null and blanks. The fixture registers the string module right after the error
// module, so it has number 1. A create writes the new block through its first argument and returns
// 1, or sets that pointer to null and returns 0. Each string created has to be handed to
// jx_string_destroy. Failures with an error code are read from the globals.
struct Strings : testing::Test {
    void SetUp() override {
        jx_error_init(&error_config);
        jx_string_init(&string_config);  // id 1 here (no list module)
    }
    JX_MODULE_CONFIG error_config{0};
    JX_MODULE_CONFIG string_config{0};
};

}  // namespace

TEST_F(Strings, CreateCopiesTheAskedLengthAndTerminates) {
    struct CASE {
        const char *name;
        const char *source;
        uint32_t length;
        std::string bytes;  // the whole block, terminator included
    };
    // A block is the length plus one byte. Length 0 means the source's own length plus one, so
    // "abc" asks for 4 and gets 5 bytes, two of them zero. A length beyond the source is filled
    // with zeros: "ab" with 6 gives 7 bytes, five of them zero.
    const CASE cases[] = {
        {"cut", "abcdefgh", 5, std::string("abcde\0", 6)},
        {"whole source", "abc", 0, std::string("abc\0\0", 5)},
        {"empty source", "", 0, std::string("\0\0", 2)},
        {"exact length", "abc", 3, std::string("abc\0", 4)},
        {"longer than source", "ab", 6, std::string("ab\0\0\0\0\0", 7)},
        {"null source", nullptr, 4, std::string("\0\0\0\0\0", 5)},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        char *string = nullptr;
        ASSERT_EQ(jx_string_create(&string, c.source, c.length), 1);
        ASSERT_NE(string, nullptr);
        // The explicit count makes the comparison run past the first terminator, so the padding is
        // checked as well.
        EXPECT_EQ(std::string(string, c.bytes.size()), c.bytes);
        EXPECT_EQ(jx_string_destroy(string), 1);
    }
}

TEST_F(Strings, CreateRefusesWhatItCannotHold) {
    JX_MODULE_CONFIG debug{1};
    jx_error_init(&error_config);
    // The string module gets its debug flag on this time, so its refusals appear as boxes.
    jx_string_init(&debug);
    JX_MESSAGE_RECORDER boxes;

    char *string = reinterpret_cast<char *>(&debug);  // must be overwritten
    EXPECT_EQ(jx_string_create(&string, nullptr, 0), 0);
    EXPECT_EQ(string, nullptr);
    EXPECT_TRUE(boxes.messages.empty());  // no report for this one

    const std::string fits(65534, 'x');      // + 1 is 65535: still 16 bits
    const std::string too_long(65535, 'x');  // + 1 would wrap to 0
    // Length 0 turns 65534 characters into a length of 65535, the largest accepted.
    ASSERT_EQ(jx_string_create(&string, fits.c_str(), 0), 1);
    EXPECT_EQ(std::strlen(string), 65534u);
    jx_string_destroy(string);

    struct CASE {
        const char *name;
        const char *source;
        uint32_t length;
    };
    // The first row goes over through the source's own length, the other two through the length
    // asked for. 65536 is the smallest explicit length refused.
    const CASE cases[] = {
        {"whole source over 16 bits", too_long.c_str(), 0},
        {"length over 16 bits", "abc", 65536},
        {"huge length", "abc", 0xFFFFFFFFu},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.messages.clear();
        // Any non-null value will do; it shows that a refused create clears the pointer instead of
        // leaving it alone.
        string = reinterpret_cast<char *>(&debug);
        EXPECT_EQ(jx_string_create(&string, c.source, c.length), 0);
        EXPECT_EQ(string, nullptr);
        EXPECT_EQ(g_error_module, 1);
        EXPECT_EQ(g_error_code, 1);
        ASSERT_EQ(boxes.messages.size(), 2u);
        EXPECT_EQ(boxes.messages[0].text, "In module String \n\n String too big\n\n");
    }
    // The limit applies to the length asked for, not to the block, which is one byte larger.
    ASSERT_EQ(jx_string_create(&string, "abc", 65535), 1);  // the longest length
    jx_string_destroy(string);
}

TEST_F(Strings, NullStringsAreReported) {
    struct CASE {
        const char *name;
        void (*call)();
        int32_t code;
    };
    // Destroy has an error code of its own, while the other three share one. Trim and copy return
    // nothing to check, so the recorded code is the evidence that they refused.
    const CASE cases[] = {
        {"destroy", [] { EXPECT_EQ(jx_string_destroy(nullptr), 0); }, 2},
        {"trim", [] { jx_string_trim(nullptr); }, 3},
        {"length", [] { EXPECT_EQ(jx_string_length(nullptr), 0u); }, 3},
        {"copy", [] { jx_string_copy(nullptr, "abc"); }, 3},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each call, because three rows expect the same code and a silent call would
        // otherwise pass on the previous row's error.
        g_error_code = -1;
        g_error_module = -1;
        c.call();
        EXPECT_EQ(g_error_module, 1);
        EXPECT_EQ(g_error_code, c.code);
    }
}

TEST_F(Strings, CopyAndLength) {
    char buffer[16];
    // A filler other than zero makes the copied terminator visible, and any byte written after it.
    std::memset(buffer, 'z', sizeof buffer);
    jx_string_copy(buffer, "level");
    EXPECT_EQ(std::string(buffer, 6), std::string("level\0", 6));
    // Copy stops after the terminator and does not pad the rest of the buffer.
    EXPECT_EQ(buffer[6], 'z');
    EXPECT_EQ(jx_string_length(buffer), 5u);
    EXPECT_EQ(jx_string_length(""), 0u);
}

TEST_F(Strings, TrimRemovesBlanksOnBothSidesOnly) {
    struct CASE {
        const char *before;
        const char *after;
    };
    // Only the blank character is trimmed: tabs stay, and so does the blank inside "two words".
    // Strings made of blanks alone end up empty, a case where the two ends meet.
    const CASE cases[] = {
        {"  word  ", "word"},         {"word", "word"}, {"   ", ""},  {" ", ""}, {"", ""}, {"\tword\t", "\tword\t"},
        {" two words ", "two words"}, {"  x", "x"},     {"x  ", "x"},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.before + "\"");
        // Trim works in place, so the literal has to be copied into a writable buffer first.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s", c.before);
        jx_string_trim(buffer);
        EXPECT_STREQ(buffer, c.after);
    }
}
