// The mixer against hand-computed fixed-point values: DC invariance of every
// routine, the stride choice, linear midpoints, mixing against skipping,
// loops, ramps, the fade-out, paused and muted voices, the converters, the
// silence bytes, tick positions across split renders, and the guards.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/sound/jx_mix.h"
#include "engine/sound/jx_mod_internal.h"
#include "mixer/player_fixture.h"
#include "music/s3m_writer.h"

namespace {

// Checks the mixer's arithmetic by building a small song in memory, setting up voice 0 by hand and
// reading the 32-bit sums from before their conversion to output bytes. For a hand-made voice
// `start` must come first, since it creates the song whose instrument `voice` reads; `chunk` then
// renders and returns the left side. The voice and channel tables are shared with the mixer, so
// tests that loop over formats, rates or steps tear the player down and set it up again between
// rounds. The MixerOutput tests need no player and call the converter and the silence writer
// directly.
constexpr uint8_t STEREO16 = 0x13;

class MixerTest : public MixerPlayerTest {
protected:
    JX_MOD_SONG *song = nullptr;
    void SetUp() override { start_player(); }
    void TearDown() override {
        // The song goes back to the pool before the player is stopped. The pointer is not cleared
        // here, so a test that calls TearDown itself must set `song` to null; otherwise the
        // framework's own TearDown would free the same song again.
        if (song) {
            jx_mod_song_select(0, song);
            jx_mod_song_free(0, pool);
        }
        stop_player();
    }
    // A song whose instrument 0 is `signed_data` (no notes play), started at
    // 44100 Hz with the format byte given.
    void start(const std::vector<int8_t> &signed_data, uint8_t format, uint16_t rate = 44100,
               const S3M_SONG *custom = nullptr) {
        // With `custom` given, `signed_data` is ignored. Otherwise the song has one empty pattern,
        // so no note event disturbs the voice that a test sets up by hand.
        S3M_SONG s = custom ? *custom : S3M_SONG{};
        if (!custom) {
            S3M_SAMPLE sample;
            // The sample bytes are written unsigned, with 128 as the zero line: -64 becomes 64 and
            // 64 becomes 192. The tests then expect output in proportion to the signed values.
            for (int8_t v : signed_data) sample.data.push_back(static_cast<uint8_t>(v + 128));
            s.samples = {sample};
            s.orders = {0};
            s.patterns = {{}};
        }
        const std::vector<uint8_t> bytes = s3m_write(s);
        song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
        ASSERT_NE(song, nullptr);
        jx_mod_song_select(0, song);
        ASSERT_EQ(jx_mod_song_start(0), 0);
        jx_mod_song_reset();
        jx_mod_set(131072, rate, format, JX_MOD_RUNNING, 0, 0, 256, 128);
    }
    // Voice 0 on channel 0 plays instrument 0 from its start.
    void voice(uint32_t step, uint8_t volume = 128, bool loop = false, uint32_t loop_length = 0) {
        // Needs a song from `start`. `step` is 16.16 fixed point in samples per frame, so 0x8000
        // is half a sample. The whole voice is rewritten, which lets a test call this again to
        // rewind it and to drop flags left by an earlier chunk.
        const JX_MOD_INSTRUMENT &inst = song->instruments[0];
        mod_voices.flags[0] = loop ? JX_VOICE_LOOPED : 0;
        mod_voices.channel[0] = 0;
        mod_voices.instrument_index[0] = 0;
        mod_voices.position[0] = 0;
        mod_voices.fraction[0] = 0;
        mod_voices.end[0] = inst.length;
        mod_voices.loop_length[0] = loop_length;
        mod_voices.step[0] = step;
        // The rate of the step at 44100 Hz, in 1/256 Hz: step 0x10000 gives 11289600, which is
        // 44100 * 256. It must not be 0 for a voice that should sound, as a zero frequency
        // releases it. The 64-bit product is needed because 0x10000 * 44100 does not fit 32 bits.
        mod_voices.frequency[0] = static_cast<uint32_t>(uint64_t{step} * 44100 / 256);
        mod_voices.effective_volume[0] = volume;
        mod_voices.instrument_volume[0] = 128;
        mod_voices.pan[0] = 64;
        // With -1 here the next chunk takes its target gain at once. A gain left from an earlier
        // chunk would start a ramp instead, and the first frames would not match the constants the
        // tests expect.
        jx_mix_voice_state(0)->gain[0] = -1;
        jx_mix_voice_state(0)->routine = 0xFF;
    }
    // The output buffer has 4 bytes a frame, enough for the widest format, 16-bit stereo. The
    // bytes are dropped and the sums are taken from the bus, where left and right alternate. If
    // the bus holds nothing, the result is all zeros.
    std::vector<int32_t> chunk(uint32_t frames) {
        std::vector<uint8_t> out(frames * 4);
        jx_mix_chunk(out.data(), frames);
        bool holds = false;
        const int32_t *bus = jx_mix_bus(0, &holds);
        std::vector<int32_t> left(frames, 0);
        for (uint32_t i = 0; holds && i < frames; i++) left[i] = bus[2 * i];
        return left;
    }
};

TEST_F(MixerTest, DcSampleGivesAConstantForEveryRoutineAndStep) {
    for (uint8_t interpolation : {0, 4, 8})
        for (uint32_t step : {0x8000u, 0x10000u, 0x1C000u, 0x28000u}) {
            // 4000 samples outlast the fastest case: 300 frames at step 2.5 use 750, so no end or
            // loop can break the constant.
            start(std::vector<int8_t>(4000, 64), static_cast<uint8_t>(STEREO16 | interpolation));
            voice(step);
            const std::vector<int32_t> left = chunk(300);
            const int32_t expected = 64 * jx_mix_voice_state(0)->gain[0];
            ASSERT_GT(expected, 0);
            for (uint32_t i = 0; i < left.size(); i++)
                ASSERT_EQ(left[i], expected)
                    << "interpolation " << int(interpolation) << " step " << step << " frame " << i;
            TearDown();
            song = nullptr;
            SetUp();
        }
}

TEST_F(MixerTest, FullVolumeChainAndPanLaw) {
    start(std::vector<int8_t>(100, 1), STEREO16);
    // Full volume: V = 65024 at any song master volume of 127.
    const_cast<JX_MOD_PARAMS *>(mod.params)->master_volume = 127;
    const_cast<JX_MOD_PARAMS *>(mod.params)->flags_c |= JX_MOD_C_STEREO;
    mod_ch.volume[0] = 128;
    struct ROW {
        uint8_t pan;
        int32_t left, right;
    };
    // Each side gets its share of V by pan: at 64 of 128 both get 65024 / 2 = 32512. Calling
    // `voice` for each row resets the gain, so a single frame is enough to reach the target.
    for (const ROW &r : {ROW{0, 65024, 0}, ROW{64, 32512, 32512}, ROW{128, 0, 65024}}) {
        voice(0x10000);
        mod_voices.pan[0] = r.pan;
        chunk(1);
        EXPECT_EQ(jx_mix_voice_state(0)->gain[0], r.left) << int(r.pan);
        EXPECT_EQ(jx_mix_voice_state(0)->gain[1], r.right) << int(r.pan);
    }
    // Without the stereo flag right is V >> 1.
    const_cast<JX_MOD_PARAMS *>(mod.params)->flags_c &= static_cast<uint8_t>(~JX_MOD_C_STEREO);
    // Pan 0 would send everything to the left, so equal halves of 32512 show that pan is ignored
    // without the flag.
    voice(0x10000);
    mod_voices.pan[0] = 0;
    chunk(1);
    EXPECT_EQ(jx_mix_voice_state(0)->gain[1], 65024 >> 1);
    EXPECT_EQ(jx_mix_voice_state(0)->gain[0], 65024 - (65024 >> 1));
}

TEST_F(MixerTest, StepsOfOneOrMoreUseTheStrideRoutine) {
    std::vector<int8_t> ramp(200);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = static_cast<int8_t>(i % 100);
    start(ramp, STEREO16 | 4);
    voice(0x1C000);  // 1.75
    const std::vector<int32_t> left = chunk(100);
    const int32_t g = jx_mix_voice_state(0)->gain[0];
    // 0x1C000 is 7/4, so frame 3 stands at 5.25 and must give sample 5 as it is. The linear bit is
    // set in the format, but no blend and no one-sample delay may appear at this step.
    for (uint32_t k = 0; k < 100; k++) ASSERT_EQ(left[k], g * ramp[k * 7 / 4]) << k;
}

TEST_F(MixerTest, LinearAtHalfStepGivesMidpoints) {
    std::vector<int8_t> s = {0, 64, -64, 100, 20, 20, 0, 0};
    start(s, STEREO16 | 4);
    voice(0x8000);
    const std::vector<int32_t> left = chunk(12);
    // 64-bit on purpose: the product of gain, sample sum and 32768 below leaves the 32-bit range
    // long before the final shift.
    const int64_t g = jx_mix_voice_state(0)->gain[0];
    // The interpolation outputs the previous sample at fraction 0.
    for (uint32_t k = 1; k < 6; k++) {
        EXPECT_EQ(left[2 * k], g * s[k - 1]) << k;
        // For k = 1 the samples are 0 and 64, so the half-way frame is g * 32. The expected value
        // shifts after multiplying by the gain, because an earlier shift could round differently.
        EXPECT_EQ(left[2 * k + 1], (g * ((s[k - 1] + s[k]) * 32768)) >> 16) << k;
    }
}

TEST_F(MixerTest, QuadraticFollowsItsFormula) {
    std::vector<int8_t> s = {10, 50, -30, 90, 0, 0, 0, 0};
    start(s, STEREO16 | 8);
    voice(0x4000);  // a quarter
    const std::vector<int32_t> left = chunk(16);
    const int64_t g = jx_mix_voice_state(0)->gain[0];
    // After two moves: p2 = s0, p1 = s1, cur = s2 at frames 8..11.
    for (uint32_t k = 8; k < 12; k++) {
        // f is the 16.16 fraction within the segment. At k = 10 it is 0x8000: the curve term is
        // -120 * 8192 = -983040, the slope term 40 * 32768 = 1310720 and the base 50 * 65536 =
        // 3276800. They add up to 3604480, which is 55 * 65536, so the frame must be 55 * g.
        const int32_t f = static_cast<int32_t>((k - 8) * 0x4000);
        const int64_t v =
            ((int64_t{(s[0] - 2 * s[1] + s[2]) * f} * f) >> 17) + int64_t{s[1] - s[0]} * f + int64_t{s[1]} * 65536;
        EXPECT_EQ(left[k], (g * v) >> 16) << k;
    }
}

TEST_F(MixerTest, MixingAndSkippingLeaveTheSamePosition) {
    std::vector<int8_t> s(37, 30);
    for (uint32_t step : {0x8000u, 0x13333u, 0x30001u})
        for (bool loop : {false, true}) {
            start(s, STEREO16 | 4);
            voice(step, 128, loop, loop ? 11 : 0);
            // Three short chunks instead of one long one, so that position and fraction must also
            // carry over from chunk to chunk. The flags are saved before the second pass because
            // `voice` overwrites them.
            for (int c = 0; c < 3; c++) chunk(7);
            const uint32_t pos = mod_voices.position[0], frac = mod_voices.fraction[0];
            const uint16_t flags = mod_voices.flags[0];
            voice(step, 128, loop, loop ? 11 : 0);
            mod_ch.flags[0] |= JX_CH_MIXER;  // muted: advanced, not mixed
            for (int c = 0; c < 3; c++) EXPECT_EQ(chunk(7), std::vector<int32_t>(7, 0));
            mod_ch.flags[0] &= static_cast<uint8_t>(~JX_CH_MIXER);
            // At step 0x30001 the 21 frames move about 63 samples, past the end at 37, so without
            // a loop the voice is released. The stopping position is then not compared.
            if (!(flags & JX_VOICE_RELEASED)) {
                EXPECT_EQ(mod_voices.position[0], pos) << step << " loop " << loop;
                EXPECT_EQ(mod_voices.fraction[0], frac) << step << " loop " << loop;
            }
            if (loop) {
                EXPECT_LT(mod_voices.position[0], 37u);
            }
            TearDown();
            song = nullptr;
            SetUp();
        }
}

TEST_F(MixerTest, LoopOutputRepeatsWithTheLoopLength) {
    std::vector<int8_t> s = {1, 2, 3, 4, 5, 6, 7, 8};
    start(s, STEREO16);
    voice(0x10000, 128, true, 8);
    const std::vector<int32_t> left = chunk(64);
    for (uint32_t i = 8; i < 64; i++) ASSERT_EQ(left[i], left[i - 8]) << i;
    // A position past the end is wrapped before anything is mixed.
    voice(0x10000, 128, true, 8);
    // Position 43 in a loop of 8 samples goes back five lengths to 3, so the first frame must be
    // s[3].
    mod_voices.position[0] = 8 * 5 + 3;
    const int32_t wrapped = chunk(1)[0];
    EXPECT_EQ(wrapped, jx_mix_voice_state(0)->gain[0] * s[3]);
}

TEST_F(MixerTest, RampLastsRateOver735Frames) {
    struct ROW {
        uint16_t rate;
        uint32_t frames;
    };
    for (const ROW &r : {ROW{44100, 60}, ROW{22050, 30}, ROW{11025, 15}}) {
        EXPECT_EQ(jx_mix_ramp_frames(r.rate), r.frames);
        start(std::vector<int8_t>(4000, 64), STEREO16, r.rate);
        voice(0x10000);
        chunk(10);
        const int32_t from = jx_mix_voice_state(0)->gain[0];
        // The gap of 3840 splits evenly over each ramp length: 64 a frame over 60 frames, 128 over
        // 30 and 256 over 15. No rounding remainder can then change the count.
        jx_mix_voice_state(0)->gain[0] = from - 60 * 64;  // a difference that divides evenly
        jx_mix_voice_state(0)->gain[1] = jx_mix_voice_state(0)->target[1];
        const std::vector<int32_t> left = chunk(100);
        uint32_t ramping = 0;
        for (uint32_t i = 0; i < left.size(); i++) {
            if (i) {
                EXPECT_GE(left[i], left[i - 1]);
            }
            // Counts the frames still below the final level. As the output never falls and ends on
            // that level, at 44100 Hz these must be frames 0 to 59, with frame 60 the first at
            // full gain.
            ramping += left[i] != 64 * from;
        }
        EXPECT_EQ(ramping, r.frames) << r.rate;
        EXPECT_EQ(left.back(), 64 * from);
        TearDown();
        song = nullptr;
        SetUp();
    }
}

TEST_F(MixerTest, OneShotEndsThenFadesBy100000AFrame) {
    start(std::vector<int8_t>(10, 64), STEREO16);
    voice(0x10000);
    const std::vector<int32_t> first = chunk(20);
    const int32_t last = first[9];
    // The fade does not begin in the chunk where the sample ends. The rest of that chunk is zero,
    // and the next chunk starts from the last value mixed.
    for (uint32_t i = 10; i < 20; i++) EXPECT_EQ(first[i], 0) << i;
    EXPECT_TRUE(mod_voices.flags[0] & JX_VOICE_RELEASED);
    const std::vector<int32_t> fade = chunk(100);
    int32_t v = last;
    for (uint32_t i = 0; i < fade.size(); i++) {
        EXPECT_EQ(fade[i], v) << i;
        // With a step of 100000, a level of 250000 would go 250000, 150000, 50000, 0. This model
        // only counts downwards, which suits the positive sample used here.
        v = v >= -JX_MIX_FADE_STEP && v <= JX_MIX_FADE_STEP ? 0 : v - JX_MIX_FADE_STEP;
    }
    EXPECT_EQ(mod_voices.flags[0] & (JX_VOICE_FREE | JX_VOICE_RELEASED), JX_VOICE_FREE | JX_VOICE_RELEASED);
}

TEST_F(MixerTest, PausedSongKeepsPositionsAndOutputsSilence) {
    start(std::vector<int8_t>(1000, 64), STEREO16);
    voice(0x10000);
    jx_mod_set(0xFFFFFFFFu, 0xFFFF, 0xFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    std::vector<uint8_t> out(400, 0x55);
    jx_mix_render(out.data(), 400);
    EXPECT_EQ(out, std::vector<uint8_t>(400, 0));
    EXPECT_EQ(mod_voices.position[0], 0u);
    jx_mod_set(0xFFFFFFFFu, 0xFFFF, 0x02, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);  // 8-bit unsigned stereo
    jx_mix_render(out.data(), 400);
    EXPECT_EQ(out, std::vector<uint8_t>(400, 128));
}

TEST_F(MixerTest, TwoVoicesSumTheirSeparateRenders) {
    start(std::vector<int8_t>(1000, 20), STEREO16 | 4);
    voice(0x9000);
    const std::vector<int32_t> one = chunk(50);
    voice(0x9000);
    std::memcpy(mod_voices.position + 1, mod_voices.position, 4);
    for (auto *p : {&mod_voices.flags, &mod_voices.instrument_index}) (*p)[1] = (*p)[0];
    mod_voices.channel[1] = 0;
    mod_voices.end[1] = mod_voices.end[0];
    // Voice 1 is a field by field copy of voice 0 on the same channel, rewound and with its gain
    // reset. Any difference in gain, step or start would break the exact doubling checked below.
    mod_voices.loop_length[1] = 0;
    mod_voices.position[1] = 0;
    mod_voices.fraction[1] = 0;
    mod_voices.step[1] = 0x9000;
    mod_voices.frequency[1] = mod_voices.frequency[0];
    mod_voices.effective_volume[1] = 128;
    mod_voices.instrument_volume[1] = 128;
    mod_voices.pan[1] = 64;
    jx_mix_voice_state(1)->gain[0] = -1;
    jx_mix_voice_state(1)->routine = 0xFF;
    const std::vector<int32_t> two = chunk(50);
    for (uint32_t i = 0; i < 50; i++) ASSERT_EQ(two[i], 2 * one[i]) << i;
}

TEST(MixerOutput, ConverterTable) {
    const int32_t mix[8] = {0, 0, 25600, -25600, 9000000, -9000000, 10000000, 10000000};
    struct ROW {
        uint8_t format;
        std::vector<uint8_t> bytes;
    };
    // The rows show the format bits: 1 is 16-bit, 2 stereo, 0x10 signed, 0x20 high byte first and
    // 0x40 left and right exchanged. 16-bit output is the sum shifted by 8 and clamped: 25600
    // gives 100, and 9000000 gives 35156, cut to 32767. 8-bit output shifts by 16 and rounds down,
    // so -25600 becomes -1, or 0xFF.
    const ROW rows[] = {
        {0x13, {0, 0, 0, 0, 100, 0, 0x9C, 0xFF, 0xFF, 0x7F, 0, 0x80, 0xFF, 0x7F, 0xFF, 0x7F}},
        {0x03, {0, 0x80, 0, 0x80, 100, 0x80, 0x9C, 0x7F, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x33, {0, 0, 0, 0, 0, 100, 0xFF, 0x9C, 0x7F, 0xFF, 0x80, 0, 0x7F, 0xFF, 0x7F, 0xFF}},
        {0x53, {0, 0, 0, 0, 0x9C, 0xFF, 100, 0, 0, 0x80, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F}},
        {0x73, {0, 0, 0, 0, 0xFF, 0x9C, 0, 100, 0x80, 0, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF}},
        {0x11, {0, 0, 0, 0, 0, 0, 0xFF, 0x7F}},
        {0x01, {0, 0x80, 0, 0x80, 0, 0x80, 0xFF, 0xFF}},
        {0x31, {0, 0, 0, 0, 0, 0, 0x7F, 0xFF}},
        {0x21, {0x80, 0, 0x80, 0, 0x80, 0, 0xFF, 0xFF}},
        {0x10, {0, 0, 0, 127}},
        {0x00, {128, 128, 128, 255}},
        {0x12, {0, 0, 0, 0xFF, 127, 0x80, 127, 127}},
        {0x02, {128, 128, 128, 127, 255, 0, 255, 255}},
        {0x42, {128, 128, 127, 128, 0, 255, 255, 255}},
        {0x62, {128, 128, 127, 128, 0, 255, 255, 255}},  // byte swap means nothing for 8-bit
        {0x52, {0, 0, 0xFF, 0, 0x80, 127, 127, 127}},
    };
    for (const ROW &r : rows) {
        // Two extra bytes of 0xEE follow the expected output, to show a converter that writes past
        // its four frames.
        std::vector<uint8_t> out(r.bytes.size() + 2, 0xEE);
        jx_mix_convert(r.format, mix, 4, out.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 2), r.bytes)
            << "format 0x" << std::hex << int(r.format);
        EXPECT_EQ(out[r.bytes.size()], 0xEE);
    }
    // Mono: L = 1000000, R = -1000000 gives 0.
    const int32_t opposite[2] = {1000000, -1000000};
    uint8_t two[2] = {1, 1};
    jx_mix_convert(0x11, opposite, 1, two);
    EXPECT_EQ(two[0] | two[1], 0);
}

TEST(MixerOutput, SilenceBytes) {
    struct ROW {
        uint8_t format;
        std::vector<uint8_t> bytes;
    };
    for (const ROW &r : {ROW{0x00, {128, 128}}, ROW{0x10, {0, 0}}, ROW{0x01, {0, 0x80}}, ROW{0x21, {0x80, 0}},
                         ROW{0x11, {0, 0}}, ROW{0x13, {0, 0, 0, 0}}, ROW{0x03, {0, 0x80, 0, 0x80}}}) {
        std::vector<uint8_t> out(r.bytes.size(), 0x55);
        jx_mix_silence(out.data(), static_cast<uint32_t>(out.size()), r.format);
        EXPECT_EQ(out, r.bytes) << int(r.format);
    }
}

TEST_F(MixerTest, SplitRendersGiveTheSameBytesAndTicks) {
    S3M_SONG s = s3m_basic_song(2);
    std::vector<uint8_t> whole(44100 * 4), split(44100 * 4 + 8, 0xAB);
    start({}, STEREO16 | 4, 44100, &s);
    jx_mix_render(whole.data(), static_cast<uint32_t>(whole.size()));
    JX_MOD_STATUS a;
    jx_mod_status(&a);
    // Starts the same song again from its beginning with the same settings, so both passes differ
    // only in how the requests are cut.
    jx_mod_song_select(0, song);
    ASSERT_EQ(jx_mod_song_start(0), 0);
    jx_mod_song_reset();
    jx_mod_set(131072, 44100, STEREO16 | 4, JX_MOD_RUNNING, 0, 0, 256, 128);
    std::mt19937 random(7);
    uint32_t done = 0;
    while (done < whole.size()) {
        // Whole frames, some ending on a time unit's boundary (352.8 frames).
        uint32_t frames = random() % 3 == 0 ? 1764 : random() % 1500 + 1;
        frames = std::min<uint32_t>(frames, static_cast<uint32_t>(whole.size() - done) / 4);
        jx_mix_render(split.data() + done, frames * 4);
        done += frames * 4;
    }
    JX_MOD_STATUS b;
    jx_mod_status(&b);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), split.begin()));
    EXPECT_EQ(split[whole.size()], 0xAB);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.countdown, b.countdown);
    // A request of a part of a frame writes nothing.
    uint8_t sentinel[3] = {0xAB, 0xAB, 0xAB};
    jx_mix_render(sentinel, 3);
    EXPECT_EQ(sentinel[0] & sentinel[1] & sentinel[2], 0xAB);
}

