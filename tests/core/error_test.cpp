// Error registry, the show decision, the report boxes and the fatal signals.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/jx_error.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"

namespace {

// These tests drive the error registry from registration through raising to the text that reaches
// the message boxes. A module gets a number at registration, and a raise stores that number and a
// code in g_error_module and g_error_code. Depending on the debug flag and g_error_show_all, the
// raise also shows a pair of boxes, which JX_MESSAGE_RECORDER catches. The detail text is global
// and waits for the next report shown, so it has to be set before the raise. Tests call
// jx_error_init first to start the registry afresh, and the fatal faults run in child processes.
const char *const fake_messages[] = {"first", "second", "third", nullptr};

// The second box of a report carries this fixed text, and so does the line a fatal signal leaves
// on standard error.
const char *const callstack = "CallStack Disabled in this version";

// Builds the expected alert by hand, so the odd layout is pinned: a blank after the module name,
// two newlines, a blank before the message, then two newlines even when the detail is empty.
std::string report_text(const char *module, const char *message, const char *detail) {
    return std::string("In module ") + module + " \n\n " + message + "\n\n" + detail;
}

// The two boxes of every report: the alert, then the call-stack box.
void expect_pair(const JX_MESSAGE_RECORDER &boxes, size_t first, const std::string &text) {
    // Guards both indexes below. A fatal assertion leaves only this helper, so the calling test
    // goes on after it.
    ASSERT_GE(boxes.messages.size(), first + 2);
    const JX_RECORDED_MESSAGE &alert = boxes.messages[first];
    const JX_RECORDED_MESSAGE &stack = boxes.messages[first + 1];
    EXPECT_EQ(alert.text, text);
    EXPECT_EQ(alert.caption, "Alert");
    EXPECT_EQ(alert.type, 0x30u);
    EXPECT_EQ(stack.text, callstack);
    EXPECT_EQ(stack.caption, "");
    EXPECT_EQ(stack.type, 0u);
}

}  // namespace

// Numbers start at 0 with the error module itself, so the first module added gets 1. A number
// nobody holds yields a placeholder name instead of a null pointer.
TEST(ErrorRegistry, InitRegistersErrorAsModuleZero) {
    JX_MODULE_CONFIG config{0};
    EXPECT_EQ(jx_error_init(&config), 1);
    EXPECT_STREQ(jx_error_module_name(0), "Error");
    EXPECT_STREQ(jx_error_module_name(1), "unknown module");
    EXPECT_EQ(jx_error_add_module("Linked List", fake_messages), 1);
    EXPECT_EQ(jx_error_add_module("Memory", fake_messages), 2);
    EXPECT_EQ(jx_error_deinit(), 1);
}

// A module that starts again (the file layer restarted) keeps its number:
// two hundred restarts neither fill the registry nor lose the name.
TEST(ErrorRegistry, RegisteringAgainGivesBackTheSameNumber) {
    JX_MODULE_CONFIG config{1};
    jx_error_init(&config);
    JX_MESSAGE_RECORDER boxes;
    const int io = jx_error_add_module("File I/O", fake_messages);
    EXPECT_EQ(jx_error_add_module("Memory", fake_messages), io + 1);
    // If a repeat took a new slot, the numbers would climb and the next module could not get io +
    // 2. Here File I/O is 1, Memory 2, and Sound still gets 3 after the loop.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(jx_error_add_module("File I/O", fake_messages), io);
    EXPECT_STREQ(jx_error_module_name(io), "File I/O");
    EXPECT_EQ(jx_error_add_module("Sound", fake_messages), io + 2);
    EXPECT_TRUE(boxes.messages.empty());
}

// Tests both sides of the length limit: 40 characters pass silently, while 41 are cut to 40 and
// reported, yet the module still gets its number.
TEST(ErrorRegistry, NameOfFortyCharactersIsKeptAndFortyOneIsCutWithReport) {
    JX_MODULE_CONFIG config{1};  // the error module's own reports are shown
    jx_error_init(&config);
    JX_MESSAGE_RECORDER boxes;

    const std::string forty(40, 'a');
    const int exact = jx_error_add_module(forty.c_str(), fake_messages);
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(jx_error_module_name(exact), forty);
    EXPECT_TRUE(boxes.messages.empty());

    // The odd last letter shows which end is cut: the kept name holds the 40 b's and no c.
    const std::string forty_one = std::string(40, 'b') + "c";
    const int cut = jx_error_add_module(forty_one.c_str(), fake_messages);
    EXPECT_EQ(cut, 2);
    EXPECT_EQ(jx_error_module_name(cut), std::string(40, 'b'));
    expect_pair(boxes, 0, report_text("Error", "Warning!  Module name over 40 characters.  Tisk Tisk.", ""));
    EXPECT_EQ(boxes.messages.size(), 2u);
}

