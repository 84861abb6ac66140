// Module player: tables, event decoding, parameter memory, voices, queues,
// note on and instrument change.
#include <cstring>

#include "engine/sound/jx_mod_internal.h"

// Defines the state the module player's files share and carries an event from track bytes to
// sounding voices. Decoding fills mod_event, the parameter memory completes its word, and the
// note, instrument and queue functions then read that one global event, so it must be filled
// before they run. Voices and channels are rows in pool-allocated arrays that refer to each other
// by index. jx_mod_set_callbacks has to come before jx_mod_init, because every array is taken from
// the pool it creates. A mixer is optional and is reached only through a table of callbacks.
JX_VOICES mod_voices;
JX_MOD_CHANNELS_TABLE mod_ch;
JX_MOD_GLOBAL_QUEUE mod_gq;
JX_MOD_EVENT mod_event;
JX_MOD_STATE mod;
JX_MOD_CHANNEL_SEQ mod_seq[JX_MOD_CHANNELS];
uint8_t mod_read_slot[128];
uint8_t mod_write_count[128];
uint8_t mod_write_slots[128][16];
JX_MOD_RANDOM mod_random;
JX_POOL *mod_pool;

// factor[k] = nearest integer to 65536 x 2^((k - 60) / 12).
const uint32_t mod_key_factor[128] = {
    2048,    2170,    2299,    2435,    2580,    2734,    2896,    3069,    3251,    3444,    3649,    3866,    4096,
    4340,    4598,    4871,    5161,    5468,    5793,    6137,    6502,    6889,    7298,    7732,    8192,    8679,
    9195,    9742,    10321,   10935,   11585,   12274,   13004,   13777,   14596,   15464,   16384,   17358,   18390,
    19484,   20643,   21870,   23170,   24548,   26008,   27554,   29193,   30929,   32768,   34716,   36781,   38968,
    41285,   43740,   46341,   49097,   52016,   55109,   58386,   61858,   65536,   69433,   73562,   77936,   82570,
    87480,   92682,   98193,   104032,  110218,  116772,  123715,  131072,  138866,  147123,  155872,  165140,  174960,
    185364,  196386,  208064,  220436,  233544,  247431,  262144,  277732,  294247,  311744,  330281,  349920,  370728,
    392772,  416128,  440872,  467088,  494862,  524288,  555464,  588493,  623487,  660561,  699841,  741455,  785544,
    832255,  881744,  934175,  989724,  1048576, 1110928, 1176987, 1246974, 1321123, 1399681, 1482910, 1571089, 1664511,
    1763488, 1868350, 1979448, 2097152, 2221855, 2353974, 2493948, 2642246, 2799362, 2965821, 3142178,
};