TEST_F(MixerTest, GuardsFinishAndRelease) {
    // A loop of length 0 is no loop: it plays to its end and is released.
    start(std::vector<int8_t>(50, 30), STEREO16 | 8);
    voice(0x10000, 128, true, 0);
    chunk(100);
    EXPECT_TRUE(mod_voices.flags[0] & JX_VOICE_RELEASED);
    // A step of 0 holds the position.
    voice(0);
    chunk(100);
    EXPECT_EQ(mod_voices.position[0], 0u);
    // A frequency of 0 releases.
    voice(0x10000);
    // The step stays at one sample a frame, and 10 frames are well short of the 50 samples, so
    // neither a stop nor the sample's end can explain the release.
    mod_voices.frequency[0] = 0;
    chunk(10);
    EXPECT_TRUE(mod_voices.flags[0] & JX_VOICE_RELEASED);
    // A one-sample loop at a large step, and a loop longer than the sample.
    voice(0x70000, 128, true, 1);
    chunk(360);
    // A loop of 1 at the end of 50 samples leaves 49 as its only position. A step of 7 overshoots
    // it to 56, which must come back by seven loop lengths.
    EXPECT_EQ(mod_voices.position[0], 49u);
    voice(0x10000, 128, true, 500);
    chunk(100);
    EXPECT_TRUE(mod_voices.flags[0] & JX_VOICE_RELEASED);
}

}  // namespace

namespace {

TEST_F(MixerTest, WithoutASongTheRenderIsSilence) {
    // No song started: no output stage, so the render writes silence of the
    // format's kind instead of leaving the buffer as it was.
    jx_mod_set(131072, 44100, 0x02, JX_MOD_RUNNING, 0xFFFF, 0xFFFF, 256, 128);
    // 1000 bytes are whole frames in both formats tried: 500 in 8-bit stereo and 250 in 16-bit
    // stereo. No part of a frame is left over that would keep its 0x55.
    std::vector<uint8_t> out(1000, 0x55);
    jx_mix_render(out.data(), 1000);
    EXPECT_EQ(out, std::vector<uint8_t>(1000, 128));
    jx_mod_set(0xFFFFFFFFu, 0xFFFF, STEREO16, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    jx_mix_render(out.data(), 1000);
    EXPECT_EQ(out, std::vector<uint8_t>(1000, 0));
}

}  // namespace