TEST(ErrorRegistry, HundredModulesFitAndTheHundredAndFirstIsRefused) {
    JX_MODULE_CONFIG config{1};
    jx_error_init(&config);
    JX_MESSAGE_RECORDER boxes;
    // Starts at 1 because the error module already holds slot 0, so the loop fills numbers 1 to
    // 99.
    for (int i = 1; i < JX_ERROR_MAX_MODULES; ++i)
        ASSERT_EQ(jx_error_add_module(("module " + std::to_string(i)).c_str(), fake_messages), i);
    EXPECT_TRUE(boxes.messages.empty());

    // The refusal returns -1 and shows one pair of boxes, at indexes 0 and 1. The names already
    // registered stay as they were.
    EXPECT_EQ(jx_error_add_module("one too many", fake_messages), -1);
    expect_pair(boxes, 0, report_text("Error", "Warning!  Too many modules in jx_error", ""));
    EXPECT_STREQ(jx_error_module_name(99), "module 99");
    EXPECT_STREQ(jx_error_module_name(100), "unknown module");

    // A caller that kept -1 as its id still reports without reading out of range.
    g_error_module = -1;
    // With module -1 there is no message table to look in, so code 0 comes out as "(error 0)".
    g_error_code = 0;
    jx_error_detail();
    // Index 2 skips the pair shown for the refused registration.
    expect_pair(boxes, 2, report_text("unknown module", "(error 0)", ""));
}

// Follows one record through its life: raised before registration, registered, raised quietly,
// then raised with its debug flag on.
TEST(ErrorRegistry, ModuleRecordNamesNoModuleUntilItRegistersAndKeepsItsCallersRecord) {
    JX_MODULE_CONFIG error_config{0};
    jx_error_init(&error_config);
    // A record that was never registered must report module -1. Reporting 0 would blame the error
    // module, which owns that number.
    JX_ERROR_MODULE module{};
    EXPECT_EQ(jx_error_raise_for(&module, 1), 0);
    EXPECT_EQ(g_error_module, -1);
    EXPECT_EQ(g_error_code, 1);

    JX_MODULE_CONFIG config{0};
    jx_error_register(&module, &config, "Fake", fake_messages);
    EXPECT_EQ(module.id, 1);
    EXPECT_STREQ(jx_error_module_name(module.id), "Fake");
    JX_MESSAGE_RECORDER boxes;
    // The debug flag in config is still 0, so the raise updates the two globals and shows nothing.
    EXPECT_EQ(jx_error_raise_for(&module, 2), 0);
    EXPECT_EQ(g_error_module, 1);
    EXPECT_EQ(g_error_code, 2);
    EXPECT_TRUE(boxes.messages.empty());

    // The record is the caller's: a debug flag set after init is honoured.
    config.debug = 1;
    jx_error_raise_for(&module, 0);
    expect_pair(boxes, 0, report_text("Fake", "first", ""));
}

TEST(ErrorReport, ShowDecisionFollowsDebugFlagAndShowAll) {
    struct CASE {
        uint32_t debug;
        int32_t show_all;
        size_t boxes;
    };
    // Either switch alone is enough to show a report, and both together still give one pair, not
    // two. The row with 7 shows that the flag need not be exactly 1.
    const CASE cases[] = {{0, 0, 0}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}, {7, 0, 2}};
    for (const CASE &c : cases) {
        SCOPED_TRACE("debug " + std::to_string(c.debug) + ", show-all " + std::to_string(c.show_all));
        JX_MODULE_CONFIG error_config{0};
        jx_error_init(&error_config);
        const int id = jx_error_add_module("Fake", fake_messages);
        JX_MODULE_CONFIG config{c.debug};
        // The init above got a debug flag of 0, so what is shown depends on this row's two values
        // alone.
        g_error_show_all = c.show_all;
        JX_MESSAGE_RECORDER boxes;
        jx_error_raise(&config, id, 2);
        // This is a process-wide global, so it is put back at once or later reports would be shown
        // too.
        g_error_show_all = 0;
        EXPECT_EQ(boxes.messages.size(), c.boxes);
        // The last error is recorded in every row, including the one that shows no box.
        EXPECT_EQ(g_error_module, id);
        EXPECT_EQ(g_error_code, 2);
    }
}

