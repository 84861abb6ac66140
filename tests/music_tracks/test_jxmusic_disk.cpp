// jxmusic through SDL's disk audio driver: the sound manager, the stream
// buffer, the 10 ms refill thread and SDL's own audio thread together. The
// output of a one-note song is not silent, lasts as long as it was played,
// and sounds at the note's pitch (C-4 at middle-C rate 8363: 261.6 Hz).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "music/pitch.h"
#include "music/s3m_writer.h"
#include "support/temp_dir.h"

namespace {

TEST(JxmusicDisk, PlaysTheSongToTheDevice)
{
    JX_TEMP_DIR dir;
    S3M_SONG s;
    s.samples.push_back(s3m_sine_sample(32, 64, true));
    s.orders = {0};
    s.patterns = {{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}};
    const std::vector<uint8_t> bytes = s3m_write(s);
    ASSERT_TRUE(jx_test_write_file(dir.path, "one.s3m", std::string(bytes.begin(), bytes.end())));
    const std::string raw = dir.path + "/out.raw";
    const std::string command = "cd " + dir.path + " && mkdir -m 0700 -p rt && XDG_RUNTIME_DIR=" + dir.path +
                                "/rt JX_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw + " " +
                                JX_MUSIC + " one.s3m --seconds 2 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string out;
    ASSERT_TRUE(jx_test_read_file(raw, &out));
    std::vector<int16_t> left(out.size() / 4);
    for (size_t i = 0; i < left.size(); i++)
        left[i] = static_cast<int16_t>(static_cast<uint8_t>(out[4 * i]) | static_cast<uint8_t>(out[4 * i + 1]) << 8);
    // SDL starts the device before the song and stops it at the end.
    const double seconds = left.size() / 44100.0;
    EXPECT_NEAR(seconds, 2.0, 0.35);
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        first++;
    ASSERT_LT(first + 44100, left.size()) << "silent output";
    EXPECT_NEAR(jx_test_pitch_hz(left, first + 2000, first + 44100), 261.6, 261.6 * 0.005);
}

}  // namespace
