// Sound effects on the fake device: the WAVE reader, loading, the list,
// volumes, play, stop, status and free.
#include <gtest/gtest.h>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_io_internal.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_mem_debug.h"
#include "sound/sound_fixture.h"

namespace {

// A four-byte zero body, well formed in itself, so a refusal comes from where the chunk stands and
// not from damage in it.
std::string fact_chunk() { return riff_chunk("fact", std::string(4, '\0')); }
// The body is the INFO list type followed by an ISFT entry whose size field is zero, twelve bytes
// in all.
std::string list_chunk() { return riff_chunk("LIST", "INFOISFT" + std::string(4, '\0')); }

// Takes its string by value, so the shared valid image stays intact from row to row. It overwrites
// exactly as many bytes as it is given, which keeps the length and every later offset unchanged.
// An offset beyond the end makes std::string throw.
std::string replace_at(std::string bytes, size_t at, const std::string &with) {
    return bytes.replace(at, with.size(), with);
}

// Runs the reader over an in-memory image. The memory record points into the caller's bytes and
// the source is built on that record, so neither may be used after the return. The info starts
// zeroed, so a field the reader leaves alone reads as 0.
JX_WAVE_INFO read_head(const std::string &bytes, int32_t *code) {
    JX_WAVE_MEMORY memory{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 0};
    JX_WAVE_SOURCE source = jx_wave_memory_source(&memory);
    JX_WAVE_INFO info{};
    *code = jx_wave_read_head(&source, &info);
    return info;
}

}  // namespace

TEST(WaveReader, Table) {
    // One byte per frame makes 1103 data bytes, an odd count that must come through unchanged. The
    // stereo spec has four bytes per frame, so 4410 frames make 17640.
    WAVE_SPEC mono8{.tag = 1, .channels = 1, .bits = 8, .rate = 11025, .frames = 1103};
    WAVE_SPEC stereo16{.tag = 1, .channels = 2, .bits = 16, .rate = 44100, .frames = 4410};
    WAVE_SPEC fmt18 = stereo16;
    fmt18.fmt_size = 18;
    // The truncations and patches below rely on this layout: RIFF id at 0, form type at 8, fmt
    // size at 16, fmt body at 20, data id at 36 and its size at 40. Cutting at 20 leaves a fmt
    // header without a body, and cutting at 40 leaves a data id without a size. The patched fmt
    // size is 0xFFFFFFF8; added to 20 in 32 bits it would wrap to 12, back inside the file, yet
    // the expected result is a refusal.
    std::string valid = make_wave(stereo16);
    struct ROW {
        const char *name;
        std::string bytes;
        // The code tells how far the reader got: 20 for the RIFF id, 21 for the form type or a
        // first chunk other than fmt, 22 for the fmt chunk, 23 for what follows it.
        int32_t code;
        // Compared only for accepted files. With four-byte frames a stated size of 39 holds nine
        // whole frames, so 36 is expected.
        uint32_t data_size;
    } rows[] = {
        {"8-bit mono 11025", make_wave(mono8), 0, 1103},
        {"16-bit stereo 44100", valid, 0, 17640},
        {"fmt of 18 bytes", make_wave(fmt18), 0, 17640},
        {"an odd data size is cut to whole frames",
         make_wave(WAVE_SPEC{.channels = 2, .frames = 10, .data_size = 39}) + "x", 0, 36},
        {"RIFX", replace_at(valid, 0, "RIFX"), 20, 0},
        {"garbage", std::string(64, 'g'), 20, 0},
        {"empty", "", 20, 0},
        {"shorter than its head", valid.substr(0, 10), 21, 0},
        {"RIFF but not WAVE", replace_at(valid, 8, "AVI "), 21, 0},
        {"LIST before fmt", make_wave(WAVE_SPEC{.before_fmt = list_chunk()}), 21, 0},
        {"ms-adpcm", make_wave(WAVE_SPEC{.tag = 2}), 22, 0},
        {"extensible", make_wave(WAVE_SPEC{.tag = 0xFFFE}), 22, 0},
        {"fmt cut short", valid.substr(0, 20), 22, 0},
        {"LIST between fmt and data", make_wave(WAVE_SPEC{.before_data = list_chunk()}), 23, 0},
        {"fact between fmt and data", make_wave(WAVE_SPEC{.before_data = fact_chunk()}), 23, 0},
        {"data size beyond the file", make_wave(WAVE_SPEC{.frames = 10, .data_size = 21}), 23, 0},
        {"data size 0", make_wave(WAVE_SPEC{.data_size = 0}), 23, 0},
        {"less than one frame", make_wave(WAVE_SPEC{.channels = 2, .frames = 1, .data_size = 3}), 23, 0},
        {"no data chunk header", valid.substr(0, 40), 23, 0},
        {"fmt size near 4 GB", replace_at(valid, 16, std::string("\xF8\xFF\xFF\xFF", 4)), 23, 0},
    };
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.name);
        // Starts at a value no row expects, so a reader that forgets to write its result fails the
        // row.
        int32_t code = -1;
        JX_WAVE_INFO info = read_head(r.bytes, &code);
        EXPECT_EQ(code, r.code);
        if (r.code == 0) {
            EXPECT_EQ(info.data_size, r.data_size);
        }
    }
    // The fuzz target's seeds, made by sox (tests/sound/data/README.md).
    struct SEED {
        const char *file;
        int32_t code;
        uint16_t bits, channels;
    } seeds[] = {{"mono8.wav", 0, 8, 1}, {"stereo16.wav", 0, 16, 2}, {"mono16.wav", 0, 16, 1}, {"adpcm.wav", 22, 4, 1}};
    for (const SEED &s : seeds) {
        SCOPED_TRACE(s.file);
        std::string bytes;
        // An unreadable seed ends the whole test here, before an empty string could be judged as a
        // wave file.
        ASSERT_TRUE(jx_test_read_file(std::string(JX_SOURCE_DIR) + "/tests/sound/data/" + s.file, &bytes));
        int32_t code = -1;
        JX_WAVE_INFO info = read_head(bytes, &code);
        EXPECT_EQ(code, s.code);
        // Checked for the refused seed as well: adpcm.wav must report 4 bits and one channel along
        // with code 22, so the format fields have to be filled in before the tag is rejected.
        EXPECT_EQ(info.bits, s.bits);
        EXPECT_EQ(info.channels, s.channels);
    }
    int32_t code = -1;
    JX_WAVE_INFO info = read_head(make_wave(mono8), &code);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.rate, 11025u);
    EXPECT_EQ(info.block_align, 1);
    // 12 bytes of RIFF head, 8 of fmt header, 16 of fmt body and 8 of data header put the first
    // sample at 44.
    EXPECT_EQ(info.data_offset, 44u);
}