TEST(ErrorReport, ExactPairOfBoxesAndDetailEmptiedAfterShowing) {
    JX_MODULE_CONFIG config{0};
    jx_error_init(&config);
    const int id = jx_error_add_module("Fake", fake_messages);
    // The record given to init governs the error module's own reports. The one given to the raise
    // belongs to the reporting module, so the two can differ.
    JX_MODULE_CONFIG debug{1};
    JX_MESSAGE_RECORDER boxes;

    // Takes a printf-style format and must come before the raise, because the report picks the
    // text up from g_error_detail.
    jx_error_set_detail("Name: %s", "level1.map");
    jx_error_raise(&debug, id, 1);
    ASSERT_EQ(boxes.messages.size(), 2u);
    expect_pair(boxes, 0, report_text("Fake", "second", "Name: level1.map"));
    EXPECT_STREQ(g_error_detail, "");
}

TEST(ErrorReport, DetailOfAnUnshownReportIsPrintedUnderTheNextShownOne) {
    JX_MODULE_CONFIG config{0};
    jx_error_init(&config);
    const int quiet = jx_error_add_module("Quiet", fake_messages);
    const int loud = jx_error_add_module("Loud", fake_messages);
    JX_MODULE_CONFIG off{0}, on{1};
    JX_MESSAGE_RECORDER boxes;

    jx_error_set_detail("Heap Size = %d, Buffer Size = %d", 5, 6);
    jx_error_raise(&off, quiet, 0);
    EXPECT_TRUE(boxes.messages.empty());
    // A raise that shows nothing leaves the detail in place, since only a shown report empties it.
    EXPECT_STREQ(g_error_detail, "Heap Size = 5, Buffer Size = 6");

    jx_error_raise(&on, loud, 2);
    // The text set for Quiet therefore appears under Loud's message. A maintainer reading such a
    // report should not assume that the detail belongs to the module it names.
    expect_pair(boxes, 0, report_text("Loud", "third", "Heap Size = 5, Buffer Size = 6"));
    EXPECT_STREQ(g_error_detail, "");
}

TEST(ErrorReport, CodesOutsideTheTableAreNamedNotRead) {
    JX_MODULE_CONFIG config{0};
    jx_error_init(&config);
    const int id = jx_error_add_module("Fake", fake_messages);
    // A module may register without a message table, and each of its codes must then be printed as
    // a number.
    const int no_table = jx_error_add_module("No table", nullptr);
    JX_MESSAGE_RECORDER boxes;
    struct CASE {
        int32_t module, code;
        std::string text;
    };
    // Code 3 lands on the null that ends fake_messages and -1 lies before its start. Module 57 was
    // never registered, so even its valid-looking code 1 has no text.
    const CASE cases[] = {
        {id, 3, report_text("Fake", "(error 3)", "")},
        {id, -1, report_text("Fake", "(error -1)", "")},
        {no_table, 0, report_text("No table", "(error 0)", "")},
        {57, 1, report_text("unknown module", "(error 1)", "")},
    };
    size_t at = 0;
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.text);
        // Sets the globals directly, because jx_error_detail reports whatever they hold and takes
        // no config to decide on showing.
        g_error_module = c.module;
        g_error_code = c.code;
        jx_error_detail();
        expect_pair(boxes, at, c.text);
        // A report adds two boxes, so the pairs start at 0, 2, 4 and 6.
        at += 2;
    }
}