namespace {

// Indexed by the number of parameter bytes an event carries: 2 bytes give 0xFFFF, so the upper
// half of a word counts as not given.
const uint32_t param_mask[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// The array sets read their dimensions from these counts, while the indexing code uses the
// matching fields of mod. The two must change together, as jx_mod_buffers_grow and grow_by_four
// do.
JX_COUNT channel_rows, memory_slots, voice_rows, queue_depth, global_rows;
int channels_allocated, voices_allocated, global_allocated;

// An empty table stands in when no mixer is set, so the pointer is never null and callers test
// just the callback they want.
const JX_MOD_MIXER no_mixer = {};
const JX_MOD_MIXER *mixer = &no_mixer;

// The entry holds the address of the table's pointer, not the array itself. The cast hides the
// element type, so sz must equal the element size of the field as declared.
#define JX_A1(field, sz) \
    { .kind = 1, .size = sz, .d1 = nullptr, .d2 = nullptr, .array = reinterpret_cast<void **>(&field) }
// A two-dimensional entry: one run of dim elements per row, stored flat. It points at the count,
// so a new dimension is picked up from there.
#define JX_A2(field, sz, dim) \
    { .kind = 2, .size = sz, .d1 = &dim, .d2 = nullptr, .array = reinterpret_cast<void **>(&field) }

const JX_ARRAY_ENTRY channel_entries[] = {
    JX_A1(mod_ch.volume, 1),
    JX_A1(mod_ch.flags, 1),
    JX_A1(mod_ch.main_voice, 1),
    JX_A1(mod_ch.instrument, 2),
    JX_A1(mod_ch.pan, 1),
    JX_A1(mod_ch.last_key, 1),
    JX_A1(mod_ch.note_volume, 1),
    JX_A1(mod_ch.base_note_volume, 1),
    JX_A1(mod_ch.frequency, 4),
    JX_A1(mod_ch.base_frequency, 4),
    JX_A2(mod_ch.memory, 4, memory_slots),
    JX_A1(mod_ch.loop_row, 4),
    JX_A1(mod_ch.loop_count, 1),
    JX_A1(mod_ch.wave, 1),
    JX_A1(mod_ch.vibrato_pos, 1),
    JX_A1(mod_ch.tremolo_pos, 1),
    JX_A1(mod_ch.panbrello_pos, 1),
    JX_A1(mod_ch.tremor, 1),
    JX_A1(mod_ch.retrigger, 1),
    JX_A1(mod_ch.tremolo_offset, 4),
    JX_A1(mod_ch.panbrello_offset, 4),
    JX_A1(mod_ch.fine, 1),
};
// The q_ arrays are indexed voice * mod.queue_depth + slot, so a change of depth moves the slots
// of every voice but the first.
const JX_ARRAY_ENTRY voice_entries[] = {
    JX_A1(mod_voices.channel, 1),
    JX_A1(mod_voices.flags, 2),
    JX_A1(mod_voices.key, 1),
    JX_A1(mod_voices.instrument, 2),
    JX_A1(mod_voices.instrument_index, 2),
    JX_A1(mod_voices.position, 4),
    JX_A1(mod_voices.fraction, 2),
    JX_A1(mod_voices.loop_length, 4),
    JX_A1(mod_voices.end, 4),
    JX_A1(mod_voices.frequency, 4),
    JX_A1(mod_voices.step, 4),
    JX_A1(mod_voices.volume, 1),
    JX_A1(mod_voices.effective_volume, 1),
    JX_A1(mod_voices.instrument_volume, 1),
    JX_A1(mod_voices.pan, 1),
    JX_A2(mod_voices.q_command, 1, queue_depth),
    JX_A2(mod_voices.q_param, 4, queue_depth),
    JX_A2(mod_voices.q_rows, 4, queue_depth),
    JX_A2(mod_voices.q_ticks, 2, queue_depth),
    JX_A2(mod_voices.q_work1, 4, queue_depth),
    JX_A2(mod_voices.q_work2, 4, queue_depth),
};
const JX_ARRAY_ENTRY global_entries[] = {
    JX_A1(mod_gq.command, 1), JX_A1(mod_gq.param, 4), JX_A1(mod_gq.rows, 4),
    JX_A1(mod_gq.ticks, 2),   JX_A1(mod_gq.work1, 4), JX_A1(mod_gq.work2, 4),
};
#undef JX_A1
#undef JX_A2

const JX_ARRAY_SET channel_set = {&channel_rows, channel_entries, sizeof channel_entries / sizeof channel_entries[0]};
const JX_ARRAY_SET voice_set = {&voice_rows, voice_entries, sizeof voice_entries / sizeof voice_entries[0]};
const JX_ARRAY_SET global_set = {&global_rows, global_entries, sizeof global_entries / sizeof global_entries[0]};

// The first call allocates and later ones resize. The flag is set only on success, so a set that
// failed is allocated afresh next time and is passed over by jx_mod_buffers_free.
int grow_set(const JX_ARRAY_SET *set, int *allocated) {
    if (!*allocated) {
        if (jx_arrays_alloc(set, mod_pool, 0)) return 1;
        *allocated = 1;
        return 0;
    }
    return jx_arrays_resize(set, mod_pool, 0);
}

// Command 0 marks a slot as free. The other fields can keep old values because fill_slot writes
// all of them.
void empty_voice_queue(uint32_t voice) {
    for (uint32_t s = 0; s < mod.queue_depth; s++) mod_voices.q_command[voice * mod.queue_depth + s] = 0;
}

// Volumes count 128 as full: a global volume of 64 with a base of 100 gives 64 * 100 / 128 = 50.
uint8_t effective(uint8_t base) { return static_cast<uint8_t>(mod.global_volume * base / 128u); }

uint32_t saturate32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// Only a four-byte event can name an instrument above 255: the fourth byte is the high part, so
// bytes 44 and 1 there give 44 + 256 = 300.
uint16_t event_instrument_number() {
    uint16_t n = mod_event.param[0];
    if (mod_event.count == 4) n = static_cast<uint16_t>(n + mod_event.param[3] * 256u);
    return n;
}

// Plays the instrument at `index` from its start on `voice`.
void voice_take_sample(uint32_t voice, uint16_t index, int keep_position) {
    const JX_MOD_INSTRUMENT *inst = &mod.song->instruments[index];
    if (!keep_position) {
        mod_voices.position[voice] = 0;
        mod_voices.fraction[voice] = 0;
    }
    // A loop length of 0 marks a sample that plays once; its end is then the sample's length
    // instead of the loop's end.
    if (inst->flags & JX_MOD_INST_LOOP) {
        mod_voices.loop_length[voice] = inst->loop_end - inst->loop_start;
        mod_voices.end[voice] = inst->loop_end;
    } else {
        mod_voices.loop_length[voice] = 0;
        mod_voices.end[voice] = inst->length;
    }
    const uint16_t f = inst->flags;
    // Rearranges the instrument's bits for the voice: 0-1 stay, 6-7 move to 2-3, and 2-3 move to
    // 4-5. For example 0x45 becomes 0x01 | 0x04 | 0x10 = 0x15. This is an assignment, so flags
    // left from the voice's previous use are dropped.
    mod_voices.flags[voice] = static_cast<uint16_t>((f & 3) | ((f >> 4) & 0x0C) | ((f << 2) & 0x30));
    mod_voices.instrument[voice] = inst->number;
    mod_voices.instrument_index[voice] = index;
    mod_voices.instrument_volume[voice] = inst->instrument_volume;
}

// A queue slot takes the current event: its command, parameter word, rows
// and ticks; the working words start at 0.
void fill_slot(uint32_t i, uint8_t command, uint8_t *commands, uint32_t *params, uint32_t *rows, uint16_t *ticks,
               uint32_t *work1, uint32_t *work2) {
    commands[i] = command;
    params[i] = mod_event.word;
    rows[i] = mod_event.value;
    ticks[i] = mod_event.ticks;
    work1[i] = 0;
    work2[i] = 0;
}

// A full queue grows by 4 slots (its whole array set is resized); 1 when it
// cannot, the queue then as it was.
int grow_by_four(uint32_t *size, JX_COUNT *count, const JX_ARRAY_SET *set) {
    *size += 4;
    // The count has to hold the new size before the resize, which reads it through the set; on
    // failure both copies go back so that indexing still fits the old layout.
    count->now = *size;
    if (jx_arrays_resize(set, mod_pool, 0)) {
        *size -= 4;
        count->now = *size;
        return 1;
    }
    return 0;
}

// jx_mod_each_voice passes over free voices, so a note on uses this to mark the channel's free
// voices with the same key as released too.
void release_if_free_with_key(uint32_t channel, uint8_t key) {
    for (uint32_t v = 0; v < mod.voices; v++)
        if (mod_voices.channel[v] == channel && mod_voices.key[v] == key && (mod_voices.flags[v] & JX_VOICE_FREE))
            mod_voices.flags[v] |= JX_VOICE_RELEASED;
}

}  // namespace

// The table is kept by pointer, so it must outlive its use here. Null returns to the empty table.
void jx_mod_set_mixer(const JX_MOD_MIXER *m) { mixer = m ? m : &no_mixer; }

void jx_mod_mixer_voice_start(uint32_t voice) {
    if (mixer->voice_start) mixer->voice_start(voice);
}

void jx_mod_mixer_format_change() {
    if (mixer->format_change) mixer->format_change();
}

void jx_mod_mixer_song_reset() {
    if (mixer->song_reset) mixer->song_reset();
}

int jx_mod_set_callbacks(JX_MOD_ALLOC, void *, JX_MOD_FREE, void *, void *, void *, JX_MOD_RANDOM random) {
    // The player takes all of its memory from its own pool on the engine heap;
    // of the callbacks it keeps only the random one.
    mod_random = random;
    // A repeated call keeps the pool that exists, and with it the arrays already taken from it.
    if (!mod_pool) mod_pool = jx_pool_create();
    return mod_pool == nullptr;
}

// Call jx_mod_deinit first: freeing the arrays needs the pool, and the allocated flags are not
// reset here. The pool pointer is dropped only when the destroy call reports success.
void jx_mod_clear_callbacks() {
    mod_random = nullptr;
    if (jx_pool_destroy(mod_pool)) mod_pool = nullptr;
}

JX_POOL *jx_mod_pool() { return mod_pool; }

// Returns 1 on failure. The limit of 256 voices comes from main_voice, which stores a voice index
// in one byte. The unnamed parameters are ignored, and the channel count and memory slots are not
// set here.
int jx_mod_init(uint32_t voices, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t time_unit_ms, uint32_t chunk_frames) {
    if (voices == 0 || voices > 256 || !mod_pool) return 1;
    mod.voices = voices;
    mod.time_unit_ms = time_unit_ms ? time_unit_ms : 8;
    mod.chunk_frames = chunk_frames;
    mod.queue_depth = 1;
    mod.global_size = 16;
    mod.rate = 44100;
    mod.separation = 256;
    mod.balance = 128;
    mod.master_volume = 131072;
    voice_rows.now = voices;
    queue_depth.now = 1;
    global_rows.now = 16;
    std::memset(mod_read_slot, 255, sizeof mod_read_slot);
    // Some sets may have been allocated even when this fails; their flags record which, so
    // jx_mod_deinit can still free them.
    if (jx_mod_buffers_grow()) return 1;
    // Voices start both free and released, so jx_mod_voice_allocate hands them out in its first
    // pass without stopping anything.
    for (uint32_t v = 0; v < voices; v++) mod_voices.flags[v] = JX_VOICE_FREE | JX_VOICE_RELEASED;
    return 0;
}

void jx_mod_deinit() { jx_mod_buffers_free(); }

// All counts are copied before any set grows, since the channel set also depends on the memory
// slots and the voice set on the queue depth. A failure in one set does not keep the others from
// being tried; the result is nonzero if any failed.
int jx_mod_buffers_grow() {
    channel_rows.now = mod.channels;
    memory_slots.now = mod.memory_slots;
    voice_rows.now = mod.voices;
    queue_depth.now = mod.queue_depth;
    global_rows.now = mod.global_size;
    int failed = grow_set(&channel_set, &channels_allocated);
    failed |= grow_set(&voice_set, &voices_allocated);
    failed |= grow_set(&global_set, &global_allocated);
    return failed;
}

void jx_mod_buffers_clear() {
    jx_arrays_clear(&channel_set);
    jx_arrays_clear(&voice_set);
    jx_arrays_clear(&global_set);
}

void jx_mod_buffers_free() {
    if (channels_allocated) jx_arrays_free(&channel_set, mod_pool);
    if (voices_allocated) jx_arrays_free(&voice_set, mod_pool);
    if (global_allocated) jx_arrays_free(&global_set, mod_pool);
    channels_allocated = voices_allocated = global_allocated = 0;
}

uint32_t jx_mod_voice_count() { return mod.voices; }

uint32_t jx_mod_queue_depth() { return mod.queue_depth; }

// Null without a song or for an index past its table. This takes a position in the table, not the
// instrument's number that events carry; jx_mod_find_instrument turns the one into the other.
const JX_MOD_INSTRUMENT *jx_mod_instrument_at(uint16_t index) {
    if (!mod.song || index >= mod.song->instrument_count) return nullptr;
    return &mod.song->instruments[index];
}

// Reads one event at the channel's offset: three fixed bytes, then up to four parameter bytes. It
// leaves mod_event.command and mod_event.addressing alone. The channel must have a track and an
// offset no greater than its length, or the unsigned subtraction below would wrap; the function
// itself never moves the offset past the end.
void jx_mod_channel_read_event(uint32_t channel) {
    JX_MOD_CHANNEL_SEQ &s = mod_seq[channel];
    const uint8_t *p = s.track->data + s.read;
    const uint32_t left = s.track->length - s.read;
    mod_event.key = 0;
    mod_event.count = 0;
    mod_event.value = 0;
    mod_event.ticks = 0;
    mod_event.word = 0;
    std::memset(mod_event.param, 0, sizeof mod_event.param);
    if (left < 3) {
        // A track cut short: the rest of it holds no command.
        s.read = s.track->length;
        return;
    }
    mod_event.key = p[1] & 127;
    uint32_t count = jx_mod_param_count(p);
    mod_event.value = p[2];
    // A parameter list that would run past the track is treated as absent, which keeps the loop
    // inside the data. With 5 bytes left and a count of 4, 4 > 2, so the count becomes 0 and only
    // the three fixed bytes are consumed.
    if (count > left - 3) count = 0;
    mod_event.count = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; i++) {
        mod_event.param[i] = p[3 + i];
        mod_event.word |= static_cast<uint32_t>(p[3 + i]) << (8 * i);
    }
    s.read += 3 + count;
}

