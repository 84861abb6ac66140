// The module player: the song record shared with the S3M loader, the event
// byte-code, and the player's interface (song control `jx_mod_*`).
//
// A song is made by the loader in a pool and only read by the player. Its
// records are native structs with real pointers (nothing stores them in a
// file). Every pattern has 32 track records, one per channel; a track's events
// are byte-code:
//
//   event   := delta { single } full
//   delta   := rows since the track's previous event (from row 0 for the first)
//   single  := 16..31 | 123 (nothing) | 124 (next addresses every voice of the
//              channel) | 125 (next addresses the main voice) | 126 | 127 (the
//              next full command is read and skipped)
//   full    := command key value param*
//   command := bits 0-6 the command number, bit 7 the low bit of the count code
//   key     := bits 0-6 the key (60 = middle C), bit 7 the count code's high bit
//   value   := the effect's duration in rows when it is queued
//   param*  := 0, 1, 2 or 4 bytes for count codes 0, 1, 2, 3
//
// The player runs on the thread that renders (the timer thread while music
// plays); the main thread starts, resets, sets and stops it between renders.
// Its voice state lives in per-field tables (JX_VOICES) that the mixer reads;
// what the mixer must do when the player starts or stops a voice goes through
// the JX_MOD_MIXER seam (doc/music.md).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/sound/jx_mus_mem.h"

// Command numbers of the byte-code. The S3M letters A..Z are 33..58.
enum : uint8_t {
    JX_MOD_CMD_NOTE_ON = 0,
    JX_MOD_CMD_RELEASE = 2,
    JX_MOD_CMD_VOLUME = 4,
    JX_MOD_CMD_INSTRUMENT = 6,
    JX_MOD_CMD_NOTE_DELAY = 59,
    JX_MOD_CMD_NOTHING = 123,
    JX_MOD_CMD_ALL_VOICES = 124,
    JX_MOD_CMD_MAIN_VOICE = 125,
    JX_MOD_CMD_NONE = 126,
    JX_MOD_CMD_SKIP = 127,
};
constexpr uint8_t jx_mod_letter(char c) { return static_cast<uint8_t>(c - 'A' + 33); }

inline constexpr uint16_t JX_MOD_ORDER_SKIP = 65534;
inline constexpr uint16_t JX_MOD_ORDER_END = 65535;
inline constexpr uint16_t JX_MOD_ORDER_BRACKET = 65533;
inline constexpr int JX_MOD_CHANNELS = 32;
inline constexpr uint16_t JX_MOD_NO_INSTRUMENT = 0xFFFF;

// Flags A, B and C of the parameter block.
inline constexpr uint8_t JX_MOD_A_NORMAL_VIBRATO = 0x01;
inline constexpr uint8_t JX_MOD_A_ZERO_VOLUME = 0x10;
inline constexpr uint8_t JX_MOD_A_CLAMP_MASK = 0x60;
inline constexpr uint8_t JX_MOD_A_LATE_EVENTS_RUN = 0x80;
inline constexpr uint8_t JX_MOD_B_KEEP_INSTRUMENT = 0x02;
inline constexpr uint8_t JX_MOD_B_SKIP_FIRST_TICK = 0x08;
inline constexpr uint8_t JX_MOD_C_STEREO = 0x01;
inline constexpr uint8_t JX_MOD_C_CHANGE_MASK = 0x18;

// The song parameter block.
struct JX_MOD_PARAMS {
    uint8_t master_volume;        // 0..127, for the mixer
    uint8_t mixer_global_volume;  // 128 at the start (mode-3 V and W change it)
    uint8_t global_volume;        // 0..128
    uint16_t speed;               // ticks per row x 6
    uint32_t tick_period;         // 600000000 / tempo
    uint8_t pan_depth;            // 128
    uint16_t restart_order;
    uint8_t flags_a, flags_b, flags_c;
    uint8_t offset_mode;  // sample-offset mode 1 or 2
    uint16_t order_count;
    uint8_t last_channel;                      // highest index of the channel tables (31)
    uint32_t min_frequency;                    // 24.8 Hz, 0 = none
    uint32_t max_frequency;                    // 24.8 Hz, 0xFFFFFFFF = none
    uint8_t channel_volume[JX_MOD_CHANNELS];   // 128 each
    uint8_t channel_pan[JX_MOD_CHANNELS];      // 0 left .. 128 right
    uint8_t channel_setting[JX_MOD_CHANNELS];  // 16, or 48 when switched off
    uint16_t *orders;                          // order_count entries
    // Effect-memory groups: group_count, then two lists of group_count groups
    // each; a group is a member count followed by that many command numbers.
    // First list: the slot a command reads; second: the slots it writes.
    uint8_t group_count;
    uint16_t *groups;
    uint32_t group_words;
};

