// State shared by the module player's files (voices and queues, commands,
// sequencer). Not for callers outside engine/sound and its tests.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/sound/jx_mod.h"

// Channel flags.
inline constexpr uint8_t JX_CH_MIXER = 0x01;
inline constexpr uint8_t JX_CH_MAIN_VOICE = 0x02;
inline constexpr uint8_t JX_CH_INSTRUMENT = 0x04;
inline constexpr uint8_t JX_CH_LOOP_PENDING = 0x08;

// The per-channel tables (one array per field).
struct JX_MOD_CHANNELS_TABLE {
    uint8_t *volume;
    uint8_t *flags;
    uint8_t *main_voice;
    uint16_t *instrument;
    uint8_t *pan;
    uint8_t *last_key;
    uint8_t *note_volume;
    uint8_t *base_note_volume;
    uint32_t *frequency;
    uint32_t *base_frequency;
    uint32_t *memory;    // [channel][slot]
    uint32_t *loop_row;  // mode-3 pattern loop
    uint8_t *loop_count;
    uint8_t *wave;  // bits 0-1 vibrato, 2-3 tremolo, 4-5 panbrello, 6 glissando
    uint8_t *vibrato_pos;
    uint8_t *tremolo_pos;
    uint8_t *panbrello_pos;
    uint8_t *tremor;             // bits 0-3 counter, 4 and 5 on/off
    uint8_t *retrigger;          // bits 0-3 offset high part (mode 3), 4-7 counter
    uint32_t *tremolo_offset;    // signed
    uint32_t *panbrello_offset;  // signed
    uint8_t *fine;               // bit 0 fine vibrato; high nibble panbrello hold
};
extern JX_MOD_CHANNELS_TABLE mod_ch;

struct JX_MOD_GLOBAL_QUEUE {
    uint8_t *command;
    uint32_t *param;  // bits 0-7 parameter, 8-15 addressing, 16-31 channel
    uint32_t *rows;
    uint16_t *ticks;
    uint32_t *work1;
    uint32_t *work2;
};
extern JX_MOD_GLOBAL_QUEUE mod_gq;

// The decoder's current event.
struct JX_MOD_EVENT {
    uint8_t command;
    uint8_t key;
    uint8_t count;  // 0, 1, 2 or 4
    uint8_t value;
    uint8_t param[4];
    uint32_t word;  // the parameter bytes, little-endian
    uint16_t ticks;
    uint8_t addressing;  // bit 0 from 124, bit 1 from 125
};
extern JX_MOD_EVENT mod_event;

// Sequencer state visible to the handlers.
struct JX_MOD_STATE {
    JX_MOD_SONG *song;  // the started song
    const JX_MOD_PARAMS *params;
    uint32_t channels;
    uint32_t voices;
    uint32_t queue_depth;
    uint32_t global_size;
    uint32_t memory_slots;
    uint8_t effect_mode;
    uint32_t order, row;
    uint16_t pattern;
    uint32_t speed;
    int32_t countdown;
    uint32_t tick_period;
    uint8_t global_volume, next_global_volume, mixer_global_volume;
    uint32_t break_row;   // + 1, 0 = none
    uint32_t jump_order;  // + 1, 0 = none
    uint32_t pattern_delay;
    int pattern_delay_started;
    int32_t loop_row;  // song-wide pattern loop (modes 1 and 2), -1 none
    uint32_t loop_count;
    int loop_pending;
    int mode1_loop_seen;
    // Read by the main thread while the timer thread plays (jx_mod_run_state).
    std::atomic<uint8_t> run_state;
    uint32_t master_volume;
    uint16_t rate;
    uint8_t format;
    uint16_t separation, balance;
    uint32_t time_unit_ms, chunk_frames;
    uint32_t samples_per_unit, ticks_per_unit;
    int64_t sample_accumulator, tick_accumulator;
    uint32_t next_row_delay;  // rows the queued effects are held for during a delay
};
extern JX_MOD_STATE mod;

