// The module player: byte-code heads, parameter memory, voices and queues,
// note on, instrument change, the commands through a tick probe, and the
// sequencer (timing, orders, flow, seek, failure, pause). Songs are made by
// the test writer and the loader; a recorder stands in for the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/sound/jx_mod_internal.h"
#include "music/s3m_writer.h"
#include "music/test_heap.h"

namespace {

// The numerator that turns a frequency into a slide period. Key 60 at 8363 Hz is frequency 8363 x
// 256 = 2140928, and 0xDA760000 / 2140928 gives period 1711. The pitch tests compare periods
// because the slides move by whole period steps.
constexpr uint32_t PERIOD_BASE = 0xDA760000u;

// Counts of the mixer calls the player makes. The recorder's lambdas have no capture, so they can
// only reach these counts as file-level state; SetUp clears them before a test.
struct MIXER_LOG {
    int starts, stops, format_changes, resets;
} mixer_log;

const JX_MOD_MIXER recorder = {
    .voice_start = [](uint32_t) { mixer_log.starts++; },
    .voice_stop = [](uint32_t) { mixer_log.stops++; },
    .format_change = [] { mixer_log.format_changes++; },
    .song_reset = [] { mixer_log.resets++; },
};

// Number of draws since it was last set to 0. Tests read it to prove how often the player asks for
// a random value.
int random_calls;
// Stands in for the player's random source. The n-th draw is 0x12345 x n, so a run repeats
// exactly. It stores the value through the pointer as well as returning it.
uint32_t counting_random(uint32_t *value) {
    random_calls++;
    *value = 0x12345u * static_cast<uint32_t>(random_calls);
    return *value;
}

// Builds one pattern cell. The defaults leave a column empty: 255 for note and volume, 0 for
// instrument and command. A note holds the octave in its high nibble and the semitone in its low
// one: 0x40 plays as key 60, 0x44 as key 64, 0x50 as key 72. Instruments count from 1 here but
// from 0 in the player, so cell(1, 0, 255, 2) is a bare change to player instrument 1.
S3M_CELL cell(int row, int channel, int note = 255, int instrument = 0, int volume = 255, char command = 0,
              int info = 0) {
    return {.row = row,
            .channel = channel,
            .note = note,
            .instrument = instrument,
            .volume = volume,
            .command = command,
            .info = info};
}

// Runs the player without a mixer: a test builds a song with make(), starts it with play(), steps
// it with ticks() or rows() and then reads the player's global tables. At the usual speed a row is
// 36 player ticks, which is 6 tracker ticks of 6 player ticks, so tracker tick t begins on player
// tick 6t + 1 of the row.
class PlayerTest : public ::testing::Test {
protected:
    JX_POOL *pool = nullptr;
    JX_MOD_SONG *song = nullptr;

    void SetUp() override {
        // The test heap goes in before the pool is created, and TearDown removes it last, after
        // the pool is destroyed, so pool memory does not outlive the heap beneath it.
        test_heap_install();
        mixer_log = {};
        random_calls = 0;
        pool = jx_pool_create();
        ASSERT_EQ(jx_mod_set_callbacks(jx_snd_player_alloc, nullptr, jx_snd_player_free, nullptr, nullptr, nullptr,
                                       counting_random),
                  0);
        ASSERT_EQ(jx_mod_init(128, 1, 1, 0, 0, 8, 360), 0);
        jx_mod_set_mixer(&recorder);
    }
    void TearDown() override {
        // The song's blocks live in this fixture's pool, so it is stopped and freed before deinit
        // and before the pool is destroyed; the destroy check below would otherwise find its
        // blocks.
        stop();
        jx_mod_set_mixer(nullptr);
        jx_mod_deinit();
        // The pool is looked at between deinit and clearing the callbacks, because clearing them
        // makes jx_mod_pool() return null.
        EXPECT_EQ(jx_pool_block_count(jx_mod_pool()), 0) << "the player's pool is empty after deinit";
        jx_mod_clear_callbacks();
        EXPECT_EQ(jx_mod_pool(), nullptr);
        EXPECT_EQ(jx_pool_destroy(pool), 1);
        test_heap_remove();
    }
    // Ends and frees the current song; does nothing when there is none. The song is selected again
    // before the free, since jx_mod_song_free takes a slot number and not the song, and a test may
    // have selected something else. Clearing the pointer lets TearDown call this again after a
    // test has done so.
    void stop() {
        if (song) {
            jx_mod_song_stop(0);
            jx_mod_song_select(0, song);
            jx_mod_song_free(0, pool);
            song = nullptr;
        }
    }
    // A song of one pattern (or more) with two samples: a long looped sine at
    // 8363 Hz (default volume 40) and a short one at 16726 Hz (volume 20).
    static S3M_SONG make(std::vector<S3M_CELL> cells, uint16_t version = 0x1320) {
        // Cell volumes and default volumes run 0..64 in the file and are doubled by the player, so
        // sample a sounds at 80 and sample b at 40. Sample a is 32 x 64 = 2048 samples long and
        // sample b 16 x 4 = 64, lengths the offset and instrument-change tests depend on.
        S3M_SONG s;
        s.version = version;
        S3M_SAMPLE a = s3m_sine_sample(32, 64, true);
        a.volume = 40;
        S3M_SAMPLE b = s3m_sine_sample(16, 4, false);
        b.volume = 20;
        b.middle_c = 16726;
        s.samples = {a, b};
        s.orders = {0};
        s.patterns = {std::move(cells)};
        return s;
    }
    // Writes the song as a file image, converts it, and starts it at row 0 with master volume
    // 131072 and rate 44100. It frees the previous song first, so tests can call it in a loop, but
    // voice numbers and queue indexes taken earlier mean nothing afterwards. The ASSERTs leave
    // this function only; the calling test goes on.
    void play(const S3M_SONG &s, uint8_t run_state = JX_MOD_RUNNING | JX_MOD_LOOP, int conversion = 2) {
        stop();
        // The image dies when play() returns while the song goes on playing, so the converted song
        // must not point into it.
        const std::vector<uint8_t> bytes = s3m_write(s);
        song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), conversion, pool);
        ASSERT_NE(song, nullptr);
        jx_mod_song_select(0, song);
        ASSERT_EQ(jx_mod_song_start(0), 0);
        jx_mod_song_reset();
        jx_mod_set(131072, 44100, 0xFF, run_state, 0, 0, 256, 128);
    }
    static void ticks(int n) {
        for (int i = 0; i < n; i++) jx_mod_tick();
    }
    // Plays n rows at the present speed. The speed is read once, before the first tick, so a speed
    // change inside the span does not alter the count. The last tick of a row already moves
    // mod.row on, though the new row's events wait for the next tick. After ticks(1), rows(1)
    // therefore stops just after the first tick of the following row.
    static void rows(int n) { ticks(n * static_cast<int>(mod.speed)); }
    // A voice index, to be used where the channel is known to have a voice; tests in which a note
    // may not sound ask has_main_voice() first.
    static uint32_t main_voice(uint32_t ch = 0) { return mod_ch.main_voice[ch]; }
    static bool has_main_voice(uint32_t ch = 0) { return (mod_ch.flags[ch] & JX_CH_MAIN_VOICE) != 0; }
    // Gives back the period a frequency was made from. Both divisions round down, yet the period
    // survives: 1727 becomes frequency 2122273, and dividing again gives 1727. The frequency must
    // not be 0.
    static uint32_t period(uint32_t v) { return PERIOD_BASE / mod_voices.frequency[v]; }
    // The first queue entry of a voice holding `command`, or -1.
    static int entry(uint32_t v, uint8_t command) {
        for (uint32_t s = 0; s < mod.queue_depth; s++)
            if (mod_voices.q_command[v * mod.queue_depth + s] == command)
                return static_cast<int>(v * mod.queue_depth + s);
        return -1;
    }
};