// Every refused file: load returns 0, the reader's report, no block and no
// file left behind.
TEST_F(SoundTest, RefusedFilesLeaveNothing) {
    sound.debug = 1;  // every report is shown, so the reader's own is seen
    ASSERT_EQ(start_sound(), 1);
    struct ROW {
        const char *name;
        std::string bytes;  // empty: no file
        const char *report;
        // The code left when the load returns. A file that cannot be opened or that the reader
        // refuses ends in 11, whatever the reader's own code was. The rows with 14 pass the reader
        // and fail when their buffer is created. In mono0.wav the two bytes at 22 are the channel
        // count, with the block align set to 2 so that it is not zero as well.
        int32_t last_code;
    } rows[] = {
        {"missing.wav", "", "Could not open wave file", 11},
        {"rifx.wav", replace_at(make_wave(WAVE_SPEC{}), 0, "RIFX"), "This file is not in RIFF format", 11},
        {"avi.wav", replace_at(make_wave(WAVE_SPEC{}), 8, "AVI "), "This file is not on WAVE format", 11},
        {"adpcm.wav", make_wave(WAVE_SPEC{.tag = 2}), "This file is not in MicroSoft PCM format", 11},
        {"fact.wav", make_wave(WAVE_SPEC{.before_data = fact_chunk()}), "This file contains an invalid data chunk", 11},
        {"long.wav", make_wave(WAVE_SPEC{.frames = 10, .data_size = 4000}), "This file contains an invalid data chunk",
         11},
        {"mono0.wav", replace_at(make_wave(WAVE_SPEC{.block_align = 2}), 22, std::string(2, '\0')),
         "Could not create secondary buffer", 14},
        {"bits12.wav", make_wave(WAVE_SPEC{.bits = 12, .block_align = 2}), "Could not create secondary buffer", 14},
        {"align0.wav", make_wave(WAVE_SPEC{.block_align = 0}), "Could not create secondary buffer", 14},
        {"rate0.wav", make_wave(WAVE_SPEC{.rate = 0}), "Could not create secondary buffer", 14},
        {"rate.wav", make_wave(WAVE_SPEC{.rate = 400000}), "Could not create secondary buffer", 14},
    };
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.name);
        // The missing.wav row skips the write, so its load meets a name that does not exist.
        if (!r.bytes.empty()) {
            ASSERT_TRUE(jx_test_write_file(dir->path, r.name, r.bytes));
        }
        boxes->messages.clear();
        // Taken after the file is written and just before the load, so the comparison covers the
        // load alone.
        int32_t live = live_blocks();
        EXPECT_EQ(jx_snd_effect_load(r.name), nullptr);
        EXPECT_EQ(live_blocks(), live);
        EXPECT_EQ(g_error_code, r.last_code);
        // The report may be any one of the messages shown, since a refusal can raise more than
        // one. Reports about the file must also contain its name; the buffer report, code 14, is
        // not held to that.
        bool seen = false;
        for (const JX_RECORDED_MESSAGE &m : boxes->messages)
            seen |= m.text.find(r.report) != std::string::npos &&
                    (r.last_code == 14 || m.text.find(r.name) != std::string::npos);
        EXPECT_TRUE(seen);
        EXPECT_EQ(jx_snd_effect_count(), 0u);
        EXPECT_EQ(g_io.files->count, 0u);
    }
    // Only the stream buffer is alive: nothing uploaded was kept.
    int alive = 0;
    for (const JX_AUDIO_FAKE_BUFFER &b : jx_plat_audio_fake()->buffers) alive += b.alive;
    EXPECT_EQ(alive, 1);
}