// Completes the parameter word from the channel's memory, byte by byte. If the slot holds 0x1234
// and the event gives the single byte 0x56, the word becomes 0x1256. With no parameter bytes the
// whole remembered word is used and memory is unchanged. A given byte of 0 is a real value and
// does not recall the old one.
void jx_mod_apply_mask(uint32_t channel, uint8_t command) {
    if (command >= 64) return;
    const uint32_t mask = param_mask[mod_event.count];
    const uint8_t slot = mod_read_slot[command];
    const uint32_t given = mod_event.word & mask;
    uint32_t old = 0;
    // A command without a read slot, or with one past the song's slots, sees 0 for the bytes it
    // was not given.
    if (slot < mod.memory_slots) old = mod_ch.memory[channel * mod.memory_slots + slot];
    mod_event.word = given | (old & ~mask);
    // One command may write several slots, which lets commands share memory. Each slot takes just
    // the given bytes and keeps its own upper ones, and the old word was read before this loop
    // changes anything.
    for (uint8_t i = 0; i < mod_write_count[command]; i++) {
        const uint8_t w = mod_write_slots[command][i];
        if (w < mod.memory_slots) {
            uint32_t &m = mod_ch.memory[channel * mod.memory_slots + w];
            m = (m & ~mask) | given;
        }
    }
    // Brings the single bytes in line with the completed word. The count stays as decoded, so
    // later code can still tell given bytes from remembered ones.
    for (int i = 0; i < 4; i++) mod_event.param[i] = static_cast<uint8_t>(mod_event.word >> (8 * i));
}