TEST(PlayerNumbers, KeyFactorsAndWaveforms) {
    // The factor is 16.16 fixed point and doubles with each 12 keys, with key 60 as 1.0. Key 0 is
    // five octaves down, 65536 / 32 = 2048, and key 72 one octave up, 131072.
    for (int k = 0; k < 128; k++)
        EXPECT_EQ(mod_key_factor[k], static_cast<uint32_t>(std::lround(65536 * std::pow(2.0, (k - 60) / 12.0)))) << k;
    EXPECT_EQ(mod_key_factor[60], 65536u);
    EXPECT_EQ(mod_key_factor[0], 2048u);
    EXPECT_EQ(mod_key_factor[72], 131072u);
    for (int n = 0; n < 16; n++)
        EXPECT_EQ(mod_semitone_factor[n], static_cast<uint32_t>(std::lround(65536 * std::pow(2.0, n / 12.0))));
    EXPECT_EQ(mod_sine64[16], 255);
    // Checks the quarter wave by symmetry: the first half mirrors about entry 16, so entry 20
    // equals entry 12, and the second half starts as the negative of the first, so entry 48 is
    // -255.
    for (int i = 0; i <= 16; i++) {
        EXPECT_EQ(mod_sine64[32 - i], mod_sine64[i]) << i;
        if (i < 32) {
            EXPECT_EQ(mod_sine64[(32 + i) & 63], -mod_sine64[i]) << i;
        }
    }
    const double pi = std::acos(-1.0);
    EXPECT_EQ(mod_sine256[0], 0);
    // This table runs one step late: entry i holds the sine of step i - 1. Entries 0 and 1 are
    // both 0 and the peak of 256 is at entry 65. The vibrato and panbrello tests read tables by
    // position, so the shift must stay.
    for (int i = 1; i < 256; i++) EXPECT_EQ(mod_sine256[i], std::lround(256 * std::sin(2 * pi * (i - 1) / 256))) << i;
}

TEST_F(PlayerTest, NoteFrequencyAndStep) {
    play(make({cell(0, 0, 0x40, 1)}));
    ticks(1);
    const uint32_t v = main_voice();
    // Frequencies are kept in 1/256 Hz. Key 60 has factor 1.0, so the sample's own rate comes
    // through unchanged.
    EXPECT_EQ(mod_voices.frequency[v], 8363u * 256u);
    // The step is source samples per output sample in 16.16: 8363 / 44100 x 65536 = 12428.06,
    // rounded down.
    EXPECT_EQ(mod_voices.step[v], 12428u);
    EXPECT_NEAR(mod_voices.step[v] / 65536.0, 0.1896, 0.0001);
    EXPECT_EQ(mixer_log.starts, 1);
    // Key 127 at a huge rate saturates instead of wrapping.
    EXPECT_EQ(jx_mod_note_frequency(127, 0xFFFFFFFFu), 0xFFFFFFFFu);
    // 349920 is the last rate that fits at key 127: 3142178 x 349920 / 256 = 4294964553, just
    // below 2^32, while one more would add about 12274 and pass it. The product needs 64 bits
    // before the division.
    EXPECT_EQ(jx_mod_note_frequency(127, 349920), static_cast<uint32_t>(uint64_t{3142178} * 349920 / 256));
}

