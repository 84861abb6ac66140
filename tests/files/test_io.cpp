// Files and the data pack: lookup, unscrambling, entry-relative reads and
// positions, the read-only pack, malformed packs, folders and records.
#include <algorithm>
#include <cstring>

#include "engine/core/jx_message.h"
#include "files_fixture.h"
#include "support/message_recorder.h"

namespace {

// The bytes of the line-end table: a CR LF b LF CR LF c.
const std::string LINES = "a\r\nb\n\r\nc";

// Byte i is (i * 7 + 3) mod 256: 3, 10, 17 and so on. As 7 is odd, 256 bytes pass before the
// pattern repeats, so a 300-byte string holds every byte value, zeros and line ends among them,
// and a read from a wrong offset gives different bytes.
std::string binary_bytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s.push_back((char)(i * 7 + 3));
    return s;
}

// The pack's source tree is kept in members so that a test can compare what the engine reads with
// the bytes that went in. The 300 bytes of level include every byte value; the 40 of forty are few
// enough to work out positions by hand.
class IoTest : public FilesTest {
protected:
    fs::path tree;
    std::string level = binary_bytes(300);
    std::string forty = binary_bytes(40);

    // resource.dat in the game folder, made by the pack tool from a small tree.
    void make_game_pack(const fs::path &where) {
        tree = root / "tree";
        write_bytes(tree / "level" / "Level1.map", level);
        write_bytes(tree / "data" / "texts.txt", "[Application]\r\nTitle=Kelmora\r\n");
        write_bytes(tree / "lines.txt", LINES);
        write_bytes(tree / "forty.bin", forty);
        // A failed ASSERT leaves only this helper, not the test that called it. Each caller
        // therefore asserts start_io straight afterwards, and that is where a test without a
        // usable pack stops.
        ASSERT_EQ(run(jxpack() + " create " + (where / "resource.dat").string() + " " + tree.string()), 0);
    }
};

TEST_F(IoTest, PackEntriesAreFoundInAnyCaseAndReadUnscrambled) {
    make_game_pack(cwd);
    ASSERT_EQ(start_io("resource.dat"), 1);
    EXPECT_EQ(jx_io_pack_count(), 4u);
    for (const char *name : {"level\\level1.map", "LEVEL\\LEVEL1.MAP", "Level\\Level1.Map"}) {
        SCOPED_TRACE(name);
        JX_FILE *f = jx_io_fopen(name, "rb");
        ASSERT_NE(f, nullptr);
        // A nonzero entry means that the file came from the pack; a disk file has 0. The nonzero
        // entry_xor then shows that the stored bytes really are scrambled, so the comparison below
        // cannot pass on plain data.
        EXPECT_NE(f->entry, 0u);
        EXPECT_NE(f->entry_xor, 0u);
        EXPECT_EQ(slurp(f), level);
        EXPECT_EQ(jx_io_fclose(f), 0);
    }
    // fgetc unscrambles too.
    JX_FILE *f = jx_io_fopen("level\\level1.map", "rb");
    std::string by_byte;
    // The loop ends at the first negative value, so bytes from 0x80 up must come back as 128 to
    // 255. Byte 18 is 18 * 7 + 3 = 129; if it were sign-extended, by_byte would stop after 18
    // bytes.
    for (int c; (c = jx_io_fgetc(f)) >= 0;) by_byte.push_back((char)c);
    EXPECT_EQ(by_byte, level);
    jx_io_fclose(f);
    // fgets too.
    f = jx_io_fopen("data\\texts.txt", "rb");
    char line[64];
    ASSERT_NE(jx_io_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "[Application]");
    ASSERT_NE(jx_io_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "Title=Kelmora");
    // The last line ends in CR LF. Nothing follows it, so the next call gives null and not one
    // more empty line.
    EXPECT_EQ(jx_io_fgets(line, sizeof line, f), nullptr);
    jx_io_fclose(f);
}

