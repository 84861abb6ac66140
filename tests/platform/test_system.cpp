// The system concern: fatal signals end the process, standard error, memory
// figures, the environment, and the table accessor.
#include "platform/plat_system.h"
#include "child_process.h"
#include "support/plat_table_use.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/sysinfo.h>

namespace {

// Tests the system table, running whatever ends the process or writes to the real standard error
// in a forked child. The child installs this handler and raises a fault; the parent then compares
// how the child ended and what it wrote with the expected signal and caption. Memory figures and
// the environment are checked in the test process against sysinfo and setenv. The fake keeps its
// state between calls, so its tests reset it before they start.
void write_caption(int signal_number) {
    const char *caption = signal_number == SIGFPE    ? "Division by zero"
                          : signal_number == SIGSEGV ? "Memory Access Violation"
                          : signal_number == SIGILL  ? "Illegal operation"
                                                     : "other";
    jx_plat_system()->write_stderr(caption);
    jx_plat_system()->write_stderr("\n");
}

struct SIGNAL_CASE {
    const char *name;
    // A plain function pointer, as run_child expects; the lambdas below convert to it because they
    // capture nothing.
    void (*body)();
    int signal_number;
    const char *caption;
};

// Raised signals would simply continue after the handler returns; a trap is a
// real fault whose instruction runs again: both must end the process once.
const SIGNAL_CASE k_signal_cases[] = {
    {"raised SIGFPE",
     [] {
         // Installed inside the child, so the test program's own signal handling stays as it was.
         jx_plat_system()->signals_install(write_caption);
         // If the process survived this, the body would return and run_child would end the child
         // with exit code 0, which fails the check for a signal.
         raise(SIGFPE);
     },
     SIGFPE, "Division by zero\n"},
    {"raised SIGSEGV",
     [] {
         jx_plat_system()->signals_install(write_caption);
         raise(SIGSEGV);
     },
     SIGSEGV, "Memory Access Violation\n"},
    {"kill SIGILL",
     [] {
         jx_plat_system()->signals_install(write_caption);
         kill(getpid(), SIGILL);
     },
     SIGILL, "Illegal operation\n"},
    {"trap instruction",
     [] {
         jx_plat_system()->signals_install(write_caption);
         // On x86 this is an illegal instruction, hence SIGILL. Returning from the handler runs it
         // again, so a handler that stayed installed would loop until the time limit.
         __builtin_trap();
     },
     SIGILL, "Illegal operation\n"},
};

TEST(PlatSystem, FatalSignalRunsTheHandlerOnceThenEndsTheProcess) {
    for (const SIGNAL_CASE &c : k_signal_cases) {
        SCOPED_TRACE(c.name);
        CHILD_RESULT r = run_child(c.body);
        ASSERT_FALSE(r.timed_out) << "the handler looped";
        EXPECT_TRUE(r.signaled);
        // The child must die of the very signal it got, so that its parent sees the true cause.
        EXPECT_EQ(r.signal_number, c.signal_number);
        // The exact comparison also catches a handler that ran twice, since the caption would then
        // appear twice.
        EXPECT_EQ(r.err, c.caption);
    }
}

TEST(PlatSystem, InstallReportsSuccess) {
    // The child can report only through its exit code: 0 for success, 3 for a refused install.
    CHILD_RESULT r = run_child([] { _exit(jx_plat_system()->signals_install(write_caption) == 1 ? 0 : 3); });
    EXPECT_EQ(r.exit_code, 0);
}

TEST(PlatSystem, WriteStderrWritesTheWholeText) {
    CHILD_RESULT r = run_child([] {
        static char big[20001];  // more than a pipe takes at once
        // The loop stops one short of the end; the last byte of a static array is already zero and
        // ends the string, leaving 20000 characters.
        for (size_t i = 0; i + 1 < sizeof big; i++) big[i] = static_cast<char>('a' + i % 26);
        jx_plat_system()->write_stderr(big);
        jx_plat_system()->write_stderr(nullptr);
    });
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    // The null text written afterwards must add nothing, or the size would differ.
    ASSERT_EQ(r.err.size(), 20000u);
    EXPECT_EQ(r.err.substr(0, 3), "abc");
    // 19998 leaves 4 when divided by 26, so the text ends in "ef".
    EXPECT_EQ(r.err.substr(19998), "ef");
}

TEST(PlatSystem, PhysicalMemoryAgreesWithSysinfo) {
    uint64_t total = 0, available = 0;
    ASSERT_EQ(jx_plat_system()->physical_memory(&total, &available), 1);
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    // sysinfo counts memory in units of mem_unit bytes, so the product is needed to get bytes. The
    // comparison below subtracts the smaller from the larger, because an unsigned difference would
    // wrap round.
    uint64_t reference = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    // /proc/meminfo counts in kB; sysinfo in bytes.
    EXPECT_LE(total > reference ? total - reference : reference - total, 1024u * 1024u);
}

TEST(PlatSystem, GetEnvReadsTheProcessEnvironment) {
    setenv("JX_PLAT_TEST_VALUE", "seven", 1);
    EXPECT_STREQ(jx_plat_system()->get_env("JX_PLAT_TEST_VALUE"), "seven");
    unsetenv("JX_PLAT_TEST_VALUE");
    EXPECT_EQ(jx_plat_system()->get_env("JX_PLAT_TEST_VALUE"), nullptr);
    EXPECT_EQ(jx_plat_system()->get_env(nullptr), nullptr);
}

TEST(PlatSystem, UseRefusesAnIncompleteTableAndNullRestoresTheReal) {
    JX_PLAT_SYSTEM partial = *jx_plat_system_fake();
    // A copy of the fake with one entry missing, which must be refused just like an empty table.
    partial.get_env = nullptr;
    jx_expect_plat_use_contract(jx_plat_system, jx_plat_system_use, partial, jx_plat_system_fake());
}

TEST(PlatSystemFake, RecordsAndAnswersWhatTheTestSet) {
    jx_plat_system_fake_reset();
    const JX_PLAT_SYSTEM *fake = jx_plat_system_fake();
    EXPECT_EQ(fake->signals_install(write_caption), 1);
    EXPECT_EQ(jx_plat_system_fake_handler(), &write_caption);
    EXPECT_EQ(jx_plat_system_fake_install_count(), 1);

    fake->write_stderr("one ");
    fake->write_stderr("two");
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "one two");

