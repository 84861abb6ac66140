// The pack tool: round trip through the tool itself, agreement with the
// independent Python writer, refusals, and the engine reading what it wrote.
#include <cstdio>

#include "files_fixture.h"

namespace {

// The tool runs as a separate process, and each test judges it by exit status, output and the
// files it writes. The list of files serves both as input for the tree and as the expected
// contents afterwards.
class PackToolTest : public FilesTest {
protected:
    fs::path tree;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes

    void make_tree() {
        tree = root / "content";
        // Contents that tend to break a packer: zero bytes inside a file, bytes of 0xFF, line ends
        // that must not be translated, and an empty file. The PNG string gives its length of 8
        // explicitly.
        files = {
            {"data/texts.txt", "[Application]\r\nTitle=Kelmora\r\n"},
            {"level/Level1.map", std::string(5000, '\x01') + std::string(3, '\0') + "end"},
            {"gfx/backgrou/1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(777, '\xff')},
            {"snd/empty.wav", ""},
            {"Default.ini", "[Sound]\r\nMusic=1\r\n"},
        };
        for (auto &f : files) write_bytes(tree / f.first, f.second);
    }

    // Collects standard output only. The exit status is dropped and a failed popen gives an empty
    // string, so callers have to compare the text itself.
    static std::string output_of(const std::string &command) {
        std::string out;
        FILE *p = popen(command.c_str(), "r");
        if (!p) return out;
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
        return out;
    }
};

TEST_F(PackToolTest, RoundTripThroughTheTool) {
    make_tree();
    const fs::path pack = root / "resource.dat";
    ASSERT_EQ(run(jxpack() + " create " + pack.string() + " " + tree.string()), 0);
    // The listing is sorted by entry name, not in the order of files: DEFAULT.INI comes second
    // although it was added last. The sizes follow from make_tree, for example 8 + 777 = 785 for
    // the image and 5000 + 3 + 3 = 5006 for the level.
    EXPECT_EQ(output_of(jxpack() + " list " + pack.string()),
              "DATA\\TEXTS.TXT\t30\nDEFAULT.INI\t18\nGFX\\BACKGROU\\1.PNG\t785\nLEVEL\\LEVEL1.MAP\t5006\n"
              "SND\\EMPTY.WAV\t0\n");
    for (auto &f : files) {
        SCOPED_TRACE(f.first);
        const fs::path out = root / "out.bin";
        // The tool takes the name with slashes and in its original case, unlike the engine, which
        // finds pack entries only by backslash names.
        ASSERT_EQ(run(jxpack() + " extract " + pack.string() + " " + f.first + " " + out.string()), 0);
        EXPECT_EQ(read_bytes(out), f.second);
    }
    EXPECT_NE(run(jxpack() + " extract " + pack.string() + " missing.txt " + (root / "x").string() + " 2>/dev/null"),
              0);
    // The same tree gives the same bytes.
    ASSERT_EQ(run(jxpack() + " create " + (root / "again.dat").string() + " " + tree.string()), 0);
    EXPECT_EQ(read_bytes(root / "again.dat"), read_bytes(pack));
}

TEST_F(PackToolTest, ToolAndIndependentWriterAgree) {
    if (run("python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not found";
    make_tree();
    ASSERT_EQ(run(jxpack() + " create " + (root / "tool.dat").string() + " " + tree.string()), 0);
    ASSERT_EQ(run(std::string("python3 ") + PACK_WRITER_PY + " " + (root / "py.dat").string() + " " + tree.string()),
              0);
    const std::string tool = read_bytes(root / "tool.dat");
    // Two empty results would have equal hashes, so the comparison counts only if the tool wrote
    // something.
    ASSERT_FALSE(tool.empty());
    EXPECT_EQ(fnv64(tool), fnv64(read_bytes(root / "py.dat")));
    // Chosen folders only, as the content build packs them.
    ASSERT_EQ(run(jxpack() + " create " + (root / "tool2.dat").string() + " " + tree.string() + " data level"), 0);
    ASSERT_EQ(run(std::string("python3 ") + PACK_WRITER_PY + " " + (root / "py2.dat").string() + " " + tree.string() +
                  " data level"),
              0);
    EXPECT_EQ(read_bytes(root / "tool2.dat"), read_bytes(root / "py2.dat"));
    // Both writers could agree by ignoring the folder arguments alike; a smaller pack shows that
    // the choice took effect.
    EXPECT_LT(read_bytes(root / "tool2.dat").size(), tool.size());
}

TEST_F(PackToolTest, EngineReadsEveryEntryOfAToolPack) {
    make_tree();
    ASSERT_EQ(run(jxpack() + " create " + (cwd / "resource.dat").string() + " " + tree.string()), 0);
    ASSERT_EQ(start_io("resource.dat"), 1);
    for (auto &f : files) {
        SCOPED_TRACE(f.first);
        std::string name = f.first;
        // Lookup in the pack does not accept slashes, so the relative path is put into the
        // engine's form first.
        for (char &c : name)
            if (c == '/') c = '\\';
        JX_FILE *in = jx_io_fopen(name.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_NE(in->entry, 0u);
        EXPECT_NE(in->entry_xor, 0u);  // the tool never leaves bytes in the clear
        EXPECT_EQ(slurp(in), f.second);
        jx_io_fclose(in);
    }
}

TEST_F(PackToolTest, RefusalsAndUsage) {
    make_tree();
    // On a case-sensitive file system DATA and data are two folders, but both files become
    // DATA\TEXTS.TXT in the pack. The tool has to refuse this, as a lookup by name could not tell
    // them apart.
    write_bytes(tree / "DATA" / "TEXTS.TXT", "clash");  // same entry name as data/texts.txt
    EXPECT_NE(run(jxpack() + " create " + (root / "x.dat").string() + " " + tree.string() + " 2>/dev/null"), 0);
    fs::create_directories(root / "emptydir");
    EXPECT_NE(
        run(jxpack() + " create " + (root / "x.dat").string() + " " + (root / "emptydir").string() + " 2>/dev/null"),
        0);
    EXPECT_NE(run(jxpack() + " create " + (root / "x.dat").string() + " " + (root / "nodir").string() + " 2>/dev/null"),
              0);
    // At 17 bytes the text is longer than the 13-byte trailer, so its length alone does not rule
    // it out as a pack.
    write_bytes(root / "junk.dat", "not a pack at all");
    EXPECT_NE(run(jxpack() + " list " + (root / "junk.dat").string() + " 2>/dev/null"), 0);
    EXPECT_EQ(run(jxpack() + " --help >/dev/null"), 0);
    // The value from run is a wait status, so the exit code has to be taken out of it before
    // comparing it with 2. The other checks need only zero or nonzero.
    EXPECT_EQ(WEXITSTATUS(run(jxpack() + " frobnicate 2>/dev/null")), 2);
    EXPECT_NE(output_of(jxpack() + " --help").find("jxpack create OUT.dat DIR"), std::string::npos);
}

}  // namespace
