// jxmusic through SDL's disk audio driver: the sound manager, the stream
// buffer, the 10 ms refill thread and SDL's own audio thread together. The
// output of a one-note song is not silent, lasts as long as it was played,
// and sounds at the note's pitch (C-4 at middle-C rate 8363: 261.6 Hz). An
// MP3 track is the stream's own looping output, past the file's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/sound/jx_mp3.h"
#include "music/pitch.h"
#include "music/s3m_writer.h"
#include "support/temp_dir.h"

namespace {

// A song of one note, C-4 of a looping sine, as "one.s3m" in `dir`.
bool write_one_note_song(const JX_TEMP_DIR &dir) {
    S3M_SONG s;
    s.samples.push_back(s3m_sine_sample(32, 64, true));
    s.orders = {0};
    s.patterns = {{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}};
    const std::vector<uint8_t> bytes = s3m_write(s);
    return jx_test_write_file(dir.path, "one.s3m", std::string(bytes.begin(), bytes.end()));
}

// The left channel of 16-bit stereo PCM.
std::vector<int16_t> left_channel(const std::string &pcm) {
    std::vector<int16_t> l(pcm.size() / 4);
    for (size_t i = 0; i < l.size(); i++)
        l[i] = static_cast<int16_t>(static_cast<uint8_t>(pcm[4 * i]) | static_cast<uint8_t>(pcm[4 * i + 1]) << 8);
    return l;
}

// Plays `file` (in `dir`) with jxmusic through the disk driver; the output.
std::string play_to_disk(const JX_TEMP_DIR &dir, const char *file, const char *seconds) {
    const std::string raw = dir.path + "/out.raw";
    const std::string command = "cd " + dir.path + " && mkdir -m 0700 -p rt && XDG_RUNTIME_DIR=" + dir.path +
                                "/rt JX_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw + " " +
                                JX_MUSIC + " " + file + " --seconds " + seconds + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string out;
    EXPECT_TRUE(jx_test_read_file(raw, &out));
    return out;
}

TEST(JxmusicDisk, PlaysTheSongToTheDevice) {
    JX_TEMP_DIR dir;
    ASSERT_TRUE(write_one_note_song(dir));
    const std::vector<int16_t> left = left_channel(play_to_disk(dir, "one.s3m", "2"));
    // SDL starts the device before the song and stops it at the end.
    const double seconds = left.size() / 44100.0;
    EXPECT_NEAR(seconds, 2.0, 0.35);
    size_t first = 0;
    while (first < left.size() && left[first] == 0) first++;
    ASSERT_LT(first + 44100, left.size()) << "silent output";
    EXPECT_NEAR(jx_test_pitch_hz(left, first + 2000, first + 44100), 261.6, 261.6 * 0.005);
}

// The stream's own output, looping, 16-bit stereo at 44.1 kHz, full volume;
// `pass` gets the bytes of one pass through the file.
std::string mp3_reference(const std::string &file, uint32_t bytes, uint64_t *pass) {
    static JX_MODULE_CONFIG flags = {0};
    static JX_MEM_CONFIG config = {0, 0x400000};
    jx_error_init(&flags);
    jx_list_init(&flags);
    EXPECT_EQ(jx_mem_init(&config), 1);
    const JX_SND_OUTPUT_FORMAT format{16, 2, 44100, 44100};
    const auto *data = reinterpret_cast<const uint8_t *>(file.data());
    std::string out(bytes, '\0'), scratch(bytes, '\0');
    JX_MP3 *once = jx_mp3_open_memory(data, file.size(), 0, &format);
    JX_MP3 *looping = jx_mp3_open_memory(data, file.size(), JX_MP3_LOOP, &format);
    EXPECT_TRUE(once && looping);
    if (once && looping) {
        jx_mp3_decode(once, reinterpret_cast<uint8_t *>(scratch.data()), bytes);
        *pass = once->total_output;
        jx_mp3_set_volume(looping, 100);
        jx_mp3_decode(looping, reinterpret_cast<uint8_t *>(out.data()), bytes);
    }
    jx_mp3_close(once);
    jx_mp3_close(looping);
    jx_mem_deinit();
    jx_list_deinit();
    jx_error_deinit();
    return out;
}

TEST(JxmusicDisk, PlaysAnMp3TrackThatLoops) {
    JX_TEMP_DIR dir;
    std::string file;
    ASSERT_TRUE(jx_test_read_file(std::string(JX_SOURCE_DIR) + "/tests/mp3/data/music_44k_stereo.mp3", &file));
    ASSERT_TRUE(jx_test_write_file(dir.path, "track.mp3", file));
    const std::string out = play_to_disk(dir, "track.mp3", "3");
    uint64_t pass = 0;
    const std::string ref = mp3_reference(file, 4 * 44100 * 4, &pass);
    ASSERT_GT(pass, 44100u * 4) << "the fixture is shorter than a second";
    // The device plays silence before the track starts: line up the first
    // sound of each, by whole frames.
    const size_t out_first = out.find_first_not_of('\0'), ref_first = ref.find_first_not_of('\0');
    ASSERT_NE(out_first, std::string::npos) << "silent output";
    ASSERT_NE(ref_first, std::string::npos);
    ASSERT_GE(out_first / 4 * 4, ref_first / 4 * 4);
    const size_t shift = out_first / 4 * 4 - ref_first / 4 * 4;
    size_t same = 0;
    while (shift + same < out.size() && same < ref.size() && out[shift + same] == ref[same]) same++;
    // What played matches the stream byte for byte past the file's end:
    // after one pass the track went on with the file's start.
    EXPECT_GT(same, pass + 44100 * 4 / 2) << "matched " << same << " bytes of a pass of " << pass;
    EXPECT_EQ(ref.compare(pass, 44100 * 4 / 2, ref, 0, 44100 * 4 / 2), 0) << "the stream did not start again";
}

// jxmusic --wav renders through the sound manager and the back end's mix
// with the device paused: no device silence before the song, exactly N
// seconds, the song at the music volume asked for (the master volume is
// linear), and an MP3 track byte for byte as the stream decodes it, looping.
std::string render_wav(const JX_TEMP_DIR &dir, const std::string &arguments) {
    const std::string wav = dir.path + "/out.wav";
    const std::string command = "cd " + dir.path + " && mkdir -m 0700 -p rt && XDG_RUNTIME_DIR=" + dir.path +
                                "/rt JX_NO_MESSAGE_BOX=1 " + JX_MUSIC + " " + arguments + " --wav " + wav +
                                " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << arguments;
    std::string out;
    EXPECT_TRUE(jx_test_read_file(wav, &out));
    EXPECT_GE(out.size(), 44u);
    return out.size() < 44 ? std::string() : out.substr(44);
}

TEST(JxmusicWav, RendersTheSoundManagersOutputAtTheVolumeAsked) {
    JX_TEMP_DIR dir;
    ASSERT_TRUE(write_one_note_song(dir));
    const std::vector<int16_t> full = left_channel(render_wav(dir, "one.s3m --seconds 2 --volume 100"));
    const std::vector<int16_t> half = left_channel(render_wav(dir, "one.s3m --seconds 2 --volume 50"));
    ASSERT_EQ(full.size(), 2u * 44100);
    ASSERT_EQ(half.size(), full.size());
    EXPECT_NE(full[200], 0) << "the song starts at once";
    int top_full = 0, top_half = 0;
    for (size_t i = 0; i < full.size(); i++)
        top_full = std::max(top_full, std::abs(int{full[i]})), top_half = std::max(top_half, std::abs(int{half[i]}));
    ASSERT_GT(top_full, 1000);
    EXPECT_NEAR(double(top_half) / top_full, 0.5, 0.01);
    EXPECT_NEAR(jx_test_pitch_hz(full, 2000, 44100), 261.6, 261.6 * 0.005);

    std::string file;
    ASSERT_TRUE(jx_test_read_file(std::string(JX_SOURCE_DIR) + "/tests/mp3/data/music_44k_stereo.mp3", &file));
    ASSERT_TRUE(jx_test_write_file(dir.path, "track.mp3", file));
    const std::string out = render_wav(dir, "track.mp3 --seconds 3 --volume 100");
    uint64_t pass = 0;
    const std::string ref = mp3_reference(file, 3 * 44100 * 4, &pass);
    ASSERT_EQ(out.size(), ref.size());
    EXPECT_TRUE(out == ref) << "the render is not the stream's output";
}

}  // namespace