// The first match wins when numbers repeat. Index 0 is valid, so callers must test for a negative
// result.
int jx_mod_find_instrument(uint32_t number) {
    if (!mod.song) return -1;
    for (uint32_t i = 0; i < mod.song->instrument_count; i++)
        if (mod.song->instruments[i].number == number) return static_cast<int>(i);
    return -1;
}

// Only marks the voice: its queue and its place as main voice remain, but jx_mod_voice_allocate
// may now take it once no free voice is left.
void jx_mod_voice_release(uint32_t voice) { mod_voices.flags[voice] |= JX_VOICE_RELEASED; }

void jx_mod_voice_force_release(uint32_t voice) { mod_voices.flags[voice] |= JX_VOICE_RELEASED; }

void jx_mod_voice_stop(uint32_t voice) {
    if (mixer->voice_stop) mixer->voice_stop(voice);
    mod_voices.flags[voice] |= JX_VOICE_FREE | JX_VOICE_RELEASED;
    const uint8_t ch = mod_voices.channel[voice];
    // The channel may already have moved on to a newer main voice, so its flag is cleared only if
    // it still points at this one. The range test covers a voice whose channel number lies outside
    // the present channel count.
    if (ch < mod.channels && (mod_ch.flags[ch] & JX_CH_MAIN_VOICE) && mod_ch.main_voice[ch] == voice)
        mod_ch.flags[ch] = static_cast<uint8_t>(mod_ch.flags[ch] & ~JX_CH_MAIN_VOICE);
    empty_voice_queue(voice);
}

