// The decoder against ffmpeg's float decoder (16-bit output) on every
// fixture, frame counts against ffprobe, the output level and clipping.
// Skipped where ffmpeg is not installed (it is in tools/dev's test packages).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "mp3/mp3_fixture.h"

namespace {

struct COMPARISON {
    int max_diff = 0;
    double snr = 0;
};

COMPARISON compare(const SAMPLES &ours, const SAMPLES &ref) {
    COMPARISON c;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < ref.size() && i < ours.size(); i++) {
        int d = ours[i] - ref[i];
        c.max_diff = std::max(c.max_diff, std::abs(d));
        signal += double(ref[i]) * ref[i];
        noise += double(d) * d;
    }
    c.snr = noise > 0 ? 10 * std::log10(signal / noise) : 200.0;
    return c;
}

TEST(Mp3Reference, EveryFixtureMatchesFfmpegsFloatDecoder) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    for (const std::string &name : mp3_decodable_fixtures()) {
        if (name == "startup_reaching_back.mp3") continue;  // ffmpeg decodes the patched frame
        if (name == "sine_m6_44k_info.mp3") continue;       // ffmpeg trims the encoder delay it names
        SCOPED_TRACE(name);
        std::string path = mp3_fixture(name);
        BYTES file = read_bytes(path);
        uint32_t rate, channels;
        stream_shape(file, &rate, &channels);
        SAMPLES ours = as_samples(decode_memory(file, mp3_format(16, channels, rate)));
        SAMPLES ref = ffmpeg_reference(path);
        ASSERT_EQ(ours.size(), ref.size());
        COMPARISON c = compare(ours, ref);
        std::printf("%-26s max |diff| %d LSB, SNR %.1f dB\n", name.c_str(), c.max_diff, c.snr);
        EXPECT_LE(c.max_diff, 2);
        EXPECT_GE(c.snr, 90.0);
    }
}

TEST(Mp3Reference, FrameCountsEqualFfprobes) {
    if (!have_program("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    for (const std::string &name : mp3_decodable_fixtures()) {
        SCOPED_TRACE(name);
        std::string path = mp3_fixture(name);
        std::string cmd =
            "ffprobe -v error -count_frames -select_streams a -show_entries stream=nb_read_frames "
            "-of csv=p=0 '" +
            path + "'";
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        unsigned frames = 0;
        ASSERT_EQ(std::fscanf(p, "%u", &frames), 1);
        pclose(p);
        BYTES file = read_bytes(path);
        JX_SND_OUTPUT_FORMAT f = mp3_format(16, 2, 44100);
        JX_MP3 *s = jx_mp3_open_memory(file.data(), file.size(), 0, &f);
        ASSERT_NE(s, nullptr);
        static uint8_t buffer[1 << 16];
        while (jx_mp3_decode(s, buffer, sizeof buffer)) {}
        EXPECT_EQ(s->frames, frames);
        jx_mp3_close(s);
    }
}

// A -6 dBFS sine peaks near 16,400 (not half of it), and a full-scale
// square clips at the limits and never wraps round.
TEST(Mp3Reference, LevelAndClipping) {
    SAMPLES sine = as_samples(decode_memory(read_bytes(mp3_fixture("sine_m6_44k.mp3")), mp3_format(16, 2, 44100)));
    int peak = 0;
    for (size_t i = 4000; i < sine.size(); i++) peak = std::max(peak, std::abs(int(sine[i])));
    EXPECT_NEAR(peak, 16422, 1000);
    SAMPLES square =
        as_samples(decode_memory(read_bytes(mp3_fixture("square_full_scale.mp3")), mp3_format(16, 2, 44100)));
    size_t high = 0, low = 0;
    for (size_t i = 2; i + 2 < square.size(); i++) {
        high += square[i] == 32767;
        low += square[i] == -32768;
        // A square's edge keeps its new sign; a wrapped sample would stand alone.
        if (std::abs(square[i] - square[i - 2]) > 40000) {
            ASSERT_EQ(square[i] < 0, square[i + 2] < 0) << i;
        }
    }
    EXPECT_GT(high, 100u);
    EXPECT_GT(low, 100u);
}

}  // namespace