TEST_F(IoTest, EitherNameOfAnEntryMatches) {
    // The row gives both names, the bytes and the key. The two names differ here, while in most
    // packs of these tests they are equal, so a lookup that compared only one of them would fail
    // for the other.
    write_bytes(cwd / "resource.dat", make_pack({{"FIRST.TXT", "second.txt", "hello", 0x11}}));
    ASSERT_EQ(start_io("resource.dat"), 1);
    for (const char *name : {"first.txt", "SECOND.TXT"}) {
        JX_FILE *f = jx_io_fopen(name, "rb");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(slurp(f), "hello");
        jx_io_fclose(f);
    }
    // The table keeps names upper-cased.
    EXPECT_STREQ(jx_io_pack_table()[0].name2, "SECOND.TXT");
    // The table ends with a row whose name1 is null. With one entry in row 0, that end mark is row
    // 1, and a walk over the table can stop there without the count.
    EXPECT_EQ(jx_io_pack_table()[1].name1, nullptr);
}

TEST_F(IoTest, SlashNameIsReportedAndNotFoundInThePack) {
    make_game_pack(cwd);
    ASSERT_EQ(start_io("resource.dat"), 1);
    // No loose file exists yet, so both the pack and the folders fail and the last report left is
    // 1. The second open below succeeds on disk, which leaves the slash report, 27, as the last
    // one.
    EXPECT_EQ(jx_io_fopen("level/level1.map", "rb"), nullptr);
    EXPECT_EQ(g_error_code, 1);
    // A loose file of that name still opens from the current folder.
    write_bytes(cwd / "level" / "level1.map", "loose");
    JX_FILE *f = jx_io_fopen("level/level1.map", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(g_error_code, 27);
    EXPECT_EQ(f->entry, 0u);
    EXPECT_EQ(slurp(f), "loose");
    jx_io_fclose(f);
}

TEST_F(IoTest, ReadsAreBoundedToTheEntry) {
    make_game_pack(cwd);
    ASSERT_EQ(start_io("resource.dat"), 1);
    JX_FILE *f = jx_io_fopen("forty.bin", "rb");
    ASSERT_NE(f, nullptr);
    // From position 10 the entry has 30 bytes left. Seven items of 4 bytes take 28 of them and
    // move the position to 38; the entry's end is not reached yet, so feof still gives 0 after a
    // short count.
    ASSERT_EQ(jx_io_fseek(f, 10, SEEK_SET), 0);
    uint32_t items[10];
    EXPECT_EQ(jx_io_fread(items, 4, 10, f), 7u);  // 30 bytes left: 7 whole items
    EXPECT_EQ(memcmp(items, forty.data() + 10, 28), 0);
    EXPECT_EQ(jx_io_feof(f), 0);
    // A read that cannot fill one whole item consumes nothing. The position stays at 38, which is
    // why the two fgetc calls below still get bytes 38 and 39.
    EXPECT_EQ(jx_io_fread(items, 4, 1, f), 0u);  // 2 bytes left
    EXPECT_EQ(jx_io_fgetc(f), (uint8_t)forty[38]);
    EXPECT_EQ(jx_io_fgetc(f), (uint8_t)forty[39]);
    EXPECT_EQ(jx_io_feof(f), JX_IO_ENTRY_EOF);
    EXPECT_EQ(jx_io_fgetc(f), -1);  // never the next entry's bytes
    EXPECT_EQ(jx_io_fread(items, 1, 1, f), 0u);
    char line[8];
    EXPECT_EQ(jx_io_fgets(line, sizeof line, f), nullptr);
    // This differs from the C library, where fread with a size of 0 returns 0.
    EXPECT_EQ(jx_io_fread(items, 0, 5, f), 5u);  // size 0 gives the count unchanged
    jx_io_fclose(f);
}

TEST_F(IoTest, EntryPositionsAreRelativeToTheEntry) {
    make_game_pack(cwd);
    ASSERT_EQ(start_io("resource.dat"), 1);
    JX_FILE *f = jx_io_fopen("forty.bin", "rb");
    // The rows depend on their order, as each starts where the one before ended: 0, 5, 3, 39, then
    // 39 twice because -1 and 39 - 50 = -11 lie before the entry, then 100, 100 again because
    // adding INT64_MAX would overflow, and last 40. A refused seek leaves the position alone,
    // while one past the end is allowed.
    struct {
        int64_t offset;
        int origin;
        int result;
        int64_t tell;
    } cases[] = {
        {5, SEEK_SET, 0, 5},     {-2, SEEK_CUR, 0, 3},    {-1, SEEK_END, 0, 39},          {-1, SEEK_SET, -1, 39},
        {-50, SEEK_CUR, -1, 39}, {100, SEEK_SET, 0, 100}, {INT64_MAX, SEEK_CUR, -1, 100}, {0, SEEK_END, 0, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(jx_io_fseek(f, c.offset, c.origin), c.result);
        EXPECT_EQ(jx_io_ftell(f), c.tell);
    }
    // The table left the position at 40, the end itself. This goes well past it, to show that the
    // seek succeeds and only the read comes back empty.
    ASSERT_EQ(jx_io_fseek(f, 100, SEEK_SET), 0);
    char b[4];
    EXPECT_EQ(jx_io_fread(b, 1, 4, f), 0u);  // past the end reads nothing
    EXPECT_EQ(jx_io_feof(f), JX_IO_ENTRY_EOF);
    // Seeking back from past the end makes the entry readable again: 40 - 1 = 39, its last byte.
    ASSERT_EQ(jx_io_fseek(f, -1, SEEK_END), 0);
    EXPECT_EQ(jx_io_fgetc(f), (uint8_t)forty[39]);
    jx_io_fclose(f);
}

TEST_F(IoTest, FgetsLineEndsInAnEntryAndOnDisk) {
    make_game_pack(cwd);
    write_bytes(cwd / "loose.txt", LINES);
    ASSERT_EQ(start_io("resource.dat"), 1);
    for (const char *name : {"lines.txt", "loose.txt"}) {
        SCOPED_TRACE(name);
        JX_FILE *f = jx_io_fopen(name, "rb");
        ASSERT_NE(f, nullptr);
        char line[16];
        // CR LF and a bare LF each count as one line end, and neither reaches the buffer. The CR
        // LF right after b's LF gives an empty line, which must not be taken for the end of the
        // file, and c is returned although no line end follows it.
        for (const char *expected : {"a", "b", "", "c"}) {
            ASSERT_NE(jx_io_fgets(line, sizeof line, f), nullptr) << expected;
            EXPECT_STREQ(line, expected);
        }
        EXPECT_EQ(jx_io_fgets(line, sizeof line, f), nullptr);
        jx_io_fclose(f);
    }
    // Small buffers: size 0 never touches the buffer, size 1 gives an empty line,
    // size 2 one character at a time.
    JX_FILE *f = jx_io_fopen("lines.txt", "rb");
    char line[4] = "zzz";
    EXPECT_EQ(jx_io_fgets(line, 0, f), nullptr);
    EXPECT_STREQ(line, "zzz");
    // With size 1 there is room only for the terminator, so no byte is consumed. The size 2 call
    // that follows still gets the a at the start of the entry.
    EXPECT_EQ(jx_io_fgets(line, 1, f), line);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(jx_io_fgets(line, 2, f), line);
    EXPECT_STREQ(line, "a");
    jx_io_fclose(f);
}

TEST_F(IoTest, NoModeCanChangeThePack) {
    make_game_pack(cwd);
    const std::string before = read_bytes(cwd / "resource.dat");
    ASSERT_EQ(start_io("resource.dat"), 1);
    for (const char *mode : {"wb", "w", "w+", "wb+", "wt", "a", "a+", "r+b", "r+t"}) {
        SCOPED_TRACE(mode);
        JX_FILE *f = jx_io_fopen("level\\level1.map", mode);
        // Even the modes that would create or empty a file on disk open the entry here. The
        // refusal comes later, at each write, and not at the open.
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f->entry, 0u);
        // The code is cleared and the detail is filled with a marker on every pass, so that 25 and
        // the empty detail must come from this write and not from the mode tried before.
        g_error_code = 0;
        strcpy(g_error_detail, "unshown");
        EXPECT_EQ(jx_io_fwrite("xy", 1, 2, f), -1);
        EXPECT_EQ(g_error_code, 25);
        EXPECT_STREQ(g_error_detail, "");  // shown although the debug flag is off
        EXPECT_EQ(jx_io_fputc('x', f), -1);
        EXPECT_EQ(jx_io_fputs("xyz", f), -1);
        jx_io_fclose(f);
        // Checked after each close, so that a change names the mode that made it. Comparing hashes
        // keeps a failure message down to two numbers instead of the whole pack.
        EXPECT_EQ(fnv64(read_bytes(cwd / "resource.dat")), fnv64(before));
    }
    // Entries still read after all that.
    JX_FILE *f = jx_io_fopen("level\\level1.map", "rb");
    EXPECT_EQ(slurp(f), level);
    jx_io_fclose(f);
}

TEST_F(IoTest, ModeFlagsDecideReadingAndWriting) {
    make_game_pack(cwd);
    ASSERT_EQ(start_io("resource.dat"), 1);
    // The name is in the pack, but without r, w or a the mode flags stay 0. The record is still
    // returned and must be closed; reads on it give 0 and report 20.
    JX_FILE *f = jx_io_fopen("forty.bin", "b");  // neither flag: reported, kept open
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(g_error_code, 18);
    EXPECT_EQ(f->mode, 0u);
    char b[4];
    EXPECT_EQ(jx_io_fread(b, 1, 4, f), 0u);
    EXPECT_EQ(g_error_code, 20);
    jx_io_fclose(f);
    f = jx_io_fopen("out.bin", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, JX_IO_WRITABLE);
    // out.bin exists and is open, yet reading is refused because the readable flag is missing. The
    // code is 20, the same as for a mode with no flags at all.
    EXPECT_EQ(jx_io_fgetc(f), -1);
    EXPECT_EQ(g_error_code, 20);
    EXPECT_EQ(jx_io_fwrite("abc", 1, 3, f), 3);
    jx_io_fclose(f);
    f = jx_io_fopen("out.bin", "w+");
    EXPECT_EQ(f->mode, JX_IO_READABLE | JX_IO_WRITABLE);
    jx_io_fclose(f);
    f = jx_io_fopen("out.bin", "a+");  // "a+" is not readable by the mode rule
    EXPECT_EQ(f->mode, JX_IO_WRITABLE);
    jx_io_fclose(f);
}

// A pack from its parts: data, the plain table, and the trailer's fields.
std::string raw_pack(const std::string &data, const std::string &table, uint32_t offset, uint32_t count,
                     uint32_t magic = JX_IO_PACK_MAGIC) {
    // The data is stored as given and only the table is scrambled, with 0x3C. The trailer is
    // magic, offset and count at 4 bytes each plus that key byte, 13 in all. Offset and count are
    // not checked against the parts, which is what lets the cases below lie about them.
    std::string s = data;
    for (char c : table) s.push_back((char)(c ^ 0x3C));
    put_u32(s, magic);
    put_u32(s, offset);
    put_u32(s, count);
    s.push_back((char)0x3C);
    return s;
}

// The fixed part of a table entry, which follows its two zero-terminated names: three 32-bit
// values and the key byte, 13 bytes. With empty names an entry thus takes at least 15 bytes.
std::string record(uint32_t offset, uint32_t size, uint8_t key = 0x21) {
    std::string r;
    put_u32(r, offset);
    put_u32(r, size);
    put_u32(r, 0);
    r.push_back((char)key);
    return r;
}

// Each case breaks one thing in a pack of 9 data bytes, a 25-byte table (12 of names, 13 of
// record) and the 13-byte trailer, 47 in all. The entry covers bytes 0 to 5 and the table starts
// at 9, so its data must end at 9 or before. An offset of 0xFFFFFFFC plus 6 is 2 in 32 bits, which
// would look valid; the sum has to be made in a wider type.
TEST_F(IoTest, MalformedPacksAreRefusedWhole) {
    const std::string data = "abcdefxyz";
    const std::string names = std::string("A.TXT\0A.TXT\0", 12);
    const std::string table = names + record(0, 6);
    // A start without a pack name succeeds, so a 0 from start_io in the loop is due to the pack
    // alone.
    ASSERT_EQ(start_io(), 1);
    stop_io();
    // The well-formed pack, cut for the truncated case: without its last 5 of 47 bytes, the final
    // 13 bytes no longer line up with the trailer's fields.
    const std::string whole = raw_pack(data, table, 9, 1);
    // A damaged pack is shown like a missing one (always), naming what is wrong.
    struct {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"9 bytes", raw_pack("", "", 0, 0).substr(4), "the file is shorter than its 13-byte trailer"},
        {"12 bytes", raw_pack("", "", 0, 0).substr(1), "the file is shorter than its 13-byte trailer"},
        {"truncated", whole.substr(0, whole.size() - 5), "wrong trailer"},
        {"bad magic", raw_pack(data, table, 9, 1, 0xBABEFACF), "wrong trailer"},
        {"table offset at the trailer", raw_pack(data, table, 9 + (uint32_t)table.size(), 1), "the table starts past"},
        {"table offset past the end", raw_pack(data, table, 0xFFFFFFF0, 1), "the table starts past"},
        {"count larger than the table", raw_pack(data, table, 9, 2), "the number of entries"},
        {"huge count", raw_pack(data, table, 9, 0xFFFFFFFF), "the number of entries"},
        {"unterminated name", raw_pack(data, "ABCDEFGHIJKLMNOPQ", 9, 1), "entry 1: a name runs past"},
        {"second name unterminated", raw_pack(data, std::string("AAAAAAAAAAAAAAA\0BBBB", 20), 9, 1),
         "entry 1: a name runs past"},
        {"record cut short", raw_pack(data, names + record(0, 6).substr(0, 10), 9, 1), "entry 1: its record"},
        {"entry into the table", raw_pack(data, names + record(0, 10), 9, 1), "entry 1: its data runs into"},
        {"offset past the data", raw_pack(data, names + record(20, 1), 9, 1), "entry 1: its data runs into"},
        {"offset + size wraps in 32 bits", raw_pack(data, names + record(0xFFFFFFFC, 6), 9, 1),
         "entry 1: its data runs into"},
    };
    write_bytes(cwd / "loose.txt", "still here");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(cwd / "resource.dat", c.bytes);
        g_error_code = 0;
        // A new recorder for each case, made before the start, so that the count of two covers
        // only this case's messages.
        JX_MESSAGE_RECORDER boxes;
        EXPECT_EQ(start_io("resource.dat"), 0);
        EXPECT_EQ(g_error_code, 9);
        ASSERT_EQ(boxes.messages.size(), 2u);  // the report and its call-stack line
        EXPECT_NE(boxes.messages[0].text.find("Could not initialize the resource file"), std::string::npos)
            << boxes.messages[0].text;
        EXPECT_NE(boxes.messages[0].text.find(std::string("resource.dat: ") + c.reason), std::string::npos)
            << boxes.messages[0].text;
        // A refused pack leaves no table at all, so the open below goes straight to the folders.
        // The file layer still runs after start_io gave 0 and has to be stopped before the next
        // case.
        EXPECT_EQ(jx_io_pack_table(), nullptr);
        JX_FILE *f = jx_io_fopen("loose.txt", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(slurp(f), "still here");
        jx_io_fclose(f);
        stop_io();
    }
    // The same parts, well formed, are accepted.
    write_bytes(cwd / "resource.dat", raw_pack(data, table, 9, 1));
    // The control for the cases above: without it they could all be refused for a fault in
    // raw_pack itself.
    EXPECT_EQ(start_io("resource.dat"), 1);
    JX_FILE *f = jx_io_fopen("a.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->entry_size, 6u);
    jx_io_fclose(f);
}

TEST_F(IoTest, MissingPackIsShownAndTheFoldersStillWork) {
    write_bytes(cwd / "loose.txt", "x");
    strcpy(g_error_detail, "");
    EXPECT_EQ(start_io("resource.dat"), 0);
    // A missing pack gives 1, while a damaged one gives 9 in the test above.
    EXPECT_EQ(g_error_code, 1);
    EXPECT_STREQ(g_error_detail, "");  // shown whatever the flags
    JX_FILE *f = jx_io_fopen("loose.txt", "rb");
    ASSERT_NE(f, nullptr);
    jx_io_fclose(f);
}

// Every start of the file layer used to register a new error module, so that
// after some fifty restarts its reports carried module -1.
TEST_F(IoTest, RestartsKeepTheFileLayersErrorModule) {
    std::vector<int32_t> modules;
    // Each of the 120 starts looks for a pack that does not exist, so the module has to stay the
    // same even when the start fails. Comparing all values with the first also catches a number
    // that changes while it is still valid.
    for (int i = 0; i < 120; i++) {
        start_io("missing.dat");
        modules.push_back(g_error_module);
        stop_io();
    }
    EXPECT_GE(modules.front(), 0);
    EXPECT_EQ(std::count(modules.begin(), modules.end(), modules.front()), 120);
    EXPECT_STREQ(jx_error_module_name(modules.back()), "File I/O");
}

TEST_F(IoTest, PackFoundInTheU3FolderSurvivesAFolderChange) {
    fs::create_directories(u3);
    make_game_pack(u3);
    // The variable must be set before the start, which is when the pack is looked for. The current
    // folder holds no resource.dat, so only this path can lead to it.
    setenv("U3_APP_DATA_PATH", u3.c_str(), 1);
    ASSERT_EQ(start_io("resource.dat"), 1);
    fs::create_directories(root / "elsewhere");
    // Opening an entry opens the pack file again. After the change of folder that works only if
    // the pack's location was kept in a form that does not depend on the current folder.
    ASSERT_EQ(jx_io_set_current_dir(engine_path(root / "elsewhere").c_str()), 0);
    JX_FILE *f = jx_io_fopen("level\\level1.map", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->entry, 0u);
    EXPECT_EQ(slurp(f), level);
    jx_io_fclose(f);
}

TEST_F(IoTest, PackThatCannotBeReopenedFallsBackToTheFolders) {
    // Two entries of one name: when reopening the pack fails for the first,
    // the walk goes on; when it fails for all, the loose file is used.
    write_bytes(cwd / "resource.dat",
                make_pack({{"SAME.TXT", "SAME.TXT", "first", 0x11}, {"SAME.TXT", "SAME.TXT", "second", 0x12}}));
    write_bytes(cwd / "same.txt", "loose");
    ASSERT_EQ(start_io("resource.dat"), 1);
    // The fault table goes in after start_io, so that loading the pack is not disturbed. The last
    // two arguments are how many matching calls to let through and how many to fail, with -1 for
    // no limit.
    jx_plat_files_use(jx_plat_files_fault());
    jx_plat_files_fault_arm(JX_FILE_OP_OPEN, "resource.dat", 0, 1);
    JX_FILE *f = jx_io_fopen("same.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(g_error_code, 11);
    // Entries are numbered from 1, as 0 stands for a disk file. The first entry's failed reopen is
    // reported as 11, and that code stays although the open as a whole succeeds.
    EXPECT_EQ(f->entry, 2u);
    EXPECT_EQ(slurp(f), "second");
    jx_io_fclose(f);
    jx_plat_files_fault_arm(JX_FILE_OP_OPEN, "resource.dat", 0, -1);
    f = jx_io_fopen("same.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->entry, 0u);
    EXPECT_EQ(slurp(f), "loose");
    jx_io_fclose(f);
}

TEST_F(IoTest, BareNamesTryTheUserFolderThenTheCurrentFolder) {
    ASSERT_EQ(start_io(), 1);
    write_bytes(cwd / "highscor.dat", "current");
    JX_FILE *f = jx_io_fopen("highscor.dat", "rb");
    ASSERT_NE(f, nullptr);
    // No user folder is set up yet, so the bare name is opened as given and no full path is
    // recorded. Once the user folder exists, its copy wins over the one in the current folder and
    // full_path says where it was found.
    EXPECT_EQ(f->full_path, nullptr);
    EXPECT_EQ(slurp(f), "current");
    jx_io_fclose(f);

    ASSERT_EQ(jx_io_init_user_folder("Kelmora.ini", "Kelmora"), 1);
    write_bytes(user_folder("Kelmora") / "highscor.dat", "user");
    f = jx_io_fopen("highscor.dat", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->full_path, nullptr);
    EXPECT_EQ(std::string(f->full_path), engine_path(user_folder("Kelmora") / "highscor.dat"));
    EXPECT_EQ(slurp(f), "user");
    jx_io_fclose(f);
    // A name with a folder never goes to the user folder.
    write_bytes(cwd / "data" / "x.txt", "data");
    write_bytes(user_folder("Kelmora") / "data" / "x.txt", "wrong");
    f = jx_io_fopen("data\\x.txt", "rb");
    EXPECT_EQ(slurp(f), "data");
    jx_io_fclose(f);
}

TEST_F(IoTest, FailedCloseReleasesTheRecord) {
    ASSERT_EQ(start_io(), 1);
    ASSERT_NE(jx_plat_files_use(jx_plat_files_fault()), nullptr);
    jx_plat_files_fault_arm(JX_FILE_OP_CLOSE, "closing.txt", 0, 1);
    JX_FILE *f = jx_io_fopen("closing.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(jx_io_fclose(f), 0);
    EXPECT_EQ(g_error_code, 4);
    // Shows that the nonzero result came from the armed fault and not from some other error.
    EXPECT_EQ(jx_plat_files_fault_failures(JX_FILE_OP_CLOSE), 1);
    // Nothing is left open: deinit has nothing to report.
    g_error_code = 0;
    stop_io();
    EXPECT_NE(g_error_code, 8);
}

TEST_F(IoTest, DeinitReportsAndClosesFilesLeftOpen) {
    // The handler is a plain function pointer, so the lambda cannot capture a local; a static can
    // be used without capture. It keeps its contents when the test is repeated in one process,
    // hence the clear.
    static std::vector<std::string> shown;
    shown.clear();
    JX_MESSAGE_HANDLER previous = jx_message_set_handler([](const char *text, const char *caption, uint32_t) {
        if (caption && strcmp(caption, "File I/O Info") == 0) shown.push_back(text);
        return 1;
    });
    // This test calls jx_io_init itself instead of start_io, so it has to fill io and set
    // io_running by hand before stop_io is used.
    io = {1, nullptr, nullptr};
    io_running = true;
    ASSERT_EQ(jx_io_init(&io), 1);
    JX_FILE *a = jx_io_fopen("a.txt", "wb");
    JX_FILE *b = jx_io_fopen("b.txt", "wb");
    ASSERT_TRUE(a && b);
    jx_io_fputs("kept", a);
    stop_io();
    // The old handler comes back only after stop_io, since the messages about open files are shown
    // during that call. They arrive in the order in which the files were opened.
    jx_message_set_handler(previous);
    EXPECT_EQ(g_error_code, 8);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Name: 'a.txt' File not closed.");
    EXPECT_EQ(shown[1], "Name: 'b.txt' File not closed.");
    EXPECT_EQ(read_bytes(cwd / "a.txt"), "kept");  // closed, so flushed
}

TEST_F(IoTest, RemoveDeletesOnlyDiskFiles) {
    make_game_pack(cwd);
    const std::string pack = read_bytes(cwd / "resource.dat");
    ASSERT_EQ(start_io("resource.dat"), 1);
    write_bytes(cwd / "gone.txt", "x");
    EXPECT_EQ(jx_io_remove("gone.txt"), 0);
    EXPECT_FALSE(fs::exists(cwd / "gone.txt"));
    // Having nothing to delete counts as success, so a caller may remove a file without testing
    // for it first. A nonzero result means that the file is there and could not be deleted, as
    // with stuck.txt below.
    EXPECT_EQ(jx_io_remove("gone.txt"), 0);   // nothing to delete
    EXPECT_EQ(jx_io_remove("forty.bin"), 0);  // in the pack: nothing deletable
    EXPECT_EQ(read_bytes(cwd / "resource.dat"), pack);
    jx_plat_files_use(jx_plat_files_fault());
    write_bytes(cwd / "stuck.txt", "x");
    jx_plat_files_fault_arm(JX_FILE_OP_REMOVE, "stuck.txt", 0, -1);
    EXPECT_NE(jx_io_remove("stuck.txt"), 0);
    EXPECT_EQ(g_error_code, 6);
}

// The result is the length of the folder part with its last separator or colon, so "level\" gives
// 6. A separator at the very start counts as no folder. The size must include the terminator:
// "a\b\" needs 4 + 1 = 5, and with 4 the call gives -1, an empty string and error 17.
TEST_F(IoTest, FolderPartOfAPath) {
    ASSERT_EQ(start_io(), 1);
    struct {
        const char *path;
        int size;
        int result;
        const char *out;
    } cases[] = {
        {"level\\level1.map", 64, 6, "level\\"},
        {"a\\b\\c.txt", 64, 4, "a\\b\\"},
        {"c:file", 64, 2, "c:"},
        {"file.txt", 64, 0, ""},
        {"\\file.txt", 64, 0, ""},
        {"a\\b\\c.txt", 5, 4, "a\\b\\"},  // exactly enough room
        {"a\\b\\c.txt", 4, -1, ""},       // one short
        {"a\\b\\c.txt", 0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.size));
        char out[64] = "junk";
        EXPECT_EQ(jx_io_fgetdir(c.path, out, c.size), c.result);
        // With size 0 there is no room even for a terminator, so the buffer's contents are not
        // checked; the result is 0 and not the -1 of a buffer that is too small.
        if (c.size > 0) {
            EXPECT_STREQ(out, c.out);
        }
        if (c.result < 0) {
            EXPECT_EQ(g_error_code, 17);
        }
    }
    EXPECT_EQ(jx_io_fgetdir(nullptr, nullptr, 10), 0);
}

TEST_F(IoTest, CurrentFolderInTheEngineForm) {
    ASSERT_EQ(start_io(), 1);
    const std::string expected = engine_path(fs::current_path()) + "\\";
    char buffer[JX_IO_PATH_MAX];
    ASSERT_EQ(jx_io_get_current_dir(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(std::string(g_io_start_folder), expected);
    // The path ends in a backslash, which counts towards the size. A buffer of exactly
    // expected.size() bytes lacks one for the terminator, and one byte more is enough.
    EXPECT_EQ(jx_io_get_current_dir(buffer, expected.size()), 0);  // no room for the terminator
    EXPECT_EQ(jx_io_get_current_dir(buffer, expected.size() + 1), 1);
    fs::create_directories(cwd / "Sub");
    EXPECT_EQ(jx_io_set_current_dir("sub"), 0);  // resolved without regard to case
    EXPECT_EQ(fs::current_path(), cwd / "Sub");
    EXPECT_EQ(jx_io_set_current_dir("missing"), -1);
}

TEST_F(IoTest, OverlongNamesAreRefused) {
    ASSERT_EQ(start_io(), 1);
    // Ten characters over the path limit. The name is refused even for writing, with the same code
    // 1 as a file that cannot be found, and not cut to fit.
    std::string name(JX_IO_PATH_MAX + 10, 'x');
    EXPECT_EQ(jx_io_fopen(name.c_str(), "wb"), nullptr);
    EXPECT_EQ(g_error_code, 1);
    EXPECT_EQ(jx_io_fopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(jx_io_fopen("", "rb"), nullptr);
}

TEST_F(IoTest, FullPathsStillWorkAfterDeinit) {
    make_game_pack(cwd);
    ASSERT_EQ(start_io("resource.dat"), 1);
    stop_io();
    // A full path needs neither the pack nor the user folder, so opening, writing and closing go
    // on working once the layer is stopped. The bare name further down was only ever in the pack
    // and is gone with it.
    const std::string path = engine_path(cwd / "late.txt");
    JX_FILE *f = jx_io_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(jx_io_fputs("late", f), 1);
    EXPECT_EQ(jx_io_fclose(f), 0);
    EXPECT_EQ(read_bytes(cwd / "late.txt"), "late");
    EXPECT_EQ(jx_io_fopen("forty.bin", "rb"), nullptr);  // no pack any more
}

}  // namespace
