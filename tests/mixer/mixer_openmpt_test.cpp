// The mixer's output against openmpt123 on generated songs: coarse pitch by
// zero crossings of a one-note song, a J47 arpeggio and E/F slides, a C-4 at
// middle-C rate 8363 (261.6 Hz), and the rendered length against openmpt's
// own song duration. The mixers differ, so only pitch and length are
// compared. Skipped without openmpt123.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sound/jx_mix.h"
#include "engine/sound/jx_mod_internal.h"
#include "mixer/player_fixture.h"
#include "music/pitch.h"
#include "music/s3m_writer.h"
#include "support/temp_dir.h"

namespace {

constexpr int RATE = 44100;

std::vector<int16_t> left_of(const uint8_t *p, size_t frames) {
    std::vector<int16_t> left(frames);
    for (size_t i = 0; i < frames; i++) left[i] = static_cast<int16_t>(p[4 * i] | p[4 * i + 1] << 8);
    return left;
}

double measured_hz(const std::vector<int16_t> &s, size_t from, size_t to) {
    return jx_test_pitch_hz(s, from, to, RATE);
}

class MixerOpenmptTest : public MixerPlayerTest {
protected:
    JX_TEMP_DIR dir;
    void SetUp() override {
        if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "openmpt123 is not installed";
        start_player();
    }
    void TearDown() override {
        if (pool) stop_player();
    }
    // openmpt123's render (left channel) and duration of the song.
    std::vector<int16_t> openmpt(const std::vector<uint8_t> &bytes, const char *name, double *duration) {
        const std::string file = dir.path + "/" + name + ".s3m";
        EXPECT_TRUE(jx_test_write_file(dir.path, std::string(name) + ".s3m", std::string(bytes.begin(), bytes.end())));
        const std::string render =
            "openmpt123 --quiet --render --samplerate 44100 --no-float --output-type wav "
            "--subsong 0 --force " +
            file + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(render.c_str()), 0);
        std::string wav;
        EXPECT_TRUE(jx_test_read_file(file + ".wav", &wav));
        const size_t data = wav.find("data");
        std::vector<int16_t> left;
        if (data != std::string::npos)
            left = left_of(reinterpret_cast<const uint8_t *>(wav.data()) + data + 8, (wav.size() - data - 8) / 4);
        *duration = 0;
        const std::string info = "openmpt123 --info --subsong 0 " + file + " 2>&1";
        if (FILE *p = popen(info.c_str(), "r")) {
            char line[256];
            int m = 0;
            double s = 0;
            while (std::fgets(line, sizeof line, p))
                if (std::sscanf(line, "Duration...: %d:%lf", &m, &s) == 2) *duration = m * 60 + s;
            pclose(p);
        }
        return left;
    }
    // Our render of `seconds` of the song (16-bit stereo, linear).
    std::vector<int16_t> ours(const std::vector<uint8_t> &bytes, double seconds) {
        JX_MOD_SONG *song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
        EXPECT_NE(song, nullptr);
        if (!song) return {};
        jx_mod_song_select(0, song);
        EXPECT_EQ(jx_mod_song_start(0), 0);
        jx_mod_song_reset();
        jx_mod_set(131072, RATE, 0x17, JX_MOD_RUNNING, 0, 0, 256, 128);
        std::vector<uint8_t> pcm(static_cast<size_t>(seconds * RATE) * 4);
        jx_mix_render(pcm.data(), static_cast<uint32_t>(pcm.size()));
        jx_mod_song_free(0, pool);
        return left_of(pcm.data(), pcm.size() / 4);
    }
    static S3M_SONG one_channel(std::vector<S3M_CELL> cells, int tempo = 125) {
        S3M_SONG s;
        s.tempo = tempo;
        s.samples.push_back(s3m_sine_sample(32, 64, true));
        s.orders = {0};
        s.patterns = {std::move(cells)};
        return s;
    }
    // Pitch of every tracker tick of `rows` rows in both renders.
    void compare_pitch(const S3M_SONG &s, int rows, const char *name) {
        const std::vector<uint8_t> bytes = s3m_write(s);
        double duration = 0;
        const std::vector<int16_t> theirs = openmpt(bytes, name, &duration);
        const std::vector<int16_t> mine = ours(bytes, rows * s.speed * 2.5 / s.tempo + 0.1);
        const double tick = 2.5 / s.tempo * RATE;
        for (int t = 0; t < rows * s.speed; t++) {
            const size_t from = static_cast<size_t>((t + 0.25) * tick), to = static_cast<size_t>((t + 0.85) * tick);
            const double a = measured_hz(theirs, from, to), b = measured_hz(mine, from, to);
            ASSERT_GT(a, 0) << name << " tick " << t;
            EXPECT_NEAR(b / a, 1.0, 0.01) << name << " tick " << t << ": ours " << b << " Hz, openmpt " << a << " Hz";
        }
    }
};

