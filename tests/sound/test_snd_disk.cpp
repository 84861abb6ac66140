// The sound manager on the real back end: SDL's disk audio driver writes what
// the callback mixed to a file (signed 16-bit stereo 44100 Hz), which these
// tests measure. Effects are made with sox, or in code where exact sample
// values matter. The audio thread runs beside the main thread (label threads).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sound/sound_fixture.h"

namespace {

struct SAVED_ENV {
    const char *name;
    bool was_set;
    std::string value;
};

std::vector<int16_t> samples_of(const std::string &bytes, size_t from = 0) {
    std::vector<int16_t> s((bytes.size() - from) / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(uint8_t(bytes[from + 2 * i]) | uint8_t(bytes[from + 2 * i + 1]) << 8);
    return s;
}

// The PCM samples of a 16-bit WAVE file.
std::vector<int16_t> wave_samples(const std::string &path) {
    std::string bytes;
    if (!jx_test_read_file(path, &bytes)) return {};
    JX_WAVE_MEMORY memory{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 0};
    JX_WAVE_SOURCE source = jx_wave_memory_source(&memory);
    JX_WAVE_INFO info{};
    if (jx_wave_read_head(&source, &info) != JX_WAVE_OK || info.bits != 16) return {};
    return samples_of(bytes.substr(0, size_t(info.data_offset + info.data_size)), size_t(info.data_offset));
}

int peak(const std::vector<int16_t> &s) {
    int p = 0;
    for (int16_t v : s) p = std::max(p, std::abs(int(v)));
    return p;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

class SoundDiskTest : public SoundTest {
protected:
    void SetUp() override {
        use_fake_audio = false;
        SoundTest::SetUp();
        output = dir->path + "/out.raw";
        set_env("SDL_AUDIODRIVER", "disk");
        set_env("SDL_DISKAUDIOFILE", output.c_str());
    }
    void TearDown() override {
        SoundTest::TearDown();
        for (const SAVED_ENV &e : saved) {
            if (e.was_set)
                setenv(e.name, e.value.c_str(), 1);
            else
                unsetenv(e.name);
        }
    }
    void set_env(const char *name, const char *value) {
        const char *old = std::getenv(name);
        saved.push_back(SAVED_ENV{name, old != nullptr, old ? old : ""});
        setenv(name, value, 1);
    }
    void sox(const std::string &arguments) {
        ASSERT_EQ(std::system(("sox -D " + arguments + " 2>/dev/null").c_str()), 0) << "sox " << arguments;
    }
    // Waits until the effect has ended (at most `limit_ms`).
    void wait_end(JX_SOUND *effect, int limit_ms = 3000) {
        for (int waited = 0; jx_snd_effect_is_playing(effect) && waited < limit_ms; waited += 5) sleep_ms(5);
    }
    // Shuts the device down (the driver's file is then complete) and reads it.
    std::vector<int16_t> captured() {
        jx_snd_deinit();
        std::string bytes;
        EXPECT_TRUE(jx_test_read_file(output, &bytes));
        return samples_of(bytes);
    }

    std::string output;
    std::vector<SAVED_ENV> saved;
};

// -249 hundredths of a decibel is a gain of 0.7507.
TEST_F(SoundDiskTest, EffectPeakAtMaster75) {
    sox("-n -r 44100 -b 16 -c 1 tone.wav synth 0.3 sine 440 vol 0.8");
    ASSERT_EQ(start_sound(), 1);
    ASSERT_EQ(effects_volume, 75);
    JX_SOUND *tone = jx_snd_effect_load("tone.wav");
    ASSERT_NE(tone, nullptr);
    ASSERT_EQ(jx_snd_effect_play(tone, 0, 0), 1);
    wait_end(tone);
    sleep_ms(30);
    jx_snd_effect_free(tone);
    std::vector<int16_t> out = captured();
    int file_peak = peak(wave_samples(dir->path + "/tone.wav"));
    ASSERT_GT(file_peak, 20000);
    double ratio = double(peak(out)) / file_peak;
    EXPECT_NEAR(ratio, 0.751, 0.01);
    // Mono plays on both channels alike.
    for (size_t i = 0; i + 1 < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;
}

// Two effects at full volume add sample by sample.
TEST_F(SoundDiskTest, TwoEffectsAtOnceSum) {
    write_settings("[Sound]\nSoundVolume=100\n");
    write_wave("a.wav", WAVE_SPEC{.rate = 44100, .frames = 13230, .dc = 8000});
    write_wave("b.wav", WAVE_SPEC{.rate = 44100, .frames = 13230, .dc = 6000});
    ASSERT_EQ(start_sound(), 1);
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    JX_SOUND *b = jx_snd_effect_load("b.wav");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(jx_snd_effect_play(a, 0, 0), 1);
    ASSERT_EQ(jx_snd_effect_play(b, 0, 0), 1);
    wait_end(a);
    wait_end(b);
    sleep_ms(30);
    jx_snd_effect_free(a);
    jx_snd_effect_free(b);
    std::vector<int16_t> out = captured();
    // SDL's converter rounds its last few samples on a path of its own: each
    // effect's may be one step off, so a sum two.
    auto near = [](int v, int to) { return std::abs(v - to) <= 2; };
    size_t both = 0, other = 0;
    for (int16_t v : out) {
        if (near(v, 14000))
            ++both;
        else if (v != 0 && !near(v, 8000) && !near(v, 6000) && ++other < 10)
            ADD_FAILURE() << "value " << v;
    }
    // 0.3 s of both (two channels), give or take one callback of each alone.
    EXPECT_GE(both, 2u * (13230 - JX_AUDIO_DEVICE_FRAMES));
    EXPECT_EQ(other, 0u);
}

// 0.1 s of a 440 Hz sine is exactly 44 periods: looped, the wrap must be no
// larger a step than the sine's own steps.
TEST_F(SoundDiskTest, LoopWithoutClick) {
    write_settings("[Sound]\nSoundVolume=100\n");
    sox("-n -r 44100 -b 16 -c 1 loop.wav synth 0.1 sine 440 vol 0.5");
    std::vector<int16_t> file = wave_samples(dir->path + "/loop.wav");
    ASSERT_EQ(file.size(), 4410u);
    int own_step = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i) own_step = std::max(own_step, std::abs(file[i + 1] - file[i]));
    ASSERT_EQ(start_sound(), 1);
    JX_SOUND *loop = jx_snd_effect_load("loop.wav");
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(jx_snd_effect_play(loop, 0, 1), 1);
    sleep_ms(450);
    jx_snd_effect_stop(loop);
    jx_snd_effect_free(loop);
    std::vector<int16_t> out = captured();
    size_t first = out.size(), last = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        if (out[i] == 0) continue;
        first = std::min(first, i);
        last = i;
    }
    ASSERT_LT(first, last);
    EXPECT_GT((last - first) / 2, 3u * 4410);  // it looped
    int step = 0;
    for (size_t i = first; i + 2 <= last; i += 2) step = std::max(step, std::abs(out[i + 2] - out[i]));
    EXPECT_LE(step, own_step + 1);
}

// A stopped effect is silent from the next callback on: the frames it was
// heard for are the device's frames between play and stop, within one
// callback period each way.
TEST_F(SoundDiskTest, StopIsSilentWithinOneCallback) {
    write_wave("dc.wav", WAVE_SPEC{.rate = 44100, .frames = 44100, .dc = 8000});
    ASSERT_EQ(start_sound(), 1);
    JX_SOUND *dc = jx_snd_effect_load("dc.wav");
    ASSERT_NE(dc, nullptr);
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    sleep_ms(50);
    uint64_t at_play = audio->frames_played();
    ASSERT_EQ(jx_snd_effect_play(dc, 0, 1), 1);
    sleep_ms(200);
    uint64_t at_stop = audio->frames_played();
    ASSERT_EQ(jx_snd_effect_stop(dc), 1);
    sleep_ms(100);
    jx_snd_effect_free(dc);
    std::vector<int16_t> out = captured();
    uint64_t heard = 0;
    for (size_t i = 0; i < out.size(); i += 2) heard += out[i] != 0;
    EXPECT_LE(heard, at_stop - at_play + JX_AUDIO_DEVICE_FRAMES);
    EXPECT_GE(heard + JX_AUDIO_DEVICE_FRAMES, at_stop - at_play);
}

// No device: sound fails as at any failed start, with no alert and no
// fallback.
TEST_F(SoundDiskTest, NoDevice) {
    set_env("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(start_sound(), 0);
    EXPECT_EQ(music_volume, -1);
    EXPECT_EQ(effects_volume, -1);
    EXPECT_TRUE(boxes->messages.empty());
    EXPECT_EQ(jx_snd_deinit(), 0);
}

// The main thread plays, stops, changes volumes and refills the stream while
// the audio thread mixes and a timer thread runs the music update.
TEST_F(SoundDiskTest, ThreadsShareTheDevice) {
    write_wave("a.wav", WAVE_SPEC{.rate = 22050, .frames = 2000, .dc = 3000});
    ASSERT_EQ(start_sound(), 1);
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    ASSERT_NE(a, nullptr);
    message(WM_ACTIVATE, WA_ACTIVE);  // the stream plays
    std::atomic<bool> done{false};
    std::thread timer([&] {
        while (!done.load()) {
            jx_snd_music_update(1);
            sleep_ms(2);
        }
    });
    const JX_PLAT_AUDIO *audio = jx_plat_audio();
    JX_AUDIO_BUFFER stream = jx_snd_stream_buffer();
    for (int i = 0; i < 60; ++i) {
        jx_snd_effect_play(a, 0, i % 2);
        jx_snd_effect_set_volume(a, i % 100);
        JX_AUDIO_REGIONS regions{};
        uint32_t play = 0, write = 0;
        ASSERT_EQ(audio->buffer_get_position(stream, &play, &write), 1);
        if (audio->buffer_lock(stream, write, jx_snd_segment_bytes(), &regions, 0)) {
            std::memset(regions.first, 0, regions.first_bytes);
            if (regions.second) std::memset(regions.second, 0, regions.second_bytes);
            audio->buffer_unlock(stream, &regions);
        }
        if (i % 7 == 0) jx_snd_effect_stop(a);
        sleep_ms(3);
    }
    done = true;
    timer.join();
    jx_snd_effect_free(a);
    EXPECT_GT(audio->frames_played(), 0u);
}

// jxplay --wav renders the effect through the manager and the back end's
// conversion and mix with the device paused: 0.1 s of 22050 Hz mono at
// 10000 is 0.1 s of 44100 Hz stereo at 10000 x 0.7507 (effects volume 75),
// from the first frame, ending within a device period of the effect's end.
TEST_F(SoundDiskTest, JxPlayRendersAWaveFile) {
    WAVE_SPEC spec;
    spec.frames = 2205;
    spec.dc = 10000;
    write_wave("dc.wav", spec);
    const std::string wav = dir->path + "/dc_out.wav";
    ASSERT_EQ(std::system((std::string(JX_PLAY) + " dc.wav --volume 75 --wav '" + wav + "' > /dev/null 2>&1").c_str()),
              0);
    const std::vector<int16_t> out = wave_samples(wav);
    ASSERT_GE(out.size(), 2u * 4410);
    EXPECT_LE(out.size(), 2u * (4410 + JX_AUDIO_DEVICE_FRAMES));
    EXPECT_NEAR(out[2 * 2205], 7507, 20);
    EXPECT_EQ(out[2 * 2205], out[2 * 2205 + 1]);
    EXPECT_NE(out[2 * 10], 0) << "the effect starts at once";
    EXPECT_EQ(out.back(), 0) << "silence after the effect";
}

// jxplay plays a file through the manager at the master volume asked for,
// and ends by itself; its exit codes tell a bad command line from a failure.
TEST_F(SoundDiskTest, JxPlay) {
    sox("-n -r 44100 -b 16 -c 1 tone.wav synth 0.2 sine 440 vol 0.8");
    std::string play = std::string(JX_PLAY) + " ";
    std::string quiet = " > /dev/null 2>&1";
    ASSERT_EQ(std::system((play + "tone.wav --volume 50 --loop 2" + quiet).c_str()), 0);
    std::string bytes;
    ASSERT_TRUE(jx_test_read_file(output, &bytes));
    std::vector<int16_t> out = samples_of(bytes);
    double ratio = double(peak(out)) / peak(wave_samples(dir->path + "/tone.wav"));
    EXPECT_NEAR(ratio, 0.5, 0.01);  // -602 hundredths of a decibel
    size_t heard = 0;
    for (size_t i = 0; i < out.size(); i += 2) heard += out[i] != 0;
    EXPECT_GT(heard, 2u * 8820 - 2u * JX_AUDIO_DEVICE_FRAMES);  // twice 0.2 s
    EXPECT_EQ(WEXITSTATUS(std::system((play + "missing.wav" + quiet).c_str())), 1);
    EXPECT_EQ(WEXITSTATUS(std::system((play + "tone.wav --volume 101" + quiet).c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(JX_PLAY) + quiet).c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((play + "--help" + quiet).c_str())), 0);
    set_env("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(WEXITSTATUS(std::system((play + "tone.wav" + quiet).c_str())), 1);
}
