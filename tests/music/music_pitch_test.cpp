// Coarse pitch against openmpt123's rendering: a sine sample of 32 samples per
// cycle plays J, F and G; the pitch of every tracker tick, measured by zero
// crossings in openmpt123's WAV, matches the frequency the player gives the
// voice (with J's factor) within 1 %. Only effects that mean the same in both
// players are compared; skipped without openmpt123.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sound/jx_mod_internal.h"
#include "music/pitch.h"
#include "music/s3m_writer.h"
#include "support/temp_dir.h"

namespace {

// Renders a short one-channel song with openmpt123, plays the same bytes in the player and
// compares the two pitches tick by tick. Each test builds its cells with song() and hands them to
// compare(), which writes the file, measures the WAV and steps the player alongside. The player's
// state is global (mod, mod_ch, mod_voices), so SetUp must have set the callbacks and initialised
// it before compare() runs, and TearDown takes it down again.
constexpr int TEMPO = 33;
constexpr int RATE = 44100;

// The left channel of a 16-bit stereo WAV.
std::vector<int16_t> read_wav_left(const std::string &path) {
    // An unreadable file or one without a data chunk gives an empty vector, which compare() turns
    // into a failure.
    std::string bytes;
    std::vector<int16_t> left;
    if (!jx_test_read_file(path, &bytes)) return left;
    const size_t data = bytes.find("data");
    if (data == std::string::npos) return left;
    // Skips the four letters of the chunk name and its four-byte length. A stereo frame is then 4
    // bytes, the left sample first with its low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF
    // gives -1.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data()) + data + 8;
    const size_t frames = (bytes.size() - data - 8) / 4;
    for (size_t i = 0; i < frames; i++) left.push_back(static_cast<int16_t>(p[4 * i] | p[4 * i + 1] << 8));
    return left;
}

double measured_hz(const std::vector<int16_t> &s, size_t from, size_t to) {
    return jx_test_pitch_hz(s, from, to, RATE);
}

class PitchTest : public ::testing::Test {
protected:
    JX_TEMP_DIR dir;
    JX_POOL *pool = nullptr;
    void SetUp() override {
        if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "openmpt123 is not installed";
        pool = jx_pool_create();
        ASSERT_EQ(jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                                       jx_snd_player_random),
                  0);
        ASSERT_EQ(jx_mod_init(128, 1, 1, 0, 0, 8, 360), 0);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp. The pool is still null then, and there is no
        // player to shut down.
        if (!pool) return;
        // The player is shut down while its callbacks are still set, and the pool goes last.
        jx_mod_deinit();
        jx_mod_clear_callbacks();
        jx_pool_destroy(pool);
    }
    // Plays `rows` rows of the song in both players and compares the pitch of
    // every tracker tick (the first and last sixth of each tick left out).
    void compare(const S3M_SONG &s, int rows, const char *name) {
        const std::vector<uint8_t> bytes = s3m_write(s);
        ASSERT_TRUE(jx_test_write_file(dir.path, std::string(name) + ".s3m", std::string(bytes.begin(), bytes.end())));
        const std::string file = dir.path + "/" + name + ".s3m";
        const std::string command =
            "openmpt123 --quiet --render --samplerate 44100 --no-float --output-type wav "
            "--subsong 0 --force " +
            file + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::vector<int16_t> wav = read_wav_left(file + ".wav");
        ASSERT_FALSE(wav.empty());

        JX_MOD_SONG *song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
        ASSERT_NE(song, nullptr);
        jx_mod_song_select(0, song);
        ASSERT_EQ(jx_mod_song_start(0), 0);
        jx_mod_song_reset();
        jx_mod_set(131072, RATE, 0xFF, JX_MOD_RUNNING, 0, 0, 256, 128);
        // A tracker tick lasts 2.5 / tempo seconds: at tempo 33 about 75.8 ms, or 3340.9 samples.
        // It stays fractional so that rounding does not add up over the ticks.
        const double tick_samples = 2.5 / TEMPO * RATE;
        for (int t = 0; t < rows * s.speed; t++) {
            // Six player ticks make one tracker tick, so the voice is read as it stands at the end
            // of tracker tick t.
            for (int sub = 0; sub < 6; sub++) jx_mod_tick();
            if (!(mod_ch.flags[0] & JX_CH_MAIN_VOICE)) continue;
            const uint32_t v = mod_ch.main_voice[0];
            double factor = 1.0;
            // The command queues of all voices share one array, depth entries per voice: with a
            // depth of 8, voice 2 has entries 16 to 23.
            for (uint32_t q = 0; q < mod.queue_depth; q++) {
                const uint32_t i = v * mod.queue_depth + q;
                // The factor has 16 fractional bits, so 98304 means 1.5. Zero counts as no change,
                // and a later matching entry replaces an earlier one.
                if (mod_voices.q_command[i] == 42 || mod_voices.q_command[i] == 39)
                    factor = mod_voices.q_work1[i] ? mod_voices.q_work1[i] / 65536.0 : 1.0;
            }
            // The voice frequency is a sample rate with 8 fractional bits, and one cycle is 32
            // samples: 8192000 is 32000 samples per second, or 1000 Hz.
            const double ours = mod_voices.frequency[v] / 256.0 * factor / 32.0;
            // For tick 0 the window is samples 556 to 2784. The pitch may change at a tick's edge,
            // and a window across it would mix two pitches.
            const size_t from = static_cast<size_t>((t + 1.0 / 6) * tick_samples);
            const size_t to = static_cast<size_t>((t + 5.0 / 6) * tick_samples);
            const double theirs = measured_hz(wav, from, to);
            // Comparing the ratio with 1 makes the tolerance relative, the same 1 % for low and
            // high notes.
            EXPECT_NEAR(theirs / ours, 1.0, 0.01)
                << name << " tracker tick " << t << ": " << theirs << " Hz, ours " << ours << " Hz";
        }
        jx_mod_song_stop(0);
        jx_mod_song_free(0, pool);
    }
    // The 32 samples per cycle given here must match the division by 32 in compare().
    static S3M_SONG song(std::vector<S3M_CELL> cells) {
        S3M_SONG s;
        s.tempo = TEMPO;
        s.samples.push_back(s3m_sine_sample(32, 64, true));
        s.orders = {0};
        s.patterns = {std::move(cells)};
        return s;
    }
};