TEST_F(MixerOpenmptTest, MiddleCIs261Point6Hz) {
    const S3M_SONG s = one_channel({{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}});
    const std::vector<int16_t> mine = ours(s3m_write(s), 2.0);
    EXPECT_NEAR(measured_hz(mine, 2000, 80000), 261.6, 261.6 * 0.005);
    compare_pitch(s, 4, "one-note");
}

TEST_F(MixerOpenmptTest, ArpeggioAndSlidesFollowOpenmpt) {
    compare_pitch(one_channel({{.row = 0, .channel = 0, .note = 0x60, .instrument = 1, .command = 'J', .info = 0x47},
                               {.row = 1, .channel = 0, .command = 'J', .info = 0x47},
                               {.row = 2, .channel = 0, .command = 'C', .info = 0}},
                              33),
                  2, "arpeggio");
    compare_pitch(one_channel({{.row = 0, .channel = 0, .note = 0x50, .instrument = 1, .command = 'F', .info = 0x08},
                               {.row = 1, .channel = 0, .command = 'E', .info = 0x04},
                               {.row = 2, .channel = 0, .note = 0x60, .command = 'G', .info = 0x20},
                               {.row = 3, .channel = 0, .command = 'G', .info = 0},
                               {.row = 4, .channel = 0, .command = 'C', .info = 0}},
                              33),
                  4, "slides");
}

TEST_F(MixerOpenmptTest, RenderedLengthIsTheSongsWithinOneTick) {
    // jxmusic renders a song until it first ends; openmpt123 --info gives the
    // same end. (Its --render writes about 100 ms more than its duration.)
    S3M_SONG s = s3m_basic_song(3);
    const std::vector<uint8_t> bytes = s3m_write(s);
    double duration = 0;
    const std::vector<int16_t> theirs = openmpt(bytes, "basic", &duration);
    ASSERT_GT(duration, 0);
    JX_MOD_SONG *song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
    ASSERT_NE(song, nullptr);
    // The render stops the song at its end (run state without the loop bit).
    jx_mod_song_select(0, song);
    ASSERT_EQ(jx_mod_song_start(0), 0);
    jx_mod_song_reset();
    jx_mod_set(131072, RATE, 0x17, JX_MOD_RUNNING, 0, 0, 256, 128);
    std::vector<uint8_t> frame(4);
    size_t frames = 0;
    while ((jx_mod_run_state() & JX_MOD_RUNNING) && frames < size_t{RATE} * 120) {
        jx_mix_render(frame.data(), 4);
        frames++;
    }
    jx_mod_song_free(0, pool);
    // One tracker tick; the player's ticks fall on 8 ms time-unit boundaries,
    // so the tick that finds the end runs up to 8 ms before its time.
    const double tick = 2.5 / s.tempo * RATE;
    EXPECT_NEAR(static_cast<double>(frames), duration * RATE, tick);
    EXPECT_NEAR(static_cast<double>(theirs.size()), duration * RATE, 0.1 * RATE + tick);
}

}  // namespace