// The voices are chosen by the addressing and key of the current event, so mod_event must describe
// the wanted selection. Returns how many voices the function was called for.
uint32_t jx_mod_channel_for_voices(uint32_t channel, void (*function)(uint32_t voice)) {
    uint32_t n = 0;
    jx_mod_each_voice(channel, mod_event.addressing, mod_event.key, [&](uint32_t v) {
        function(v);
        n++;
    });
    return n;
}

uint32_t jx_mod_channel_count_voices(uint32_t channel) {
    uint32_t n = 0;
    jx_mod_each_voice(channel, mod_event.addressing, mod_event.key, [&](uint32_t) { n++; });
    return n;
}

// Takes the first free voice, else the first released one, else the quietest, so it always returns
// a voice. A voice it had to stop is still marked free on return; the caller claims it by giving
// it a sample.
uint32_t jx_mod_voice_allocate() {
    for (uint32_t v = 0; v < mod.voices; v++)
        if (mod_voices.flags[v] & JX_VOICE_FREE) return v;
    for (uint32_t v = 0; v < mod.voices; v++)
        if (mod_voices.flags[v] & JX_VOICE_RELEASED) {
            jx_mod_voice_stop(v);
            return v;
        }
    uint32_t best = 0;
    uint64_t best_product = UINT64_MAX;
    for (uint32_t v = 0; v < mod.voices; v++) {
        const uint8_t ch = mod_voices.channel[v];
        const uint64_t volume = ch < mod.channels ? mod_ch.volume[ch] : 128;
        // Loudness is the product of channel, effective and instrument volume: 128 * 64 * 128 =
        // 1048576 loses its claim to be stolen to 100 * 64 * 128 = 819200. On a tie the lower
        // index is taken.
        const uint64_t product = volume * mod_voices.effective_volume[v] * mod_voices.instrument_volume[v];
        if (product < best_product) {
            best_product = product;
            best = v;
        }
    }
    // The stolen voice may be the main voice of another channel; stopping it clears that channel's
    // flag as well.
    jx_mod_voice_stop(best);
    return best;
}

