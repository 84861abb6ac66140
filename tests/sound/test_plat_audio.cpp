// The platform's audio concern: both back ends' buffer contract, and the real
// back end's conversion and mixing through its callback body (SDL's dummy
// driver; the device stays paused, so only the test renders).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/plat_audio.h"
#include "support/plat_table_use.h"

namespace {

const JX_AUDIO_FORMAT k_device = jx_plat_audio_pcm(44100, 16, 2);

class AudioBackends : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        jx_plat_audio_fake_reset();
        if (GetParam()) jx_plat_audio_use(jx_plat_audio_fake_table());
        a = jx_plat_audio();
        ASSERT_EQ(a->open(), 1);
        ASSERT_EQ(a->primary_create(), 1);
    }
    void TearDown() override {
        a->close();
        jx_plat_audio_use(nullptr);
        jx_plat_audio_fake_reset();
    }
    const JX_PLAT_AUDIO *a = nullptr;
};

}  // namespace

TEST(PlatAudio, UseContract) {
    JX_PLAT_AUDIO incomplete = *jx_plat_audio_fake_table();
    incomplete.buffer_release = nullptr;
    jx_expect_plat_use_contract(jx_plat_audio, jx_plat_audio_use, incomplete, jx_plat_audio_fake_table());
}

TEST(PlatAudio, Gain) {
    EXPECT_EQ(jx_plat_audio_gain(0), 65536);
    EXPECT_EQ(jx_plat_audio_gain(-10000), 0);
    EXPECT_EQ(jx_plat_audio_gain(-20000), 0);
    EXPECT_EQ(jx_plat_audio_gain(-602), 32770);  // half, to 0.01 %
    EXPECT_NEAR(jx_plat_audio_gain(-249) / 65536.0, 0.7507, 0.0001);
}

TEST_P(AudioBackends, BufferContract) {
    // Formats outside 8/16 bits, 1/2 channels, 1..192000 Hz or a wrong frame size are refused.
    JX_AUDIO_FORMAT bad[] = {jx_plat_audio_pcm(22050, 12, 1), jx_plat_audio_pcm(22050, 16, 3),
                             jx_plat_audio_pcm(0, 16, 1), jx_plat_audio_pcm(200000, 16, 1),
                             JX_AUDIO_FORMAT{1, 16, 22050, 1, 22050}};
    for (const JX_AUDIO_FORMAT &f : bad) EXPECT_EQ(a->buffer_create(&f, 400, JX_AUDIO_BUFFER_STATIC), nullptr);
    EXPECT_EQ(a->buffer_create(&k_device, 402, JX_AUDIO_BUFFER_STREAM), nullptr);  // not whole frames
    EXPECT_EQ(a->buffer_create(&k_device, 0, JX_AUDIO_BUFFER_STREAM), nullptr);

    JX_AUDIO_BUFFER b = a->buffer_create(&k_device, 4000, JX_AUDIO_BUFFER_STREAM);
    ASSERT_NE(b, nullptr);
    // A lock past the end wraps into a second region.
    JX_AUDIO_REGIONS r{};
    ASSERT_EQ(a->buffer_lock(b, 3600, 1000, &r, 0), 1);
    EXPECT_EQ(r.first_bytes, 400u);
    EXPECT_EQ(r.second_bytes, 600u);
    ASSERT_NE(r.second, nullptr);
    EXPECT_EQ(r.first - r.second, 3600);
    EXPECT_EQ(a->buffer_lock(b, 0, 4, &r, 0), 0);  // one lock at a time
    EXPECT_EQ(a->buffer_unlock(b, &r), 1);
    EXPECT_EQ(a->buffer_lock(b, 4000, 4, &r, 0), 0);
    EXPECT_EQ(a->buffer_lock(b, 0, 4001, &r, 0), 0);
    ASSERT_EQ(a->buffer_lock(b, 123, 5, &r, JX_AUDIO_LOCK_ENTIRE), 1);
    EXPECT_EQ(r.first_bytes, 4000u);
    EXPECT_EQ(r.second, nullptr);
    a->buffer_unlock(b, &r);

    uint32_t status = 99, play = 1, write = 1;
    ASSERT_EQ(a->buffer_status(b, &status), 1);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(a->buffer_play(b, JX_AUDIO_PLAY_LOOPING), 1);
    a->buffer_status(b, &status);
    EXPECT_EQ(status, JX_AUDIO_STATUS_PLAYING | JX_AUDIO_STATUS_LOOPING);
    ASSERT_EQ(a->buffer_set_position(b, 1000), 1);
    ASSERT_EQ(a->buffer_get_position(b, &play, &write), 1);
    EXPECT_EQ(play, 1000u);
    EXPECT_EQ(a->buffer_stop(b), 1);
    a->buffer_status(b, &status);
    EXPECT_EQ(status, 0u);

    EXPECT_EQ(a->buffer_set_volume(b, 1), 0);
    EXPECT_EQ(a->buffer_set_volume(b, -10001), 0);
    EXPECT_EQ(a->buffer_set_volume(b, -2500), 1);
    int32_t volume = 0;
    a->buffer_get_volume(b, &volume);
    EXPECT_EQ(volume, -2500);
    EXPECT_EQ(a->buffer_release(b), 0u);
}

