// The message-box concern: default answers of the Windows button sets, the
// standard-error form under JX_NO_MESSAGE_BOX or without a display, the fake.
#include "platform/plat_msgbox.h"
#include "platform/plat_system.h"
#include "support/plat_table_use.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks what a message box answers when nobody can click it. The default is worked out from the
// type bits alone, and the real back end gives it after writing the box to standard error. Those
// tests install the fake system table first, so the written text can be read back. The fake box
// takes its answers from a script, falls back to the default when the script is used up, and keeps
// a record of each box shown.
TEST(PlatMsgbox, DefaultAnswerOfEachButtonSet) {
    struct CASE {
        uint32_t type;
        int answer;
    };
    // The lowest hex digit picks the button set and the third digit the default button; the answer
    // is that button's Windows number. For 0x203 the set is Yes/No/Cancel and the default is the
    // third button, Cancel, which is 2.
    const CASE cases[] = {
        {0x000, 1}, {0x001, 1}, {0x101, 2},              // OK; OK/Cancel with either default
        {0x002, 3}, {0x102, 4}, {0x202, 5},              // Abort/Retry/Ignore
        {0x003, 6}, {0x103, 7}, {0x203, 2},              // Yes/No/Cancel
        {0x004, 6}, {0x104, 7}, {0x204, 6},              // Yes/No; a third default is the first
        {0x005, 4}, {0x105, 2},                          // Retry/Cancel
        {0x034, 6}, {0x124, 7}, {0x010, 1}, {0x00F, 1},  // icons change nothing; unknown set is OK
    };
    for (const CASE &c : cases) {
        EXPECT_EQ(jx_plat_msgbox_default_answer(c.type), c.answer) << "type 0x" << std::hex << c.type;
    }
}

// Captures the real back end's standard-error form through the fake system.
struct MsgboxStderr : ::testing::Test {
    void SetUp() override {
        jx_plat_system_fake_reset();
        jx_plat_system_use(jx_plat_system_fake());
    }
    void TearDown() override { jx_plat_system_use(nullptr); }
};

TEST_F(MsgboxStderr, NoMessageBoxWritesCaptionAndTextAndAnswersTheDefault) {
    // Has to be set before show, or the real back end would try to open a box.
    setenv("JX_NO_MESSAGE_BOX", "1", 1);
    EXPECT_EQ(jx_plat_msgbox()->show("Really quit?", "Question", 0x24), 6);
    EXPECT_EQ(jx_plat_msgbox()->show("No caption", nullptr, 0x101), 2);
    EXPECT_EQ(jx_plat_msgbox()->show(nullptr, "Empty", 0), 1);
    // A missing caption is written as "Error" and a missing text as nothing, each box on its own
    // line.
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "Question: Really quit?\nError: No caption\nEmpty: \n");
}

TEST_F(MsgboxStderr, WithoutADisplayTheBoxFailsAtOnceAndGoesToStderr) {
    if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) {
        GTEST_SKIP() << "a display is present: a real box would wait for a person";
    }
    unsetenv("JX_NO_MESSAGE_BOX");
    int answer = jx_plat_msgbox()->show("Disk full", "Alert", 0x30);
    // Set again straight after the call and before the checks, so that later tests do not try to
    // open a box.
    setenv("JX_NO_MESSAGE_BOX", "1", 1);
    EXPECT_EQ(answer, 1);
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "Alert: Disk full\n");
}

TEST(PlatMsgbox, UseRefusesAnIncompleteTable) {
    JX_PLAT_MSGBOX empty = {nullptr};
    jx_expect_plat_use_contract(jx_plat_msgbox, jx_plat_msgbox_use, empty, jx_plat_msgbox_fake());
}

TEST(PlatMsgboxFake, AnswersTheScriptThenTheDefaultAndRecordsEveryBox) {
    jx_plat_msgbox_fake_reset();
    const JX_PLAT_MSGBOX *fake = jx_plat_msgbox_fake();
    // Scripted answers are used in the order they were added: 7 for the first box, 2 for the
    // second.
    ASSERT_EQ(jx_plat_msgbox_fake_answer(7), 1);
    ASSERT_EQ(jx_plat_msgbox_fake_answer(2), 1);
    EXPECT_EQ(fake->show("first", "A", 0x04), 7);
    EXPECT_EQ(fake->show("second", nullptr, 0x03), 2);
    EXPECT_EQ(fake->show("third", "C", 0x104), 7);  // script used up: the default button
    ASSERT_EQ(jx_plat_msgbox_fake_count(), 3);
    const JX_PLAT_MSGBOX_RECORD *second = jx_plat_msgbox_fake_record(1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->text, "second");
    // The null caption is recorded as an empty string, so a reader of the record needs no null
    // check.
    EXPECT_STREQ(second->caption, "");
    EXPECT_EQ(second->type, 0x03u);
    EXPECT_EQ(second->answer, 2);
    // Three boxes have indexes 0 to 2; an index on either side gives null.
    EXPECT_EQ(jx_plat_msgbox_fake_record(3), nullptr);
    EXPECT_EQ(jx_plat_msgbox_fake_record(-1), nullptr);

    std::string long_text(5000, 'x');
    fake->show(long_text.c_str(), "long", 0);
    // A recorded text is cut off at 1023 characters, so 5000 do not come back whole.
    EXPECT_EQ(std::string(jx_plat_msgbox_fake_record(3)->text).size(), 1023u);

    jx_plat_msgbox_fake_reset();
    EXPECT_EQ(jx_plat_msgbox_fake_count(), 0);
}

}  // namespace
