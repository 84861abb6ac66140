// The demo recorder as a program: kelmora_headless --demo writes a demo file
// from play, --attract plays a list that names it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

// Runs the headless game in the game folder, drops its error output and hands back what it printed
// along with its exit status. The test records a demo, reads the step count from that output, and
// plays the demo back through a list file.
std::string run(const std::string &arguments, int *status) {
    return jx_test_run_command(std::string(KELMORA_HEADLESS) + " -C " JX_GAME_DIR " " + arguments + " 2>/dev/null",
                               status);
}

TEST(RecorderTool, RecordsADemoThatAttractModePlays) {
    JX_TEMP_DIR dir;
    const std::string demo = dir.path + "/level3.dem", list = dir.path + "/demos.txt";
    int status = -1;
    const std::string out = run("--level 3 --autopilot --demo " + demo, &status);
    ASSERT_EQ(status, 0) << out;
    const size_t at = out.find("demo level=3 steps=");
    ASSERT_NE(at, std::string::npos) << out;
    // The searched text is 19 characters long, so the number starts right after it.
    const int steps = std::stoi(out.substr(at + 19));
    std::ifstream file(demo, std::ios::binary | std::ios::ate);
    // Opened at its end, the file reports its size: for 500 steps, at least 512 bytes.
    EXPECT_GE(static_cast<long>(file.tellg()), 12 + steps);
    // The temporary stream closes at the end of this statement, so the list is on disk before the
    // game reads it.
    std::ofstream(list, std::ios::binary) << "#" << demo << "\r\n";
    const std::string played = run("--attract " + list + " --steps " + std::to_string(steps + 400), &status);
    EXPECT_EQ(status, 0) << played;
    EXPECT_EQ(played.rfind("attract steps=", 0), 0u) << played;
    EXPECT_EQ(run("--attract " + list + " --demo " + demo, &status), "");
    EXPECT_EQ(status, 2) << "attract mode and recording exclude each other";
    EXPECT_EQ(run("--attract " + dir.path + "/missing.txt", &status).rfind("attract steps=0 ", 0), 0u);
    EXPECT_EQ(status, 1);
}

}  // namespace