int jx_mod_voice_queue_event(uint32_t voice, uint8_t command) {
    for (;;) {
        for (uint32_t s = 0; s < mod.queue_depth; s++) {
            const uint32_t i = voice * mod.queue_depth + s;
            if (mod_voices.q_command[i] == 0) {
                fill_slot(i, command, mod_voices.q_command, mod_voices.q_param, mod_voices.q_rows, mod_voices.q_ticks,
                          mod_voices.q_work1, mod_voices.q_work2);
                return 0;
            }
        }
        // The depth is common to all voices, so the next pass works out the index again: going
        // from 1 to 5 moves voice 2's first slot from 2 to 10. A slot index kept by a caller
        // across this call no longer fits, and the search relies on new slots holding command 0.
        if (grow_by_four(&mod.queue_depth, &queue_depth, &voice_set)) return 1;
    }
}

// A failure for one voice does not stop the rest from being tried. Selecting no voice counts as
// success. Queues may grow during the walk, which is fine because the arrays are reached through
// mod_voices each time.
int jx_mod_channel_queue_event(uint32_t channel, uint8_t command) {
    int failed = 0;
    jx_mod_each_voice(channel, mod_event.addressing, mod_event.key,
                      [&](uint32_t v) { failed |= jx_mod_voice_queue_event(v, command); });
    return failed;
}

// The word is stored as it stands, so a caller must already have put it into the layout of the
// global queue's param field. Returns 1 when the queue is full and cannot grow.
int jx_mod_queue_event(uint8_t command) {
    for (;;) {
        for (uint32_t s = 0; s < mod.global_size; s++)
            if (mod_gq.command[s] == 0) {
                fill_slot(s, command, mod_gq.command, mod_gq.param, mod_gq.rows, mod_gq.ticks, mod_gq.work1,
                          mod_gq.work2);
                return 0;
            }
        if (grow_by_four(&mod.global_size, &global_rows, &global_set)) return 1;
    }
}

int32_t jx_mod_clamp_value(int64_t v) {
    const uint8_t mode = mod.params ? (mod.params->flags_a & JX_MOD_A_CLAMP_MASK) : 0;
    // This mode wraps to 16 bits instead of limiting: 65541 becomes 5 and -1 becomes 65535. It
    // also applies when no parameters are set.
    if (mode == 0) return static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFF);
    if (mode == 0x20) return v < 0 ? 0 : static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v);
    // The remaining modes limit to 1..65535, so the result is never 0.
    if (v < 1) return 1;
    return v > 65535 ? 65535 : static_cast<int32_t>(v);
}

// The result has 8 fraction bits: the factor for key 60 is 65536, and 65536 / 256 = 256, so a
// middle_c of 8363 gives 8363 * 256 = 2140928. Key 72 gives twice that. Values too large for 32
// bits stop at the maximum.
uint32_t jx_mod_note_frequency(uint32_t key, uint32_t middle_c) {
    return saturate32(static_cast<uint64_t>(mod_key_factor[key & 127]) * middle_c / 256u);
}

void jx_mod_voice_set_frequency(uint32_t voice, uint32_t frequency) {
    mod_voices.frequency[voice] = frequency;
    const uint8_t ch = mod_voices.channel[voice];
    if (ch < mod.channels) mod_ch.frequency[ch] = frequency;
    // The step has 16 fraction bits. A frequency of 44100 * 256 at a rate of 44100 gives 65536,
    // one whole sample per output frame. The step is tied to the rate at this moment, so it must
    // be set again after a rate change.
    mod_voices.step[voice] = mod.rate ? saturate32(static_cast<uint64_t>(frequency) * 256u / mod.rate) : 0;
}