// The upload's own steps failing, each leaving nothing behind.
TEST_F(SoundTest, UploadFailures) {
    // Start comes before any fault is armed, because the stream buffer is made through the create
    // step too and would take the fault meant for the effect.
    ASSERT_EQ(start_sound(), 1);
    write_wave("a.wav", WAVE_SPEC{});
    // The steps in upload order. A failed lock or unlock comes after the buffer exists, so the
    // load has to release that buffer as well as its own memory.
    struct ROW {
        const char *step;
        int32_t code;
    } rows[] = {{"create", 14}, {"lock", 13}, {"unlock", 12}};
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.step);
        jx_plat_audio_fake_fail(r.step);
        int32_t live = live_blocks();
        EXPECT_EQ(jx_snd_effect_load("a.wav"), nullptr);
        EXPECT_EQ(g_error_code, r.code);
        EXPECT_EQ(live_blocks(), live);
        int alive = 0;
        // Released buffers stay in the fake's list with their alive flag cleared, so the sum
        // counts the living ones: the stream buffer and nothing from the failed load.
        for (const JX_AUDIO_FAKE_BUFFER &b : jx_plat_audio_fake()->buffers) alive += b.alive;
        EXPECT_EQ(alive, 1);
    }
}

TEST_F(SoundTest, LoadUploadsTheFileUnconverted) {
    ASSERT_EQ(start_sound(), 1);
    // Eight-bit samples are unsigned around 128, so an offset of -20 is stored as 108. Fifty
    // one-byte frames give 50 bytes, and checking the first and the last catches a short copy.
    write_wave("m8.wav", WAVE_SPEC{.channels = 1, .bits = 8, .rate = 11025, .frames = 50, .dc = -20});
    JX_SOUND *a = jx_snd_effect_load("m8.wav");
    ASSERT_NE(a, nullptr);
    JX_AUDIO_FAKE_BUFFER *b = fake(a);
    EXPECT_EQ(b->kind, JX_AUDIO_BUFFER_STATIC);
    EXPECT_EQ(b->format.rate, 11025u);
    EXPECT_EQ(b->format.bits, 8);
    ASSERT_EQ(b->bytes, 50u);
    EXPECT_EQ(b->data[0], 108);
    EXPECT_EQ(b->data[49], 108);
    EXPECT_EQ(a->data, nullptr);  // held only until the upload
    EXPECT_STREQ(a->name, "m8.wav");
    EXPECT_EQ(jx_snd_effect_free(a), 1);
}

