// The stream: refusals, sources, tags, junk, end silence, looping and its
// guard, truncation, a Layer II header inside, resampling, 8-bit, volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "mp3/mp3_fixture.h"

namespace {

BYTES joined(const BYTES &a, const BYTES &b) {
    BYTES out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

const JX_SND_OUTPUT_FORMAT STEREO16 = mp3_format(16, 2, 44100);

// An ID3v2 tag whose body holds false frame syncs (as an embedded picture can).
BYTES id3v2_tag() {
    BYTES body(300, 0);
    for (size_t i = 0; i < body.size(); i += 4) body[i] = 0xFF, body[i + 1] = 0xFB, body[i + 2] = 0x90;
    // ID3v2 stores its size in 7-bit groups and without the 10 header bytes: 300 is 2 * 128 + 44,
    // so the last two bytes are 2 and 44 and the music starts at offset 310.
    BYTES tag = {'I', 'D', '3', 3, 0, 0, 0, 0, uint8_t(body.size() >> 7), uint8_t(body.size() & 127)};
    return joined(tag, body);
}

// An ID3v1 tag whose Latin-1 text holds byte pairs that pass the header check.
BYTES id3v1_tag() {
    BYTES tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    // The count of 15 is 6 bytes of text, 4 of false header and 5 of text; the literal's closing
    // zero is not copied.
    std::memcpy(tag.data() + 3, "Title \xFF\xFB\x90\x64 here", 15);
    // The last round starts at 124 and writes up to 126, inside the 128 bytes.
    for (size_t i = 40; i < 125; i += 4) tag[i] = 0xFF, tag[i + 1] = 0xFB, tag[i + 2] = 0x92;
    return tag;
}

// Brings up the error, list and memory modules for each test and decodes one fixture as the
// yardstick: music holds the file, plain its 16-bit stereo output. The check in TearDown makes
// each test a leak test too, so a test must close every stream it opens.
class Mp3Stream : public ::testing::Test {
protected:
    void SetUp() override {
        static JX_MODULE_CONFIG flags = {0};
        static JX_MEM_CONFIG config = {0, 0x400000};
        jx_error_init(&flags);
        jx_list_init(&flags);
        ASSERT_EQ(jx_mem_init(&config), 1);
        // Read after jx_mem_init and before the first stream, so what the modules hold themselves
        // does not count as a leak.
        used_at_start = jx_mem_get_used();
        music = read_bytes(mp3_fixture("music_44k_joint.mp3"));
        plain = decode_memory(music, STEREO16);
        // 216,576 bytes are 47 MP3 frames of 1,152 stereo samples at 4 bytes each. Later tests
        // take one frame, 4,608 bytes, off this size.
        ASSERT_EQ(plain.size(), 108288u * 2);
    }
    void TearDown() override {
        // The count has to be read while the memory module is still up; the modules then go down
        // in reverse order.
        EXPECT_EQ(jx_mem_get_used(), used_at_start) << "the stream left memory behind";
        jx_mem_deinit();
        jx_list_deinit();
        jx_error_deinit();
    }
    uint32_t used_at_start = 0;
    BYTES music, plain;
};

// Each case is opened from bytes, from a path, and from a path with JX_MP3_IN_MEMORY. The first
// three pair a good file with a bad output format, the others a bad file with a good format.
TEST_F(Mp3Stream, RefusesWhatItCannotPlayAndLeavesNothing) {
    struct CASE {
        const char *what;
        BYTES file;
        JX_SND_OUTPUT_FORMAT format;
    } cases[] = {
        {"12-bit output", music, mp3_format(12, 2, 44100)},
        {"three channels", music, mp3_format(16, 3, 44100)},
        {"rate 0", music, mp3_format(16, 2, 0)},
        {"MPEG 2.5", read_bytes(mp3_fixture("refuse_mpeg25.mp3")), STEREO16},
        {"free format", read_bytes(mp3_fixture("refuse_free_format.mp3")), STEREO16},
        {"Layer II", read_bytes(mp3_fixture("layer2.mp2")), STEREO16},
        {"empty", BYTES{}, STEREO16},
        {"junk", BYTES(5000, 0x5A), STEREO16},
        {"a run of 0xFF", BYTES(5000, 0xFF), STEREO16},
        {"tags only", joined(id3v2_tag(), id3v1_tag()), STEREO16},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jx_mp3_open_memory(c.file.data(), c.file.size(), 0, &c.format), nullptr);
        std::string path = std::filesystem::temp_directory_path() / "jx_mp3_refuse.mp3";
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        // An empty vector's data() may be null, so the empty case skips the write and leaves a
        // file of 0 bytes.
        if (!c.file.empty()) std::fwrite(c.file.data(), 1, c.file.size(), f);
        std::fclose(f);
        EXPECT_EQ(jx_mp3_open(path.c_str(), 0, &c.format), nullptr);
        EXPECT_EQ(jx_mp3_open(path.c_str(), JX_MP3_IN_MEMORY, &c.format), nullptr);
        std::remove(path.c_str());
        // Checked inside the loop so that a leak is reported under the name of the case that
        // caused it.
        EXPECT_EQ(jx_mem_get_used(), used_at_start);
    }
    EXPECT_EQ(jx_mp3_open("/nonexistent/x.mp3", 0, &STEREO16), nullptr);
}

// Seven bytes are no multiple of the 4-byte stereo sample, so calls end inside a sample and the
// next must resume there. A call for 100,000 bytes spans more than 21 MP3 frames.
TEST_F(Mp3Stream, FileAndMemorySourcesGiveTheSameOutput) {
    std::string path = mp3_fixture("music_44k_joint.mp3");
    EXPECT_EQ(decode_path(path, 0, STEREO16), plain);
    EXPECT_EQ(decode_path(path, JX_MP3_IN_MEMORY, STEREO16), plain);
    // Chunk sizes smaller and larger than a frame.
    EXPECT_EQ(decode_memory(music, STEREO16, 7), plain);
    EXPECT_EQ(decode_memory(music, STEREO16, 100000), plain);
}

TEST_F(Mp3Stream, TagsAreKeptOutOfTheDecodedData) {
    BYTES tagged = joined(joined(id3v2_tag(), music), id3v1_tag());
    std::string path = std::filesystem::temp_directory_path() / "jx_mp3_tagged.mp3";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(tagged.data(), 1, tagged.size(), f);
    std::fclose(f);
    for (uint32_t flags : {0u, uint32_t(JX_MP3_IN_MEMORY)}) {
        SCOPED_TRACE(flags);
        JX_MP3 *s = jx_mp3_open(path.c_str(), flags, &STEREO16);
        ASSERT_NE(s, nullptr);
        // The tag must come through byte for byte, false headers included.
        EXPECT_EQ(std::memcmp(s->tag, id3v1_tag().data(), JX_MP3_TAG_BYTES), 0);
        jx_mp3_close(s);
        // A false header decoded as a frame would change the length or the samples, so equality
        // covers both tags.
        EXPECT_EQ(decode_path(path, flags, STEREO16), plain);
    }
    std::remove(path.c_str());
    JX_MP3 *s = jx_mp3_open_memory(music.data(), music.size(), 0, &STEREO16);
    ASSERT_NE(s, nullptr);
    // Without an ID3v1 tag the field must read as zeros.
    for (uint8_t b : s->tag) ASSERT_EQ(b, 0);
    jx_mp3_close(s);
}

// An encoder's Info frame holds no audio: the file decodes as its twin without it.
TEST_F(Mp3Stream, AnInformationFrameGivesNoOutput) {
    BYTES twin = decode_memory(read_bytes(mp3_fixture("sine_m6_44k.mp3")), STEREO16);
    BYTES info = read_bytes(mp3_fixture("sine_m6_44k_info.mp3"));
    EXPECT_EQ(decode_memory(info, STEREO16), twin);
    JX_MP3 *s = jx_mp3_open_memory(info.data(), info.size(), JX_MP3_LOOP, &STEREO16);
    ASSERT_NE(s, nullptr);
    // Room for two passes: the second half starts where the rewind meets the Info frame again, and
    // it must be skipped there too.
    BYTES buffer(twin.size() * 2);
    jx_mp3_decode(s, buffer.data(), uint32_t(buffer.size()));
    EXPECT_TRUE(std::equal(twin.begin(), twin.end(), buffer.begin() + twin.size()));  // also after a rewind
    jx_mp3_close(s);
}

TEST_F(Mp3Stream, JunkBeforeTheFirstHeaderIsSkipped) {
    BYTES junk(777, 0x33);
    // These bytes show the sync bits at offset after offset but never a valid header, so the
    // search has to keep moving on.
    for (size_t i = 100; i < 300; i++) junk[i] = 0xFF;
    EXPECT_EQ(decode_memory(joined(junk, music), STEREO16), plain);
}

TEST_F(Mp3Stream, ALayerTwoHeaderEndsTheStream) {
    BYTES mixed = joined(music, read_bytes(mp3_fixture("layer2.mp2")));
    EXPECT_EQ(decode_memory(mixed, STEREO16), plain);
}

TEST_F(Mp3Stream, ATruncatedLastFrameIsNotDecoded) {
    BYTES cut(music.begin(), music.end() - 200);  // inside the last 418-byte frame
    BYTES pcm = decode_memory(cut, STEREO16);
    // Exactly one frame, 4,608 bytes, is missing, and everything before the cut must be unchanged.
    ASSERT_EQ(pcm.size(), plain.size() - 1152 * 4);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), plain.begin()));
}