// Releases the old voices, then starts the instrument on a newly allocated one. With no number in
// the event and none on the channel it returns early, having changed only the last key.
void jx_mod_note_on(uint32_t channel) {
    mod_ch.last_key[channel] = mod_event.key;
    uint16_t number;
    if (mod_event.count > 0)
        number = event_instrument_number();
    else if (mod_ch.flags[channel] & JX_CH_INSTRUMENT)
        number = mod_ch.instrument[channel];
    else
        return;
    int index = jx_mod_find_instrument(number);
    int take_default = 1;
    // With this flag an unknown number falls back to the channel's instrument, and a one-byte
    // event then keeps the channel's note volume instead of taking the instrument's default.
    if (index < 0 && (mod.params->flags_b & JX_MOD_B_KEEP_INSTRUMENT) && (mod_ch.flags[channel] & JX_CH_INSTRUMENT)) {
        number = mod_ch.instrument[channel];
        index = jx_mod_find_instrument(number);
        take_default = 0;
    }
    if (index < 0) mod_ch.instrument[channel] = number;
    const JX_MOD_INSTRUMENT *inst = index >= 0 ? &mod.song->instruments[index] : nullptr;
    uint8_t volume = mod_ch.note_volume[channel];
    // A volume in the event comes first, capped at 128; an event naming only a known instrument
    // takes that instrument's default; otherwise the channel's last note volume stands.
    if (mod_event.count >= 2)
        volume = mod_event.param[1] > 128 ? 128 : mod_event.param[1];
    else if (mod_event.count == 1 && inst && take_default)
        volume = inst->volume;
    mod_ch.note_volume[channel] = volume;
    mod_ch.base_note_volume[channel] = volume;
    const int pan = mod_event.count >= 3 ? mod_event.param[2] : -1;
    if (mod.effect_mode < 3) {
        mod_ch.vibrato_pos[channel] = 0;
        mod_ch.tremolo_pos[channel] = 0;
    } else {
        // Clears the counter in the high nibble and keeps the offset part in the low one.
        mod_ch.retrigger[channel] &= 0x0F;
    }
    mod_ch.tremolo_offset[channel] = 0;
    mod_ch.panbrello_offset[channel] = 0;
    // This must come before the channel gets its new main voice, or main-voice addressing would
    // release the note being started. It also makes the old voices candidates for the allocation
    // below.
    jx_mod_channel_for_voices(channel, jx_mod_voice_release);
    release_if_free_with_key(channel, mod_event.key);
    // An unknown instrument still releases the old voices but starts no new one.
    if (!inst) return;
    mod_ch.instrument[channel] = number;
    mod_ch.flags[channel] |= JX_CH_INSTRUMENT;
    const uint32_t v = jx_mod_voice_allocate();
    // Set after the allocation, because stealing this channel's own main voice clears the flag.
    mod_ch.flags[channel] |= JX_CH_MAIN_VOICE;
    mod_ch.main_voice[channel] = static_cast<uint8_t>(v);
    mod_voices.channel[v] = static_cast<uint8_t>(channel);
    // The mixer is told once the voice has its channel but before the sample, key, frequency and
    // volume are filled in, so a callback must not rely on those.
    jx_mod_mixer_voice_start(v);
    voice_take_sample(v, static_cast<uint16_t>(index), 0);
    mod_voices.key[v] = mod_event.key;
    const uint32_t frequency = jx_mod_note_frequency(mod_event.key, inst->middle_c);
    mod_ch.base_frequency[channel] = frequency;
    jx_mod_voice_set_frequency(v, frequency);
    mod_voices.volume[v] = volume;
    mod_voices.effective_volume[v] = effective(volume);
    // A pan that is absent or above 128 means the channel's own; jx_mod_instrument_change passes
    // 255 for this purpose.
    mod_voices.pan[v] = pan < 0 || pan > 128 ? mod_ch.pan[channel] : static_cast<uint8_t>(pan);
    empty_voice_queue(v);
}

