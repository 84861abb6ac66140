// The message routine's first form: handler, platform box, other threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/core/jx_error.h"
#include "engine/core/jx_message.h"
#include "support/message_recorder.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_system.h"

namespace {

// The platform's fakes record what reached the box and standard error.
struct MessageRoutine : testing::Test {
    void SetUp() override {
        jx_plat_msgbox_fake_reset();
        jx_plat_system_fake_reset();
        // Answers are handed out in the order they are queued: the first box gets IDYES and the
        // second IDNO.
        jx_plat_msgbox_fake_answer(IDYES);
        jx_plat_msgbox_fake_answer(IDNO);
        // Installing the fake returns the implementation in use before it, which TearDown needs to
        // put back.
        previous_box = jx_plat_msgbox_use(jx_plat_msgbox_fake());
        previous_system = jx_plat_system_use(jx_plat_system_fake());
        JX_MODULE_CONFIG config{0};
        jx_error_init(&config);  // binds this thread as the main thread
    }
    void TearDown() override {
        jx_plat_msgbox_use(previous_box);
        jx_plat_system_use(previous_system);
    }
    // Joins caption, text and type into one string, so a single comparison checks the whole box. A
    // box that was never shown gives "(none)" instead of a null read.
    std::string box(int n) {
        const JX_PLAT_MSGBOX_RECORD *record = jx_plat_msgbox_fake_record(n);
        if (record == nullptr) return "(none)";
        return std::string(record->caption) + "|" + record->text + "|" + std::to_string(record->type);
    }
    const JX_PLAT_MSGBOX *previous_box = nullptr;
    const JX_PLAT_SYSTEM *previous_system = nullptr;
};

}  // namespace

TEST_F(MessageRoutine, WithoutHandlerTheMainThreadGetsThePlatformBox) {
    // The button chosen in the box is passed back unchanged, as the two different queued answers
    // show.
    EXPECT_EQ(jx_dsp_message("Quit?", "Kelmora", MB_YESNO), IDYES);
    EXPECT_EQ(jx_dsp_message("no caption", nullptr, MB_YESNO), IDNO);
    ASSERT_EQ(jx_plat_msgbox_fake_count(), 2);
    EXPECT_EQ(box(0), "Kelmora|Quit?|4");
    // A null caption is replaced by "Error"; the 4 at the end is the value of MB_YESNO.
    EXPECT_EQ(box(1), "Error|no caption|4");
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "");
}

TEST_F(MessageRoutine, AnInstalledHandlerTakesEveryMessageAndCanBeRemoved) {
    {
        // The recorder is the installed handler for as long as this block lasts, and it answers
        // IDNO.
        JX_MESSAGE_RECORDER boxes(IDNO);
        EXPECT_EQ(jx_dsp_message("text", nullptr, MB_ICONEXCLAMATION), IDNO);
        ASSERT_EQ(boxes.messages.size(), 1u);
        // The default caption is filled in before the handler is called, so a handler sees the
        // same caption as the platform box would.
        EXPECT_EQ(boxes.messages[0].caption, "Error");
        EXPECT_EQ(boxes.messages[0].text, "text");
        EXPECT_EQ(boxes.messages[0].type, MB_ICONEXCLAMATION);
    }
    // A handler replaces the box entirely; the message is not shown a second time.
    EXPECT_EQ(jx_plat_msgbox_fake_count(), 0);
    jx_dsp_message("after", "Alert", MB_OK);  // the recorder is gone: the box again
    EXPECT_EQ(jx_plat_msgbox_fake_count(), 1);
}

TEST_F(MessageRoutine, AReportFromAnotherThreadGoesToStderrWithoutABox) {
    EXPECT_EQ(jx_message_on_main_thread(), 1);
    // Both start at the opposite of the expected value, so the checks fail if the thread never set
    // them.
    int result = 0, on_main = 1;
    std::thread timer([&] {
        on_main = jx_message_on_main_thread();
        result = jx_dsp_message("Warning, did not add with jx_malloc()", "Alert", MB_ICONEXCLAMATION);
    });
    timer.join();
    EXPECT_EQ(on_main, 0);
    // Nobody can press a button here, so the caller gets 1, the value of IDOK, without waiting.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(jx_plat_msgbox_fake_count(), 0);
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "Alert: Warning, did not add with jx_malloc()\n");
}

TEST_F(MessageRoutine, AnErrorReportFromAnotherThreadWritesBothTextsToStderr) {
    // Registered without a message table, so code 4 is printed as "(error 4)".
    const int id = jx_error_add_module("Memory", nullptr);
    JX_MODULE_CONFIG debug{1};
    std::thread timer([&] { jx_error_raise(&debug, id, 4); });
    timer.join();
    EXPECT_EQ(jx_plat_msgbox_fake_count(), 0);
    // Two of the three newlines come from the report's layout with an empty detail and the third
    // ends the line. The call-stack text has an empty caption, so it gets no "Alert: " in front.
    EXPECT_STREQ(jx_plat_system_fake_stderr(),
                 "Alert: In module Memory \n\n (error 4)\n\n\nCallStack Disabled in this version\n");
}

namespace {
// At namespace scope because the handler is a plain function pointer, with no place to carry
// state.
int nested_answer;
int reporting_handler(const char *, const char *, uint32_t) {
    // The handler's own failure reports again, as a log that cannot be
    // opened under a debug flag would.
    nested_answer = jx_dsp_message("Could not open Warning.txt", "Alert", MB_ICONEXCLAMATION);
    return IDOK;
}
}  // namespace

TEST_F(MessageRoutine, AReportFromInsideTheHandlerGoesToStderrInsteadOfRecursing) {
    JX_MESSAGE_HANDLER previous = jx_message_set_handler(reporting_handler);
    // The outer call returns what the handler returned, although the handler itself sent a
    // message.
    EXPECT_EQ(jx_dsp_message("first", "Kelmora", MB_OK), IDOK);
    EXPECT_EQ(nested_answer, 1);
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "Alert: Could not open Warning.txt\n");
    // Clears the recorded text, so the check after the second message sees only what that message
    // caused.
    jx_plat_system_fake_reset();
    EXPECT_EQ(jx_dsp_message("second", "Kelmora", MB_OK), IDOK);  // not stuck in the nested state
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "Alert: Could not open Warning.txt\n");
    // The handler is global and would otherwise stay in place for the tests that follow.
    jx_message_set_handler(previous);
}
