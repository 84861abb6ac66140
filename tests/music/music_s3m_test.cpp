// The S3M loader: variants by tracker version, event writing, sample
// conversion, the table of damaged files, all-or-nothing under failed
// allocations, and a bounded mutation run.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/sound/jx_mod.h"
#include "engine/sound/jx_mod_dump.h"
#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "music/s3m_writer.h"
#include "music/test_heap.h"
#include "support/temp_dir.h"

namespace {

// Converts file images into songs without starting the player. The pool's block count is the
// measure for leaks: TearDown frees the song and then expects the pool to destroy cleanly.
class S3mTest : public ::testing::Test {
protected:
    JX_POOL *pool = nullptr;
    JX_MOD_SONG *song = nullptr;
    void SetUp() override {
        test_heap_install();
        pool = jx_pool_create();
    }
    void TearDown() override {
        release();
        EXPECT_EQ(jx_pool_destroy(pool), 1) << "every block of the song was freed";
        test_heap_remove();
    }
    // Selects the song before freeing it, because the free takes slot 0 and not a pointer.
    // Clearing the member makes a second call do nothing, as when a test released the song itself.
    void release() {
        if (song) {
            jx_mod_song_select(0, song);
            jx_mod_song_free(0, pool);
            song = nullptr;
        }
    }
    // Frees the previous song and converts the new image. Pointers into the old song die here, and
    // a refused file leaves song null, so TearDown has nothing to free.
    JX_MOD_SONG *load(const std::vector<uint8_t> &bytes) {
        release();
        song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
        return song;
    }
    JX_MOD_SONG *load(const S3M_SONG &s) { return load(s3m_write(s)); }
    // Tracks are stored 32 to a pattern, so track t of pattern p is record p x 32 + t. A track
    // without data reads as an empty string, which lets a test compare an empty track in the same
    // way as a full one.
    std::string track(uint32_t pattern, uint32_t t) {
        const JX_MOD_TRACK &k = song->tracks[pattern * 32 + t];
        return k.data ? jx_mod_disassemble(k.data, k.length) : "";
    }
};

// A one-pattern song holding one cell. It has two samples, so instruments 1 and 2 exist and appear
// as parameters 0 and 1 in the converted events.
S3M_SONG one_cell(S3M_CELL cell, uint16_t version = 0x1320) {
    S3M_SONG s;
    s.version = version;
    s.samples.push_back(s3m_sine_sample(32, 4, false));
    s.samples.push_back(s3m_sine_sample(16, 4, false));
    s.orders = {0};
    s.patterns = {{cell}};
    return s;
}

TEST_F(S3mTest, OldVersionsMapChannelTypesToTracks) {
    S3M_SONG s = one_cell({.row = 0, .channel = 0, .note = 0x40, .instrument = 1});
    s.channel_settings.assign(32, 255);
    // Channel types pick the track, not the channel's place in the file: channel 1 has type 8, so
    // its cell lands in track 8. 255 marks an unused channel.
    s.channel_settings[0] = 0;
    s.channel_settings[1] = 8;
    s.channel_settings[2] = 1;
    s.channel_settings[3] = 9;
    s.patterns[0].push_back({.row = 1, .channel = 1, .note = 0x50, .instrument = 2});
    ASSERT_TRUE(load(s));
    EXPECT_EQ(song->track_count, 32u);
    EXPECT_EQ(track(0, 0), "row 0: [124] cmd 0 key 60 value 0 params 0\n");
    EXPECT_EQ(track(0, 8), "row 1: [124] cmd 0 key 72 value 0 params 1\n");
    EXPECT_EQ(song->tracks[31].channel, 31);
    EXPECT_EQ(song->tracks[31].data, nullptr) << "the 32nd record has no data";
    // Pans by type (left 24, right 96), settings 16.
    EXPECT_EQ(song->params->channel_pan[0], 24);
    EXPECT_EQ(song->params->channel_pan[8], 96);
    EXPECT_EQ(song->params->channel_setting[5], 16);
}

TEST_F(S3mTest, NewVersionsKeepThirtyTwoChannels) {
    S3M_SONG s = one_cell({.row = 0, .channel = 5, .note = 0x40, .instrument = 1}, 0x1400);
    s.channel_settings.assign(32, 0);
    s.channel_settings[3] = 0x83;  // switched off
    s.pans.assign(32, 0);
    // 0x20 marks the pan as given and the low nibble holds it, 12 x 8 = 96. Channel 4 lacks that
    // mark and so gets the middle, 64.
    s.pans[5] = 0x20 | 12;
    ASSERT_TRUE(load(s));
    EXPECT_EQ(track(0, 5), "row 0: [124] cmd 0 key 60 value 0 params 0\n");
    EXPECT_EQ(song->params->channel_setting[3], 48);
    EXPECT_EQ(song->params->channel_setting[4], 16);
    EXPECT_EQ(song->params->channel_pan[4], 64);
    EXPECT_EQ(song->params->channel_pan[5], 96) << "default pan 12 x 8";
}

// One cell and the disassembly it must give for the whole first track; an empty string means no
// event at all.
struct EVENT_CASE {
    const char *what;
    S3M_CELL cell;
    const char *code;
};

TEST_F(S3mTest, CellsBecomeEvents) {
    // In the expected text a note is command 0 with prefix 124 and the rest carry 125; effect
    // letters count from A = 33. A note's parameters are the instrument counted from 0 and the
    // doubled volume, 40 giving 80. For G the target key is stored plus one, 60 as 61, and the
    // instrument as the cell numbers it. Octave 9 semitone 8 would be key 10 x 12 + 8 = 128, one
    // past the last key, so the note is dropped and the instrument kept.
    const EVENT_CASE cases[] = {
        {"C-5", {.row = 0, .channel = 0, .note = 0x50}, "row 0: [124] cmd 0 key 72 value 0\n"},
        {"C-4 with instrument and volume",
         {.row = 2, .channel = 0, .note = 0x40, .instrument = 2, .volume = 40},
         "row 2: [124] cmd 0 key 60 value 0 params 1 80\n"},
        {"note and volume only",
         {.row = 0, .channel = 0, .note = 0x41, .volume = 10},
         "row 0: [124] cmd 0 key 61 value 0\nrow 0: [125] cmd 4 key 0 value 0 params 20\n"},
        {"cut", {.row = 0, .channel = 0, .note = 254}, "row 0: [125] cmd 2 key 0 value 0\n"},
        {"instrument only", {.row = 0, .channel = 0, .instrument = 2}, "row 0: [125] cmd 6 key 0 value 0 params 1\n"},
        {"volume only", {.row = 3, .channel = 0, .volume = 33}, "row 3: [125] cmd 4 key 0 value 0 params 66\n"},
        {"volume above 64", {.row = 0, .channel = 0, .volume = 200}, "row 0: [125] cmd 4 key 0 value 0 params 128\n"},
        {"octave 9 semitone 8 is no note",
         {.row = 0, .channel = 0, .note = 0x98, .instrument = 1},
         "row 0: [125] cmd 6 key 0 value 0 params 0\n"},
        {"semitone 13 is no note", {.row = 0, .channel = 0, .note = 0x4D}, ""},
        {"G with a note",
         {.row = 0, .channel = 0, .note = 0x40, .command = 'G', .info = 8},
         "row 0: [125] cmd 39 key 0 value 1 params 8 61\n"},
        {"G with note and instrument",
         {.row = 0, .channel = 0, .note = 0x40, .instrument = 2, .command = 'G', .info = 8},
         "row 0: [125] cmd 39 key 0 value 1 params 8 61 2 0\n"},
        {"G alone", {.row = 0, .channel = 0, .command = 'G'}, "row 0: [125] cmd 39 key 0 value 1\n"},
        {"A3", {.row = 0, .channel = 0, .command = 'A', .info = 3}, "row 0: [125] cmd 33 key 0 value 1 params 3\n"},
        {"D00 takes memory", {.row = 0, .channel = 0, .command = 'D'}, "row 0: [125] cmd 36 key 0 value 1\n"},
        {"SD3",
         {.row = 0, .channel = 0, .command = 'S', .info = 0xD3},
         "row 0: [125] cmd 59 key 0 value 1 params 211\nrow 0: [125] cmd 51 key 0 value 1 params 211\n"},
        {"X40 as it is before 0x1400",
         {.row = 0, .channel = 0, .command = 'X', .info = 0x40},
         "row 0: [125] cmd 56 key 0 value 1 params 64\n"},
    };
    for (const EVENT_CASE &c : cases) {
        ASSERT_TRUE(load(one_cell(c.cell))) << c.what;
        EXPECT_EQ(track(0, 0), c.code) << c.what;
    }
}

TEST_F(S3mTest, PanningIsDoubledFromVersion0x1400WithoutWrapping) {
    const struct {
        int info;
        const char *code;
    } cases[] = {
        {0x20, "row 0: [125] cmd 56 key 0 value 1 params 64\n"},
        {0x7F, "row 0: [125] cmd 56 key 0 value 1 params 254\n"},
        {0x80, "row 0: [125] cmd 56 key 0 value 1 params 255\n"},
        {0xA4, "row 0: [125] cmd 56 key 0 value 1 params 255\n"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(load(one_cell({.row = 0, .channel = 0, .command = 'X', .info = c.info}, 0x1400)));
        EXPECT_EQ(track(0, 0), c.code) << c.info;
    }
}

TEST_F(S3mTest, NoteDelayDropsTheNotesGatheredBeforeIt) {
    // Channels 0 and 2 share type 0 and so one track; the delay is on the second.
    S3M_SONG s = one_cell({.row = 1, .channel = 0, .note = 0x40, .instrument = 1});
    s.channel_settings.assign(32, 255);
    s.channel_settings[0] = 0;
    s.channel_settings[2] = 0;
    // This cell delays its own note, key 65. The undelayed key 60 that channel 0 put on the same
    // row of the shared track is the one that must vanish from the expected text.
    s.patterns[0].push_back({.row = 1, .channel = 2, .note = 0x45, .instrument = 2, .command = 'S', .info = 0xD3});
    ASSERT_TRUE(load(s));
    EXPECT_EQ(track(0, 0),
              "row 1: [125] cmd 59 key 0 value 1 params 211\n"
              "row 1: [124] cmd 0 key 65 value 0 params 1\n"
              "row 1: [125] cmd 51 key 0 value 1 params 211\n");
}

TEST_F(S3mTest, OrdersAndSixteenBitUnsignedSamples) {
    S3M_SONG s = one_cell({.row = 0, .channel = 0});
    // The file's 8-bit markers widen to 16 bits: skip 254 becomes 65534 and end 255 becomes 65535,
    // which keeps them clear of real pattern numbers.
    s.orders = {0, 254, 1, 255};
    s.patterns.push_back({});
    S3M_SAMPLE wide;
    // Flag 4 marks 16-bit data, so these four bytes are two samples. Unsigned 0x8000 is the middle
    // and becomes 0; 0x7FFF is one below it and becomes -1.
    wide.flags = 4;
    wide.data = {0x00, 0x80, 0xFF, 0x7F};
    s.samples = {wide};
    ASSERT_TRUE(load(s));
    ASSERT_EQ(song->params->order_count, 4);
    EXPECT_EQ(song->params->orders[0], 0);
    EXPECT_EQ(song->params->orders[1], 65534);
    EXPECT_EQ(song->params->orders[2], 1);
    EXPECT_EQ(song->params->orders[3], 65535);
    ASSERT_EQ(song->instruments[0].length, 2u);
    EXPECT_EQ(song->instruments[0].data[0], 0);
    EXPECT_EQ(song->instruments[0].data[1], -1);
}

TEST_F(S3mTest, FlagsAndFrequencyLimitsByVersion) {
    const struct {
        uint16_t version, flags;
        uint8_t a, b, c;
        uint32_t low, high;
    } cases[] = {
        {0x1300, 0x00, 0x01, 0x13, 0x2C, 0x1B100, 0x369D600}, {0x1301, 0x00, 0x01, 0x1B, 0x2C, 0x1B100, 0x369D600},
        {0x1320, 0x00, 0x01, 0x1B, 0x4C, 0x1B100, 0x369D600}, {0x1320, 0x01, 0x00, 0x1B, 0x4C, 0x1B100, 0x369D600},
        {0x1320, 0x08, 0x11, 0x1B, 0x4C, 0x1B100, 0x369D600}, {0x1320, 0x40, 0x01, 0x13, 0x4C, 0x1B100, 0x369D600},
        {0x1320, 0x10, 0x41, 0x1B, 0x4C, 0x104D00, 0x7B6C00}, {0x1400, 0x00, 0x21, 0x19, 0x74, 0, 0xFFFFFFFF},
        {0x1400, 0x40, 0x21, 0x11, 0x74, 0, 0xFFFFFFFF},      {0x5130, 0x10, 0x41, 0x19, 0x74, 0x104D00, 0x7B6C00},
    };
    for (const auto &c : cases) {
        S3M_SONG s = one_cell({.row = 0, .channel = 0}, c.version);
        s.flags = c.flags;
        s.master_volume = 0x30;  // mono
        ASSERT_TRUE(load(s));
        const JX_MOD_PARAMS *p = song->params;
        EXPECT_EQ(p->flags_a, c.a) << std::hex << c.version << " " << c.flags;
        EXPECT_EQ(p->flags_b, c.b) << std::hex << c.version << " " << c.flags;
        EXPECT_EQ(p->flags_c, c.c) << std::hex << c.version << " " << c.flags;
        EXPECT_EQ(p->min_frequency, c.low);
        EXPECT_EQ(p->max_frequency, c.high);
    }
}

// The file with one byte changed, or cut, or extended.
std::vector<uint8_t> damaged(std::vector<uint8_t> f, size_t at, uint8_t value) {
    if (at < f.size()) f[at] = value;
    return f;
}

// Finds the header of instrument i, counted from 0. The order count is at 0x20, the orders start
// at 0x60, and the 2-byte instrument pointers follow them; a pointer counts in units of 16 bytes.
uint32_t instrument_header(const std::vector<uint8_t> &f, int i) {
    const uint32_t orders = f[0x20] | f[0x21] << 8;
    const uint32_t at = 0x60 + orders + 2 * i;
    return (f[at] | f[at + 1] << 8) * 16u;
}

TEST_F(S3mTest, DamagedFiles) {
    S3M_SONG base = one_cell({.row = 0, .channel = 0, .note = 0x40, .instrument = 1});
    base.samples[0].flags = 1;
    base.samples[0].loop_start = 10;
    base.samples[0].loop_end = 100;
    base.patterns[0].push_back({.row = 63, .channel = 1, .note = 0x40, .instrument = 1});
    const std::vector<uint8_t> good = s3m_write(base);
    // The undamaged file must load, or the refusals below would prove nothing.
    ASSERT_TRUE(load(good));
    const uint32_t h0 = instrument_header(good, 0);

    // Refused: the header or the tables do not fit.
    EXPECT_EQ(load(std::vector<uint8_t>(good.begin(), good.begin() + 0x5F)), nullptr) << "short header";
    EXPECT_EQ(load(std::vector<uint8_t>(good.begin(), good.begin() + 0x61)), nullptr) << "orders cut";
    std::vector<uint8_t> huge = good;
    huge[0x24] = 0xFF;
    huge[0x25] = 0xFF;
    EXPECT_EQ(load(huge), nullptr) << "65535 patterns in a small file";
    EXPECT_EQ(load(std::vector<uint8_t>()), nullptr);

    // Instrument header outside the file: an instrument without a sample.
    std::vector<uint8_t> f = good;
    const uint32_t orders = f[0x20];
    // A pointer of 0xFFFF is offset 1048560, far beyond this small file. The instrument is dropped
    // but the song still loads.
    f[0x60 + orders] = 0xFF;
    f[0x60 + orders + 1] = 0xFF;
    ASSERT_TRUE(load(f));
    EXPECT_EQ(song->instruments[0].number, JX_MOD_NO_INSTRUMENT);
    EXPECT_EQ(song->instruments[0].data, nullptr);

    // Sample data past the end: cut to what is present, loop points with it.
    f = good;
    // The length field now claims at least 65535 samples. What counts is what lies between the
    // data's start and the end of the file, and the loop end is pulled back to the same limit.
    f[h0 + 16] = 0xFF;
    f[h0 + 17] = 0xFF;
    f[h0 + 25] = 0xFF;  // loop end far beyond
    ASSERT_TRUE(load(f));
    const uint32_t data_at = (f[h0 + 14] | f[h0 + 15] << 8) * 16u;
    EXPECT_EQ(song->instruments[0].length, f.size() - data_at);
    EXPECT_EQ(song->instruments[0].loop_end, song->instruments[0].length);

    // Loop start at or past the loop end: no loop.
    f = damaged(good, h0 + 20, 200);
    ASSERT_TRUE(load(f));
    EXPECT_FALSE(song->instruments[0].flags & JX_MOD_INST_LOOP);
    EXPECT_EQ(song->instruments[0].loop_end, 0u);

    // Middle-C rate 0 and volume above 64.
    f = good;
    for (int i = 0; i < 4; i++) f[h0 + 32 + i] = 0;
    f[h0 + 28] = 250;
    ASSERT_TRUE(load(f));
    // A rate of 0 could not give a pitch, so the usual 8363 is put in. The volume 250 is held to
    // 64 before it is doubled to 128.
    EXPECT_EQ(song->instruments[0].middle_c, 8363u);
    EXPECT_EQ(song->instruments[0].volume, 128);

    // Tempo 0, speed 0, global volume 255.
    f = damaged(damaged(damaged(good, 0x32, 0), 0x31, 0), 0x30, 255);
    ASSERT_TRUE(load(f));
    // Zeros become the usual values: tempo 125, as 2400000000 / (4 x 125) = 4800000, and speed 6,
    // as 6 x 6 = 36. The global volume 255 is held to 64 and doubled.
    EXPECT_EQ(song->params->tick_period, 4800000u);
    EXPECT_EQ(song->params->speed, 36);
    EXPECT_EQ(song->params->global_volume, 128);

    // A pattern cut off in the middle: the rest of it is empty.
    const uint32_t pattern_pp = 0x60 + orders + 2 * 2;
    const uint32_t pattern_at = (good[pattern_pp] | good[pattern_pp + 1] << 8) * 16u;
    // Eight bytes of the pattern remain, enough for the cell on row 0. The sample data lay behind
    // the pattern and goes with the cut.
    f.assign(good.begin(), good.begin() + pattern_at + 8);
    ASSERT_TRUE(load(f));
    EXPECT_EQ(track(0, 0), "row 0: [124] cmd 0 key 60 value 0 params 0\n");
    EXPECT_EQ(track(0, 8), "") << "row 63 is gone";
    EXPECT_EQ(song->instruments[0].length, 0u) << "the sample data is gone too";

    // Pattern parapointer 0: an empty pattern, not the header read as events.
    f = damaged(damaged(good, pattern_pp, 0), pattern_pp + 1, 0);
    ASSERT_TRUE(load(f));
    EXPECT_EQ(song->tracks[0].data, nullptr);
    EXPECT_EQ(track(0, 8), "");
}

TEST_F(S3mTest, FailedAllocationsLeaveNothingBehind) {
    S3M_SONG s = s3m_basic_song(3);
    s.samples.push_back(s3m_sine_sample(16, 8, false));
    const std::vector<uint8_t> file = s3m_write(s);
    int n = 0;
    // Lets the n-th allocation fail, for rising n, until a conversion gets through. A failed one
    // must have given back what it had already taken, so the pool must be empty.
    for (;; n++) {
        test_heap_fail_after(n);
        JX_MOD_SONG *got = jx_mod_s3m_convert(file.data(), static_cast<uint32_t>(file.size()), 2, pool);
        test_heap_fail_after(-1);
        if (got) {
            // Handing the song to the fixture lets TearDown free it.
            song = got;
            break;
        }
        EXPECT_EQ(jx_pool_block_count(pool), 0) << "failure at allocation " << n;
        // Stops the loop if the conversion fails for some reason other than the forced one, since
        // it would otherwise run for ever.
        ASSERT_LT(n, 200);
    }
    EXPECT_GT(n, 8) << "every block of the song was tried";
    EXPECT_EQ(jx_pool_block_count(pool), 3 + 1 + 1 + 2 + 3 + 1) << "record, name, params, instruments, "
                                                                   "tracks, 2 samples, 3 patterns, chain";
}

// Bounded random mutations of a valid file: every result is refused or
// converts and plays for a while, and frees completely (run under ASan).
TEST_F(S3mTest, MutatedFilesNeverReadPastTheImage) {
    S3M_SONG s = s3m_basic_song(2);
    s.patterns[0].push_back(
        {.row = 4, .channel = 1, .note = 0x52, .instrument = 1, .volume = 30, .command = 'G', .info = 4});
    s.patterns[1].push_back({.row = 8, .channel = 2, .command = 'S', .info = 0xB2});
    s.patterns[1].push_back({.row = 9, .channel = 3, .command = 'Q', .info = 0x13});
    const std::vector<uint8_t> good = s3m_write(s);
    // The player is set up here because the converted songs are also played for a short while,
    // which the fixture alone does not provide for.
    ASSERT_EQ(jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                                   jx_snd_player_random),
              0);
    ASSERT_EQ(jx_mod_init(128, 1, 1, 0, 0, 8, 360), 0);
    // The fixed seed makes the run repeatable: mt19937 gives the same numbers on every platform,
    // so a failing round can be reached again.
    std::mt19937 rng(99);
    int converted = 0;
    for (int round = 0; round < 2000; round++) {
        std::vector<uint8_t> f = good;
        // One to six bytes are overwritten, and about one file in eight is also cut to a random
        // shorter length, which may be 0.
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; e++) f[rng() % f.size()] = static_cast<uint8_t>(rng());
        if (rng() % 8 == 0) f.resize(rng() % f.size());
        // load() frees the song of the round before, so 2000 rounds do not pile up in the pool.
        JX_MOD_SONG *got = load(f);
        if (got) {
            converted++;
            jx_mod_trace(got, 0.5, nullptr, nullptr);
        }
    }
    // The last song is freed before the player is shut down and its callbacks are cleared.
    release();
    jx_mod_deinit();
    jx_mod_clear_callbacks();
    // More than half the files must still convert; a loader that refused nearly everything would
    // otherwise pass without its songs being played.
    EXPECT_GT(converted, 1000);
}