// Event heads: count codes, key and value, prefixes and the skip command.
TEST_F(PlayerTest, EventHeads) {
    play(make({cell(0, 0, 0x40, 1)}));
    // The data count is split over two bytes: the top bit of the command byte adds 1 to the code
    // and the top bit of the key byte adds 2. Codes 0, 1, 2, 3 mean 0, 1, 2, 4 data bytes, so 0xA1
    // 0x85 is command 33, key 5, with 4 bytes following.
    static const uint8_t code[] = {
        0x21, 0x3C, 7,                    // command 33, key 60, value 7, code 0
        0xA1, 0x05, 1, 0x11,              // code 1: 1 byte
        0x21, 0x85, 1, 0x22, 0x33,        // code 2: 2 bytes
        0xA1, 0x85, 1, 1,    2,    3, 4,  // code 3: 4 bytes
    };
    // A track on the stack, put in place of the song's own. The cast only fits the field's type;
    // the arrays are const and must not be written through it.
    JX_MOD_TRACK t = {.pattern = 0, .channel = 0, .data = const_cast<uint8_t *>(code), .length = sizeof code};
    mod_seq[0].track = &t;
    mod_seq[0].read = 0;
    const struct {
        uint8_t key, count, value;
        uint32_t word;
        uint32_t after;
    } heads[] = {{60, 0, 7, 0, 3}, {5, 1, 1, 0x11, 7}, {5, 2, 1, 0x3322, 12}, {5, 4, 1, 0x04030201, 19}};
    for (const auto &h : heads) {
        jx_mod_channel_read_event(0);
        EXPECT_EQ(mod_event.key, h.key);
        EXPECT_EQ(mod_event.count, h.count);
        EXPECT_EQ(mod_event.value, h.value);
        EXPECT_EQ(mod_event.word, h.word);
        EXPECT_EQ(mod_seq[0].read, h.after);
    }
    // 124 and 125 set the addressing; 127 skips the next full command.
    static const uint8_t prefixed[] = {124, 125, 0x03, 0x3C, 0, 127, 127, 0x21, 0x3C, 0, 0x21, 0x3C, 0};
    t.data = const_cast<uint8_t *>(prefixed);
    t.length = sizeof prefixed;
    mod_seq[0].read = 0;
    mod_event.addressing = 0;
    // Dispatch is handed the byte that the read position still points at. It consumes the prefixes
    // 124 and 125 and then the 3-byte command, which puts the position at 5.
    jx_mod_event_dispatch(prefixed[0], 0);
    EXPECT_EQ(mod_event.addressing, 3);
    EXPECT_EQ(mod_seq[0].read, 5u);
    const uint32_t speed = mod.speed;
    // Command 33 sets the speed, so an unchanged speed shows that it was passed over. Two 127
    // bytes in a row still skip one command: bytes 5 and 6, then 7 to 9, leaving the position at
    // 10.
    jx_mod_event_dispatch(prefixed[5], 0);
    EXPECT_EQ(mod_seq[0].read, 10u) << "both 127 bytes and the command after them";
    EXPECT_EQ(mod.speed, speed) << "the skipped command did not run";
    // The track is a local of this test, and TearDown still calls into the player, so the pointer
    // is cleared before it dangles.
    mod_seq[0].track = nullptr;
}

TEST_F(PlayerTest, ParameterMemoryOfTheSharedGroup) {
    play(make({cell(0, 0, 0x40, 1)}));  // mode 2: {D E F I J Q R S} read slot 0, 24 commands write it
    const uint8_t D = jx_mod_letter('D'), E = jx_mod_letter('E'), A = jx_mod_letter('A');
    // A count above 0 means the event brought its own parameter, which is stored; a count of 0
    // means it is to be fetched from the memory slot. The event is filled in by hand to drive
    // jx_mod_apply_mask alone.
    mod_event.count = 1;
    mod_event.word = 0x05;
    jx_mod_apply_mask(0, D);
    EXPECT_EQ(mod_ch.memory[0 * mod.memory_slots + 0], 0x05u);
    mod_event.count = 0;
    mod_event.word = 0;
    jx_mod_apply_mask(0, E);
    EXPECT_EQ(mod_event.word, 0x05u) << "E takes D's parameter from the shared slot";
    mod_event.count = 1;
    mod_event.word = 0x21;
    jx_mod_apply_mask(0, A);
    mod_event.count = 0;
    mod_event.word = 0;
    jx_mod_apply_mask(0, jx_mod_letter('S'));
    EXPECT_EQ(mod_event.word, 0x21u) << "A writes the shared slot too";
    // The word is left at S's 0x21 on purpose: the 0 expected below then has to come from
    // jx_mod_apply_mask itself.
    mod_event.count = 0;
    jx_mod_apply_mask(0, A);
    EXPECT_EQ(mod_event.word, 0u) << "A reads no slot";
    // A command that gives one byte keeps bytes 1-3 from its read slot.
    mod_ch.memory[0] = 0xAABBCC00;
    mod_event.count = 1;
    mod_event.word = 0x07;
    jx_mod_apply_mask(0, D);
    EXPECT_EQ(mod_event.word, 0xAABBCC07u);
}

TEST_F(PlayerTest, VoiceAllocation) {
    play(make({cell(0, 0, 0x40, 1)}, 0x1400));
    // Puts the voices into one state, in use and equally loud on channel 0, so that the few fields
    // a case changes afterwards decide the choice.
    auto busy = [] {
        for (uint32_t v = 0; v < mod.voices; v++) {
            mod_voices.flags[v] = 0;
            mod_voices.channel[v] = 0;
            mod_voices.effective_volume[v] = 100;
            mod_voices.instrument_volume[v] = 128;
        }
    };
    busy();
    mod_voices.flags[9] = JX_VOICE_FREE;
    mod_voices.flags[5] = JX_VOICE_FREE;
    // Voice 3 has a lower number than the free voices 5 and 9, so this also shows that a free
    // voice is preferred to a released one.
    mod_voices.flags[3] = JX_VOICE_RELEASED;
    EXPECT_EQ(jx_mod_voice_allocate(), 5u) << "the lowest free voice";
    busy();
    mod_voices.flags[7] = JX_VOICE_RELEASED;
    mod_voices.flags[3] = JX_VOICE_RELEASED;
    const int stops = mixer_log.stops;
    EXPECT_EQ(jx_mod_voice_allocate(), 3u) << "the lowest released voice";
    EXPECT_EQ(mixer_log.stops, stops + 1) << "stopped first";
    busy();
    mod_voices.effective_volume[20] = 1;
    mod_voices.effective_volume[10] = 1;
    EXPECT_EQ(jx_mod_voice_allocate(), 10u) << "the quietest, the lowest on ties";
    busy();
    mod_voices.effective_volume[10] = 1;
    // Voice 30 keeps effective volume 100 but sits on a channel of volume 0, and so counts as
    // quieter than voice 10 at effective volume 1. Channel 1 stays at 0 for the next case, where
    // busy() has moved the voices back to channel 0.
    mod_voices.channel[30] = 1;
    mod_ch.volume[1] = 0;
    EXPECT_EQ(jx_mod_voice_allocate(), 30u) << "the channel volume counts";
    busy();
    mod_voices.instrument_volume[77] = 0;
    EXPECT_EQ(jx_mod_voice_allocate(), 77u) << "the instrument volume counts";
}