TEST_F(SoundTest, VolumeTable) {
    // The two percentages multiply, and the result is attenuation in hundredths of a decibel, 2000
    // * log10(share), cut toward zero. 75 x 100 gives 0.75 and -249.9, so -249; 50 x 50 gives
    // 0.25, so -1204. A share of 0 has no logarithm and takes the floor of -10000. A volume of 250
    // counts as 100.
    struct ROW {
        int32_t master, volume, attenuation;
    } rows[] = {{75, 100, -249}, {50, 50, -1204}, {0, 100, -10000}, {100, 100, 0},
                {100, 50, -602}, {100, 1, -4000}, {100, 0, -10000}, {100, 250, 0}};
    ASSERT_EQ(start_sound(), 1);
    write_wave("a.wav", WAVE_SPEC{});
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    ASSERT_NE(a, nullptr);
    for (const ROW &r : rows) {
        SCOPED_TRACE(testing::Message() << r.master << " x " << r.volume);
        jx_snd_effects_set_volume(r.master);
        EXPECT_EQ(jx_snd_effect_set_volume(a, r.volume), 1);
        EXPECT_EQ(fake(a)->volume, r.attenuation);
    }
    // The last row asked for 250, and the list holds the clamped value rather than the request.
    EXPECT_EQ(jx_snd_effect_volume_at(0), 100);  // clamped
    // A changed master re-applies every effect's own volume.
    jx_snd_effect_set_volume(a, 50);
    // The effect's own setter is not called again, so the new attenuation can only come from the
    // master's setter.
    jx_snd_effects_set_volume(50);
    EXPECT_EQ(fake(a)->volume, -1204);
    // This function takes the combined percentage directly: 25 here equals 50 x 50 in the table.
    EXPECT_EQ(jx_snd_attenuation(75), -249);
    EXPECT_EQ(jx_snd_attenuation(25), -1204);
    jx_snd_effect_free(a);
}

