// Vistrane's INI reader and writer, the backup safety of its writes, the
// write test and the settings path.
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "setup/setup_ini.h"
#include "setup_fixture.h"

namespace {

using IniTest = SetupTest;

TEST_F(IniTest, ReaderMatchesByPrefixAndReadsWholeLines) {
    // Far longer than a typical fixed line buffer, so a reader that cuts lines or takes them in
    // pieces would lose part of the value.
    std::string long_value(5000, 'x'), long_line = "Long=" + long_value;
    spit("a.ini", crlf({"[DisplayOld]", "Resolution=1x1x1", "[Display]", "Resolution=800x600x32", "[Languages]",
                        "Language_01=English", "Language_010=Tenth", "Text=a=b ", long_line.c_str(), "[Last]"}));
    struct {
        const char *section, *key, *value;
        // The length of the value, so 0 stands for a missing file, section or key.
        int result;
    } cases[] = {
        {"Display", "Resolution", "1x1x1", 5},  // [DisplayOld] comes first and matches by prefix
        {"Languages", "Language_01", "English", 7},
        {"Languages", "Language_010", "Tenth", 5},
        {"Languages", "Text", "a=b ", 4},  // the value keeps its blanks
        {"Languages", "Missing", "", 0},
        {"Nowhere", "Resolution", "", 0},
        {"Last", "Anything", "", 0},  // a section header on the last line
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key);
        // Filled beforehand to show that a failed lookup empties the output instead of leaving the
        // old text.
        std::string out = "junk";
        EXPECT_EQ(setup_ini_read_string(c.section, c.key, &out, "a.ini"), c.result);
        EXPECT_EQ(out, c.value);
    }
    std::string out;
    EXPECT_EQ(setup_ini_read_string("Languages", "Long", &out, "a.ini"), 5000);
    EXPECT_EQ(out, long_value);
    EXPECT_EQ(setup_ini_read_string("Display", "Resolution", &out, "missing.ini"), 0);
    // A non-zero start proves that the 0 is stored by the call even though the file does not
    // exist.
    int32_t n = 7;
    EXPECT_EQ(setup_ini_read_int("Display", "Resolution", &n, "missing.ini"), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(IniTest, ReaderNumbers) {
    spit("n.ini", crlf({"[A]", "One=42", "Neg=-7", "Word=abc", "Big=99999999999", "Blank= 5"}));
    struct {
        // Too large a number stops at INT32_MAX and a blank before the digits is skipped. A word
        // and a missing key both give 0, so the value alone does not tell them apart.
        const char *key;
        int32_t value;
    } cases[] = {{"One", 42}, {"Neg", -7}, {"Word", 0}, {"Big", INT32_MAX}, {"Blank", 5}, {"None", 0}};
    for (const auto &c : cases) {
        // None of the expected values is -1, so an output left untouched would fail.
        int32_t v = -1;
        setup_ini_read_int("A", c.key, &v, "n.ini");
        EXPECT_EQ(v, c.value) << c.key;
    }
}

// Each case: the file before (nullptr: none), the writes, the file after.
struct WRITE_CASE {
    const char *name;
    // A null pointer means that the file does not exist.
    const char *before;
    // Section, key and value of each write, applied in order.
    std::vector<std::array<const char *, 3>> writes;
    const char *after;
};

TEST_F(IniTest, WriterCases) {
    // The writer is stricter than the reader: it compares whole section and key names, so
    // [DisplayOld] and ResolutionX stay untouched. A written line ends in a plain LF even among CR
    // LF lines, and a new section is set off by an empty line unless the file is new. Line breaks
    // inside a value become blanks, because otherwise its tail would stand as a line of its own.
    const WRITE_CASE cases[] = {
        {"new file", nullptr, {{"Display", "Resolution", "800x600x32"}}, "[Display]\nResolution=800x600x32\n"},
        {"new section after the others", "[A]\nx=1\n", {{"B", "y", "2"}}, "[A]\nx=1\n\n[B]\ny=2\n"},
        {"last line without its end", "[A]\nx=1", {{"B", "y", "2"}}, "[A]\nx=1\n\n[B]\ny=2\n"},
        {"section header on the last line",
         "[A]\nx=1\n[Display]",
         {{"Display", "Fix", "1"}},
         "[A]\nx=1\n[Display]\nFix=1\n"},
        {"key replaced in place, CR LF kept elsewhere",
         "[D]\r\nA=1\r\nB=2\r\nC=3\r\n",
         {{"D", "B", "9"}},
         "[D]\r\nA=1\r\nB=9\nC=3\r\n"},
        {"new key before the first empty line",
         "[D]\nA=1\n\nLater=1\n[E]\n",
         {{"D", "New", "v"}},
         "[D]\nA=1\nNew=v\n\nLater=1\n[E]\n"},
        {"new key before the next section", "[D]\nA=1\n[E]\nB=2\n", {{"D", "New", "v"}}, "[D]\nA=1\nNew=v\n[E]\nB=2\n"},
        {"exact section: [DisplayOld] is not [Display]",
         "[DisplayOld]\nResolution=1\n",
         {{"Display", "Resolution", "2"}},
         "[DisplayOld]\nResolution=1\n\n[Display]\nResolution=2\n"},
        {"exact key: ResolutionX is not Resolution",
         "[Display]\nResolutionX=1\n",
         {{"Display", "Resolution", "2"}},
         "[Display]\nResolutionX=1\nResolution=2\n"},
        {"line breaks in the texts become blanks", nullptr, {{"S", "K", "a\nb\rc"}}, "[S]\nK=a b c\n"},
        {"an empty value", "[A]\nx=1\n", {{"A", "y", ""}}, "[A]\nx=1\ny=\n"},
    };
    std::string long_line = "[A]\nk=" + std::string(600, '[') + "\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file would otherwise be the starting point of a case that begins
        // with none.
        fs::remove("s.ini");
        if (c.before) spit("s.ini", c.before);
        for (const auto &w : c.writes) EXPECT_EQ(setup_ini_write_string(w[0], w[1], w[2], "s.ini"), 1);
        EXPECT_EQ(slurp("s.ini"), c.after);
        EXPECT_FALSE(fs::exists("s.ini.bak"));
        EXPECT_FALSE(fs::exists("s.ini.new"));
    }
    // 600 "[" in one value: read in pieces, a piece would pass for a section.
    spit("s.ini", long_line);
    // The new key must land after the long line, inside [A], with the 600 brackets unchanged.
    ASSERT_EQ(setup_ini_write_string("A", "z", "1", "s.ini"), 1);
    EXPECT_EQ(slurp("s.ini"), "[A]\nk=" + std::string(600, '[') + "\nz=1\n");
    ASSERT_EQ(setup_ini_write_int("A", "n", -12, "s.ini"), 1);
    std::string v;
    // The number is stored as decimal text, so "-12" reads back with length 3.
    EXPECT_EQ(setup_ini_read_string("A", "n", &v, "s.ini"), 3);
    EXPECT_EQ(v, "-12");
    // An empty file name is refused with 0.
    EXPECT_EQ(setup_ini_write_string("A", "k", "v", ""), 0);
}

// The C library's table with one call made to fail.
struct FAULT {
    const char *op;        // "open", "write", "close", "rename"
    const char *name_end;  // the file name's ending that fails ("" for any)
};
// Has to be filled in before kFaulty is used: hit hands op to strcmp, which needs a real string.
FAULT g_fault;
// The path of each stream opened through kFaulty. Write and close receive only the FILE pointer,
// so this is how they learn which file they act on.
std::vector<std::pair<FILE *, std::string>> g_streams;

bool hit(const char *op, const std::string &name) {
    const std::string end = g_fault.name_end;
    return strcmp(g_fault.op, op) == 0 && name.size() >= end.size() &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
}
std::string name_of(FILE *f) {
    for (auto &s : g_streams)
        if (s.first == f) return s.second;
    return "";
}
const SETUP_FILES kFaulty = {
    .open = [](const char *path, const char *mode) -> FILE * {
        // Only opening for writing fails. Reads still work, so the fault strikes while a file is
        // being created and not before.
        if (hit("open", path) && strchr(mode, 'w')) return nullptr;
        FILE *f = setup_files_real()->open(path, mode);
        if (f) g_streams.emplace_back(f, path);
        return f;
    },
    .write = [](const void *data, size_t size, size_t count, FILE *f) -> size_t {
        // Reports a short write, as a full disk might, without passing any data on: of 40 items,
        // 20 are claimed.
        if (hit("write", name_of(f))) return count / 2;
        return setup_files_real()->write(data, size, count, f);
    },
    .close =
        [](FILE *f) {
            // Decided before the entry is erased, since name_of could no longer find the stream
            // afterwards.
            bool fail = hit("close", name_of(f));
            std::erase_if(g_streams, [f](const auto &s) { return s.first == f; });  // the address may come back
            // The stream is closed for real even when a failure is to be reported, so no handle
            // leaks and the file can be removed.
            int r = setup_files_real()->close(f);
            return fail ? EOF : r;
        },
    .rename = [](const char *from,
                 const char *to) { return hit("rename", to) ? -1 : setup_files_real()->rename(from, to); },
    .remove = [](const char *path) { return setup_files_real()->remove(path); },
    .make_dir = [](const char *path) { return setup_files_real()->make_dir(path); },
};

TEST_F(IniTest, AFailedWriteLeavesTheSettingsFileAsItWas) {
    const std::string before = "[Display]\nResolution=800x600x32\n\n[Sound]\nMusic=1\n";
    // One fault for each step of the replacement: creating, filling and closing the new file,
    // renaming it over s.ini, and the same three steps for the backup.
    const FAULT faults[] = {{"open", ".new"}, {"write", ".new"}, {"close", ".new"}, {"rename", "s.ini"},
                            {"open", ".bak"}, {"write", ".bak"}, {"close", ".bak"}};
    for (const FAULT &f : faults) {
        SCOPED_TRACE(std::string(f.op) + " " + f.name_end);
        // Written afresh for each fault, so damage done in one round cannot carry over into the
        // next.
        spit("s.ini", before);
        g_fault = f;
        // The faulty table is in place only around the one write. Passing nullptr brings back the
        // real functions before the results are inspected.
        setup_files_use(&kFaulty);
        EXPECT_EQ(setup_ini_write_string("Display", "Resolution", "1280x800x32", "s.ini"), 0);
        setup_files_use(nullptr);
        g_streams.clear();
        EXPECT_EQ(slurp("s.ini"), before);
        // A failed write must also clear away what it had begun, whichever step broke.
        EXPECT_FALSE(fs::exists("s.ini.new"));
        EXPECT_FALSE(fs::exists("s.ini.bak"));
    }
    // A folder that cannot take new files (a folder named like the temporary file).
    spit("s.ini", before);
    fs::create_directory("s.ini.new");
    // Keeps the folder from being empty. On POSIX systems remove() deletes an empty folder, and
    // the write could then go through.
    spit("s.ini.new/x", "");
    EXPECT_EQ(setup_ini_write_string("Display", "Resolution", "1280x800x32", "s.ini"), 0);
    EXPECT_EQ(slurp("s.ini"), before);
}

TEST_F(IniTest, WriteTestLeavesAnExistingFileAlone) {
    // A successful test removes the file it made.
    EXPECT_EQ(setup_write_test(), 1);
    EXPECT_FALSE(fs::exists("write.txt"));
    spit("write.txt", "the player's own notes");
    // A file that is already there makes the test answer 0, and its content must survive.
    EXPECT_EQ(setup_write_test(), 0);
    EXPECT_EQ(slurp("write.txt"), "the player's own notes");
    EXPECT_EQ(setup_file_check("write.txt", SETUP_FILE_DISK), SETUP_FILE_DISK);
    // The file exists, but not as the kind asked for, so the answer is 0, the same as for a
    // missing file or a null name.
    EXPECT_EQ(setup_file_check("write.txt", 1), 0);
    EXPECT_EQ(setup_file_check("nothing.txt", SETUP_FILE_DISK), 0);
    EXPECT_EQ(setup_file_check(nullptr, SETUP_FILE_DISK), 0);
}

TEST_F(IniTest, SettingsPathFollowsU3ThenTheUserFolderThenTheCurrentFolder) {
    std::string path;
    // The colon in the product name becomes an underscore in the folder name.
    ASSERT_EQ(setup_settings_path(&path, "Kel:mora", "Kelmora.ini"), 1);
    EXPECT_EQ(path, user_folder("Kel_mora").string() + "/Kelmora.ini");
    // Asking for the path also creates the folder.
    EXPECT_TRUE(fs::is_directory(user_folder("Kel_mora")));
    setenv("U3_APP_DATA_PATH", (root / "u3").c_str(), 1);
    ASSERT_EQ(setup_settings_path(&path, "Kelmora", "Kelmora.ini"), 1);
    EXPECT_EQ(path, (root / "u3" / "Kelmora.ini").string());
    unsetenv("U3_APP_DATA_PATH");
    // The settings name must be one plain file name: empty, "..", and names with either kind of
    // slash are refused. The path still held the previous result, so the empty text shows that a
    // refusal clears it.
    for (const char *bad : {"", "../Kelmora.ini", "a/b.ini", "a\\b.ini", ".."}) {
        EXPECT_EQ(setup_settings_path(&path, "Kelmora", bad), 0) << bad;
        EXPECT_EQ(path, "");
    }
    // No home folder at all: the bare name, in the current folder.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("HOME");
    // XDG folders must be absolute, so this one is to be ignored; with HOME gone as well, no user
    // folder is left to use.
    setenv("XDG_DATA_HOME", "relative/not/used", 1);
    EXPECT_EQ(setup_settings_path(&path, "Kelmora", "Kelmora.ini"), 1);
    EXPECT_EQ(path, "Kelmora.ini");
    // Both variables are put back because tests that follow in this process depend on them.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", temp.xdg_data.c_str(), 1);
}

}  // namespace