TEST_F(PlayerTest, QueuesGrowAndKeepTheirEntries) {
    play(make({cell(0, 0, 0x40, 1)}));
    EXPECT_EQ(mod.queue_depth, 1u);
    mod_event.word = 0x11;
    mod_event.value = 3;
    mod_event.ticks = 0;
    ASSERT_EQ(jx_mod_voice_queue_event(0, 37), 0);
    // With a depth of 1, index 1 is the first entry of voice 1. Once the depth is 5 that entry
    // belongs at 1 x 5 = 5, so growing has to move entries and not just extend the arrays.
    mod_voices.q_command[1] = 42;  // voice 1's entry
    mod_event.word = 0x22;
    ASSERT_EQ(jx_mod_voice_queue_event(0, 38), 0);
    EXPECT_EQ(mod.queue_depth, 5u) << "every voice is 5 deep";
    EXPECT_EQ(mod_voices.q_command[0], 37);
    EXPECT_EQ(mod_voices.q_param[0], 0x11u);
    // The event's value is stored as the number of rows the entry lasts.
    EXPECT_EQ(mod_voices.q_rows[0], 3u);
    EXPECT_EQ(mod_voices.q_command[1], 38);
    EXPECT_EQ(mod_voices.q_command[5], 42) << "voice 1's entry kept";
    // The global queue holds 16 entries before it must grow, and then gains 4, as the voice queues
    // went from 1 to 5.
    for (int i = 0; i < 16; i++) ASSERT_EQ(jx_mod_queue_event(36), 0);
    EXPECT_EQ(mod.global_size, 16u);
    ASSERT_EQ(jx_mod_queue_event(36), 0);
    EXPECT_EQ(mod.global_size, 20u);
    // A queue that cannot grow fails and stays as it was.
    for (int i = 2; i < 5; i++) jx_mod_voice_queue_event(0, 40);
    test_heap_fail_after(0);
    EXPECT_EQ(jx_mod_voice_queue_event(0, 40), 1);
    test_heap_fail_after(-1);
    EXPECT_EQ(mod.queue_depth, 5u);
    EXPECT_EQ(mod_voices.q_command[0], 37);
}

TEST_F(PlayerTest, NoteOnVolumeAndMissingInstruments) {
    // Mode 2 keeps the channel's instrument for a missing one (flags B bit 1).
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 0x42, 1, 25), cell(2, 0, 0x44, 9)}));
    ticks(1);
    EXPECT_EQ(mod_ch.note_volume[0], 80) << "count 1: the default volume";
    rows(1);
    EXPECT_EQ(mod_voices.volume[main_voice()], 50) << "count 2: the given volume";
    rows(1);
    ASSERT_TRUE(has_main_voice());
    EXPECT_EQ(mod_voices.key[main_voice()], 64);
    EXPECT_EQ(mod_voices.instrument[main_voice()], 0);
    EXPECT_EQ(mod_voices.volume[main_voice()], 50) << "no default volume taken";
    // Mode 3 does not: the note releases the channel's voices and plays nothing.
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 0x44, 9)}, 0x1400));
    ticks(1);
    // The voice is noted before the bad row, because the channel may have no main voice once that
    // row has released it.
    const uint32_t v = main_voice();
    rows(1);
    EXPECT_TRUE(mod_voices.flags[v] & JX_VOICE_RELEASED);
    // The channel remembers the missing instrument, 9 counted from 0, though nothing sounds with
    // it.
    EXPECT_EQ(mod_ch.instrument[0], 8);
}

TEST_F(PlayerTest, InstrumentChangeModes) {
    // Mode 8: the sounding voice switches sample at its position and takes the
    // new default volume.
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 255, 2)}));
    ticks(1);
    const uint32_t v = main_voice();
    // No mixer runs here to move the position, so it is set by hand: 10 lies inside the 64 samples
    // of the new instrument, and 1000 in the next case lies beyond them.
    mod_voices.position[v] = 10;
    rows(1);
    EXPECT_EQ(main_voice(), v);
    EXPECT_EQ(mod_voices.instrument[v], 1);
    EXPECT_EQ(mod_voices.position[v], 10u);
    EXPECT_EQ(mod_voices.volume[v], 40);
    EXPECT_FALSE(mod_voices.flags[v] & JX_VOICE_RELEASED);
    // A position beyond the new sample releases the voice.
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 255, 2)}));
    ticks(1);
    mod_voices.position[main_voice()] = 1000;
    rows(1);
    EXPECT_TRUE(mod_voices.flags[main_voice()] & JX_VOICE_RELEASED);
    // Mode 0 (conversion mode 1): only voices still at their start switch.
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 255, 2)}), JX_MOD_RUNNING, 1);
    ticks(1);
    mod_voices.position[main_voice()] = 10;
    rows(1);
    EXPECT_EQ(mod_voices.instrument[main_voice()], 0);
    // Mode 16: a new note on at the channel's key and frequency.
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 255, 2)}, 0x1400));
    ticks(1);
    const uint32_t first = main_voice();
    rows(1);
    EXPECT_NE(main_voice(), first);
    EXPECT_EQ(mod_voices.instrument[main_voice()], 1);
    // The second sample's own middle C is 16726 Hz, so a frequency worked out afresh would be
    // twice this one.
    EXPECT_EQ(mod_voices.frequency[main_voice()], 8363u * 256u) << "the old frequency kept";
    EXPECT_EQ(mod_voices.volume[main_voice()], 40);
}