    // Both start at 1 so that the zero seen below must have been written by the failing call.
    uint64_t total = 1, available = 1;
    EXPECT_EQ(fake->physical_memory(&total, &available), 0);
    EXPECT_EQ(total, 0u);
    jx_plat_system_fake_set_memory(8ull << 30, 3ull << 30, 1);
    EXPECT_EQ(fake->physical_memory(&total, &available), 1);
    EXPECT_EQ(total, 8ull << 30);
    EXPECT_EQ(available, 3ull << 30);

    // The variable exists in the real environment, which proves that the fake does not look there.
    setenv("JX_PLAT_TEST_VALUE", "real", 1);
    EXPECT_EQ(fake->get_env("JX_PLAT_TEST_VALUE"), nullptr);  // the fake's environment starts empty
    unsetenv("JX_PLAT_TEST_VALUE");
    EXPECT_EQ(jx_plat_system_fake_set_env("HOME", "/nowhere"), 1);
    EXPECT_STREQ(fake->get_env("HOME"), "/nowhere");
    EXPECT_EQ(jx_plat_system_fake_set_env("HOME", "/else"), 1);
    EXPECT_STREQ(fake->get_env("HOME"), "/else");
    // A null value removes the name.
    EXPECT_EQ(jx_plat_system_fake_set_env("HOME", nullptr), 1);
    EXPECT_EQ(fake->get_env("HOME"), nullptr);

    jx_plat_system_fake_reset();
    EXPECT_STREQ(jx_plat_system_fake_stderr(), "");
    EXPECT_EQ(jx_plat_system_fake_install_count(), 0);
}

TEST(PlatSystemFake, EnvironmentHasSixteenPlaces) {
    jx_plat_system_fake_reset();
    char name[16];
    // V0 to V15 take all sixteen places, so a new name is refused until one of them is removed.
    for (int i = 0; i < 16; i++) {
        std::snprintf(name, sizeof name, "V%d", i);
        EXPECT_EQ(jx_plat_system_fake_set_env(name, "x"), 1);
    }
    EXPECT_EQ(jx_plat_system_fake_set_env("ONE_MORE", "x"), 0);
    EXPECT_EQ(jx_plat_system_fake_set_env("V3", "changed"), 1);  // replacing needs no new place
    EXPECT_EQ(jx_plat_system_fake_set_env("V3", nullptr), 1);
    EXPECT_EQ(jx_plat_system_fake_set_env("ONE_MORE", "x"), 1);
    std::string long_value(300, 'v');
    EXPECT_EQ(jx_plat_system_fake_set_env("LONG", long_value.c_str()), 0);
    jx_plat_system_fake_reset();
}

}  // namespace
