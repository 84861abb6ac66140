// The back half at spectrum level: intensity and MS stereo cases that no
// Debian encoder writes, magnitudes past 8,191, and mixed blocks on mono
// output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/sound/mp3_internal.h"
#include "mp3/mp3_fixture.h"

namespace {

constexpr float K = 0.70710677f;

struct STEREO_CASE {
    const char *what;
    uint32_t version, mode_extension, position, intensity_scale, largest;
    float left, right;  // expected at a line of band 5 (lines 20-23 at 44.1 kHz; 30-35 at 22.05)
};

// Left holds 1.0 on every line, right 0.25 on lines 0-9 (long band 2 at
// 44.1 kHz and band 1 at 22.05 kHz hold its last non-zero line), so intensity
// starts at band 3 (or 2) and band 5 is in it; band 0 is always below it.
void run_long(const STEREO_CASE &c, float *left5, float *right5, float *left0, float *right0) {
    JX_MP3 stream{};
    stream.header.version = c.version;
    stream.header.mode = 1;
    stream.header.mode_extension = c.mode_extension;
    MP3_WORK *w = &mp3_work;
    std::memset(&w->side, 0, sizeof w->side);
    w->band_row = c.version ? 3 : 0;
    for (uint32_t i = 0; i < 576; i++) w->spectrum[0][i] = 1.0f, w->spectrum[1][i] = i < 10 ? 0.25f : 0.0f;
    for (uint32_t b = 0; b < 22; b++) w->scalefac_l[1][b] = uint8_t(c.position), w->is_max_l[b] = uint8_t(c.largest);
    w->intensity_scale = c.intensity_scale;
    jx_mp3_l3_requantize_stereo(&stream, 0);
    uint32_t line5 = mp3_long_bands[w->band_row][5];
    *left5 = w->spectrum[0][line5], *right5 = w->spectrum[1][line5];
    *left0 = w->spectrum[0][0], *right0 = w->spectrum[1][0];
}

TEST(Mp3Layer3, IntensityAndMsStereoCases) {
    jx_mp3_init_tables();
    auto t = [](uint32_t p) { return float(1.0 / (1.0 + std::tan(p * M_PI / 12.0))); };
    auto k = [](uint32_t scale, uint32_t i) { return float(std::pow(2.0, -double(i) / (scale ? 2.0 : 4.0))); };
    std::vector<STEREO_CASE> cases;
    for (uint32_t p = 0; p <= 6; p++) {
        float tr = p == 6 ? 0.0f : t(p);
        cases.push_back({"MPEG-1 intensity", 1, 1, p, 0, 7, 1.0f - tr, tr});
        cases.push_back({"MPEG-1 intensity with MS", 1, 3, p, 0, 7, 1.0f - tr, tr});
    }
    cases.push_back({"MPEG-1 position 6: all left", 1, 1, 6, 0, 7, 1.0f, 0.0f});
    cases.push_back({"MPEG-1 position 7 is plain", 1, 1, 7, 0, 7, 1.0f, 0.0f});
    cases.push_back({"MPEG-1 position 7 with MS", 1, 3, 7, 0, 7, K, K});
    cases.push_back({"MPEG-1 position 12 (4-bit scale factor) is plain", 1, 1, 12, 0, 7, 1.0f, 0.0f});
    for (uint32_t scale = 0; scale < 2; scale++) {
        cases.push_back({"MPEG-2 position 0", 0, 1, 0, scale, 15, 1.0f, 1.0f});
        cases.push_back({"MPEG-2 even position", 0, 1, 4, scale, 15, 1.0f, k(scale, 2)});
        cases.push_back({"MPEG-2 odd position", 0, 1, 5, scale, 15, k(scale, 3), 1.0f});
        cases.push_back({"MPEG-2 illegal position", 0, 1, 7, scale, 7, 1.0f, 0.0f});
        cases.push_back({"MPEG-2 illegal position with MS", 0, 3, 15, scale, 15, K, K});
    }
    cases.push_back({"MS alone", 1, 2, 0, 0, 7, K, K});
    for (const STEREO_CASE &c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " p=" << c.position << " scale=" << c.intensity_scale);
        float l5, r5, l0, r0;
        run_long(c, &l5, &r5, &l0, &r0);
        EXPECT_NEAR(l5, c.left, 1e-6);
        EXPECT_NEAR(r5, c.right, 1e-6);
        // Below the intensity start: MS or plain.
        bool ms = c.mode_extension & 2;
        EXPECT_NEAR(l0, ms ? 1.25f * K : 1.0f, 1e-6);
        EXPECT_NEAR(r0, ms ? 0.75f * K : 0.25f, 1e-6);
    }
}