// Swaps in the channel's current instrument without moving the play position. If position 5000
// lies past a new end of 3000, the voice is released. Free and released voices are left alone.
void jx_mod_voice_switch_sample(uint32_t voice) {
    if (mod_voices.flags[voice] & (JX_VOICE_FREE | JX_VOICE_RELEASED)) return;
    const uint8_t ch = mod_voices.channel[voice];
    const int index = jx_mod_find_instrument(mod_ch.instrument[ch]);
    if (index < 0) return;
    const uint16_t free_bits = mod_voices.flags[voice] & (JX_VOICE_FREE | JX_VOICE_RELEASED);
    voice_take_sample(voice, static_cast<uint16_t>(index), 1);
    mod_voices.flags[voice] |= free_bits;
    if (mod_voices.position[voice] >= mod_voices.end[voice]) jx_mod_voice_force_release(voice);
}

// A voice that has already moved into its sample keeps it; only one still at its very start takes
// the new instrument.
void jx_mod_voice_switch_if_at_start(uint32_t voice) {
    if (mod_voices.position[voice] == 0 && mod_voices.fraction[voice] == 0) jx_mod_voice_switch_sample(voice);
}

// Takes a voice, not a channel, so that it can be passed to jx_mod_channel_for_voices. The
// channel's note volumes therefore change only when at least one voice is selected.
void jx_mod_channel_default_volume(uint32_t voice) {
    const uint8_t ch = mod_voices.channel[voice];
    const int index = jx_mod_find_instrument(mod_ch.instrument[ch]);
    if (index < 0) return;
    const uint8_t volume = mod.song->instruments[index].volume;
    mod_voices.volume[voice] = volume;
    mod_voices.effective_volume[voice] = effective(volume);
    mod_ch.note_volume[ch] = volume;
    mod_ch.base_note_volume[ch] = volume;
}

// The song's change mode decides what sounding voices do: 16 starts a new note, 8 swaps the sample
// in place, and any other value swaps it only on voices still at their start.
void jx_mod_instrument_change(uint32_t channel) {
    const uint16_t number = event_instrument_number();
    const int index = jx_mod_find_instrument(number);
    const uint8_t mode = mod.params->flags_c & JX_MOD_C_CHANGE_MASK;
    const int keep = (mod.params->flags_b & JX_MOD_B_KEEP_INSTRUMENT) && (mod_ch.flags[channel] & JX_CH_INSTRUMENT);
    if (index < 0) {
        if (keep && mode != 16) {
            // The channel's instrument number is left as it was, so the voices are given that
            // instrument again and not the unknown one.
            jx_mod_channel_for_voices(channel, jx_mod_voice_switch_sample);
            return;
        }
        mod_ch.instrument[channel] = number;
        mod_ch.flags[channel] |= JX_CH_INSTRUMENT;
        jx_mod_channel_for_voices(channel, jx_mod_voice_release);
        return;
    }
    if (mode == 16) {
        // Naming the instrument the channel already has restores its default volume without
        // restarting the note.
        if ((mod_ch.flags[channel] & JX_CH_INSTRUMENT) && mod_ch.instrument[channel] == number) {
            jx_mod_channel_for_voices(channel, jx_mod_channel_default_volume);
            return;
        }
        // The note on below sets the frequency from the key, so the present one is saved to carry
        // any pitch change over to the new voice.
        const uint32_t frequency = mod_ch.frequency[channel];
        const uint8_t addressing = mod_event.addressing;
        mod_event.key = mod_ch.last_key[channel];
        // Builds a full note event from the last key. Number 300 splits into 44 and 1, which
        // event_instrument_number joins again. Afterwards only the addressing is put back; key,
        // count and parameters stay changed.
        mod_event.count = 4;
        mod_event.param[0] = static_cast<uint8_t>(number);
        mod_event.param[1] = mod.song->instruments[index].volume;
        mod_event.param[2] = 255;
        mod_event.param[3] = static_cast<uint8_t>(number >> 8);
        jx_mod_note_on(channel);
        mod_event.addressing = 2;
        // Addressing 2 selects just the new main voice, and the key is not looked at. The
        // channel's base frequency remains the one worked out from the key.
        jx_mod_each_voice(channel, 2, 0, [&](uint32_t v) { jx_mod_voice_set_frequency(v, frequency); });
        mod_event.addressing = addressing;
        return;
    }
    // The number must be stored before the two walks, since both voice functions look the
    // instrument up through the channel.
    mod_ch.instrument[channel] = number;
    mod_ch.flags[channel] |= JX_CH_INSTRUMENT;
    jx_mod_channel_for_voices(channel, mode == 8 ? jx_mod_voice_switch_sample : jx_mod_voice_switch_if_at_start);
    jx_mod_channel_for_voices(channel, jx_mod_channel_default_volume);
}