TEST_F(PlayerTest, SetWithAllOnesChangesNothingAndRateRescales) {
    play(make({cell(0, 0, 0x40, 1)}));
    ticks(3);
    JX_MOD_STATUS before, after;
    jx_mod_status(&before);
    // Minus one and a half units: a negative value with a fraction, so a rescale that loses the
    // sign or rounds to whole units shows up. The 64-bit cast keeps the product signed.
    mod.sample_accumulator = -3 * int64_t{before.samples_per_unit} / 2;
    mod.tick_accumulator = 5 * int64_t{before.ticks_per_unit} / 4;
    // All bits set in an argument means leave that setting alone. The later calls use this to
    // change one thing at a time: the second argument is the rate, the third the output format,
    // the fourth the run state and the sixth the row.
    jx_mod_set(0xFFFFFFFFu, 0xFFFF, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    jx_mod_status(&after);
    EXPECT_EQ(before.order, after.order);
    EXPECT_EQ(before.row, after.row);
    EXPECT_EQ(before.run_state, after.run_state);
    EXPECT_EQ(before.samples_per_unit, after.samples_per_unit);
    EXPECT_EQ(before.ticks_per_unit, after.ticks_per_unit);
    EXPECT_EQ(before.countdown, after.countdown);
    EXPECT_EQ(mixer_log.format_changes, 0);
    EXPECT_EQ(jx_mod_mix_master_volume(), 131072u);
    jx_mod_set(0xFFFFFFFFu, 22050, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    jx_mod_status(&after);
    // A unit is 8 ms, so half the rate gives half the samples. The ticks per unit do not depend on
    // the rate, and the accumulator must still stand at -1.5 units.
    EXPECT_EQ(after.samples_per_unit, before.samples_per_unit / 2);
    EXPECT_EQ(mod.sample_accumulator, -3 * int64_t{after.samples_per_unit} / 2) << "fraction and sign kept";
    EXPECT_EQ(after.ticks_per_unit, 157286u) << "8 ms x 300 ticks per second, 16.16";
    jx_mod_set(0xFFFFFFFFu, 0xFFFF, 1, 0xFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    EXPECT_EQ(mixer_log.format_changes, 1);
}

// One row of a one-cell effect after a note with volume 40 (80 of 128), in
// each effect mode: the channel's note volume after the row.
TEST_F(PlayerTest, VolumeSlides) {
    const struct {
        int info;
        uint16_t version;
        uint16_t flags;
        int volume;
    } cases[] = {
        {0x01, 0x1301, 0, 70},    {0x01, 0x1320, 0, 70},  {0x01, 0x1400, 0, 70}, {0x0F, 0x1320, 0, 0},
        {0x0F, 0x1400, 0, 0},     {0x23, 0x1301, 0, 50},  {0x23, 0x1320, 0, 50}, {0x23, 0x1400, 0, 80},
        {0xF3, 0x1320, 0, 74},    {0xF3, 0x1400, 0, 74},  {0x3F, 0x1320, 0, 86}, {0x20, 0x1400, 0, 100},
        {0x01, 0x1320, 0x40, 68}, {0x90, 0x1320, 0, 128},
    };
    for (const auto &c : cases) {
        S3M_SONG s = make({cell(0, 0, 0x40, 1, 40, 'D', c.info)}, c.version);
        s.flags = c.flags;
        play(s);
        rows(1);
        EXPECT_EQ(mod_ch.note_volume[0], c.volume) << std::hex << c.info << " " << c.version << " " << c.flags;
        EXPECT_EQ(mod_voices.volume[main_voice()], c.volume);
    }
}

TEST_F(PlayerTest, PitchSlides) {
    const struct {
        char command;
        int info;
        int32_t after_first_tick, after_row;
    } cases[] = {
        {'E', 0xF4, 16, 16}, {'E', 0xE4, 4, 4}, {'E', 0x04, 0, 80}, {'F', 0xF4, -16, -16}, {'F', 0x04, 0, -80},
    };
    for (const auto &c : cases) {
        // A note and an effect in one cell.
        play(make({cell(0, 0, 0x40, 1, 255, c.command, c.info)}));
        ticks(1);
        const uint32_t v = main_voice();
        const int32_t start = PERIOD_BASE / (8363 * 256);
        EXPECT_EQ(static_cast<int32_t>(period(v)) - start, c.after_first_tick) << c.command << std::hex << c.info;
        ticks(35);
        EXPECT_EQ(static_cast<int32_t>(period(v)) - start, c.after_row) << c.command << std::hex << c.info;
    }
}

TEST_F(PlayerTest, ArpeggioFactorsOnTheTrackerTicks) {
    play(make({cell(0, 0, 0x40, 1, 255, 'J', 0x47)}));
    // J47 cycles through 0, 4 and 7 semitones, here as 16.16 factors: 2^(4/12) is 82570 and
    // 2^(7/12) is 98193.
    const uint32_t expected[6] = {65536, 82570, 98193, 65536, 82570, 98193};
    for (int t = 0; t < 6; t++) {
        // One tick, then steps of 6, so each look falls on the first player tick of a tracker
        // tick. The other tests that sample by tracker tick step the same way.
        ticks(t == 0 ? 1 : 6);
        const int e = entry(main_voice(), 42);
        ASSERT_GE(e, 0);
        EXPECT_EQ(mod_voices.q_work1[e], expected[t]) << "tracker tick " << t;
    }
}

TEST_F(PlayerTest, PortamentoLandsOnItsTarget) {
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 0x50, 0, 255, 'G', 0x10)}));
    ticks(1);
    const uint32_t v = main_voice();
    rows(1);
    ticks(35);
    EXPECT_EQ(period(v), PERIOD_BASE / (8363 * 256) - 5 * 64) << "moved by 4 x 16 on each tracker tick";
    EXPECT_EQ(main_voice(), v) << "the target note is not played as a note";
    // The octave is 1711 - 855 = 856 period units away and GFF moves 4 x 255 = 1020, so the first
    // slide would overshoot and has to stop on the target.
    play(make({cell(0, 0, 0x40, 1), cell(1, 0, 0x50, 0, 255, 'G', 0xFF)}));
    rows(2);
    // A slide lands on a whole period, so the frequency is the one made from period 855, 4286744,
    // and not the exact octave 4281856.
    EXPECT_EQ(mod_voices.frequency[main_voice()], PERIOD_BASE / (PERIOD_BASE / (2 * 8363u * 256u)));
    EXPECT_EQ(period(main_voice()), PERIOD_BASE / (2 * 8363 * 256));
}

TEST_F(PlayerTest, RetriggerVolumes) {
    const struct {
        int info;
        int volume;
    } cases[] = {{0x81, 80}, {0x11, 70}, {0xF1, 128}, {0x71, 2}, {0x61, 10}, {0x93, 82}};
    for (const auto &c : cases) {
        play(make({cell(0, 0, 0x40, 1, 255, 'Q', c.info)}));
        ticks(1);
        // The position is moved off 0 by hand, since without a mixer it would be 0 with or without
        // a retrigger.
        mod_voices.position[main_voice()] = 99;
        ticks(35);
        EXPECT_EQ(mod_ch.note_volume[0], c.volume) << std::hex << c.info;
        EXPECT_EQ(mod_voices.position[main_voice()], 0u) << "retriggered";
    }
}

