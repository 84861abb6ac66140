// Music tracks on the fake audio device: the refill's segment table, the
// state machine, two tracks played by their own ids, loads and their
// messages, the same for MP3 tracks, and two threads at once (main-thread calls, the timer's
// refills moving the device's cursor).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mp3.h"
#include "engine/sound/jx_music.h"
#include "engine/sound/snd_internal.h"
#include "music/s3m_writer.h"
#include "sound/sound_fixture.h"

namespace {

class TracksTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        jx_music_install();
        ASSERT_EQ(start_sound(), 1);
        message(WM_ACTIVATE, 1);
        write_song("a.s3m", 0x40);
        write_song("b.S3M", 0x50);
    }
    void TearDown() override {
        jx_snd_deinit();
        SoundTest::TearDown();
    }
    void write_song(const char *name, int note) {
        S3M_SONG s;
        s.samples.push_back(s3m_sine_sample(32, 64, true));
        s.orders = {0};
        s.patterns = {{{.row = 0, .channel = 0, .note = note, .instrument = 1}}};
        const std::vector<uint8_t> bytes = s3m_write(s);
        ASSERT_TRUE(jx_test_write_file(".", name, std::string(bytes.begin(), bytes.end())));
    }
    // An MP3 fixture copied into the current folder; its bytes.
    std::string copy_mp3(const char *fixture, const char *name) {
        std::ifstream in(std::string(JX_SOURCE_DIR) + "/tests/mp3/data/" + fixture, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(jx_test_write_file(".", name, bytes));
        return bytes;
    }
    // What the stream itself makes from the start, looping, at `volume`.
    std::vector<uint8_t> mp3_reference(const std::string &file, uint32_t bytes, int32_t volume = 100) {
        JX_MP3 *s = jx_mp3_open_memory(reinterpret_cast<const uint8_t *>(file.data()), file.size(), JX_MP3_LOOP,
                                       jx_snd_output_format());
        std::vector<uint8_t> out(bytes);
        if (s) {
            jx_mp3_set_volume(s, volume);
            jx_mp3_decode(s, out.data(), bytes);
        }
        jx_mp3_close(s);
        return out;
    }
    std::vector<uint8_t> stream_bytes(uint32_t from, uint32_t bytes) {
        return std::vector<uint8_t>(stream()->data + from, stream()->data + from + bytes);
    }
    JX_AUDIO_FAKE_BUFFER *stream() { return jx_plat_audio_fake_buffer(jx_snd_stream_buffer()); }
    uint32_t seg() { return jx_snd_segment_bytes(); }
    bool silent(uint32_t from, uint32_t bytes) {
        for (uint32_t i = from; i < from + bytes; i++)
            if (stream()->data[i] != 0) return false;
        return true;
    }
};