// Short blocks: each window's intensity region starts after that window's
// own last non-zero band of the right channel.
TEST(Mp3Layer3, ShortBlockIntensityBoundIsPerWindow) {
    jx_mp3_init_tables();
    JX_MP3 stream{};
    stream.header.version = 1;
    stream.header.mode = 1;
    stream.header.mode_extension = 1;
    MP3_WORK *w = &mp3_work;
    std::memset(&w->side, 0, sizeof w->side);
    MP3_GRANULE &g = w->side.granule[0][1];
    g.window_switching = 1, g.block_type = 2;
    w->band_row = 3;
    const uint8_t *sb = mp3_short_bands[3];
    auto at = [&](uint32_t sfb, uint32_t win) { return 3u * sb[sfb] + win * (sb[sfb + 1] - sb[sfb]); };
    for (uint32_t i = 0; i < 576; i++) w->spectrum[0][i] = 1.0f, w->spectrum[1][i] = 0.0f;
    w->spectrum[1][at(5, 0)] = 0.5f;  // window 0: right non-zero up to band 5
    for (uint32_t b = 0; b < 13; b++)
        for (uint32_t win = 0; win < 3; win++) w->scalefac_s[1][b][win] = 6;  // all left
    jx_mp3_l3_requantize_stereo(&stream, 0);
    EXPECT_EQ(w->spectrum[1][at(5, 0)], 0.5f);  // window 0, band 5: plain
    EXPECT_EQ(w->spectrum[0][at(2, 0)], 1.0f);
    EXPECT_EQ(w->spectrum[1][at(6, 0)], 0.0f);  // window 0, band 6: intensity, all left
    EXPECT_EQ(w->spectrum[0][at(6, 0)], 1.0f);
    // Windows 1 and 2 have no right lines: intensity from band 0 (all left).
    EXPECT_EQ(w->spectrum[0][at(2, 1)], 1.0f);
    EXPECT_EQ(w->spectrum[1][at(2, 1)], 0.0f);
    // With position 0 everything moves right, so window 1's band 2 shows it.
    for (uint32_t i = 0; i < 576; i++) w->spectrum[0][i] = 1.0f, w->spectrum[1][i] = 0.0f;
    w->spectrum[1][at(5, 0)] = 0.5f;
    for (uint32_t b = 0; b < 13; b++)
        for (uint32_t win = 0; win < 3; win++) w->scalefac_s[1][b][win] = 0;
    jx_mp3_l3_requantize_stereo(&stream, 0);
    EXPECT_EQ(w->spectrum[0][at(2, 1)], 0.0f);
    EXPECT_EQ(w->spectrum[1][at(2, 1)], 1.0f);
    EXPECT_EQ(w->spectrum[0][at(2, 0)], 1.0f);  // below window 0's bound
}

