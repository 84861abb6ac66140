// Music tracks on the fake audio device: the refill's segment table, the
// state machine, two tracks played by their own ids, loads and their
// messages, and two threads at once (main-thread calls, the timer's
// refills moving the device's cursor).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_music.h"
#include "engine/sound/snd_internal.h"
#include "music/s3m_writer.h"
#include "sound/sound_fixture.h"

namespace {

class TracksTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        jx_music_install();
        ASSERT_EQ(start_sound(), 1);
        message(WM_ACTIVATE, 1);
        write_song("a.s3m", 0x40);
        write_song("b.S3M", 0x50);
    }
    void TearDown() override
    {
        jx_snd_deinit();
        SoundTest::TearDown();
    }
    void write_song(const char *name, int note)
    {
        S3M_SONG s;
        s.samples.push_back(s3m_sine_sample(32, 64, true));
        s.orders = {0};
        s.patterns = {{{.row = 0, .channel = 0, .note = note, .instrument = 1}}};
        const std::vector<uint8_t> bytes = s3m_write(s);
        ASSERT_TRUE(jx_test_write_file(".", name, std::string(bytes.begin(), bytes.end())));
    }
    JX_AUDIO_FAKE_BUFFER *stream() { return jx_plat_audio_fake_buffer(jx_snd_stream_buffer()); }
    uint32_t seg() { return jx_snd_segment_bytes(); }
    bool silent(uint32_t from, uint32_t bytes)
    {
        for (uint32_t i = from; i < from + bytes; i++)
            if (stream()->data[i] != 0)
                return false;
        return true;
    }
};

TEST_F(TracksTest, RefillWritesTheSegmentsTheCursorPassed)
{
    const int32_t id = jx_snd_music_load("a.s3m");
    ASSERT_EQ(id, 1);
    ASSERT_EQ(jx_snd_music_play(id), 1);
    EXPECT_FALSE(silent(0, jx_snd_stream_bytes()));
    EXPECT_EQ(jx_music_next_segment(), 0u);
    struct ROW {
        uint32_t cursor_segment;
        uint32_t next_after;
    };
    // From 0: to 8 (segments 0..7), to 2 after the wrap (8, 9), then 0, 1.
    for (const ROW &r : {ROW{8, 8}, ROW{2, 0}, ROW{2, 2}, ROW{2, 2}}) {
        stream()->position = r.cursor_segment * seg() + 5;
        std::fill(stream()->data, stream()->data + jx_snd_stream_bytes(), 0);
        EXPECT_EQ(jx_snd_music_update(id), 1);
        EXPECT_EQ(jx_music_next_segment(), r.next_after);
    }
    // The cursor in the segment refilled last: nothing is written.
    EXPECT_TRUE(silent(0, jx_snd_stream_bytes()));
    // A failing cursor query skips the refill.
    jx_plat_audio_fake_fail("get_position");
    EXPECT_EQ(jx_snd_music_update(id), 0);
}

TEST_F(TracksTest, StateMachine)
{
    const int32_t a = jx_snd_music_load("a.s3m"), b = jx_snd_music_load("b.S3M");
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    EXPECT_EQ(jx_snd_music_play(0), 0);
    EXPECT_EQ(jx_snd_music_play(99), 0);
    ASSERT_EQ(jx_snd_music_play(a), 1);
    EXPECT_EQ(music_playing.load(), 1);
    // A second play is refused while a track is current.
    EXPECT_EQ(jx_snd_music_play(b), 0);
    EXPECT_EQ(jx_snd_music_current(), a);
    // Pause writes silence, resume renders again.
    EXPECT_EQ(jx_snd_music_pause(a, 1), 1);
    EXPECT_TRUE(silent(0, jx_snd_stream_bytes()));
    EXPECT_EQ(jx_snd_music_pause(a, 0), 1);
    EXPECT_FALSE(silent(0, jx_snd_stream_bytes()));
    EXPECT_EQ(jx_snd_music_stop(a), 1);
    EXPECT_EQ(jx_snd_music_current(), 0);
    EXPECT_EQ(music_playing.load(), 0);
    EXPECT_TRUE(silent(0, jx_snd_stream_bytes()));
    EXPECT_EQ(jx_snd_music_stop(a), 0);
    // The older id plays its own song (C-5 and C-6 differ in the stream).
    ASSERT_EQ(jx_snd_music_play(b), 1);
    std::vector<uint8_t> second(stream()->data, stream()->data + seg());
    jx_snd_music_stop(b);
    ASSERT_EQ(jx_snd_music_play(a), 1);
    std::vector<uint8_t> first(stream()->data, stream()->data + seg());
    EXPECT_NE(first, second);
    // Freeing the current track stops it; the other stays playable.
    EXPECT_EQ(jx_snd_music_free(a), 1);
    EXPECT_EQ(jx_snd_music_current(), 0);
    ASSERT_EQ(jx_snd_music_play(b), 1);
    EXPECT_EQ(std::vector<uint8_t>(stream()->data, stream()->data + seg()), second);
    EXPECT_EQ(jx_snd_music_free(b), 1);
}

TEST_F(TracksTest, LoadsAndTheirMessages)
{
    EXPECT_EQ(jx_snd_music_load("missing.s3m"), 0);
    EXPECT_TRUE(alerted("File not found missing.s3m", "Error"));
    ASSERT_TRUE(jx_test_write_file(".", "x.txt", "text"));
    EXPECT_EQ(jx_snd_music_load("x.txt"), 0);
    ASSERT_TRUE(jx_test_write_file(".", "broken.s3m", "not a module"));
    EXPECT_EQ(jx_snd_music_load("broken.s3m"), 0);
    EXPECT_TRUE(alerted("Could not load broken.s3m", "Error"));
    // Ten loads fill the list and grow it to twenty.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(jx_snd_music_load("a.s3m"), i + 1);
    EXPECT_EQ(jx_snd_music_capacity(), 20u);
}

TEST_F(TracksTest, ThreeThreadsStayConsistent)
{
    std::atomic<bool> done{false};
    std::atomic<int32_t> id{0};
    // The fake device has no lock of its own: its cursor moves under the
    // music lock, between the timer's refills.
    std::thread timer([&] {
        while (!done.load()) {
            {
                std::lock_guard<std::timed_mutex> hold(snd_music_lock());
                jx_plat_audio_fake_advance(jx_snd_stream_buffer(), 441 * 4);
            }
            jx_snd_music_update(id.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        const int32_t track = jx_snd_music_load("a.s3m");
        ASSERT_NE(track, 0);
        id.store(track);
        jx_snd_music_play(track);
        jx_snd_music_toggle();
        jx_snd_music_toggle();
        jx_snd_music_stop(track);
        jx_snd_music_free(track);
    }
    done.store(true);
    timer.join();
}

}  // namespace