// J47 cycles through the note, 4 semitones up and 7 semitones up, one step per tick. The C on row
// 2 breaks the pattern and so ends the song; it lies outside the two rows compared.
TEST_F(PitchTest, ArpeggioPlaysThreeLevels) {
    S3M_SONG s = song({{.row = 0, .channel = 0, .note = 0x60, .instrument = 1, .command = 'J', .info = 0x47},
                       {.row = 1, .channel = 0, .command = 'J', .info = 0x47},
                       {.row = 2, .channel = 0, .command = 'C', .info = 0}});
    compare(s, 2, "arpeggio");
}

// Covers three kinds of slide: F08 up on the ticks after a row's first, E04 down in the same way,
// and FF8, a fine slide made once at the start of the row.
TEST_F(PitchTest, SlidesMoveThePitch) {
    S3M_SONG s = song({{.row = 0, .channel = 0, .note = 0x50, .instrument = 1, .command = 'F', .info = 0x08},
                       {.row = 1, .channel = 0, .command = 'E', .info = 0x04},
                       {.row = 2, .channel = 0, .command = 'F', .info = 0xF8},
                       {.row = 3, .channel = 0, .command = 'C', .info = 0}});
    compare(s, 3, "slides");
}

// The note beside G is the target, one octave above the first, and does not restart the sample. G
// with 0 goes on at the speed last given.
TEST_F(PitchTest, PortamentoReachesItsTarget) {
    S3M_SONG s = song({{.row = 0, .channel = 0, .note = 0x50, .instrument = 1},
                       {.row = 1, .channel = 0, .note = 0x60, .command = 'G', .info = 0x20},
                       {.row = 2, .channel = 0, .command = 'G', .info = 0},
                       {.row = 3, .channel = 0, .command = 'G', .info = 0},
                       {.row = 4, .channel = 0, .command = 'C', .info = 0}});
    compare(s, 4, "portamento");
}

}  // namespace