TEST_F(Mp3Stream, TheEndIsSilenceFromThenOn) {
    for (uint32_t bits : {8u, 16u}) {
        SCOPED_TRACE(bits);
        JX_SND_OUTPUT_FORMAT f = mp3_format(bits, 2, 44100);
        JX_MP3 *s = jx_mp3_open_memory(music.data(), music.size(), 0, &f);
        ASSERT_NE(s, nullptr);
        uint32_t music_bytes = 108288 * 2 * bits / 8;
        // 0x77 is neither silence value, so a byte the decoder leaves unwritten fails the check.
        BYTES buffer(music_bytes + 5000, 0x77);
        EXPECT_EQ(jx_mp3_decode(s, buffer.data(), uint32_t(buffer.size())), 0);
        // 8-bit samples are unsigned with their middle at 128; 16-bit samples are signed around 0.
        uint8_t silence = bits == 8 ? 128 : 0;
        for (size_t i = music_bytes; i < buffer.size(); i++) ASSERT_EQ(buffer[i], silence) << i;
        std::fill(buffer.begin(), buffer.end(), 0x77);
        // A call made after the end must write silence again, over the fresh 0x77.
        EXPECT_EQ(jx_mp3_decode(s, buffer.data(), 1000), 0);
        for (size_t i = 0; i < 1000; i++) ASSERT_EQ(buffer[i], silence);
        jx_mp3_close(s);
    }
}

