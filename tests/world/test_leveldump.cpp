// The level dump tool on the tiny fixture level of tests/world/data: an
// old-format map with a CR LF definition file, and a new-format map with
// the same definition in LF-only lines.
#include <gtest/gtest.h>

#include <string>

#include "support/run_command.h"

namespace {

std::string run(const std::string &arguments, int *status) {
    return jx_test_run_command(std::string(LEVELDUMP) + " -C " JX_SOURCE_DIR "/tests/world/data " + arguments + " 2>&1",
                               status);
}

const char *const kCounts =
    "World: 5 columns x 3 rows, cell size 12\n"
    "Bitmaps: 3\n"
    "Sprite bitmaps: 2\n"
    "Tiles: 2\n"
    "Sprites: 1\n"
    "Animations: 1\n"
    "Moving cells: 1\n"
    "Path objects: 1\n"
    "Objects: 2\n"
    "Pictures missing: 1\n";

const char *const kGrid =
    "Grid (row 0 first, column 0 on the left):\n"
    "  a@aaa\n"
    "  abb.*\n"
    "  a@..a\n"
    "Legend: . empty  * moving cell  @ object  a tile 1  b tile 2\n";

TEST(LevelDump, PrintsCountsAndGridOfBothMapFormats) {
    int status = 0;
    std::string out = run("tiny.def tiny_old.map", &status);
    EXPECT_EQ(status, 1);  // one picture is missing
    EXPECT_NE(out.find("leveldump: cannot read the picture spr\\missing.png\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Reading a map saved in the OLD format...\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("Level: tiny.def + tiny_old.map\n") + kCounts + kGrid), std::string::npos) << out;

    // Scale 24 halves the stored coordinates: the same cells as the old map.
    out = run("tiny_lf.def tiny.map", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find(std::string("Level: tiny_lf.def + tiny.map\n") + kCounts + kGrid), std::string::npos) << out;
}

TEST(LevelDump, ReportsLevelErrorsAndFails) {
    int status = 0;
    std::string out = run("-q absent.def", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Error opening the level file : absent.def"), std::string::npos) << out;

    // tiny.map as a definition file: its bytes make no line of any kind, so
    // it loads as an empty level; the map given as a definition is refused
    // as soon as its tile is undefined.
    out = run("-q tiny.map tiny.map", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Error: Tile number 1 used in the map file tiny.map is not defined in the def file tiny.map!"),
              std::string::npos)
        << out;
}

TEST(LevelDump, HelpPrintsTheUsageAndSucceeds) {
    for (const char *option : {"--help", "-h"}) {
        int status = -1;
        const std::string out = run(option, &status);
        EXPECT_EQ(status, 0) << option;
        EXPECT_EQ(out.rfind("usage: leveldump [-C folder] [-q] definition-file [map-file]\n", 0), 0u) << out;
        EXPECT_NE(out.find("  -C folder   "), std::string::npos) << out;
        EXPECT_NE(out.find("  -q          "), std::string::npos) << out;
    }
}

// The exit status tells a script what happened; a level error is printed once
// with its "Error: ", never "Error: Error: ".
TEST(LevelDump, ExitStatusTable) {
    struct {
        const char *args;
        int status;
        const char *shown;
    } cases[] = {
        {"-q tiny.def absent.map", 1, "leveldump: cannot open the map file absent.map"},
        {"-q tiny.def tiny.map", 1, "leveldump: cannot read the picture"},
        {"-x tiny.def", 2, "leveldump: unknown option -x"},
        {"", 2, "usage: leveldump"},
        {"-q a.def b.map c.map", 2, "usage: leveldump"},
        {"-q tiny.map tiny.map", 1, "leveldump: Error: "},
    };
    for (const auto &c : cases) {
        int status = -1;
        const std::string out = run(c.args, &status);
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.shown), std::string::npos) << c.args << "\n" << out;
        EXPECT_EQ(out.find("Error: Error:"), std::string::npos) << c.args << "\n" << out;
    }
}

}  // namespace
