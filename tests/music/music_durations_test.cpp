// Song durations: every song of the test set, written by the independent S3M
// writer, ends in `modtrace` at the time openmpt123 gives (committed numbers),
// within one tracker tick. When openmpt123 is installed it is also asked
// live: it must accept each file (title and counts as written) and agree with
// modtrace. `s3mdump` shows each file as written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/song_set.h"
#include "support/openmpt_info.h"
#include "support/temp_dir.h"

namespace {

std::string run(const std::string &command, int *status) {
    std::string out;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

bool have_openmpt() { return std::system("command -v openmpt123 >/dev/null 2>&1") == 0; }

double modtrace_end(const std::string &file) {
    int status = 0;
    const std::string out = run(std::string(JX_BINARY_DIR "/tools/modtrace/modtrace --quiet ") + file, &status);
    EXPECT_EQ(status, 0) << out;
    const size_t at = out.find("song ends at ");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 13);
}

class SongDurations : public ::testing::Test {
protected:
    JX_TEMP_DIR dir;
    std::string write(const TEST_SONG &t) {
        const std::vector<uint8_t> bytes = s3m_write(t.song);
        EXPECT_TRUE(jx_test_write_file(dir.path, t.name + ".s3m", std::string(bytes.begin(), bytes.end())));
        return dir.path + "/" + t.name + ".s3m";
    }
};

// One tracker tick at the song's tempo (the header's, or the default).
double one_tick(const S3M_SONG &s) { return 2.5 / (s.tempo >= 33 ? s.tempo : 125); }

TEST_F(SongDurations, ModtraceEndsWhereOpenmptDoes) {
    for (const TEST_SONG &t : test_song_set()) {
        const std::string file = write(t);
        const double end = modtrace_end(file);
        EXPECT_NEAR(end, t.seconds, one_tick(t.song)) << t.name;
    }
}

TEST_F(SongDurations, OpenmptAcceptsEveryFileAsWritten) {
    if (!have_openmpt()) GTEST_SKIP() << "openmpt123 is not installed (tools/dev test installs it)";
    for (const TEST_SONG &t : test_song_set()) {
        const std::string file = write(t);
        int status = 0;
        const std::string info = run("openmpt123 --info --subsong 0 " + file, &status);
        ASSERT_EQ(status, 0) << info;
        EXPECT_EQ(jx_test_openmpt_field(info, "Title"), t.name);
        EXPECT_EQ(jx_test_openmpt_field(info, "Type"), "s3m (Scream Tracker 3)");
        EXPECT_EQ(std::atoi(jx_test_openmpt_field(info, "Patterns").c_str()), static_cast<int>(t.song.patterns.size()))
            << t.name;
        EXPECT_EQ(std::atoi(jx_test_openmpt_field(info, "Samples").c_str()), static_cast<int>(t.song.samples.size()))
            << t.name;
        EXPECT_EQ(std::atoi(jx_test_openmpt_field(info, "Channels").c_str()), t.song.channels) << t.name;
        const double live = jx_test_minutes_seconds(jx_test_openmpt_field(info, "Duration"));
        EXPECT_NEAR(live, t.seconds, 0.0015) << t.name << ": the committed duration is stale";
        EXPECT_NEAR(modtrace_end(file), live, one_tick(t.song)) << t.name;
    }
}

TEST_F(SongDurations, S3mdumpShowsEachFileAsWritten) {
    for (const TEST_SONG &t : test_song_set()) {
        const std::string file = write(t);
        int status = 0;
        const std::string out = run(std::string(JX_BINARY_DIR "/tools/s3mdump/s3mdump ") + file, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find("title \"" + t.name + "\""), std::string::npos) << out;
        char version[64];
        std::snprintf(version, sizeof version, "tracker version 0x%04X", t.song.version);
        EXPECT_NE(out.find(version), std::string::npos) << t.name;
        // The order list as stored (odd counts padded with an end marker).
        std::string orders = "order list:";
        std::vector<uint8_t> list = t.song.orders;
        if (list.size() % 2) list.push_back(255);
        for (uint8_t o : list) orders += " " + std::to_string(o == 254 ? 65534 : o == 255 ? 65535 : o);
        EXPECT_NE(out.find(orders + "\n"), std::string::npos) << t.name << "\n" << out;
        // Every pattern's note on row 0 of channel 0: a note-on with instrument 0.
        EXPECT_NE(out.find("row 0: [124] cmd 0 key 60 value 0 params 0"), std::string::npos) << t.name;
    }
}

// The fuzz seeds are the song set as the writer makes it now.
TEST(SongSet, FuzzSeedsAreCurrent) {
    for (const TEST_SONG &t : test_song_set()) {
        std::string bytes;
        ASSERT_TRUE(jx_test_read_file(JX_SOURCE_DIR "/tests/music/seeds/" + t.name + ".s3m", &bytes)) << t.name;
        const std::vector<uint8_t> now = s3m_write(t.song);
        EXPECT_EQ(bytes, std::string(now.begin(), now.end()))
            << t.name << ": remake the seeds with s3m_songs tests/music/seeds";
    }
}

TEST(ModTools, RefuseWhatTheyCannotRead) {
    int status = 0;
    run(JX_BINARY_DIR "/tools/modtrace/modtrace /nonexistent.s3m", &status);
    EXPECT_EQ(status, 2);
    run(JX_BINARY_DIR "/tools/s3mdump/s3mdump /nonexistent.s3m", &status);
    EXPECT_EQ(status, 2);
    JX_TEMP_DIR dir;
    ASSERT_TRUE(jx_test_write_file(dir.path, "short.s3m", std::string(40, 'x')));
    const std::string out = run(JX_BINARY_DIR "/tools/s3mdump/s3mdump " + dir.path + "/short.s3m", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("Could not load"), std::string::npos) << out;
    // A song that does not end within the limit: the rows so far, status 1.
    const TEST_SONG t = test_song_set()[0];
    const std::vector<uint8_t> bytes = s3m_write(t.song);
    ASSERT_TRUE(jx_test_write_file(dir.path, "plain.s3m", std::string(bytes.begin(), bytes.end())));
    const std::string trace =
        run(JX_BINARY_DIR "/tools/modtrace/modtrace " + dir.path + "/plain.s3m --seconds 3", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(trace.find("    2.880  order   0  pattern   0  row 24\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("no end within 3.000 s"), std::string::npos) << trace;
}

}  // namespace