TEST(ErrorReport, LongDetailAndReportAreCutTo511Characters) {
    JX_MODULE_CONFIG config{0};
    jx_error_init(&config);
    const int id = jx_error_add_module("Fake", fake_messages);
    const std::string value(1023, 'v');  // an INI value can be this long
    jx_error_set_detail("Value: %s", value.c_str());
    // "Value: " takes 7 characters, so 504 of the 1023 v's fit before the cut at 511.
    EXPECT_EQ(std::strlen(g_error_detail), 511u);

    JX_MODULE_CONFIG debug{1};
    JX_MESSAGE_RECORDER boxes;
    jx_error_raise(&debug, id, 0);
    ASSERT_EQ(boxes.messages.size(), 2u);
    // The heading up to the detail is 25 characters, and with 511 of detail that makes 536. The
    // report is cut again to 511, which leaves 486 characters of the detail.
    EXPECT_EQ(boxes.messages[0].text.size(), 511u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(boxes.messages[0].text.rfind("In module Fake \n\n first\n\nValue: vvv", 0), 0u);
}

TEST(ErrorReport, FreeTextAlertLeavesTheLastErrorAlone) {
    JX_MODULE_CONFIG config{0};
    jx_error_init(&config);
    // Arbitrary marks, which would change if the free-text alert went through the normal raise.
    g_error_module = 5;
    g_error_code = 9;
    jx_error_set_detail("kept");
    JX_MESSAGE_RECORDER boxes;
    jx_error("Warning, did not add with jx_malloc()");
    // The text arrives without the "In module" heading, but it still gets the call-stack box after
    // it.
    expect_pair(boxes, 0, "Warning, did not add with jx_malloc()");
    EXPECT_EQ(boxes.messages.size(), 2u);
    EXPECT_EQ(g_error_module, 5);
    EXPECT_EQ(g_error_code, 9);
    EXPECT_STREQ(g_error_detail, "kept");
    EXPECT_STREQ(jx_callstack_text("any", "file", 1), callstack);
}

TEST(ErrorInit, WarningFileIsDeletedOnlyUnderTheDebugFlag) {
    // The working directory moves into the temporary one because the file is deleted by its bare
    // name, relative to wherever the process runs.
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    const std::string warning = dir.path + "/Warning.txt";

    ASSERT_TRUE(jx_test_write_file(dir.path, "Warning.txt", "Alert: old\n"));
    JX_MODULE_CONFIG quiet{0};
    jx_error_init(&quiet);
    EXPECT_TRUE(std::filesystem::exists(warning));
    // A null config counts as a debug flag that is off, so the file must survive this call too.
    jx_error_init(nullptr);
    EXPECT_TRUE(std::filesystem::exists(warning));

    JX_MODULE_CONFIG debug{1};
    jx_error_init(&debug);
    EXPECT_FALSE(std::filesystem::exists(warning));
    jx_error_init(&debug);  // no file: nothing to do, still 1
}

namespace {
// Lives at namespace scope because the remover is a plain function pointer and cannot carry a
// capture.
std::string removed_name;
int record_remove(const char *name) {
    removed_name = name;
    return 1;
}
}  // namespace

TEST(ErrorInit, WarningFileGoesThroughTheFilesModulesRemover) {
    // Setting a remover hands back the one before it, which the end of the test puts back so that
    // later tests do not delete through the recorder.
    JX_ERROR_FILE_REMOVER previous = jx_error_set_file_remover(record_remove);
    JX_MODULE_CONFIG debug{1};
    // Emptied first, so that the name checked below can only come from this init.
    removed_name.clear();
    EXPECT_EQ(jx_error_init(&debug), 1);
    EXPECT_EQ(removed_name, "Warning.txt");
    jx_error_set_file_remover(previous);
}

namespace {

// Dereferences a null pointer for real: the sanitizers would otherwise catch
// the access first and end the child their own way.
__attribute__((noinline, no_sanitize("address", "undefined"))) void touch_null() {
    // Both the pointer and its target are volatile, so the compiler can neither assume the null
    // value nor drop the store.
    volatile int *volatile pointer = nullptr;
    *pointer = 1;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void divide_by_zero() {
    // The volatile operands keep the division from being folded or removed at compile time. On x86
    // an integer division by zero arrives as SIGFPE.
    volatile int zero = 0, one = 1;
    volatile int result = one / zero;
    (void)result;
}

// Runs inside the death-test child, so the module is started there and the fault never touches the
// parent's state.
void fault_in_child(void (*fault)()) {
    JX_MODULE_CONFIG config{0};
    jx_error_init(&config);
    fault();
}

}  // namespace

TEST(ErrorSignalsDeathTest, NullDereferenceEndsBySegvWithItsCaptionOnStderr) {
    // This style runs the test binary again for the child instead of carrying on from a bare fork,
    // which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(fault_in_child(touch_null), testing::KilledBySignal(SIGSEGV),
                "Memory Access Violation: CallStack Disabled in this version");
    // The time includes starting the child. A handler that hung after printing its caption would
    // go over the bound.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST(ErrorSignalsDeathTest, EachFatalSignalEndsTheProcessWithItsCaption) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct CASE {
        void (*fault)();
        int signal_number;
        const char *caption;
    };
    // A lambda without captures converts to the plain function pointer in the struct. On x86,
    // __builtin_trap executes an undefined instruction, which arrives as SIGILL.
    const CASE cases[] = {
        {divide_by_zero, SIGFPE, "Division by zero"},
        {[] { __builtin_trap(); }, SIGILL, "Illegal operation"},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.caption);
        // The process must die by the signal itself, so a handler that printed and then exited
        // normally would fail. The caption is matched as a pattern anywhere in the child's
        // standard error.
        EXPECT_EXIT(fault_in_child(c.fault), testing::KilledBySignal(c.signal_number), c.caption);
    }
}