// The 10th load grows the list to 20; a freed entry is the next one used.
TEST_F(SoundTest, ListGrowthAndReuse) {
    ASSERT_EQ(start_sound(), 1);
    write_wave("a.wav", WAVE_SPEC{});
    JX_SOUND *effects[12];
    for (int i = 0; i < 12; ++i) {
        effects[i] = jx_snd_effect_load("a.wav");
        ASSERT_NE(effects[i], nullptr);
        // Growth happens as the last free entry is taken, not on the load after it. Loads one to
        // nine leave the capacity at 10; the tenth, i = 9, fills entry 9 and doubles it.
        EXPECT_EQ(jx_snd_effect_capacity(), i < 9 ? 10u : 20u);
    }
    EXPECT_EQ(jx_snd_effect_count(), 12u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(jx_snd_effect_volume_at(i), 100);
    for (uint32_t i = 12; i < 20; ++i) EXPECT_EQ(jx_snd_effect_at(i), nullptr);
    // A volume other than the default is left in entry 3 before the free, so the later check for
    // 100 proves that a reused entry does not inherit it.
    jx_snd_effect_set_volume(effects[3], 20);
    EXPECT_EQ(jx_snd_effect_free(effects[3]), 1);
    EXPECT_EQ(jx_snd_effect_at(3), nullptr);
    EXPECT_EQ(jx_snd_effect_count(), 11u);
    JX_SOUND *again = jx_snd_effect_load("a.wav");
    EXPECT_EQ(jx_snd_effect_at(3), again);
    EXPECT_EQ(jx_snd_effect_volume_at(3), 100);
    // The old pointer is dead after the free. Replacing it lets the loop below free twelve living
    // records, each once.
    effects[3] = again;
    int32_t live = live_blocks();
    for (JX_SOUND *e : effects) EXPECT_EQ(jx_snd_effect_free(e), 1);
    EXPECT_EQ(jx_snd_effect_count(), 0u);
    EXPECT_EQ(live_blocks(), live - 12 * 2);  // each record and its name
}

TEST_F(SoundTest, PlayRestartsFromTheStart) {
    ASSERT_EQ(start_sound(), 1);
    write_wave("a.wav", WAVE_SPEC{.frames = 1000});
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(jx_snd_effect_is_playing(a), 0);
    ASSERT_EQ(jx_snd_effect_play(a, 0, 0), 1);
    EXPECT_EQ(jx_snd_effect_is_playing(a), 1);
    jx_plat_audio_fake_advance(a->buffer, 600);
    EXPECT_EQ(fake(a)->position, 600u);
    // Played again in mid-sound at position 600, so the rewind is visible: the position must be
    // set to 0 before play starts, here with looping on.
    ASSERT_EQ(jx_snd_effect_play(a, 7, 1), 1);
    EXPECT_EQ(jx_plat_audio_fake_last("set_position")->a, 0);
    EXPECT_EQ(jx_plat_audio_fake_last("play")->a, int64_t(JX_AUDIO_PLAY_LOOPING));
    EXPECT_EQ(fake(a)->position, 0u);
    jx_plat_audio_fake_advance(a->buffer, 2500);  // loops past its end
    EXPECT_EQ(jx_snd_effect_is_playing(a), 1);
    // Playing without the loop must also cancel the loop still running, otherwise the advance
    // below would wrap round and the effect would not end.
    EXPECT_EQ(jx_snd_effect_play(a, 0, 0), 1);
    jx_plat_audio_fake_advance(a->buffer, 2000);  // once: ends
    EXPECT_EQ(jx_snd_effect_is_playing(a), 0);
    // Started afresh, because stopping an effect that has already run out would prove nothing.
    EXPECT_EQ(jx_snd_effect_play(a, 0, 0), 1);
    EXPECT_EQ(jx_snd_effect_stop(a), 1);
    EXPECT_EQ(jx_snd_effect_is_playing(a), 0);
    jx_snd_effect_free(a);
}

// Each operation's report when its device step fails, and for no record or
// no buffer.
TEST_F(SoundTest, OperationReports) {
    ASSERT_EQ(start_sound(), 1);
    write_wave("a.wav", WAVE_SPEC{});
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    ASSERT_NE(a, nullptr);
    struct ROW {
        const char *step;
        // The lambdas capture nothing, so they convert to plain function pointers and give the
        // operations with extra arguments the same shape as stop and is_playing.
        int (*op)(JX_SOUND *);
        int32_t code;
    } rows[] = {
        {"set_position", [](JX_SOUND *e) { return jx_snd_effect_play(e, 0, 0); }, 4},
        {"play", [](JX_SOUND *e) { return jx_snd_effect_play(e, 0, 0); }, 5},
        {"stop", jx_snd_effect_stop, 6},
        {"status", jx_snd_effect_is_playing, 24},
        {"set_volume", [](JX_SOUND *e) { return jx_snd_effect_set_volume(e, 50); }, 9},
    };
    // A zeroed record has no buffer and was never put in the list.
    JX_SOUND bare{};
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.step);
        jx_plat_audio_fake_fail(r.step);
        // Cleared so that a code left by the previous row cannot pass for this one's.
        g_error_code = 0;
        EXPECT_EQ(r.op(a), 0);
        // The code matters most for the status row: is_playing returns 0 both for a failure and
        // for a silent effect, and only the 24 tells them apart.
        EXPECT_EQ(g_error_code, r.code);
        EXPECT_EQ(r.op(nullptr), 0);
        EXPECT_EQ(g_error_code, 3);
        EXPECT_EQ(r.op(&bare), 0);
        EXPECT_EQ(g_error_code, 7);
    }
    // The device now reports a reference left after release. Free then returns 0 with code 8 but
    // still takes the effect out of the list, so this comes after the last use of the record.
    jx_plat_audio_fake()->release_references = 1;
    EXPECT_EQ(jx_snd_effect_free(a), 0);
    EXPECT_EQ(g_error_code, 8);
    EXPECT_EQ(jx_snd_effect_count(), 0u);
    EXPECT_EQ(jx_snd_effect_free(nullptr), 0);
    EXPECT_EQ(g_error_code, 3);
}

TEST_F(SoundTest, LoadBeforeStartOrAfterAFailedStart) {
    write_wave("a.wav", WAVE_SPEC{});
    // Measured before the refused load and the failed start, so neither may leave a block behind.
    int32_t live = live_blocks();
    EXPECT_EQ(jx_snd_effect_load("a.wav"), nullptr);
    EXPECT_EQ(jx_snd_effect_stop(nullptr), 0);  // stop works before start: it reports
    EXPECT_EQ(g_error_code, 3);
    jx_plat_audio_fake_fail("open");
    EXPECT_EQ(start_sound(), 0);
    EXPECT_EQ(jx_snd_effect_load("a.wav"), nullptr);
    EXPECT_EQ(live_blocks(), live);
}