TEST_F(PlayerTest, RandomVibratoDrawsOncePerTrackerTick) {
    // S33 selects the random waveform and draws nothing itself; H on the next row then draws once
    // on each of 6 tracker ticks.
    play(make({cell(0, 0, 0x40, 1, 255, 'S', 0x33), cell(1, 0, 255, 0, 255, 'H', 0x44)}));
    rows(1);
    EXPECT_EQ(random_calls, 0);
    rows(1);
    EXPECT_EQ(random_calls, 6);
    // The sine waveform draws nothing, and the value follows the table.
    random_calls = 0;
    play(make({cell(0, 0, 0x40, 1, 255, 'H', 0x44)}));
    // Tick 7 is the first player tick of tracker tick 1. Speed 4 has moved the wave to entry 4 by
    // then, and the depth of 4 scales it.
    ticks(7);
    const int e = entry(main_voice(), 40);
    ASSERT_GE(e, 0);
    EXPECT_EQ(static_cast<int32_t>(mod_voices.q_work1[e]), mod_sine64[4] * 4 >> 5);
    EXPECT_EQ(random_calls, 0);
}

TEST_F(PlayerTest, SpecialCutDelayAndRowRepeat) {
    play(make({cell(0, 0, 0x40, 1, 255, 'S', 0xC2)}));
    // Tracker tick 2 begins on player tick 2 x 6 + 1 = 13, so the voice must still be held after
    // 12 ticks. In the same way SD3 starts its note on tick 19.
    ticks(12);
    EXPECT_FALSE(mod_voices.flags[main_voice()] & JX_VOICE_RELEASED);
    ticks(1);
    EXPECT_TRUE(mod_voices.flags[main_voice()] & JX_VOICE_RELEASED) << "cut at tracker tick 2";
    play(make({cell(0, 0, 0x40, 1, 255, 'S', 0xD3)}));
    ticks(18);
    EXPECT_FALSE(has_main_voice());
    ticks(1);
    EXPECT_TRUE(has_main_voice()) << "the note 18 player ticks late";
    // A delay that outlasts the row is skipped.
    play(make({cell(0, 0, 0x40, 1, 255, 'S', 0xD7)}));
    rows(1);
    EXPECT_FALSE(has_main_voice());
    // SE2 plays the row three times, and its effects stay queued.
    play(make({cell(2, 0, 0x40, 1, 255, 'E', 0x01), cell(2, 1, 255, 0, 255, 'S', 0xE2)}));
    rows(2);
    EXPECT_EQ(mod.row, 2u);
    // Two repeats make three passes of 36 ticks. One tick short of 108 the row number must not
    // have moved.
    ticks(3 * 36 - 1);
    EXPECT_EQ(mod.row, 2u);
    EXPECT_GE(entry(main_voice(), 37), 0) << "E held through the repeats";
    // E01 adds 4 on five tracker ticks of a pass, and three passes give 60. The slide goes on
    // through the repeats, but the note is not struck again, which would have reset the pitch.
    EXPECT_EQ(period(main_voice()), PERIOD_BASE / (8363 * 256) + 3 * 5 * 4);
    ticks(1);
    EXPECT_EQ(mod.row, 3u);
}

TEST_F(PlayerTest, SpeedBreakTempoAndGlobalVolume) {
    play(make({cell(0, 0, 0x40, 1, 255, 'A', 31)}));
    ticks(1);
    // A speed counts 6 player ticks to a tracker tick: 31 x 6 = 186. One tick has gone, so the
    // countdown stands at 185.
    EXPECT_EQ(mod.speed, 186u);
    EXPECT_EQ(mod.countdown + 1, 186) << "the countdown moved by the same difference";
    // Breaks: BCD rows, and rows past the pattern as row 0 of the next order.
    const struct {
        uint16_t version;
        int info;
        uint32_t order, row;
    } breaks[] = {{0x1320, 0x31, 1, 31}, {0x1400, 0x64, 1, 0}, {0x1320, 0x64, 1, 0}, {0x1320, 0xFF, 1, 0}};
    for (const auto &b : breaks) {
        S3M_SONG s = make({cell(0, 0, 0x40, 1, 255, 'C', b.info)}, b.version);
        s.orders = {0, 0};
        play(s);
        rows(1);
        EXPECT_EQ(mod.order, b.order) << std::hex << b.info;
        EXPECT_EQ(mod.row, b.row) << std::hex << b.info;
    }
    // Tempo slides (mode 3) stay within 32..255.
    play(make({cell(0, 0, 0x40, 1, 255, 'T', 150), cell(1, 0, 255, 0, 255, 'T', 0x1F),
               cell(2, 0, 255, 0, 255, 'T', 0x1F), cell(3, 0, 255, 0, 255, 'T', 0x1F)},
              0x1400));
    rows(4);
    // T1F adds 15 on five ticks of a row: 150, 225, then 300 held to 255. The period is 2400000000
    // / (4 x tempo), hence 1020. Three rows of T0F take off 225, which brings a tempo of 255 or
    // less down to the floor of 32, hence 128.
    EXPECT_EQ(mod.tick_period, 2400000000u / 1020);
    play(make(
        {cell(0, 0, 0x40, 1, 255, 'T', 0x0F), cell(1, 0, 255, 0, 255, 'T', 0x0F), cell(2, 0, 255, 0, 255, 'T', 0x0F)},
        0x1400));
    rows(3);
    EXPECT_EQ(mod.tick_period, 2400000000u / 128);
    // V: from the next tick (modes 1, 2) or the mixer's (mode 3); W slides it.
    play(make({cell(0, 0, 0x40, 1, 255, 'V', 0x20)}));
    ticks(1);
    // Modes 1 and 2 double the parameter, 0x20 to 64. Mode 3 takes 0x40 as it stands, and W05 then
    // takes 5 off on five ticks.
    EXPECT_EQ(mod.global_volume, 64);
    play(make({cell(0, 0, 0x40, 1, 255, 'V', 0x40), cell(1, 0, 255, 0, 255, 'W', 0x05)}, 0x1400));
    ticks(1);
    EXPECT_EQ(mod.mixer_global_volume, 64);
    rows(2);
    EXPECT_EQ(mod.mixer_global_volume, 64 - 25);
}