TEST_F(TracksTest, RefillWritesTheSegmentsTheCursorPassed) {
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

TEST_F(TracksTest, StateMachine) {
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

TEST_F(TracksTest, LoadsAndTheirMessages) {
    EXPECT_EQ(jx_snd_music_load("missing.s3m"), 0);
    EXPECT_TRUE(alerted("File not found missing.s3m", "Error"));
    ASSERT_TRUE(jx_test_write_file(".", "x.txt", "text"));
    EXPECT_EQ(jx_snd_music_load("x.txt"), 0);
    ASSERT_TRUE(jx_test_write_file(".", "broken.s3m", "not a module"));
    EXPECT_EQ(jx_snd_music_load("broken.s3m"), 0);
    EXPECT_TRUE(alerted("Could not load broken.s3m", "Error"));
    // Ten loads fill the list and grow it to twenty.
    for (int i = 0; i < 10; i++) EXPECT_EQ(jx_snd_music_load("a.s3m"), i + 1);
    EXPECT_EQ(jx_snd_music_capacity(), 20u);
}

// The MP3 track's stream is the stream's own looping output, second after
// second: the priming, the refill's segments, a resume after a pause (which
// goes on where the stream was), and a volume change.
TEST_F(TracksTest, Mp3TrackRefillsFromTheStream) {
    const std::string file = copy_mp3("music_44k_stereo.mp3", "m.MP3");
    jx_snd_music_set_volume(100);
    const int32_t id = jx_snd_music_load("m.MP3");
    ASSERT_EQ(id, 1);
    const uint32_t second = jx_snd_stream_bytes();
    const std::vector<uint8_t> ref = mp3_reference(file, 4 * second);
    ASSERT_EQ(jx_snd_music_play(id), 1);
    EXPECT_EQ(music_playing.load(), 1);
    EXPECT_EQ(stream_bytes(0, second), std::vector<uint8_t>(ref.begin(), ref.begin() + second));
    // Cursor in segment 8: segments 0..7 carry the second second; then the
    // wrap writes 8 and 9, then 0 and 1.
    uint32_t made = second;
    struct ROW {
        uint32_t cursor_segment, first, count, next_after;
    };
    for (const ROW &r : {ROW{8, 0, 8, 8}, ROW{2, 8, 2, 0}, ROW{2, 0, 2, 2}, ROW{2, 0, 0, 2}}) {
        stream()->position = r.cursor_segment * seg() + 5;
        std::fill(stream()->data, stream()->data + second, 0);
        EXPECT_EQ(jx_snd_music_update(id), 1);
        EXPECT_EQ(jx_music_next_segment(), r.next_after);
        const uint32_t n = r.count * seg();
        EXPECT_EQ(stream_bytes(r.first * seg(), n), std::vector<uint8_t>(ref.begin() + made, ref.begin() + made + n))
            << "segment " << r.first;
        if (r.count == 0) {
            EXPECT_TRUE(silent(0, second));
        }
        made += n;
    }
    // Pause loops silence; resume primes the next second of the same stream.
    EXPECT_EQ(jx_snd_music_pause(id, 1), 1);
    EXPECT_TRUE(silent(0, second));
    EXPECT_EQ(jx_snd_music_current(), id);
    EXPECT_EQ(jx_snd_music_pause(id, 0), 1);
    EXPECT_EQ(stream_bytes(0, second), std::vector<uint8_t>(ref.begin() + made, ref.begin() + made + second));
    EXPECT_EQ(jx_music_next_segment(), 0u);
    // Volume 0 reaches the stream: after what it had converted already (at
    // most one frame, well inside the first segment) the refill is silent.
    jx_snd_music_set_volume(0);
    stream()->position = 3 * seg();
    EXPECT_EQ(jx_snd_music_update(id), 1);
    EXPECT_FALSE(silent(0, seg()));
    EXPECT_TRUE(silent(seg(), 2 * seg()));
    EXPECT_EQ(jx_snd_music_stop(id), 1);
    EXPECT_EQ(jx_snd_music_current(), 0);
    EXPECT_EQ(music_playing.load(), 0);
    EXPECT_TRUE(silent(0, second));
    EXPECT_EQ(jx_snd_music_update(id), 0);
    // Played again, the stopped track starts from its start.
    jx_snd_music_set_volume(100);
    ASSERT_EQ(jx_snd_music_play(id), 1);
    EXPECT_EQ(stream_bytes(0, second), std::vector<uint8_t>(ref.begin(), ref.begin() + second));
    EXPECT_EQ(jx_snd_music_free(id), 1);
    // The entry is free again.
    EXPECT_EQ(jx_snd_music_load("m.MP3"), id);
}

TEST_F(TracksTest, Mp3AndModuleTracksPlayByTheirOwnIds) {
    const std::string file = copy_mp3("music_44k_joint.mp3", "m.mp3");
    jx_snd_music_set_volume(100);
    const int32_t song = jx_snd_music_load("a.s3m"), mp3 = jx_snd_music_load("m.mp3");
    ASSERT_EQ(song, 1);
    ASSERT_EQ(mp3, 2);
    const uint32_t second = jx_snd_stream_bytes();
    const std::vector<uint8_t> ref = mp3_reference(file, second);
    ASSERT_EQ(jx_snd_music_play(song), 1);
    const std::vector<uint8_t> module = stream_bytes(0, second);
    EXPECT_NE(module, ref);
    // Stopping the module with the MP3's id silences it all the same.
    EXPECT_EQ(jx_snd_music_stop(mp3), 1);
    ASSERT_EQ(jx_snd_music_play(mp3), 1);
    EXPECT_EQ(stream_bytes(0, second), ref);
    // Freeing the current MP3 track stops it; the module plays its song.
    EXPECT_EQ(jx_snd_music_free(mp3), 1);
    EXPECT_EQ(jx_snd_music_current(), 0);
    ASSERT_EQ(jx_snd_music_play(song), 1);
    EXPECT_EQ(stream_bytes(0, second), module);
    EXPECT_EQ(jx_snd_music_free(song), 1);
}

TEST_F(TracksTest, Mp3LoadsThatFail) {
    ASSERT_TRUE(jx_test_write_file(".", "text.mp3", "no frames in here"));
    copy_mp3("layer2.mp2", "layer2.mp3");
    copy_mp3("refuse_mpeg25.mp3", "mpeg25.mp3");
    for (const char *name : {"text.mp3", "layer2.mp3", "mpeg25.mp3"}) {
        EXPECT_EQ(jx_snd_music_load(name), 0) << name;
        EXPECT_TRUE(alerted(std::string("Could not load ") + name, "Error")) << name;
    }
    EXPECT_EQ(jx_snd_music_load("gone.mp3"), 0);
    EXPECT_TRUE(alerted("File not found gone.mp3", "Error"));
    // ".s3m" is looked for first: the song is no MP3, yet it loads.
    write_song("both.mp3.s3m", 0x40);
    EXPECT_EQ(jx_snd_music_load("both.mp3.s3m"), 1);
}

TEST_F(TracksTest, ThreeThreadsStayConsistent) {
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
    // Module songs and MP3 tracks in turn.
    copy_mp3("music_44k_joint.mp3", "m.mp3");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (uint32_t round = 0; std::chrono::steady_clock::now() < end; round++) {
        const int32_t track = jx_snd_music_load(round % 2 ? "m.mp3" : "a.s3m");
        ASSERT_NE(track, 0);
        id.store(track);
        jx_snd_music_play(track);
        jx_snd_music_set_volume(int32_t(round % 101));
        jx_snd_music_toggle();
        jx_snd_music_toggle();
        jx_snd_music_stop(track);
        jx_snd_music_free(track);
    }
    done.store(true);
    timer.join();
}

}  // namespace