// 13 linbits can give 15 + 8,191: the power table covers it.
TEST(Mp3Layer3, TheLargestMagnitudeIsInTheTable) {
    jx_mp3_init_tables();
    JX_MP3 stream{};
    MP3_WORK *w = &mp3_work;
    std::memset(&w->side, 0, sizeof w->side);
    std::memset(w->scalefac_l, 0, sizeof w->scalefac_l);
    w->side.granule[0][0].global_gain = 210;  // gain 1
    w->band_row = 3;
    std::memset(w->values[0], 0, sizeof w->values[0]);
    w->values[0][0] = 8206, w->values[0][1] = -8206;
    w->nonzero[0] = 2;
    jx_mp3_l3_requantize(&stream, 0, 0);
    EXPECT_FLOAT_EQ(w->spectrum[0][0], float(std::pow(8206.0, 4.0 / 3.0)));
    EXPECT_FLOAT_EQ(w->spectrum[0][1], -float(std::pow(8206.0, 4.0 / 3.0)));
}

// Mixed blocks and differing block types on mono output: both channels are
// transformed and averaged, so the mono output is the stereo average.
TEST(Mp3Layer3, MixedAndMismatchedBlocksDownMix) {
    BYTES file = read_bytes(mp3_fixture("music_44k_joint.mp3"));
    JX_SND_OUTPUT_FORMAT two = mp3_format(16, 2, 44100), one = mp3_format(16, 1, 44100);
    JX_MP3 *stereo = jx_mp3_open_memory(file.data(), file.size(), 0, &two);
    JX_MP3 *mono = jx_mp3_open_memory(file.data(), file.size(), 0, &one);
    ASSERT_TRUE(stereo && mono);
    stereo->stream_channels = mono->stream_channels = 2;
    MP3_WORK *w = &mp3_work;
    float spectrum[2][576];
    for (uint32_t granule = 0; granule < 6; granule++) {
        std::memset(&w->side, 0, sizeof w->side);
        MP3_GRANULE &left = w->side.granule[0][0], &right = w->side.granule[0][1];
        left.window_switching = 1, left.block_type = 2, left.mixed_block = granule % 2;
        right.window_switching = granule % 3 == 0, right.block_type = granule % 3 == 0 ? 1 : 0;
        w->band_row = 3;
        for (uint32_t ch = 0; ch < 2; ch++)
            for (uint32_t i = 0; i < 576; i++)
                spectrum[ch][i] = float(std::sin(0.37 * i * (ch + 1) + granule) * (i < 300 ? 0.002 : 0.0));
        std::memcpy(w->spectrum, spectrum, sizeof spectrum);
        jx_mp3_l3_granule_pcm(stereo, 0);
        int16_t both[1152];
        std::memcpy(both, w->pcm, sizeof both);
        std::memcpy(w->spectrum, spectrum, sizeof spectrum);
        jx_mp3_l3_granule_pcm(mono, 0);
        for (uint32_t i = 0; i < 576; i++) ASSERT_NEAR(w->pcm[i], (both[2 * i] + both[2 * i + 1]) / 2.0, 1.0) << i;
    }
    jx_mp3_close(stereo);
    jx_mp3_close(mono);
}

// The IMDCT and the synthesis built for AVX give exactly the baseline
// build's output on every fixture, on stereo and mono output.
TEST(Mp3Layer3, TheAvxFilterBankGivesTheBaselineOutput) {
    if (!jx_mp3_use_wide_filter_bank(true)) GTEST_SKIP() << "the processor has no AVX";
    for (const std::string &name : mp3_decodable_fixtures()) {
        SCOPED_TRACE(name);
        BYTES file = read_bytes(mp3_fixture(name));
        for (uint32_t channels = 1; channels <= 2; channels++) {
            JX_SND_OUTPUT_FORMAT format = mp3_format(16, channels, 44100);
            jx_mp3_use_wide_filter_bank(false);
            BYTES baseline = decode_memory(file, format);
            jx_mp3_use_wide_filter_bank(true);
            BYTES wide = decode_memory(file, format);
            EXPECT_TRUE(baseline == wide) << channels << " channels";
        }
    }
}

}  // namespace