TEST_F(PlayerTest, TimingOrdersAndSongEnd) {
    S3M_SONG s = make({cell(0, 0, 0x40, 1)});
    s.patterns.push_back({cell(0, 0, 0x50, 1)});
    // In the order list 254 is skipped and 255 ends the song, so positions 0 and 2 play and the
    // song lasts 128 rows.
    s.orders = {0, 254, 1, 255};
    play(s);
    JX_MOD_STATUS st;
    jx_mod_status(&st);
    EXPECT_EQ(st.speed, 36u);
    EXPECT_EQ(st.ticks_per_unit, 157286u) << "2.4 ticks per 8 ms";
    rows(64);
    EXPECT_EQ(mod.order, 2u);
    EXPECT_EQ(mod.pattern, 1);
    EXPECT_FALSE(mod.run_state & JX_MOD_ENDED);
    rows(63);
    EXPECT_FALSE(mod.run_state & JX_MOD_ENDED);
    rows(1);
    EXPECT_EQ(mod.order, 0u);
    EXPECT_EQ(mod.pattern, 0);
    EXPECT_TRUE(mod.run_state & JX_MOD_ENDED) << "the first row came round again";
    EXPECT_TRUE(mod.run_state & JX_MOD_RUNNING) << "the loop bit keeps it going";
    // Without the loop bit the song stops.
    play(s, JX_MOD_RUNNING);
    rows(128);
    // The whole run state is compared: the ended bit must be set and the running bit gone, not
    // just one of the two.
    EXPECT_EQ(jx_mod_run_state(), JX_MOD_ENDED);
    const uint32_t row = mod.row;
    rows(1);
    EXPECT_EQ(mod.row, row) << "a stopped song does not tick";
    // A jump beyond the list goes to the restart order.
    play(make({cell(5, 0, 0x40, 1, 255, 'B', 9)}));
    rows(6);
    EXPECT_EQ(mod.order, 0u);
    EXPECT_EQ(mod.row, 0u);
    EXPECT_TRUE(mod.run_state & JX_MOD_ENDED);
    // Paused: no tick runs.
    play(make({cell(0, 0, 0x40, 1)}), JX_MOD_LOOP);
    rows(3);
    EXPECT_EQ(mod.row, 0u);
    EXPECT_EQ(mod.countdown, 36);
}

TEST_F(PlayerTest, OrderListWithoutAPlayableEntryStops) {
    S3M_SONG s = make({cell(0, 0, 0x40, 1)});
    s.orders = {254, 255};
    // The ASSERT inside play() shows that jx_mod_song_start still reports success for such a list;
    // what tells is the running bit.
    play(s);
    EXPECT_FALSE(mod.run_state & JX_MOD_RUNNING);
    s.orders = {};
    play(s);
    EXPECT_FALSE(mod.run_state & JX_MOD_RUNNING) << "an order count of 0 ends the song";
    s.orders = {254, 0};
    play(s);
    EXPECT_EQ(mod.order, 1u) << "a leading skip entry is passed over";
    EXPECT_TRUE(mod.run_state & JX_MOD_RUNNING);
}

TEST_F(PlayerTest, SeekSumsTheDeltas) {
    play(make({cell(0, 0, 0x40, 1), cell(4, 0, 0x42, 1), cell(12, 0, 0x44, 1)}));
    jx_mod_set(0xFFFFFFFFu, 0xFFFF, 0xFF, 0xFF, 0xFFFF, 10, 0xFFFF, 0xFFFF);
    ASSERT_NE(mod_seq[0].track, nullptr);
    // rows_left is the distance to the track's next event: from row 10 to the note on row 12.
    // Seeking to row 13 finds no event left, so the track pointer becomes null and the count -1.
    EXPECT_EQ(mod_seq[0].rows_left, 2);
    rows(2);
    ticks(1);
    EXPECT_EQ(mod_voices.key[main_voice()], 64) << "the row-12 note";
    jx_mod_set(0xFFFFFFFFu, 0xFFFF, 0xFF, 0xFF, 0xFFFF, 13, 0xFFFF, 0xFFFF);
    EXPECT_EQ(mod_seq[0].track, nullptr);
    EXPECT_EQ(mod_seq[0].rows_left, -1);
}

TEST_F(PlayerTest, StartFailuresLeaveNothingAndEmptySlotsAreRefused) {
    jx_mod_song_select(0, nullptr);
    EXPECT_EQ(jx_mod_song_start(0), 1);
    const std::vector<uint8_t> bytes = s3m_write(make({cell(0, 0, 0x40, 1)}));
    // The song is kept in the fixture's pointer without play(), so the TearDown path frees it.
    song = jx_mod_s3m_convert(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, pool);
    ASSERT_NE(song, nullptr);
    jx_mod_song_select(0, song);
    const int blocks = jx_pool_block_count(jx_mod_pool());
    // Makes the n-th allocation of the start fail, for rising n, until a start succeeds. After a
    // failure the player's pool must hold as many blocks as before, or a half-made start has left
    // something behind.
    for (int n = 0; n < 10; n++) {
        test_heap_fail_after(n);
        const int result = jx_mod_song_start(0);
        test_heap_fail_after(-1);
        if (result == 0) break;
        EXPECT_EQ(result, 2);
        EXPECT_EQ(jx_pool_block_count(jx_mod_pool()), blocks) << "failure at allocation " << n;
    }
}

