// INI files: reading by section and key, kept-open reads, and the writer's
// golden files, failure injection and the read-only pack.
#include <cstring>

#include "files_fixture.h"

namespace {

// Checks the INI reader and writer by planting small files in the start folder, calling the
// jx_io_ini functions and comparing values, error codes and whole file contents. The layer is
// already running without a pack when a test begins, so a test that needs debug mode or a pack
// stops it and starts it anew. Reader tests go through get, and the writer tests use it to read
// back what they wrote. The mode flags and g_error_code are globals that outlive a single call, so
// the order of calls within a test matters.
class IniTest : public FilesTest {
protected:
    // The base set-up comes first because it prepares the folders that start_io works in. The
    // flags are global and are cleared so that quiet modes from an earlier test do not carry over.
    void SetUp() override {
        FilesTest::SetUp();
        ASSERT_EQ(start_io(), 1);
        g_io_ini_flags = 0;
    }
    // The size counts characters without the terminator, so it has to stay below the 16384 bytes
    // of the buffer. A failed read gives "", and g_error_code then tells why.
    std::string get(const char *section, const char *key, const char *file, int size = 255) {
        char out[1 << 14];
        int n = jx_io_ini_get_string(section, key, out, size, file);
        EXPECT_EQ((size_t)n, strlen(out));
        return out;
    }
};

TEST_F(IniTest, ReaderFollowsTheSharedSyntax) {
    write_bytes(cwd / "s.ini",
                "[Other]\r\nMusic = 2\r\n[Sound]\r\nMusic=1\r\nBlanks=  a b  \r\n[ Display]\r\nWidth=1\r\n"
                "[Display] trailing text\r\nWidth=800\r\n[sound]\r\nFx=9\r\n");
    EXPECT_EQ(get("Sound", "Music", "s.ini"), "1");
    EXPECT_EQ(get("Other", "Music", "s.ini"), "");          // "Music = 2" is no "Music=" line
    EXPECT_EQ(get("Sound", "Blanks", "s.ini"), "  a b  ");  // blanks kept, line end dropped
    EXPECT_EQ(get("Display", "Width", "s.ini"), "800");     // "[ Display]" is no section line
    EXPECT_EQ(get("Sound", "Fx", "s.ini"), "");             // names are case-sensitive
    // The code tells the failures apart: 14 for a missing key, 13 for a missing section and 1 for
    // a missing file.
    EXPECT_EQ(g_error_code, 14);
    EXPECT_EQ(get("Nope", "Fx", "s.ini"), "");
    EXPECT_EQ(g_error_code, 13);
    EXPECT_EQ(get("Sound", "Fx", "missing.ini"), "");
    EXPECT_EQ(g_error_code, 1);
}

TEST_F(IniTest, ValueLongerThanTheBufferIsCut) {
    write_bytes(cwd / "s.ini", "[S]\nGreeting=Hello\nEmpty=\n");
    // One byte more than the size passed, because the terminator is not counted: "Hello" with size
    // 4 becomes "Hell" and fills all five bytes.
    char out[5];
    EXPECT_EQ(jx_io_ini_get_string("S", "Greeting", out, 4, "s.ini"), 4);
    EXPECT_STREQ(out, "Hell");
    EXPECT_EQ(g_error_code, 15);
    // Even with size 0 the terminator is written, so the buffer never keeps the old text.
    EXPECT_EQ(jx_io_ini_get_string("S", "Greeting", out, 0, "s.ini"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(jx_io_ini_get_string("S", "Empty", out, 4, "s.ini"), 0);
}

TEST_F(IniTest, LongLinesAreReadWhole) {
    const std::string value(3000, 'v');
    // A continuation piece of the long line must not be taken for a key.
    const std::string trap = "Pad=" + std::string(1019, 'p') + "Key=trap";
    // "Pad=" and 1019 letters make 1023 characters, as much as fgets puts into a 1024-byte buffer.
    // A reader that took the next piece for a new line would find "Key=trap" there before the real
    // key.
    write_bytes(cwd / "s.ini", "[S]\n" + trap + "\nLong=" + value + "\nKey=real\n");
    // The value has 3000 characters, so the usual limit of 255 would cut it.
    EXPECT_EQ(get("S", "Long", "s.ini", 5000), value);
    EXPECT_EQ(get("S", "Key", "s.ini"), "real");
}

TEST_F(IniTest, IntegersAreTrimmedAndClamped) {
    write_bytes(cwd / "n.ini", "[N]\nA= 42 \nB=42abc\nC=99999999999\nD=-99999999999\nE=abc\nF=-7\n");
    // The result is the length of the raw value text, whatever the number: " 42 " gives 4 with its
    // blanks, "42abc" gives 5 and "abc" gives 3 although its value is 0. A missing key gives
    // length 0. Numbers out of range stop at the nearest 32-bit limit.
    struct {
        const char *key;
        int32_t value;
        int result;
    } cases[] = {
        {"A", 42, 4}, {"B", 42, 5}, {"C", INT32_MAX, 11}, {"D", INT32_MIN, 12},
        {"E", 0, 3},  {"F", -7, 2}, {"Missing", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Starts at a value no case expects, so a call that left the variable alone would be
        // noticed, for a missing key too.
        int32_t v = 123;
        EXPECT_EQ(jx_io_ini_get_int("N", c.key, &v, "n.ini"), c.result);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(IniTest, QuietFlagsKeepMissingReportsFromBeingShown) {
    // SetUp started the layer without debug mode, so it has to stop before it can be started with
    // other options.
    stop_io();
    io = {1, nullptr, nullptr};  // debug: every report is shown...
    io_running = true;
    ASSERT_EQ(jx_io_init(&io), 1);
    write_bytes(cwd / "s.ini", "[S]\nK=1\n");
    // The detail is emptied first, and the failed read fills it. It is empty again afterwards if
    // the report was shown, and still filled if the report was kept quiet.
    auto shown = [&](const char *section, const char *key) {
        strcpy(g_error_detail, "");
        char out[8];
        jx_io_ini_get_string(section, key, out, 7, "s.ini");
        return g_error_detail[0] == 0;  // a shown report empties the detail
    };
    EXPECT_TRUE(shown("S", "Missing"));
    EXPECT_TRUE(shown("Missing", "K"));
    // A null file name sets the mode for INI reads in general rather than for one file.
    ASSERT_EQ(jx_io_ini_set_mode(nullptr, JX_INI_QUIET_KEYS), 1);  // ...except quieted ones
    EXPECT_FALSE(shown("S", "Missing"));
    // Quiet stops the showing only; the code is still set for the caller to read.
    EXPECT_EQ(g_error_code, 14);
    // Keys and sections are quieted separately, so a missing section is still shown here.
    EXPECT_TRUE(shown("Missing", "K"));
    ASSERT_EQ(jx_io_ini_set_mode(nullptr, JX_INI_QUIET_SECTIONS), 1);
    EXPECT_FALSE(shown("Missing", "K"));
    EXPECT_EQ(g_error_code, 13);
    // The toggle flips the quiet state, which is on at this point, so missing keys are shown
    // again.
    ASSERT_EQ(jx_io_ini_set_mode(nullptr, JX_INI_TOGGLE_KEYS), 1);
    EXPECT_TRUE(shown("S", "Missing"));
    ASSERT_EQ(jx_io_ini_set_mode(nullptr, JX_INI_TOGGLE_SECTIONS), 1);
    EXPECT_TRUE(shown("Missing", "K"));
    // A mode with no known bit is refused, and so is an empty one.
    EXPECT_EQ(jx_io_ini_set_mode("s.ini", 64), 0);
    EXPECT_EQ(jx_io_ini_set_mode("s.ini", 0), 0);
    g_io_ini_flags = 0;
}

TEST_F(IniTest, KeptOpenFileReadsEachLineOnce) {
    write_bytes(cwd / "lang.ini",
                "[English]\r\nName=English\r\nAbbreviation=EN\r\nNumber=1\r\n[Deutsch]\r\nName=Deutsch\r\n"
                "Abbreviation=DE\r\n");
    ASSERT_EQ(jx_io_ini_set_mode("lang.ini", KEEP_OPEN), 1);
    // The counter keeps running, so each check takes the difference from a value noted just
    // before.
    uint64_t before = jx_io_line_reads();
    EXPECT_EQ(get("English", "Name", "lang.ini"), "English");
    EXPECT_EQ(get("English", "Abbreviation", "lang.ini"), "EN");
    EXPECT_EQ(get("English", "Number", "lang.ini"), "1");
    // Each search goes on from the line where the last one stopped. Starting over each time would
    // take 2 + 3 + 4 = 9 reads instead of 4.
    EXPECT_EQ(jx_io_line_reads() - before, 4u);  // the header and three value lines
    before = jx_io_line_reads();
    EXPECT_EQ(get("Deutsch", "Name", "lang.ini"), "Deutsch");
    EXPECT_EQ(get("Deutsch", "Abbreviation", "lang.ini"), "DE");
    // The position was just behind Number=1, so the next lines are the [Deutsch] header and its
    // two values.
    EXPECT_EQ(jx_io_line_reads() - before, 3u);
    // Out of order, and back to an earlier section: the searches wrap around.
    EXPECT_EQ(get("Deutsch", "Name", "lang.ini"), "Deutsch");
    EXPECT_EQ(get("English", "Number", "lang.ini"), "1");
    EXPECT_EQ(get("English", "Name", "lang.ini"), "English");
    // A key missing from a section is never taken from the next one, even on a
    // second try.
    EXPECT_EQ(get("English", "Missing", "lang.ini"), "");
    // [Deutsch] has no Number, but [English] does, and the wrapped search passes it. The second
    // try starts from wherever the first one left the file and must give the same answer.
    EXPECT_EQ(get("Deutsch", "Number", "lang.ini"), "");
    EXPECT_EQ(get("Deutsch", "Number", "lang.ini"), "");
    EXPECT_EQ(get("English", "Number", "lang.ini"), "1");

    EXPECT_EQ(jx_io_ini_set_mode("lang.ini", KEEP_OPEN), 0);
    // Each refusal has its own code: 22 for a file already kept open, 23 for closing one that is
    // not, and 21 for a missing name.
    EXPECT_EQ(g_error_code, 22);
    EXPECT_EQ(jx_io_ini_set_mode("lang.ini", KEEP_CLOSE), 1);
    EXPECT_EQ(jx_io_ini_set_mode("lang.ini", KEEP_CLOSE), 0);
    EXPECT_EQ(g_error_code, 23);
    EXPECT_EQ(jx_io_ini_set_mode(nullptr, KEEP_OPEN), 0);
    EXPECT_EQ(g_error_code, 21);
    EXPECT_EQ(jx_io_ini_set_mode("missing.ini", KEEP_OPEN), 0);
    // One left open is closed at deinit.
    ASSERT_EQ(jx_io_ini_set_mode("lang.ini", KEEP_OPEN), 1);
}

// Golden files of the writer: the file before, the value written, the file after.
TEST_F(IniTest, WriterGoldenFiles) {
    const std::string long_value(300, 'x');
    // A line whose 255-character pieces would put "[S]" at the start of a piece.
    const std::string piece_trap = "V=" + std::string(252, 'y') + "[S]";
    // A new key goes behind the last line before the section's first empty line. The search for an
    // old key ends there too, so a K=old below an empty line stays and K=new is put above it,
    // where the reader meets it first. A new section goes to the end of the file with an empty
    // line before it.
    struct {
        const char *what;
        std::string before;
        const char *s, *k, *v;
        // Lines the writer adds or replaces end in a bare LF even in a CR LF file, and the other
        // lines keep their bytes. A last line without an end gets one before anything is added.
        std::string after;
    } cases[] = {
        {"new key before the empty line", "[Display]\nHeight=600\n\n[Sound]\nMusic=1\n", "Display", "Width", "800",
         "[Display]\nHeight=600\nWidth=800\n\n[Sound]\nMusic=1\n"},
        {"replace in place", "[Sound]\nMusic=1\nFx=0\n", "Sound", "Music", "0", "[Sound]\nMusic=0\nFx=0\n"},
        {"header is the last line", "[A]\nx=1\n[Sound]\n", "Sound", "Music", "1", "[A]\nx=1\n[Sound]\nMusic=1\n"},
        {"header without a line end", "[Sound]", "Sound", "Music", "1", "[Sound]\nMusic=1\n"},
        {"value line without a line end", "[Sound]\nFx=0", "Sound", "Music", "1", "[Sound]\nFx=0\nMusic=1\n"},
        {"replace the unended last line", "[Sound]\nMusic=0", "Sound", "Music", "1", "[Sound]\nMusic=1\n"},
        {"new section", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new section after an unended line", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"empty file", "", "S", "K", "V", "\n[S]\nK=V\n"},
        {"CR LF file", "[Display]\r\nHeight=600\r\n\r\n[Sound]\r\n", "Display", "Width", "800",
         "[Display]\r\nHeight=600\r\nWidth=800\n\r\n[Sound]\r\n"},
        {"CR LF replace", "[S]\r\nK=1\r\nL=2\r\n", "S", "K", "9", "[S]\r\nK=9\nL=2\r\n"},
        {"key after an empty line gets a second line", "[S]\nA=1\n\nK=old\n", "S", "K", "new",
         "[S]\nA=1\nK=new\n\nK=old\n"},
        {"long line kept", "[S]\nLong=" + long_value + "\nK=1\n", "S", "K", "2", "[S]\nLong=" + long_value + "\nK=2\n"},
        {"long line replaced whole", "[S]\nLong=" + long_value + "\n", "S", "Long", "short", "[S]\nLong=short\n"},
        {"piece is no section line", "[A]\n" + piece_trap + "\n", "S", "K", "1",
         "[A]\n" + piece_trap + "\n\n[S]\nK=1\n"},
        {"Music = 1 is another key", "[Sound]\nMusic = 1\n", "Sound", "Music", "0", "[Sound]\nMusic = 1\nMusic=0\n"},
        {"header with trailing text", "[Sound] trailing\nMusic=1\n", "Sound", "Music", "0",
         "[Sound] trailing\nMusic=0\n"},
        {"value blanks kept", "[S]\n", "S", "K", " a  ", "[S]\nK= a  \n"},
        {"line ends become blanks", "[S]\n", "S\nX", "K\r", "a\nb\r", "[S]\n\n[S X]\nK =a b \n"},
        // A lone CR is no line end on disk: the key appended after it starts a line of its own.
        {"last line ends in a lone CR", "[S]\r\nA=1\r", "S", "B", "2", "[S]\r\nA=1\r\nB=2\n"},
        {"header ends in a lone CR", "[S]\r", "S", "B", "2", "[S]\r\nB=2\n"},
        {"new section after a lone CR", "[A]\nx=1\r", "B", "k", "v", "[A]\nx=1\r\n\n[B]\nk=v\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(cwd / "g.ini", c.before);
        EXPECT_EQ(jx_io_ini_write_string(c.s, c.k, c.v, "g.ini"), 1);
        EXPECT_EQ(read_bytes(cwd / "g.ini"), c.after);
        // Names and values with line ends are written with blanks in their place, so "S\nX"
        // becomes [S X] and asking for the original text would find nothing.
        if (!std::strpbrk(c.s, "\r\n") && !std::strpbrk(c.k, "\r\n") && !std::strpbrk(c.v, "\r\n")) {
            EXPECT_EQ(get(c.s, c.k, "g.ini"), c.v) << "a written key is read back";
        }
        // The backup and the new text are working files of a single write and must be gone once it
        // succeeds.
        EXPECT_FALSE(fs::exists(cwd / "g.ini.bak"));
        EXPECT_FALSE(fs::exists(cwd / "g.ini.new"));
    }
    fs::remove(cwd / "g.ini");
    EXPECT_EQ(jx_io_ini_write_int("S", "K", -12, "g.ini"), 1);
    // A file that did not exist starts with the section itself, while an existing empty file gets
    // an empty line first, as in the golden case above.
    EXPECT_EQ(read_bytes(cwd / "g.ini"), "[S]\nK=-12\n");
    // A key that would read as a section line is refused, the file untouched.
    EXPECT_EQ(jx_io_ini_write_string("S", "[K", "1", "g.ini"), 0);
    EXPECT_EQ(read_bytes(cwd / "g.ini"), "[S]\nK=-12\n");
    // What the writer wrote, the reader reads back.
    EXPECT_EQ(jx_io_ini_write_string("S", "L", "x y ", "g.ini"), 1);
    EXPECT_EQ(get("S", "L", "g.ini"), "x y ");
}

TEST_F(IniTest, WriterNeverLosesSettings) {
    const std::string before = "[Display]\nWidth=800\n\n[Sound]\nMusic=1\n";
    jx_plat_files_use(jx_plat_files_fault());
    // One row for each step of a write that can fail, from the backup to the final rename. The
    // match is a part of the path, which aims the fault at the backup, the new text or the file
    // itself.
    struct {
        const char *what;
        JX_PLAT_FILE_OP op;
        const char *match;
    } faults[] = {
        {"backup cannot be made", JX_FILE_OP_OPEN, ".bak"}, {"backup write fails", JX_FILE_OP_WRITE, ".bak"},
        {"backup read fails", JX_FILE_OP_READ, "g.ini"},    {"new text cannot be created", JX_FILE_OP_OPEN, ".new"},
        {"new text write fails", JX_FILE_OP_WRITE, ".new"}, {"new text close fails", JX_FILE_OP_CLOSE, ".new"},
        {"rename fails", JX_FILE_OP_RENAME, "g.ini"},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.what);
        write_bytes(cwd / "g.ini", before);
        jx_plat_files_fault_reset();
        jx_plat_files_fault_arm(f.op, f.match, 0, -1);
        EXPECT_EQ(jx_io_ini_write_string("Sound", "Music", "0", "g.ini"), 0);
        // Proves that the planned fault really struck; without this a write refused for some other
        // reason would pass as well. It has to be asked before the reset.
        EXPECT_GT(jx_plat_files_fault_failures(f.op), 0);
        jx_plat_files_fault_reset();
        EXPECT_EQ(read_bytes(cwd / "g.ini"), before);
        EXPECT_FALSE(fs::exists(cwd / "g.ini.new"));
        EXPECT_FALSE(fs::exists(cwd / "g.ini.bak"));
    }
    // A stale backup of an earlier run brings nothing back.
    write_bytes(cwd / "g.ini.bak", "[Sound]\nOld=1\n");
    // With a good g.ini present, the leftover backup must be neither read nor merged into the
    // result.
    EXPECT_EQ(jx_io_ini_write_string("Sound", "Music", "0", "g.ini"), 1);
    EXPECT_EQ(read_bytes(cwd / "g.ini"), "[Display]\nWidth=800\n\n[Sound]\nMusic=0\n");
    fs::remove(cwd / "g.ini");
    write_bytes(cwd / "g.ini.bak", "[Sound]\nOld=1\n");
    // Even with g.ini gone the backup is no source: the new file holds Music alone and no Old=1.
    EXPECT_EQ(jx_io_ini_write_string("Sound", "Music", "0", "g.ini"), 1);
    EXPECT_EQ(read_bytes(cwd / "g.ini"), "[Sound]\nMusic=0\n");
    // A target that cannot be created.
    EXPECT_EQ(jx_io_ini_write_string("S", "K", "V", "nofolder\\g.ini"), 0);
    // A failed write must not create the missing folder on the way.
    EXPECT_FALSE(fs::exists(cwd / "nofolder"));
}

TEST_F(IniTest, BareNamesAreWrittenInThePerUserFolder) {
    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    // The old settings are read where a bare name is read: here the current folder.
    write_bytes(cwd / "Kelmora.ini", "[Display]\nWidth=640\n");
    // The text is read from the current folder but written to the per-user folder, so the old
    // Width goes along with the new section and the file it came from stays as it was.
    EXPECT_EQ(jx_io_ini_write_int("Sound", "Music", 1, "Kelmora.ini"), 1);
    EXPECT_EQ(read_bytes(user_folder("Kelmora") / "Kelmora.ini"), "[Display]\nWidth=640\n\n[Sound]\nMusic=1\n");
    EXPECT_EQ(read_bytes(cwd / "Kelmora.ini"), "[Display]\nWidth=640\n");
    // The per-user copy exists now and is found first, so this write replaces the value there and
    // adds no second section.
    EXPECT_EQ(jx_io_ini_write_int("Sound", "Music", 0, "Kelmora.ini"), 1);
    EXPECT_EQ(read_bytes(user_folder("Kelmora") / "Kelmora.ini"), "[Display]\nWidth=640\n\n[Sound]\nMusic=0\n");
    int32_t music = -1;
    // The result 1 is the length of "0". The start value of -1 shows that the 0 really came from
    // the file.
    EXPECT_EQ(jx_io_ini_get_int("Sound", "Music", &music, "Kelmora.ini"), 1);
    EXPECT_EQ(music, 0);
}

TEST_F(IniTest, IniFileInThePackReadsButNeverChanges) {
    // The layer is running without a pack from SetUp and has to be started again once the pack is
    // built.
    stop_io();
    write_bytes(root / "tree" / "data" / "texts.txt", "[Application]\r\nTitle=Kelmora\r\nINIFile=Kelmora.ini\r\n");
    ASSERT_EQ(run(jxpack() + " create " + (cwd / "resource.dat").string() + " " + (root / "tree").string()), 0);
    // The bytes are kept to prove at the end that none of the refused writes touched the pack.
    const std::string pack = read_bytes(cwd / "resource.dat");
    ASSERT_EQ(start_io("resource.dat"), 1);
    EXPECT_EQ(get("Application", "Title", "data\\texts.txt"), "Kelmora");
    // The file name in the pack matches in any case, unlike section and key names.
    EXPECT_EQ(get("Application", "INIFile", "DATA\\TEXTS.TXT"), "Kelmora.ini");
    strcpy(g_error_detail, "");
    // Same length: the in-place write is tried and refused, and says so.
    EXPECT_EQ(jx_io_ini_write_string("Application", "Title", "Other12", "data\\texts.txt"), 0);
    EXPECT_EQ(g_error_code, 25);
    EXPECT_EQ(jx_io_ini_write_string("Application", "Title", "Longer title", "data\\texts.txt"), 0);
    EXPECT_EQ(g_error_code, 15);
    EXPECT_EQ(jx_io_ini_write_string("Application", "Missing", "x", "data\\texts.txt"), 0);
    EXPECT_EQ(g_error_code, 14);
    EXPECT_EQ(jx_io_ini_write_string("Nope", "Title", "x", "data\\texts.txt"), 0);
    EXPECT_EQ(g_error_code, 13);
    EXPECT_EQ(read_bytes(cwd / "resource.dat"), pack);
    // The writer must not get round the pack by making a loose data folder beside it.
    EXPECT_FALSE(fs::exists(cwd / "data"));
}

TEST_F(IniTest, WritesAfterDeinitUseFullPaths) {
    const std::string path = engine_path(cwd / "late.ini");
    stop_io();
    // The first write creates the file and the second adds its key to the same section. A full
    // path is used because the start and per-user folders for bare names belong to a running
    // layer.
    EXPECT_EQ(jx_io_ini_write_int("System", "UsedHeap", 5, path.c_str()), 1);
    EXPECT_EQ(jx_io_ini_write_int("System", "MaxUsedHeap", 9, path.c_str()), 1);
    EXPECT_EQ(read_bytes(cwd / "late.ini"), "[System]\nUsedHeap=5\nMaxUsedHeap=9\n");
}

}  // namespace
