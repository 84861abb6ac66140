// Platform files: the "\" conversion, case resolution of read-only opens, the
// text-mode letter, folders, the table convention and the fault seam.
#include <cstring>

#include "files_fixture.h"
#include "platform/plat_process.h"
#include "support/plat_table_use.h"

namespace {

using PlatFilesTest = FilesTest;

// The calls go to the platform table directly, below the jx_io layer, so there is no pack and no
// error report. At this level removing a missing file gives -1, where jx_io_remove gives 0.
TEST_F(PlatFilesTest, BackslashesBecomeSlashesAndTextModeIsDropped) {
    const JX_PLAT_FILES *t = jx_plat_files();
    fs::create_directories(cwd / "sub");
    FILE *f = t->open("sub\\made.txt", "wt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t->write("a\nb", 1, 3, f), 3u);
    EXPECT_EQ(t->close(f), 0);
    EXPECT_EQ(read_bytes(cwd / "sub" / "made.txt"), "a\nb");  // no translation of line ends
    f = t->open("sub\\made.txt", "rt");
    ASSERT_NE(f, nullptr);
    t->close(f);
    EXPECT_EQ(t->rename("sub\\made.txt", "sub\\moved.txt"), 0);
    EXPECT_TRUE(fs::exists(cwd / "sub" / "moved.txt"));
    EXPECT_EQ(t->remove("sub\\moved.txt"), 0);
    EXPECT_FALSE(fs::exists(cwd / "sub" / "moved.txt"));
    EXPECT_EQ(t->remove("sub\\moved.txt"), -1);
}

TEST_F(PlatFilesTest, ReadOnlyOpensResolveTheCaseOfEveryComponent) {
    const JX_PLAT_FILES *t = jx_plat_files();
    write_bytes(cwd / "Data" / "Texts.TXT", "texts");
    // These two names differ only in case, so the test needs a case-sensitive file system. Their
    // contents differ to show which one was opened: each exact name must get its own file, not the
    // first match found.
    write_bytes(cwd / "data2" / "exact.txt", "exact");
    write_bytes(cwd / "data2" / "EXACT.txt", "upper");
    struct {
        const char *name;
        const char *mode;
        const char *content;
    } cases[] = {
        {"data\\texts.txt", "rb", "texts"},   {"DATA\\TEXTS.TXT", "r", "texts"},
        {"data2\\exact.txt", "rb", "exact"},                                        // the exact name wins
        {"data2\\EXACT.txt", "rb", "upper"},  {"data\\texts.txt", "r+b", nullptr},  // not read-only: no resolution
        {"data\\missing.txt", "rb", nullptr}, {"data", "rb", nullptr},              // a folder is no file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        FILE *f = t->open(c.name, c.mode);
        // A null content marks a name that must not open. If it opens all the same, the stream is
        // closed before going on to the next case.
        if (!c.content) {
            EXPECT_EQ(f, nullptr);
            if (f) t->close(f);
            continue;
        }
        ASSERT_NE(f, nullptr);
        char buffer[16] = {};
        // At most 15 bytes are read into a zeroed buffer of 16, so the text is always terminated
        // for the comparison.
        t->read(buffer, 1, sizeof buffer - 1, f);
        EXPECT_STREQ(buffer, c.content);
        t->close(f);
    }
    // An absolute path resolves the same way.
    const std::string absolute = engine_path(cwd) + "\\DATA\\texts.txt";
    FILE *f = t->open(absolute.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    t->close(f);
    char resolved[JX_IO_PATH_MAX];
    // The result is in the host's form, with slashes and the real case of each part, ready to be
    // passed to the system.
    ASSERT_EQ(t->resolve("data\\TEXTS.txt", resolved, sizeof resolved), 1);
    EXPECT_STREQ(resolved, "Data/Texts.TXT");
    // Files are created with the name as given.
    f = t->open("Data\\NEW.txt", "wb");
    ASSERT_NE(f, nullptr);
    t->close(f);
    EXPECT_TRUE(fs::exists(cwd / "Data" / "NEW.txt"));
}

TEST_F(PlatFilesTest, FoldersAndTheDataHome) {
    const JX_PLAT_FILES *t = jx_plat_files();
    EXPECT_EQ(t->make_dir("made"), 1);
    // A folder that already exists counts as success, so callers need not test first. Only the
    // last part of a path is created, which is why a missing parent gives 0 below.
    EXPECT_EQ(t->make_dir("made\\"), 1);  // existing folder, trailing separator
    EXPECT_TRUE(fs::is_directory(cwd / "made"));
    write_bytes(cwd / "plain", "x");
    EXPECT_EQ(t->make_dir("plain"), 0);  // a file is no folder
    EXPECT_EQ(t->make_dir("no\\such\\parent"), 0);

    char buffer[JX_IO_PATH_MAX];
    ASSERT_EQ(t->data_home(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), engine_path(data_home));
    // A relative value is treated as if the variable were not set, and the result falls back to
    // .local/share under HOME. With both variables gone there is nothing to build on: the call
    // gives 0 and leaves an empty string.
    setenv("XDG_DATA_HOME", "relative/path", 1);  // ignored by the base-directory rules
    ASSERT_EQ(t->data_home(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), engine_path(home / ".local" / "share"));
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(t->data_home(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    ASSERT_EQ(t->get_cwd(buffer, sizeof buffer), 1);
    // No separator at the end here, unlike jx_io_get_current_dir, which adds one.
    EXPECT_EQ(std::string(buffer), engine_path(cwd));
    EXPECT_EQ(t->get_cwd(buffer, 3), 0);
}

TEST_F(PlatFilesTest, TablesWithAnEmptyEntryAreRefused) {
    // A copy of the working table with a single function missing, so the refusal can be due only
    // to that gap. The last argument is a complete table to switch to; for processes a plain copy
    // serves.
    JX_PLAT_FILES broken = *jx_plat_files();
    broken.rename = nullptr;
    jx_expect_plat_use_contract(jx_plat_files, jx_plat_files_use, broken, jx_plat_files_fault());

    JX_PLAT_PROCESS no_run = *jx_plat_process(), copy = *jx_plat_process();
    no_run.run_and_wait = nullptr;
    jx_expect_plat_use_contract(jx_plat_process, jx_plat_process_use, no_run, &copy);
}

TEST_F(PlatFilesTest, FaultSeamFailsTheArmedCallsOnly) {
    const JX_PLAT_FILES *t = jx_plat_files_fault();
    // Skip one matching call, then fail two. The text matches any part of the name, so a.bak,
    // b.bak and c.bak share one count: the first a.bak passes, the second and b.bak fail, and
    // c.bak passes again.
    jx_plat_files_fault_arm(JX_FILE_OP_OPEN, ".bak", 1, 2);
    auto opens = [&](const char *name) {
        FILE *f = t->open(name, "wb");
        if (f) t->close(f);
        return f != nullptr;
    };
    EXPECT_TRUE(opens("other.txt"));  // no match
    EXPECT_TRUE(opens("a.bak"));      // skipped once
    EXPECT_FALSE(opens("a.bak"));
    EXPECT_FALSE(opens("b.bak"));
    EXPECT_TRUE(opens("c.bak"));  // two failures used up
    // Every open counts, including other.txt, which does not match, and the two that failed.
    EXPECT_EQ(jx_plat_files_fault_calls(JX_FILE_OP_OPEN), 5);
    EXPECT_EQ(jx_plat_files_fault_failures(JX_FILE_OP_OPEN), 2);

    // Stream operations match the name the stream was opened with; a failed
    // write writes nothing, a failed close still closes.
    jx_plat_files_fault_arm(JX_FILE_OP_WRITE, "w.txt", 0, -1);
    jx_plat_files_fault_arm(JX_FILE_OP_CLOSE, "w.txt", 0, 1);
    FILE *f = t->open("w.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t->write("abc", 1, 3, f), 0u);
    EXPECT_EQ(t->close(f), EOF);
    // The open had already created the file, so it exists but is empty.
    EXPECT_EQ(read_bytes(cwd / "w.txt"), "");
    jx_plat_files_fault_reset();
    EXPECT_EQ(jx_plat_files_fault_calls(JX_FILE_OP_OPEN), 0);
}

}  // namespace