TEST_F(PlayerTest, OffsetPanningAndChannelVolume) {
    // O: 256-sample steps from the sample start; past the end of an unlooped
    // sample the voice stops (mode 2 files use sample-offset mode 1).
    play(make({cell(0, 0, 0x40, 1, 255, 'O', 0x03), cell(0, 1, 0x40, 2, 255, 'O', 0x03)}));
    ticks(1);
    // O03 starts at 3 x 256 = 0x300, inside the 2048 samples of instrument 1. O09 asks for 2304,
    // past the loop end, and lands 2304 - 2048 = 256 into the loop.
    EXPECT_EQ(mod_voices.position[main_voice(0)], 0x300u);
    EXPECT_TRUE(mod_voices.flags[main_voice(8)] & JX_VOICE_RELEASED) << "64 samples long (file channel 1 is type 8)";
    // A looped sample wraps into its loop.
    play(make({cell(0, 0, 0x40, 1, 255, 'O', 0x09)}));
    ticks(1);
    EXPECT_EQ(mod_voices.position[main_voice()], 0x900u - 2048u);
    // X (mode 3): pan = doubled info / 2; X80 is full right, not hard left.
    const struct { int info, pan; } pans[] = {{0x00, 0}, {0x40, 64}, {0x7F, 127}, {0x80, 127}, {0xA4, 127}};
    for (const auto &c : pans) {
        play(make({cell(0, 0, 0x40, 1, 255, 'X', c.info)}, 0x1400));
        ticks(1);
        EXPECT_EQ(mod_ch.pan[0], c.pan) << std::hex << c.info;
        EXPECT_EQ(mod_voices.pan[main_voice()], c.pan) << std::hex << c.info;
    }
    // S8x sets the channel's and (on the first tick) the voice's pan.
    play(make({cell(0, 0, 0x40, 1, 255, 'S', 0x8C)}));
    ticks(1);
    EXPECT_EQ(mod_ch.pan[0], 96);
    EXPECT_EQ(mod_voices.pan[main_voice()], 96);
    // M and N act in mode 3 only.
    play(make({cell(0, 0, 0x40, 1, 255, 'M', 0x20), cell(1, 0, 255, 0, 255, 'N', 0x02)}, 0x1400));
    ticks(1);
    // M doubles its parameter, 0x20 to 64, and N02 then takes 2 x 2 off on five tracker ticks. In
    // mode 2 the same M leaves the channel volume at 128.
    EXPECT_EQ(mod_ch.volume[0], 64);
    rows(2);
    EXPECT_EQ(mod_ch.volume[0], 64 - 5 * 4);
    play(make({cell(0, 0, 0x40, 1, 255, 'M', 0x20)}));
    ticks(1);
    EXPECT_EQ(mod_ch.volume[0], 128);
}

TEST_F(PlayerTest, TremorTremoloAndCombinedCommands) {
    // I21 (modes 1, 2): from tracker tick 1 the counter runs: on for 2, off for
    // 1 tracker ticks (it starts at 0, so the first change is to "on").
    play(make({cell(0, 0, 0x40, 1, 40, 'I', 0x21)}));
    std::vector<int> volumes;
    for (int t = 0; t < 6; t++) {
        ticks(t == 0 ? 1 : 6);
        volumes.push_back(mod_voices.volume[main_voice()]);
    }
    // Tracker tick 0 does not touch the volume, ticks 1 and 2 are on, tick 3 is off, and ticks 4
    // and 5 are on again.
    EXPECT_EQ(volumes, (std::vector<int>{80, 80, 80, 0, 80, 80}));
    // R (modes 1, 2): the tremolo offset follows the sine.
    play(make({cell(0, 0, 0x40, 1, 255, 'R', 0x48)}));
    ticks(7);
    EXPECT_EQ(static_cast<int32_t>(mod_ch.tremolo_offset[0]), mod_sine64[4] * 8 >> 6);
    // K = H with its memory + D; L = G continuing + D.
    play(make({cell(0, 0, 0x40, 1, 40, 'H', 0x44), cell(1, 0, 255, 0, 255, 'K', 0x02)}));
    rows(1);
    ticks(1);
    // K carries the volume slide's parameter, so an H entry in the queue shows that the vibrato
    // took its 0x44 from memory.
    EXPECT_GE(entry(main_voice(), 40), 0) << "the vibrato goes on";
    ticks(35);
    EXPECT_EQ(mod_ch.note_volume[0], 80 - 5 * 4);
    play(make({cell(0, 0, 0x40, 1, 40), cell(1, 0, 0x50, 0, 255, 'G', 0x08), cell(2, 0, 255, 0, 255, 'L', 0x20)}));
    rows(2);
    const uint32_t after_g = period(main_voice());
    ticks(36);
    // G08 moves 8 x 4 = 32 on a tracker tick. The G and L rows together cover 320 of the 856 units
    // to the target, so the landing does not cut the slide short.
    EXPECT_EQ(period(main_voice()), after_g - 5 * 32) << "L slides on at G's speed";
    EXPECT_EQ(mod_ch.note_volume[0], 80 + 5 * 4);
    // U: the fine vibrato's value is a quarter of H's.
    play(make({cell(0, 0, 0x40, 1, 255, 'U', 0x48)}));
    ticks(7);
    int e = entry(main_voice(), 53);
    ASSERT_GE(e, 0);
    // The shift is 7 where H uses 5, which makes the same wave and depth a quarter as large.
    EXPECT_EQ(static_cast<int32_t>(mod_voices.q_work1[e]), mod_sine64[4] * 8 >> 7);
    // Y (mode 3): the panbrello offset follows the 256-entry sine.
    play(make({cell(0, 0, 0x40, 1, 255, 'Y', 0x48)}, 0x1400));
    ticks(7);
    EXPECT_EQ(static_cast<int32_t>(mod_ch.panbrello_offset[0]), mod_sine256[4] * 8 >> 6);
}

TEST_F(PlayerTest, RunTimeTablesOfTheOutputChain) {
    play(make({cell(0, 0, 0x40, 1)}));
    const JX_MOD_RUNTIME *r = jx_mod_runtime();
    ASSERT_EQ(r->chain_count, 1u);
    ASSERT_EQ(r->stage_count, 1u);
    EXPECT_EQ(r->chain_first[0], 0u);
    EXPECT_EQ(r->stages[0].stage->type, 1);
    EXPECT_TRUE(r->stages[0].buffered);
    EXPECT_EQ(r->delay_count, 1u);
    EXPECT_EQ(r->mix_count, 0u);
    EXPECT_EQ(r->single_output, 1);
    ASSERT_NE(r->delay_buffers, nullptr);
    ASSERT_NE(r->mix_buffers, nullptr);
    // The write goes to the last element the block should have, so a memory checker catches a
    // buffer that was made too small.
    r->delay_buffers[360 * 2 - 1] = 1;  // (0 values + 360 frames) x 8 bytes
    r->mix_buffers[360 * 2 - 1] = 1;
    // Stopping releases the tables r points to, so the checks ask for the run-time record again.
    // TearDown stops the song a second time, so a stop must be harmless when it is repeated.
    jx_mod_song_stop(0);
    EXPECT_EQ(jx_mod_runtime()->stage_count, 0u);
    EXPECT_EQ(jx_mod_runtime()->mix_buffers, nullptr);
}

}  // namespace