// One instrument. Loop points satisfy loop_start < loop_end <= length when
// the loop flag (bit 2) is set.
struct JX_MOD_INSTRUMENT {
    uint16_t number;  // 0-based index, 0xFFFF without a sample
    int8_t *data;     // signed 8-bit samples, null when empty
    uint16_t flags;   // bit 7 always, bit 2 looped
    uint8_t volume;   // default volume 0..128
    uint32_t length, loop_start, loop_end;
    uint32_t middle_c;  // samples per second at key 60
    char file_name[13];
    uint8_t instrument_volume;  // 128
};
inline constexpr uint16_t JX_MOD_INST_LOOP = 0x04;

struct JX_MOD_TRACK {
    uint16_t pattern;
    uint8_t channel;
    uint8_t *data;  // byte-code, null when the track has none
    uint32_t length;
};

struct JX_MOD_STAGE {
    uint16_t type;  // 1 = PCM output
    uint8_t value_count;
    uint8_t flags;
};

struct JX_MOD_CHAIN {
    uint16_t stage_count;
    JX_MOD_STAGE *stages;
    JX_MOD_STAGE stage;  // the one stage the loader writes
};

struct JX_MOD_SONG {
    char *name;             // name block: the first 28 bytes hold the title
    JX_MOD_PARAMS *params;  // also holds the order list and the groups
    uint32_t extra_count;
    uint32_t instrument_count;
    uint32_t track_count;  // 32 per pattern
    uint32_t chain_count;  // 1
    void *extra;
    JX_MOD_INSTRUMENT *instruments;
    JX_MOD_TRACK *tracks;
    JX_MOD_CHAIN *chain;
};

// The player's voice tables, one array per field, indexed by voice. Positions
// are offsets into the instrument's sample data. The queue arrays are
// [voice][depth]; their command bytes and first working words are the
// modulation slots that the mixer applies (pitch offset for H and U, frequency
// factor 16.16 for G and J, volume offset for mode-3 R).
inline constexpr uint16_t JX_VOICE_LOOPED = 0x10;
inline constexpr uint16_t JX_VOICE_FREE = 0x40;
inline constexpr uint16_t JX_VOICE_RELEASED = 0x80;
struct JX_VOICES {
    uint8_t *channel;
    uint16_t *flags;
    uint8_t *key;
    uint16_t *instrument;        // instrument number
    uint16_t *instrument_index;  // index in the song's instruments, 0xFFFF none
    uint32_t *position;
    uint16_t *fraction;
    uint32_t *loop_length;
    uint32_t *end;
    uint32_t *frequency;        // 24.8 Hz
    uint32_t *step;             // 16.16 samples per output frame
    uint8_t *volume;            // base volume 0..128
    uint8_t *effective_volume;  // global volume x base volume / 128
    uint8_t *instrument_volume;
    uint8_t *pan;
    uint8_t *q_command;  // [voice][depth]
    uint32_t *q_param;
    uint32_t *q_rows;
    uint16_t *q_ticks;
    uint32_t *q_work1;
    uint32_t *q_work2;
};
extern JX_VOICES mod_voices;
uint32_t jx_mod_voice_count();
uint32_t jx_mod_queue_depth();

// What the mixer does for the player. Any member may be null (nothing to do).
struct JX_MOD_MIXER {
    void (*voice_start)(uint32_t voice);  // note on: start at the target gain
    void (*voice_stop)(uint32_t voice);   // clear history and gains
    void (*format_change)();              // clear the interpolation histories
    void (*song_reset)();                 // clear the per-song history
};
void jx_mod_set_mixer(const JX_MOD_MIXER *mixer);