INSTANTIATE_TEST_SUITE_P(RealAndFake, AudioBackends, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "fake" : "sdl"; });

TEST(PlatAudioFake, StepsFailOnRequestAndRatesAreScripted) {
    jx_plat_audio_fake_reset();
    const JX_PLAT_AUDIO *a = jx_plat_audio_fake_table();
    jx_plat_audio_fake_fail("open", 1, 1);
    EXPECT_EQ(a->open(), 1);
    EXPECT_EQ(a->open(), 0);
    EXPECT_EQ(a->open(), 1);
    a->primary_create();
    jx_plat_audio_fake()->accepted_rates[0] = 22050;
    jx_plat_audio_fake()->accepted_rates[1] = 0;
    JX_AUDIO_FORMAT f44 = jx_plat_audio_pcm(44100, 16, 2), f22 = jx_plat_audio_pcm(22050, 16, 2);
    EXPECT_EQ(a->primary_set_format(&f44), 0);
    EXPECT_EQ(a->primary_set_format(&f22), 1);
    EXPECT_EQ(jx_plat_audio_fake_count("set_format"), 2);
    EXPECT_EQ(jx_plat_audio_fake_last("set_format")->a, 22050);
    a->close();
    jx_plat_audio_fake_reset();
}

// A static buffer is converted to the device format at unlock and mixed
// with its gain; a once buffer ends, a looping one wraps.
TEST(PlatAudioSdl, ConvertsAndMixes) {
    const JX_PLAT_AUDIO *a = jx_plat_audio();
    ASSERT_EQ(a->open(), 1);
    // 8-bit mono 11025 Hz of a constant +64 (unsigned 192): 16-bit 16384 on both channels.
    JX_AUDIO_FORMAT f = jx_plat_audio_pcm(11025, 8, 1);
    JX_AUDIO_BUFFER b = a->buffer_create(&f, 1000, JX_AUDIO_BUFFER_STATIC);
    ASSERT_NE(b, nullptr);
    JX_AUDIO_REGIONS r{};
    ASSERT_EQ(a->buffer_lock(b, 0, 0, &r, JX_AUDIO_LOCK_ENTIRE), 1);
    std::memset(r.first, 192, r.first_bytes);
    ASSERT_EQ(a->buffer_unlock(b, &r), 1);
    a->buffer_set_volume(b, -602);
    a->buffer_play(b, 0);
    std::vector<int16_t> out(2 * 6000);
    jx_plat_audio_render(out.data(), 6000);
    // 1000 frames at 11025 Hz are 4000 at 44100; the middle holds 8192 (the
    // resampler's ripple is within 0.2 %).
    EXPECT_NEAR(out[2 * 2000], 8192, 20);
    EXPECT_NE(out[2 * 3990], 0);
    EXPECT_EQ(out[2 * 2000], out[2 * 2000 + 1]);
    EXPECT_EQ(out[2 * 5000], 0);
    uint32_t status = 1;
    a->buffer_status(b, &status);
    EXPECT_EQ(status, 0u);
    uint32_t play = 1;
    a->buffer_get_position(b, &play, nullptr);
    EXPECT_EQ(play, 0u);  // a once buffer that ended stands at its start

    // A stream buffer in the device format is mixed as it is, wrapping.
    JX_AUDIO_BUFFER s = a->buffer_create(&k_device, 400, JX_AUDIO_BUFFER_STREAM);  // 100 frames
    ASSERT_EQ(a->buffer_lock(s, 0, 0, &r, JX_AUDIO_LOCK_ENTIRE), 1);
    auto *pcm = reinterpret_cast<int16_t *>(r.first);
    for (int i = 0; i < 200; ++i) pcm[i] = int16_t(i);
    a->buffer_unlock(s, &r);
    a->buffer_play(s, JX_AUDIO_PLAY_LOOPING);
    a->buffer_set_position(s, 396);
    jx_plat_audio_render(out.data(), 3);
    EXPECT_EQ(out[0], 198);
    EXPECT_EQ(out[1], 199);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[5], 3);
    // Loud sums clamp instead of wrapping.
    a->buffer_lock(s, 0, 0, &r, JX_AUDIO_LOCK_ENTIRE);
    for (int i = 0; i < 200; ++i) reinterpret_cast<int16_t *>(r.first)[i] = 30000;
    a->buffer_unlock(s, &r);
    JX_AUDIO_BUFFER t = a->buffer_create(&k_device, 400, JX_AUDIO_BUFFER_STREAM);
    a->buffer_lock(t, 0, 0, &r, JX_AUDIO_LOCK_ENTIRE);
    for (int i = 0; i < 200; ++i) reinterpret_cast<int16_t *>(r.first)[i] = 30000;
    a->buffer_unlock(t, &r);
    a->buffer_play(t, JX_AUDIO_PLAY_LOOPING);
    jx_plat_audio_render(out.data(), 4);
    EXPECT_EQ(out[0], 32767);
    a->close();
}