// Effects the game forgot to free lose their buffers with the device; their
// records stay the game's, and freeing one later touches no dead device.
TEST_F(SoundTest, ShutdownWithEffectsStillLoaded) {
    ASSERT_EQ(start_sound(), 1);
    write_wave("a.wav", WAVE_SPEC{});
    JX_SOUND *a = jx_snd_effect_load("a.wav");
    ASSERT_NE(a, nullptr);
    jx_snd_deinit();
    EXPECT_EQ(a->buffer, nullptr);
    // With its buffer gone the effect takes the no-buffer path: free reports 7 and leaves the
    // record allocated, which is why the test hands it to jx_mem_free itself.
    EXPECT_EQ(jx_snd_effect_free(a), 0);
    EXPECT_EQ(g_error_code, 7);
    jx_mem_free(a);
}

class SoundEffectAllocTest : public SoundTest {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, so the fixture is prepared with it already on.
        passthrough = true;
        SoundTest::SetUp();
    }
};

namespace {
// Fails the n-th allocation after the 10th load's upload (its unlock): the
// list's growth, pointer array first, then the volume array.
int g_unlocks_before, g_nth, g_seen;
// Returning 0 makes the allocation fail, 1 lets it through. Until the tenth upload is unlocked
// everything passes, so the load's own blocks are safe from the hook. After that calls are
// counted: with g_nth at 2 the first gets 1, the second 0 and later ones 1 again.
int fail_growth(size_t) {
    if (jx_plat_audio_fake_count("unlock") <= g_unlocks_before) return 1;
    return ++g_seen != g_nth;
}
}  // namespace

TEST_F(SoundEffectAllocTest, FailedGrowthRefusesTheNextLoad) {
    struct ROW {
        int nth;
        const char *text;
    } rows[] = {{1, "Sound effect buffer reallocation error"}, {2, "Sound effect volume buffer reallocation error"}};
    write_wave("a.wav", WAVE_SPEC{});
    for (const ROW &r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(start_sound(), 1);
        JX_SOUND *effects[10];
        // Nine loads fill entries 0 to 8 without growing the list, which leaves the tenth to
        // trigger it.
        for (int i = 0; i < 9; ++i) effects[i] = jx_snd_effect_load("a.wav");
        // Read after those nine, so the next unlock to raise the count is the tenth load's.
        g_unlocks_before = jx_plat_audio_fake_count("unlock");
        g_nth = r.nth;
        g_seen = 0;
        boxes->messages.clear();
        jx_mem_debug_set_alloc_hook(fail_growth);
        effects[9] = jx_snd_effect_load("a.wav");
        // Removed before the assertions, since one that fails returns from the test and would
        // leave the hook in place.
        jx_mem_debug_set_alloc_hook(nullptr);
        // The tenth effect already has its entry, so failed growth costs one alert and not the
        // load. Capacity stays 10 in the second row too, where the pointer array grew and the
        // volume array did not.
        ASSERT_NE(effects[9], nullptr);
        ASSERT_EQ(boxes->messages.size(), 1u);
        EXPECT_EQ(boxes->messages[0].text, r.text);
        EXPECT_EQ(boxes->messages[0].caption, "Sound Effects Disabled");
        EXPECT_EQ(jx_snd_effect_capacity(), 10u);
        // No free entry: the 11th is refused before anything is made.
        int32_t live = live_blocks();
        EXPECT_EQ(jx_snd_effect_load("a.wav"), nullptr);
        EXPECT_EQ(g_error_code, 10);
        EXPECT_EQ(live_blocks(), live);
        // Freeing one makes room again.
        EXPECT_EQ(jx_snd_effect_free(effects[0]), 1);
        effects[0] = jx_snd_effect_load("a.wav");
        EXPECT_NE(effects[0], nullptr);
        for (JX_SOUND *e : effects) jx_snd_effect_free(e);
        // Each row starts the manager again, so the next one begins with a fresh list of ten.
        jx_snd_deinit();
    }
}