TEST_F(Mp3Stream, ALoopingStreamStartsAgainWithAClearedDecoder) {
    JX_MP3 *s = jx_mp3_open_memory(music.data(), music.size(), JX_MP3_LOOP, &STEREO16);
    ASSERT_NE(s, nullptr);
    // Three passes in a single call put both seams inside it. Each pass must equal plain from its
    // first sample, which fails if decoder state is carried over a seam.
    BYTES buffer(plain.size() * 3);
    // The buffer ends exactly where a pass ends, yet a looping stream still reports more to come.
    EXPECT_EQ(jx_mp3_decode(s, buffer.data(), uint32_t(buffer.size())), 1);
    for (int pass = 0; pass < 3; pass++)
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin() + pass * plain.size())) << pass;
    jx_mp3_close(s);
}

// A looping stream whose pass gives no output (every frame reaches back into
// a reservoir it never had) ends instead of rewinding for ever.
TEST_F(Mp3Stream, ALoopThatMakesNoProgressEnds) {
    BYTES start = read_bytes(mp3_fixture("startup_reaching_back.mp3"));
    BYTES one_frame(start.begin(), start.begin() + 417);
    for (uint32_t flags : {uint32_t(JX_MP3_LOOP), uint32_t(JX_MP3_LOOP | JX_MP3_IN_MEMORY)}) {
        JX_MP3 *s = jx_mp3_open_memory(one_frame.data(), one_frame.size(), flags, &STEREO16);
        // The header is valid, so the open succeeds; the lack of earlier data shows only in
        // decoding.
        ASSERT_NE(s, nullptr);
        BYTES buffer(20000, 0x77);
        // Without the guard this call would hang rather than fail a check.
        EXPECT_EQ(jx_mp3_decode(s, buffer.data(), uint32_t(buffer.size())), 0);
        for (uint8_t b : buffer) ASSERT_EQ(b, 0);
        EXPECT_EQ(jx_mp3_decode(s, buffer.data(), 100), 0);
        jx_mp3_close(s);
    }
}

TEST_F(Mp3Stream, AFrameReachingBackPastTheStartGivesNoOutput) {
    BYTES patched = read_bytes(mp3_fixture("startup_reaching_back.mp3"));
    BYTES pcm = decode_memory(patched, STEREO16);
    // One frame of output is missing: the stream drops the frame it cannot complete, puts no
    // silence in its place and carries on with the next.
    EXPECT_EQ(pcm.size(), plain.size() - 1152 * 4);
}