// The player's callbacks; slots 2, 4, 5 and 6 are unused and may be null.
using JX_MOD_ALLOC = void *(*)(uint32_t size, void **raw, void **aligned);
using JX_MOD_FREE = void (*)(void *raw);
using JX_MOD_RANDOM = uint32_t (*)(uint32_t *value);
int jx_mod_set_callbacks(JX_MOD_ALLOC alloc, void *unused2, JX_MOD_FREE free, void *unused4, void *unused5,
                         void *unused6, JX_MOD_RANDOM random);
void jx_mod_clear_callbacks();
JX_POOL *jx_mod_pool();

int jx_mod_init(uint32_t voices, uint32_t slots_per_channel, uint32_t unused, uint32_t stored1, uint32_t stored2,
                uint32_t time_unit_ms, uint32_t chunk_frames);
void jx_mod_deinit();
void jx_mod_buffers_free();

// Each argument with all bits set leaves its setting as it is.
void jx_mod_set(uint32_t master_volume, uint16_t rate, uint8_t format, uint8_t run_state, uint16_t order, uint16_t row,
                uint16_t separation, uint16_t balance);

void jx_mod_song_select(uint32_t slot, JX_MOD_SONG *song);
// 0 started, 1 empty slot, 2 out of memory (nothing of the start is kept).
int jx_mod_song_start(uint32_t slot);
void jx_mod_song_stop(uint32_t slot);
void jx_mod_song_reset();
void jx_mod_song_free(uint32_t slot, JX_POOL *pool);
void jx_mod_tick();

// Run state: bit 0 running, bit 1 loop at the end, bit 2 ended at least once.
inline constexpr uint8_t JX_MOD_RUNNING = 1;
inline constexpr uint8_t JX_MOD_LOOP = 2;
inline constexpr uint8_t JX_MOD_ENDED = 4;

// The mixer's run-time tables of the started song (empty when none is):
// the first stage of every chain, every stage with its chain and place, the
// stage records copied, a delay buffer of (values + chunk) x 8 bytes for every
// buffered stage (the first of each chain) and a mix buffer of chunk x 8
// bytes for every other stage, plus one further mix buffer.
struct JX_MOD_RUNTIME_STAGE {
    const JX_MOD_STAGE *stage;
    uint16_t chain;
    uint16_t index;  // in its chain
    uint8_t buffered;
    uint32_t buffer;       // index in the delay or the mix buffers
    size_t buffer_offset;  // of a delay buffer, in bytes
};
struct JX_MOD_RUNTIME {
    uint32_t chain_count;
    uint32_t *chain_first;
    uint32_t stage_count;
    JX_MOD_RUNTIME_STAGE *stages;
    JX_MOD_STAGE *stage_copies;
    uint32_t delay_count, mix_count;
    int32_t *delay_buffers;
    int32_t *mix_buffers;   // mix_count + 1 buffers
    uint8_t single_output;  // fewer than two stages of type 1
};
const JX_MOD_RUNTIME *jx_mod_runtime();

// What the render loop and the tools read.
struct JX_MOD_STATUS {
    uint8_t run_state;
    uint32_t order, row;
    uint16_t pattern;
    uint32_t speed, countdown;
    uint32_t tick_period;
    uint32_t samples_per_unit;  // 16.16 per time unit
    uint32_t ticks_per_unit;    // 16.16 per time unit
    uint8_t global_volume, mixer_global_volume;
    uint32_t channels;
    uint8_t effect_mode;
};
void jx_mod_status(JX_MOD_STATUS *status);
// The run state; safe to read from any thread while another one plays.
uint8_t jx_mod_run_state();
uint32_t jx_mod_mix_master_volume();
uint16_t jx_mod_mix_rate();

// S3M loader (jx_s3m.cpp). Both return the song or null; every block comes
// from `pool` and a failure leaves nothing behind.
JX_MOD_SONG *jx_mod_s3m_load(const char *name, int mode, JX_POOL *pool);
JX_MOD_SONG *jx_mod_s3m_convert(const uint8_t *image, uint32_t size, int mode, JX_POOL *pool);

// The number of parameter bytes of a full command at `p` (count code).
inline uint32_t jx_mod_param_count(const uint8_t *p) {
    static constexpr uint8_t counts[4] = {0, 1, 2, 4};
    return counts[((p[1] >> 6) & 2) | (p[0] >> 7)];
}