// The read slot of every command (255 none) and its write slots.
extern uint8_t mod_read_slot[128];
extern uint8_t mod_write_count[128];
extern uint8_t mod_write_slots[128][16];

// Per-channel sequencer state.
struct JX_MOD_CHANNEL_SEQ {
    const JX_MOD_TRACK *track;
    uint32_t read;       // offset into the track's data
    int32_t rows_left;   // -1 none
    int32_t tick_delay;  // -1 never
};
extern JX_MOD_CHANNEL_SEQ mod_seq[JX_MOD_CHANNELS];

extern const uint32_t mod_key_factor[128];
extern JX_MOD_RANDOM mod_random;
extern JX_POOL *mod_pool;

// jx_mod_player.cpp
int jx_mod_buffers_grow();
void jx_mod_buffers_clear();
void jx_mod_channel_read_event(uint32_t channel);
void jx_mod_apply_mask(uint32_t channel, uint8_t command);
int jx_mod_find_instrument(uint32_t number);  // index, or -1
void jx_mod_voice_release(uint32_t voice);
void jx_mod_voice_force_release(uint32_t voice);
void jx_mod_voice_stop(uint32_t voice);
uint32_t jx_mod_channel_for_voices(uint32_t channel, void (*function)(uint32_t voice));
uint32_t jx_mod_channel_count_voices(uint32_t channel);
uint32_t jx_mod_voice_allocate();
int jx_mod_voice_queue_event(uint32_t voice, uint8_t command);
int jx_mod_channel_queue_event(uint32_t channel, uint8_t command);
int jx_mod_queue_event(uint8_t command);
int32_t jx_mod_clamp_value(int64_t v);
void jx_mod_note_on(uint32_t channel);
void jx_mod_instrument_change(uint32_t channel);
void jx_mod_voice_switch_sample(uint32_t voice);
void jx_mod_voice_switch_if_at_start(uint32_t voice);
void jx_mod_channel_default_volume(uint32_t voice);
void jx_mod_voice_set_frequency(uint32_t voice, uint32_t frequency);
uint32_t jx_mod_note_frequency(uint32_t key, uint32_t middle_c);
const JX_MOD_INSTRUMENT *jx_mod_instrument_at(uint16_t index);
// Calls `fn` for each voice that the addressing mode selects.
template <typename F>
void jx_mod_each_voice(uint32_t channel, uint8_t addressing, uint8_t key, F fn);
void jx_mod_mixer_voice_start(uint32_t voice);
void jx_mod_mixer_format_change();
void jx_mod_mixer_song_reset();

// jx_mod_commands.cpp
// 0, or 2 when the command reported the song's loop end (mode-1 SB).
int jx_mod_event_dispatch(uint8_t command, uint32_t channel);
void jx_mod_run_tick_handler(int32_t voice, uint32_t slot, uint8_t command);
void jx_mod_run_end_handler(int32_t voice, uint32_t slot, uint8_t command);
extern const int32_t mod_sine64[64];
extern const int32_t mod_sine256[256];
extern const uint32_t mod_semitone_factor[16];

// jx_mod_sequencer.cpp
void jx_mod_tick_rate_update();
void jx_mod_seek();

template <typename F>
void jx_mod_each_voice(uint32_t channel, uint8_t addressing, uint8_t key, F fn) {
    if (addressing & 1) {
        for (uint32_t v = 0; v < mod.voices; v++)
            if (mod_voices.channel[v] == channel && !(mod_voices.flags[v] & JX_VOICE_FREE)) fn(v);
    } else if (addressing & 2) {
        if (mod_ch.flags[channel] & JX_CH_MAIN_VOICE) fn(mod_ch.main_voice[channel]);
    } else {
        for (uint32_t v = 0; v < mod.voices; v++)
            if (mod_voices.channel[v] == channel && mod_voices.key[v] == key && !(mod_voices.flags[v] & JX_VOICE_FREE))
                fn(v);
    }
}