// The file road: opened through the file layer, read whole into one pool
// block, converted; the image block is freed and the file closed, and the
// engine heap holds nothing afterwards.
TEST(S3mLoad, ThroughTheFileLayerOnTheEngineHeap) {
    // Changes into the temporary directory, so the bare name "song.s3m" is found by the loader.
    // The object has to live as long as the files are used.
    JX_TEMP_DIR dir(JX_TEMP_DIR_DEFAULT | JX_TEMP_DIR_CHDIR);
    const std::vector<uint8_t> bytes = s3m_write(s3m_basic_song(2));
    ASSERT_TRUE(jx_test_write_file(dir.path, "song.s3m", std::string(bytes.begin(), bytes.end())));
    JX_MEM_CONFIG heap = {0, 0};
    JX_MODULE_CONFIG modules = {0};
    JX_IO_CONFIG io = {0, nullptr, nullptr};
    // The engine heap comes up first and goes down last, with the other modules taken down in
    // reverse order, so its final check also covers what they allocated.
    ASSERT_EQ(jx_mem_init(&heap), 1);
    jx_error_init(&modules);
    jx_list_init(&modules);
    jx_string_init(&modules);
    ASSERT_EQ(jx_io_init(&io), 1);
    JX_POOL *pool = jx_pool_create();
    JX_MOD_SONG *song = jx_mod_s3m_load("song.s3m", 2, pool);
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->name, "test song");
    // Two patterns of 32 tracks.
    EXPECT_EQ(song->track_count, 64u);
    // Record, name, params, instruments, tracks, one sample, two patterns and the chain make 9; a
    // tenth block would be the file image. The failed load below must leave the count alone.
    EXPECT_EQ(jx_pool_block_count(pool), 9) << "the image block is gone";
    EXPECT_EQ(jx_mod_s3m_load("missing.s3m", 2, pool), nullptr);
    EXPECT_EQ(jx_pool_block_count(pool), 9);
    jx_mod_song_select(0, song);
    jx_mod_song_free(0, pool);
    EXPECT_EQ(jx_pool_destroy(pool), 1);
    jx_io_deinit();
    jx_string_deinit();
    jx_list_deinit();
    jx_error_deinit();
    EXPECT_EQ(jx_mem_deinit(), 1) << "blocks left on the engine heap";
}

}  // namespace
