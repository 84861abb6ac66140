// The headless driver as a program: the same run prints the same digests;
// the script it records replays to the same end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

// Runs the headless program as a child process and judges it by its standard output and exit
// status alone; error output is dropped, so it cannot disturb the comparisons. Each test records a
// play to a temporary folder, replays the record and compares the closing lines, which carry the
// end state. The statuses expected are 0 for a completed run, 1 for a level that does not exist
// and 2 for unusable arguments or scripts.
std::string run(const std::string &arguments, int *status) {
    return jx_test_run_command(std::string(KELMORA_HEADLESS) + " -C " JX_GAME_DIR " " + arguments + " 2>/dev/null",
                               status);
}

// Trailing newlines are skipped first, so "a\nb\n" gives "b". Text without an inner newline is
// returned from its start, and empty text gives an empty string.
std::string last_line(const std::string &text) {
    const size_t end = text.find_last_not_of('\n');
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(HeadlessTool, RunsRepeatAndRecordedScriptsReplay) {
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT);
    const std::string record = std::string(dir.path) + "/level3.txt";
    int status = 0;
    const std::string first = run("--level 3 --autopilot --every 500 --record " + record, &status);
    ASSERT_EQ(status, 0) << first;
    EXPECT_NE(first.find("step 500 digest "), std::string::npos);
    EXPECT_EQ(last_line(first).rfind("end=level-done steps=", 0), 0u) << first;
    // Run without --record this time: recording must not change what is printed.
    EXPECT_EQ(run("--level 3 --autopilot --every 500", &status), first);
    const std::string replay = run("--level 3 --script " + record, &status);
    EXPECT_EQ(status, 0);
    // Only the closing lines are compared, because the replay is run without --every.
    EXPECT_EQ(last_line(replay), last_line(first));

    EXPECT_EQ(run("--level 3 --script /nonexistent/script.txt", &status), "");
    EXPECT_EQ(status, 2);
    run("--frobnicate", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(run("--help", &status).find("usage: kelmora_headless"), std::string::npos);
    EXPECT_EQ(status, 0);
    const std::string none = run("--level 40 --autopilot --steps 10", &status);
    EXPECT_EQ(status, 1) << "no such level: " << none;
}

// A script's start, then the autopilot, stopped short of the first hit: the
// record of that play replays alone to the same end, and holds the start.
TEST(HeadlessTool, AScriptsStartThenTheAutopilotUntilTheFirstHit) {
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT);
    const std::string start = std::string(dir.path) + "/start.txt", record = std::string(dir.path) + "/record.txt";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the program reads it.
    std::ofstream(start) << "275 -\n30 r\n";
    int status = 0;
    const std::string played =
        run("--level 1 --script " + start + " --autopilot --until-hit 150 --steps 3000 --record " + record, &status);
    ASSERT_EQ(status, 0) << played;
    // The full 3000 steps must be reached; a hit would have ended the play early, and the replay
    // below is given the same limit.
    ASSERT_EQ(last_line(played).rfind("end=step-limit steps=3000 ", 0), 0u) << "no hit on this way";
    std::ifstream in(record);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_NE(header.find("--autopilot --steps 3000 --until-hit 150"), std::string::npos) << header;
    EXPECT_EQ(first, "275 -") << "the script's start comes first";
    // The autopilot may go on holding right after the script's 30 steps, and equal steps merge
    // into one line, so the count can be larger but not smaller.
    EXPECT_GE(std::atoi(second.c_str()), 30) << second;
    EXPECT_EQ(second.substr(second.find(' ')), " r") << second;
    const std::string replay = run("--level 1 --steps 3000 --script " + record, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(last_line(replay), last_line(played));
    EXPECT_EQ(run("--level 1 --autopilot --until-hit -1", &status), "");
    EXPECT_EQ(status, 2);
}

}  // namespace