TEST_F(Mp3Stream, ResamplingTakesTheNearestEarlierFrameAndCarriesOver) {
    struct CASE {
        const char *fixture;
        uint32_t out_rate;
    } cases[] = {
        {"music_22k.mp3", 44100}, {"music_48k.mp3", 44100}, {"music_16k.mp3", 22050}, {"music_44k_joint.mp3", 11025}};
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.fixture);
        BYTES file = read_bytes(mp3_fixture(c.fixture));
        uint32_t rate, channels;
        stream_shape(file, &rate, &channels);
        // At the stream's own rate each frame is taken once, so this is the source the model picks
        // from.
        SAMPLES native = as_samples(decode_memory(file, mp3_format(16, 2, rate)));
        SAMPLES resampled = as_samples(decode_memory(file, mp3_format(16, 2, c.out_rate)));
        // The model: one 16.16 position over the whole stream.
        uint32_t step = uint32_t((uint64_t(rate) << 16) / c.out_rate);
        SAMPLES expect;
        size_t granules = native.size() / 2 / 576;
        uint32_t p = 0;
        for (size_t g = 0; g < granules; g++) {
            // p is the place in this granule; its upper 16 bits pick the frame and the fraction is
            // dropped, never interpolated. From 48,000 to 44,100 the step is 71,331, so the first
            // granule gives 530 frames and leaves p at 37,805,430.
            for (; p < 576u * 65536u; p += step) {
                size_t frame = g * 576 + (p >> 16);
                expect.push_back(native[2 * frame]);
                expect.push_back(native[2 * frame + 1]);
            }
            // Taking off one granule, 37,748,736, keeps the remainder: in that example the next
            // granule starts at 56,694, still in frame 0. Setting p to 0 would shift the later
            // picks.
            p -= 576u * 65536u;
        }
        EXPECT_EQ(resampled, expect);
        // At double rate the step is 32,768, so each source frame comes out twice. A granule then
        // gives exactly 1,152 frames and the pairs stay aligned.
        if (rate * 2 == c.out_rate) {
            for (size_t i = 0; i + 3 < resampled.size(); i += 4) ASSERT_EQ(resampled[i], resampled[i + 2]);
        }
    }
}

TEST_F(Mp3Stream, EightBitOutputIsTheTop8BitsOffsetBy128) {
    SAMPLES wide = as_samples(plain);
    BYTES narrow = decode_memory(music, mp3_format(8, 2, 44100));
    ASSERT_EQ(narrow.size(), wide.size());
    // -32,768 becomes 0, 0 becomes 128 and 32,767 becomes 255. One byte per sample makes the two
    // sizes equal.
    for (size_t i = 0; i < wide.size(); i++) ASSERT_EQ(narrow[i], uint8_t((wide[i] + 32768) >> 8)) << i;
}

TEST_F(Mp3Stream, VolumeIsClampedAndScales) {
    struct CASE {
        int32_t volume;
        double ratio;
    } cases[] = {{-1, 0.0}, {-2, 0.0}, {0, 0.0}, {50, 0.5}, {100, 1.0}, {150, 1.0}};
    SAMPLES full = as_samples(plain);
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.volume);
        JX_MP3 *s = jx_mp3_open_memory(music.data(), music.size(), 0, &STEREO16);
        ASSERT_NE(s, nullptr);
        // Set before the first decode, so the volume holds for the whole output: values below 0
        // act as 0, and 150 acts as 100.
        jx_mp3_set_volume(s, c.volume);
        BYTES buffer(plain.size());
        jx_mp3_decode(s, buffer.data(), uint32_t(buffer.size()));
        jx_mp3_close(s);
        SAMPLES got = as_samples(buffer);
        // The odd stride of 97 visits left and right samples in turn.
        for (size_t i = 0; i < got.size(); i += 97) ASSERT_NEAR(got[i], full[i] * c.ratio, 1.0) << i;
    }
    // Both calls must accept a null stream; stream_shape relies on that when its open fails.
    jx_mp3_set_volume(nullptr, 50);
    jx_mp3_close(nullptr);
}

TEST_F(Mp3Stream, MonoOutputIsTheStereoAverage) {
    for (const char *name : {"music_44k_joint.mp3", "music_44k_stereo.mp3", "music_22k.mp3"}) {
        SCOPED_TRACE(name);
        BYTES file = read_bytes(mp3_fixture(name));
        uint32_t rate, channels;
        stream_shape(file, &rate, &channels);
        SAMPLES stereo = as_samples(decode_memory(file, mp3_format(16, 2, rate)));
        SAMPLES mono = as_samples(decode_memory(file, mp3_format(16, 1, rate)));
        ASSERT_EQ(mono.size() * 2, stereo.size());
        // The tolerance of 1 leaves room for rounding: a pair of 100 and 51 averages 75.5, and
        // both 75 and 76 pass.
        for (size_t i = 0; i < mono.size(); i++)
            ASSERT_NEAR(mono[i], (stereo[2 * i] + stereo[2 * i + 1]) / 2.0, 1.0) << i;
    }
    // A mono stream on stereo output: both sides equal.
    BYTES file = read_bytes(mp3_fixture("mono_44k_clicks.mp3"));
    SAMPLES both = as_samples(decode_memory(file, STEREO16));
    SAMPLES one = as_samples(decode_memory(file, mp3_format(16, 1, 44100)));
    ASSERT_EQ(both.size(), one.size() * 2);
    // No averaging takes place here, so the samples must match exactly.
    for (size_t i = 0; i < one.size(); i++) ASSERT_TRUE(both[2 * i] == one[i] && both[2 * i + 1] == one[i]) << i;
}

}  // namespace
