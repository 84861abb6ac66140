// Module player: the command handlers (start, per tick, end) and their
// waveform tables.
//
// The player's tick is a sixth of a tracker tick. A handler's first tick is
// the row's first (countdown == speed); its tracker ticks are those where
// speed - countdown is a non-zero multiple of 6.
#include <cstring>

#include "engine/sound/jx_mod_internal.h"

// One sine cycle in 64 steps, peaking at 255 (index 16) and -255 (index 48). wave_value reads it
// in the modes below 3.
const int32_t mod_sine64[64] = {
    0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,  244,  250,  253,
    255,  253,  250,  244,  235,  224,  212,  197,  180,  161,  141,  120,  97,   74,   49,   24,
    0,    -24,  -49,  -74,  -97,  -120, -141, -161, -180, -197, -212, -224, -235, -244, -250, -253,
    -255, -253, -250, -244, -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24,
};

namespace {

constexpr uint32_t PERIOD_BASE = 0xDA760000u;

// The ramp and square waveforms at both resolutions: the 64-step tables serve the modes below 3,
// the 256-step tables mode 3.
struct TABLES {
    int32_t ramp64[64];
    int32_t square64[64];
    int32_t ramp256[256];
    int32_t square256[256];
};

constexpr TABLES make_tables() {
    TABLES t{};
    // The formula below would give -256 at index 0; the separate value keeps the ramp within
    // -255..255. Index 1 is -248 and index 63 is 248.
    t.ramp64[0] = -255;
    for (int i = 1; i < 64; i++) t.ramp64[i] = 8 * i - 256;
    // Index 0 and indexes 33..63 keep the 0 of the value initialisation, so a position reset to 0
    // starts without displacement.
    for (int i = 1; i <= 32; i++) t.square64[i] = 255;
    for (int i = 0; i < 256; i++) {
        // This ramp falls, from 255 to -255, while ramp64 rises.
        t.ramp256[i] = 255 - 2 * i;
        t.square256[i] = i < 128 ? 256 : 0;
    }
    return t;
}
constexpr TABLES tables = make_tables();

}  // namespace

// One sine cycle in 256 steps with amplitude 256. wave_value scales its 64-step position by 4 to
// index it; tick_panbrello uses its own position directly.
const int32_t mod_sine256[256] = {
    0,    0,    6,    13,   19,   25,   31,   38,   44,   50,   56,   62,   68,   74,   80,   86,   92,   98,   104,
    109,  115,  121,  126,  132,  137,  142,  147,  152,  157,  162,  167,  172,  177,  181,  185,  190,  194,  198,
    202,  206,  209,  213,  216,  220,  223,  226,  229,  231,  234,  237,  239,  241,  243,  245,  247,  248,  250,
    251,  252,  253,  254,  255,  255,  256,  256,  256,  256,  256,  255,  255,  254,  253,  252,  251,  250,  248,
    247,  245,  243,  241,  239,  237,  234,  231,  229,  226,  223,  220,  216,  213,  209,  206,  202,  198,  194,
    190,  185,  181,  177,  172,  167,  162,  157,  152,  147,  142,  137,  132,  126,  121,  115,  109,  104,  98,
    92,   86,   80,   74,   68,   62,   56,   50,   44,   38,   31,   25,   19,   13,   6,    0,    -6,   -13,  -19,
    -25,  -31,  -38,  -44,  -50,  -56,  -62,  -68,  -74,  -80,  -86,  -92,  -98,  -104, -109, -115, -121, -126, -132,
    -137, -142, -147, -152, -157, -162, -167, -172, -177, -181, -185, -190, -194, -198, -202, -206, -209, -213, -216,
    -220, -223, -226, -229, -231, -234, -237, -239, -241, -243, -245, -247, -248, -250, -251, -252, -253, -254, -255,
    -255, -256, -256, -256, -256, -256, -255, -255, -254, -253, -252, -251, -250, -248, -247, -245, -243, -241, -239,
    -237, -234, -231, -229, -226, -223, -220, -216, -213, -209, -206, -202, -198, -194, -190, -185, -181, -177, -172,
    -167, -162, -157, -152, -147, -142, -137, -132, -126, -121, -115, -109, -104, -98,  -92,  -86,  -80,  -74,  -68,
    -62,  -56,  -50,  -44,  -38,  -31,  -25,  -19,  -13,
};
// Frequency factors of 0 to 15 semitones in 16.16 (12 is 131072, one octave). There are 16 entries
// so that an arpeggio nibble can index the table without a range check.
const uint32_t mod_semitone_factor[16] = {
    65536,  69433,  73562,  77936,  82570,  87480,  92682,  98193,
    104032, 110218, 116772, 123715, 131072, 138866, 147123, 155872,
};

namespace {

using START = int (*)(uint32_t channel, uint8_t command);
using TICK = void (*)(int32_t voice, uint32_t slot);

int first_tick() { return mod.countdown == static_cast<int32_t>(mod.speed); }

// The tracker tick number, or -1 on a tick that is not a tracker tick.
int tracker_tick() {
    // With speed 36, a countdown of 24 gives 12 ticks done and tracker tick 2; a countdown of 23
    // gives -1. The result is never 0, because the row's first tick also gives -1, so callers test
    // it with `> 0` or `<= 0`. While the countdown is above the speed, as special command 6 can
    // make it, this is -1 and first_tick is false too.
    const int32_t done = static_cast<int32_t>(mod.speed) - mod.countdown;
    if (done <= 0 || done % 6 != 0) return -1;
    return done / 6;
}

// The common opening of the start handlers, and the whole handler for commands without one of
// their own. The event must be read first: the handlers take p0() from mod_event after both calls.
int read_store(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    jx_mod_apply_mask(ch, command);
    return 0;
}

uint8_t p0() { return mod_event.param[0]; }

// The global queue word of an event: parameter byte, addressing, channel.
void pack_global(uint32_t ch) {
    // Only the low byte of the word survives; addressing goes to bits 8-15 and the channel above
    // it. Parameter 0x0F, addressing 1 and channel 3 give 0x0003010F.
    mod_event.word = (mod_event.word & 0xFFu) | (static_cast<uint32_t>(mod_event.addressing) << 8) | (ch << 16);
}

// Volumes and pan positions share the range 0..128, so the pan slide uses this clamp as well.
uint8_t clamp_volume(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 128 ? 128 : v); }

// A global volume of 128 leaves the base volume as it is; 64 halves it.
uint8_t scaled(uint8_t base) { return static_cast<uint8_t>(mod.global_volume * base / 128u); }

// Writes the base and the effective volume together, so the effective one always matches the base
// just set at the current global volume.
void voice_volume(uint32_t v, uint8_t volume) {
    mod_voices.volume[v] = volume;
    mod_voices.effective_volume[v] = scaled(volume);
}

// Slides the channel's volume by `delta` (0..128 units) and gives it to the
// addressed voices.
void channel_volume_step(uint32_t ch, uint8_t addressing, int32_t delta) {
    // Both channel volumes must move: tick_tremor restores the voices from base_note_volume, and
    // an old value there would undo the slide when the note comes back on.
    const uint8_t volume = clamp_volume(mod_ch.note_volume[ch] + delta);
    mod_ch.note_volume[ch] = volume;
    mod_ch.base_note_volume[ch] = volume;
    jx_mod_each_voice(ch, addressing, 0, [&](uint32_t v) { voice_volume(v, volume); });
}

// The volume-slide rule of D (and N, W, P): the signed step of this tick in
// slide units, 0 when nothing happens.
int32_t slide_units(uint8_t p, int mode3_rules) {
    // 0xF in one nibble with a non-zero other nibble is a fine slide: 0x3F is 3 up and 0xF3 is 3
    // down, once per row. 0xFF meets the first test and goes up by 15. 0x0F and 0xF0 are ordinary
    // slides.
    const int x = p >> 4, y = p & 15;
    if (first_tick()) {
        if (y == 15 && x != 0) return x;
        if (x == 15 && y != 0) return -y;
    }
    // A fine slide has already had its one step on the first tick.
    if ((y == 15 && x != 0) || (x == 15 && y != 0)) return 0;
    // Ordinary slides step on each tracker tick after the first, and on the row's first tick too
    // unless the flag forbids it. With speed 36 and the countdown running from 36 to 1 that makes
    // 5 or 6 steps.
    const int act = tracker_tick() > 0 || (first_tick() && !(mod.params->flags_b & JX_MOD_B_SKIP_FIRST_TICK));
    if (!act) return 0;
    if (mode3_rules) {
        if (x != 0 && y == 0) return x;
        if (x == 0 && y != 0) return -y;
        return 0;
    }
    // With both nibbles set the downward slide wins here: 0x23 gives -3, where the mode-3 rules
    // give 0.
    return y != 0 ? -y : x;
}

// The reverse of pack_global; the two must agree on the layout. Callers compare the channel with
// mod.channels before they index a channel table with it.
void global_entry(uint32_t slot, uint32_t *ch, uint8_t *addressing, uint8_t *p) {
    const uint32_t word = mod_gq.param[slot];
    *p = static_cast<uint8_t>(word);
    *addressing = static_cast<uint8_t>(word >> 8);
    *ch = word >> 16;
}

// Moves a voice's pitch by `delta` period units (positive = lower).
void voice_period_step(uint32_t v, int32_t delta) {
    const uint32_t frequency = mod_voices.frequency[v];
    // Frequency 0 has no period and would divide by zero below.
    if (frequency == 0) {
        jx_mod_voice_force_release(v);
        return;
    }
    // The sum is formed in 64 bits, so a large period plus the delta cannot wrap before it is
    // narrowed.
    const int32_t period = jx_mod_clamp_value(static_cast<int64_t>(PERIOD_BASE / frequency) + delta);
    // The pitch was pushed up past the shortest period, and the division below needs a positive
    // one.
    if (period <= 0) {
        jx_mod_voice_force_release(v);
        return;
    }
    // For example, frequency 2140868 has period 1712; a delta of 4 makes it 1716 and the new
    // frequency 2135877.
    jx_mod_voice_set_frequency(v, PERIOD_BASE / static_cast<uint32_t>(period));
}

// Returns the waveform's value at a position, roughly -256..256. Waveform 3 ignores the position
// and draws a random number from -255 to 256; without a random callback it is constantly -255.
int32_t wave_value(uint32_t ch, int waveform, uint8_t position) {
    if (waveform == 3) {
        uint32_t r = 0;
        if (mod_random) mod_random(&r);
        return static_cast<int32_t>(r & 511) - 255;
    }
    if (mod.effect_mode < 3) {
        const uint8_t i = position & 63;
        return waveform == 0 ? mod_sine64[i] : waveform == 1 ? tables.ramp64[i] : tables.square64[i];
    }
    (void)ch;
    // The position still counts 64 steps per cycle: times 4 and cut to 8 bits it wraps at 64, so
    // position 16 reads index 64, the sine's peak.
    const uint8_t i = static_cast<uint8_t>(4 * position);
    return waveform == 0 ? mod_sine256[i] : waveform == 1 ? tables.ramp256[i] : tables.square256[i];
}

// The queue tables hold queue_depth slots per voice, one voice after another. The voice must not
// be negative; a negative number stands for the global queue, which has no voice index.
uint32_t queue_index(int32_t voice, uint32_t slot) { return static_cast<uint32_t>(voice) * mod.queue_depth + slot; }

// --- start handlers -------------------------------------------------------

int start_note_on(uint32_t ch, uint8_t) {
    // jx_mod_note_on works from mod_event, so the event has to be read before it.
    jx_mod_channel_read_event(ch);
    jx_mod_note_on(ch);
    return 0;
}

// Takes the event off the track and does nothing else with it.
int start_read(uint32_t ch, uint8_t) {
    jx_mod_channel_read_event(ch);
    return 0;
}

int start_release(uint32_t ch, uint8_t) {
    jx_mod_channel_read_event(ch);
    // Goes to every voice of the channel; the event's addressing and key are not consulted.
    jx_mod_channel_for_voices(ch, jx_mod_voice_release);
    return 0;
}

int start_volume(uint32_t ch, uint8_t) {
    jx_mod_channel_read_event(ch);
    // An event without parameter bytes sets volume 0, and values above 128 are held at 128.
    const uint8_t volume = clamp_volume(mod_event.count ? p0() : 0);
    mod_ch.note_volume[ch] = volume;
    mod_ch.base_note_volume[ch] = volume;
    jx_mod_each_voice(ch, mod_event.addressing, mod_event.key, [&](uint32_t v) { voice_volume(v, volume); });
    return 0;
}

int start_instrument(uint32_t ch, uint8_t) {
    jx_mod_channel_read_event(ch);
    jx_mod_instrument_change(ch);
    return 0;
}

int start_speed(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    // A zero parameter keeps the present speed.
    if (p0() == 0) return 0;
    const int32_t speed = p0() * 6;
    // The countdown moves by the same amount as the speed, so the ticks already done in this row
    // stay the same. On the first tick 36/36 becomes 18/18 and is still the first tick. If more
    // ticks are done than the new row has, the countdown stops at 1.
    mod.countdown += speed - static_cast<int32_t>(mod.speed);
    if (mod.countdown < 1) mod.countdown = 1;
    mod.speed = static_cast<uint32_t>(speed);
    return 0;
}

int start_jump(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    // Kept plus one, so that a jump to order 0 differs from the value 0. break_row is kept the
    // same way.
    mod.jump_order = p0() + 1u;
    pack_global(ch);
    jx_mod_queue_event(command);
    return 0;
}

int start_break(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    // The two nibbles are decimal digits: 0x32 is row 32, and 0x3F gives 3 * 10 + 15 = 45.
    uint32_t row = (p0() >> 4) * 10u + (p0() & 15u);
    // Rows past the pattern play as row 0 of the next order, in every mode.
    if (row >= 64) row = 0;
    mod.break_row = row + 1;
    pack_global(ch);
    jx_mod_queue_event(command);
    return 0;
}

// For effects that act on a channel as a whole. One entry goes into the global queue with the
// channel and addressing packed in its word, and a tick handler that changes voices looks them up
// again at every step.
int start_global_queued(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    pack_global(ch);
    jx_mod_queue_event(command);
    return 0;
}

// For effects that work voice by voice: the tick handler receives the voice and the slot, and
// finds the parameter in that voice's queue.
int start_voices_queued(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    jx_mod_channel_queue_event(ch, command);
    return 0;
}

// G's own parameters: speed (remembered), target key + 1, instrument + 1.
void portamento(uint32_t ch, uint8_t command, int continue_only) {
    // With continue_only the event's parameter belongs to the volume slide of command 44, so the
    // speed comes from memory and no target or instrument is read.
    uint8_t speed = continue_only ? 0 : p0();
    // The memory slots of command 39 are used whichever command called, so 44 continues with the
    // speed that 39 stored. Without a valid slot a zero speed stays 0.
    const uint8_t slot = mod_read_slot[39];
    if (speed == 0) {
        if (slot < mod.memory_slots) speed = static_cast<uint8_t>(mod_ch.memory[ch * mod.memory_slots + slot]);
    } else {
        // A given speed goes into each slot that command 39 writes, replacing only the low byte of
        // the word.
        for (uint8_t i = 0; i < mod_write_count[39]; i++) {
            const uint8_t w = mod_write_slots[39][i];
            if (w < mod.memory_slots) {
                uint32_t &m = mod_ch.memory[ch * mod.memory_slots + w];
                m = (m & ~0xFFu) | speed;
            }
        }
    }
    // The key is stored plus one, so 0 means no target: 61 aims at key 60.
    const uint8_t target = !continue_only && mod_event.count >= 2 ? mod_event.param[1] : 0;
    int given = -1;
    // Low byte first and stored plus one: bytes 5, 0 name instrument 4, and 0, 0 give -1, no
    // instrument.
    if (!continue_only && mod_event.count == 4) given = (mod_event.param[2] | mod_event.param[3] << 8) - 1;
    int index = given >= 0 ? jx_mod_find_instrument(static_cast<uint32_t>(given)) : -1;
    const int has_channel_instrument = (mod_ch.flags[ch] & JX_CH_INSTRUMENT) != 0;
    // The channel's own instrument is used when the event names none, or names one that is not
    // found and the flag allows keeping the old one.
    if (index < 0 && has_channel_instrument && (given < 0 || (mod.params->flags_b & JX_MOD_B_KEEP_INSTRUMENT)))
        index = jx_mod_find_instrument(mod_ch.instrument[ch]);
    // Without an instrument there is no middle C to compute a target from, so the channel is
    // silenced and nothing is queued.
    if (index < 0) {
        mod_ch.instrument[ch] = 0;
        jx_mod_channel_for_voices(ch, jx_mod_voice_release);
        return;
    }
    const JX_MOD_INSTRUMENT *inst = &mod.song->instruments[index];
    // base_frequency is the goal that tick_portamento turns into a target period; without a new
    // target the earlier goal stays.
    if (target) {
        mod_ch.last_key[ch] = static_cast<uint8_t>((target - 1) & 127);
        mod_ch.base_frequency[ch] = jx_mod_note_frequency(target - 1u, inst->middle_c);
    }
    // Saved because the note-on branch below overwrites the addressing, which the queued effect
    // still needs.
    const uint8_t addressing = mod_event.addressing;
    const uint32_t sounding = jx_mod_channel_count_voices(ch);
    // Sounding voices change instrument through the ordinary instrument path, so its number is put
    // into mod_event first: low byte in parameter 0, high byte in parameter 3.
    if (sounding && given >= 0) {
        mod_event.count = 4;
        mod_event.param[0] = static_cast<uint8_t>(given);
        mod_event.param[3] = static_cast<uint8_t>(given >> 8);
        jx_mod_instrument_change(ch);
    } else if (!sounding && target) {
        // Nothing sounds that could slide, so the event is rewritten as a plain note-on at the
        // target key, with the instrument's number and default volume.
        mod_event.key = static_cast<uint8_t>((target - 1) & 127);
        mod_event.count = 4;
        mod_event.param[0] = static_cast<uint8_t>(inst->number);
        mod_event.param[1] = inst->volume;
        mod_event.param[2] = 255;
        mod_event.param[3] = static_cast<uint8_t>(inst->number >> 8);
        mod_event.addressing = 1;
        jx_mod_note_on(ch);
        mod_event.addressing = addressing;
    }
    // Base frequency 0 means there is no goal, so nothing is queued. tick_portamento sets this in
    // mode 3 once the goal is reached.
    if (mod_ch.base_frequency[ch] != 0) {
        mod_event.word = speed;
        jx_mod_channel_queue_event(ch, command);
    }
}

int start_portamento(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    portamento(ch, command, 0);
    return 0;
}

// The right shift for the vibrato depth, chosen by the low two bits of flags_a. A larger shift is
// a shallower vibrato: wave 255 at depth 4 is 1020, which becomes 63 with shift 4 and 31 with
// shift 5.
uint8_t vibrato_shift() {
    static constexpr uint8_t shifts[4] = {4, 5, 7, 8};
    return shifts[mod.params->flags_a & 3];
}

// H's memory rule (also R's, into R's own slots): zero nibbles are taken from
// memory; the result is written back.
uint8_t vibrato_params(uint32_t ch, uint8_t command, uint8_t given) {
    const uint8_t slot = mod_read_slot[command];
    const uint8_t old = slot < mod.memory_slots ? static_cast<uint8_t>(mod_ch.memory[ch * mod.memory_slots + slot]) : 0;
    uint8_t speed = given >> 4, depth = given & 15;
    if (speed == 0) speed = old >> 4;
    // Below mode 3 a zero depth is filled in only when the whole parameter is 0. With 0x35 in
    // memory, 0x40 becomes 0x45 in mode 3 and stays 0x40 in the other modes; 0x00 becomes 0x35 in
    // all of them.
    if (depth == 0 && (mod.effect_mode == 3 || given == 0)) depth = old & 15;
    const uint8_t result = static_cast<uint8_t>(speed << 4 | depth);
    // Below mode 3 the result goes to the slots that command 33 writes, except for command 50,
    // which keeps to its own.
    const uint8_t writer = mod.effect_mode < 3 && command != 50 ? 33 : command;
    for (uint8_t i = 0; i < mod_write_count[writer]; i++) {
        const uint8_t w = mod_write_slots[writer][i];
        if (w < mod.memory_slots) {
            uint32_t &m = mod_ch.memory[ch * mod.memory_slots + w];
            m = (m & ~0xFFu) | result;
        }
    }
    // The slots written above need not include the one read at the top, so that one is written as
    // well; the next zero nibble then finds this result.
    if (mod.effect_mode < 3 && slot < mod.memory_slots) {
        uint32_t &m = mod_ch.memory[ch * mod.memory_slots + slot];
        m = (m & ~0xFFu) | result;
    }
    return result;
}

void vibrato(uint32_t ch, uint8_t command, uint8_t given, int fine) {
    // Command 53 goes by the memory of command 40, so normal and fine vibrato share speed and
    // depth.
    const uint8_t p = vibrato_params(ch, command == 53 ? 40 : command, given);
    // Bit 0 remembers the kind of vibrato for start_vibrato_slide. The other bits must be kept,
    // because tick_panbrello has its hold counter in the upper nibble.
    mod_ch.fine[ch] = static_cast<uint8_t>((mod_ch.fine[ch] & ~1u) | (fine ? 1u : 0u));
    // Bit 8 of the word tells tick_vibrato to use the fine depth.
    mod_event.word = p | (fine ? 0x100u : 0u);
    jx_mod_channel_queue_event(ch, command);
}

int start_vibrato(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    vibrato(ch, command, p0(), command == 53);
    return 0;
}

int start_tremolo(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    mod_event.word = vibrato_params(ch, command, p0());
    jx_mod_channel_queue_event(ch, command);
    return 0;
}

int start_vibrato_slide(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    jx_mod_apply_mask(ch, command);
    // Copied out before the vibrato is started, because vibrato() overwrites the event word.
    const uint8_t slide = p0();
    const int fine = mod.effect_mode == 3 && (mod_ch.fine[ch] & 1);
    const uint8_t word_value = mod_event.value;
    // A given value of 0 takes both nibbles from memory, so the last vibrato goes on; in mode 3 it
    // also stays fine if it was fine.
    vibrato(ch, fine ? 53 : 40, 0, fine);
    mod_event.value = word_value;
    mod_event.word = slide;
    pack_global(ch);
    // Queued as command 36, so tick_volume_slide does the work; command 43 has no tick handler of
    // its own.
    jx_mod_queue_event(36);
    return 0;
}

int start_portamento_slide(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    jx_mod_apply_mask(ch, command);
    const uint8_t slide = p0();
    // Continues towards the goal already in base_frequency. The slide is queued afterwards even
    // when portamento() returned early and queued nothing.
    portamento(ch, 39, 1);
    mod_event.word = slide;
    pack_global(ch);
    jx_mod_queue_event(36);
    return 0;
}

int start_channel_volume(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    // Mode 3 only: 0..64 is doubled to the 0..128 scale and larger values are ignored.
    if (mod.effect_mode == 3 && p0() <= 64) mod_ch.volume[ch] = static_cast<uint8_t>(2 * p0());
    return 0;
}

int start_mode3_global(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    // Below mode 3 the parameter is only read and remembered, so the tick handlers of commands 46
    // and 55 get no entry from here.
    if (mod.effect_mode == 3) {
        pack_global(ch);
        jx_mod_queue_event(command);
    }
    return 0;
}

int start_offset(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    // The low nibble of retrigger[] is the offset's high part, set by special command 0xA. High
    // part 1 with parameter 0x10 gives 65536 + 4096 = 69632.
    const uint32_t high = mod.effect_mode == 3 ? (mod_ch.retrigger[ch] & 15u) : 0u;
    const uint32_t offset = high * 65536u + p0() * 256u;
    jx_mod_each_voice(ch, mod_event.addressing, mod_event.key, [&](uint32_t v) {
        // Only a voice still at the very start of its sample is moved; one already playing keeps
        // its place.
        if (mod_voices.position[v] != 0 || mod_voices.fraction[v] != 0) return;
        uint32_t position = offset;
        const uint32_t end = mod_voices.end[v];
        if (position >= end) {
            const uint32_t loop = mod_voices.loop_length[v];
            // Offset mode 1 folds an offset past the end into the loop. With end 10000, loop
            // length 4000 and offset 15360, the loop starts at 6000 and the position becomes 6000
            // + 9360 % 4000 = 7360. The position is at least `end` here, so subtracting loop_start
            // cannot wrap.
            if (mod.params->offset_mode == 1 && (mod_voices.flags[v] & JX_VOICE_LOOPED) && loop) {
                const uint32_t loop_start = end - loop;
                position = loop_start + (position - loop_start) % loop;
            } else if (mod.params->offset_mode != 0) {
                // Mode 2, and mode 1 without a loop, end the voice; mode 0 leaves it to play from
                // the beginning.
                jx_mod_voice_force_release(v);
                return;
            } else {
                return;
            }
        }
        mod_voices.position[v] = position;
    });
    return 0;
}

int start_special(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    const uint8_t p = p0();
    const uint8_t x = p >> 4, y = p & 15;
    // Queued for every subcommand, though tick_special acts only on 8 and 0xC; the others do their
    // work in the switch.
    jx_mod_channel_queue_event(ch, command);
    int result = 0;
    // The wave byte holds the vibrato waveform in bits 0-1, tremolo in bits 2-3, panbrello in bits
    // 4-5 and the glissando switch in bit 6, so each case must leave the other bits alone.
    uint8_t &wave = mod_ch.wave[ch];
    switch (x) {
        case 1:
            if (mod.effect_mode == 2) wave = static_cast<uint8_t>(y ? wave | 0x40 : wave & ~0x40);
            break;
        case 3:
            if (mod.effect_mode < 3 || y <= 3) wave = static_cast<uint8_t>((wave & ~3u) | (y & 3u));
            // Below mode 3, bit 2 of the value means keep the position; without it the waveform
            // starts again.
            if (mod.effect_mode < 3 && !(y & 4)) mod_ch.vibrato_pos[ch] = 0;
            break;
        case 4:
            if (mod.effect_mode < 3 || y <= 3) wave = static_cast<uint8_t>((wave & ~0x0Cu) | ((y & 3u) << 2));
            if (mod.effect_mode < 3 && !(y & 4)) mod_ch.tremolo_pos[ch] = 0;
            break;
        case 5:
            if (y < 4) wave = static_cast<uint8_t>((wave & ~0x30u) | (y << 4));
            break;
        case 6:
            // Lengthens the row by y tracker ticks of 6 player ticks each, so y = 2 adds 12.
            if (mod.effect_mode == 3) mod.countdown += 6 * y;
            break;
        // Sets the channel's pan; tick_special gives it to the sounding voices on the first tick.
        case 8: mod_ch.pan[ch] = static_cast<uint8_t>(y * 8); break;
        case 0xA:
            // The upper nibble is the tick counter of tick_retrigger and must stay.
            if (mod.effect_mode == 3) mod_ch.retrigger[ch] = static_cast<uint8_t>((mod_ch.retrigger[ch] & 0xF0) | y);
            break;
        case 0xB:
            if (mod.effect_mode == 3) {
                if (y == 0) {
                    mod_ch.loop_row[ch] = mod.row;
                } else {
                    // In mode 3 each channel has its own loop. The count is loaded with one extra
                    // because it is lowered at once: y = 2 goes 3 to 2 (repeat), 1 (repeat), 0
                    // (done), which is two repeats.
                    if (mod_ch.loop_count[ch] == 0) mod_ch.loop_count[ch] = static_cast<uint8_t>(y + 1);
                    mod_ch.loop_count[ch]--;
                    if (mod_ch.loop_count[ch] > 0) {
                        mod_ch.flags[ch] |= JX_CH_LOOP_PENDING;
                        mod.loop_pending = 1;
                    } else {
                        // A finished loop moves its start to the following row, so that a later
                        // loop end without a new start mark does not jump back over this one.
                        // After row 63 the start is row 0.
                        mod_ch.loop_row[ch] = mod.row >= 63 ? 0 : mod.row + 1;
                    }
                }
            } else if (y == 0) {
                // Below mode 3 all channels share one loop start and one count.
                mod.loop_row = static_cast<int32_t>(mod.row);
                mod.mode1_loop_seen = 1;
            } else {
                // In mode 1 a loop end with no start mark before it repeats its own row.
                if (mod.effect_mode == 1 && mod.loop_row < 0) mod.loop_row = static_cast<int32_t>(mod.row);
                if (mod.loop_count == 0) {
                    // mode1_loop_seen is 1 after a start mark and 2 once a loop has begun, so the
                    // result is 2 when another loop begins without a new mark.
                    if (mod.effect_mode == 1 && mod.mode1_loop_seen == 2) result = 2;
                    mod.loop_count = y;
                    mod.loop_pending = 1;
                    if (mod.effect_mode == 1) mod.mode1_loop_seen = 2;
                } else {
                    // The count was loaded with y on the first visit, so y = 2 repeats at counts 2
                    // and 1 and goes on at 0.
                    mod.loop_count--;
                    mod.loop_pending = mod.loop_count > 0;
                    if (!mod.loop_pending && mod.effect_mode == 2 && mod.row >= 63) mod.loop_row = 0;
                }
            }
            break;
        case 0xE:
            // Below mode 3 the last delay on a row replaces earlier ones, even with 0; in mode 3 a
            // delay already set is kept.
            if (mod.effect_mode < 3 || mod.pattern_delay == 0) {
                mod.pattern_delay = y;
                mod.pattern_delay_started = y != 0;
            }
            break;
        default: break;
    }
    return result;
}

int start_tempo(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    const uint8_t p = p0();
    if (p >= 32) {
        // Parameters from 32 up are the tempo itself: 125 gives a tick period of 4800000. The rate
        // update has to follow each change of tick_period.
        mod.tick_period = 600000000u / p;
        jx_mod_tick_rate_update();
    } else if (mod.effect_mode == 3) {
        // Values below 32 are tempo slides, queued in mode 3 and without effect on the tempo
        // otherwise.
        pack_global(ch);
        jx_mod_queue_event(command);
    }
    return 0;
}

int start_global_volume(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    if (mod.effect_mode == 3) {
        // Mode 3 takes 0..128 as it stands; the other modes take 0..64 and double it into
        // next_global_volume, leaving the current global volume unchanged here. Values beyond the
        // range are ignored.
        if (p0() <= 128) mod.mixer_global_volume = p0();
    } else if (p0() <= 64) {
        mod.next_global_volume = static_cast<uint8_t>(2 * p0());
    }
    return 0;
}

int start_panning(uint32_t ch, uint8_t command) {
    read_store(ch, command);
    if (mod.effect_mode != 3) return 0;
    // Halving maps 0..255 onto 0..127, with 128 at the centre, 64.
    const uint8_t pan = static_cast<uint8_t>(p0() / 2);
    mod_ch.pan[ch] = pan;
    jx_mod_each_voice(ch, mod_event.addressing, mod_event.key, [&](uint32_t v) { mod_voices.pan[v] = pan; });
    return 0;
}

int start_panbrello(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    if (mod.effect_mode < 3) {
        jx_mod_apply_mask(ch, command);
        return 0;
    }
    const uint8_t slot = mod_read_slot[command];
    // Read before jx_mod_apply_mask, since the nibbles are merged here: memory 0x42 and parameter
    // 0x05 give 0x45. The merged byte then goes back into the event as its single parameter.
    const uint8_t old = slot < mod.memory_slots ? static_cast<uint8_t>(mod_ch.memory[ch * mod.memory_slots + slot]) : 0;
    uint8_t speed = p0() >> 4, depth = p0() & 15;
    if (speed == 0) speed = old >> 4;
    if (depth == 0) depth = old & 15;
    mod_event.word = static_cast<uint32_t>(speed << 4 | depth);
    mod_event.count = 1;
    jx_mod_apply_mask(ch, command);
    jx_mod_channel_queue_event(ch, command);
    return 0;
}

int start_note_delay(uint32_t ch, uint8_t command) {
    jx_mod_channel_read_event(ch);
    // Goes by the memory of command 51, so a zero parameter can bring back an earlier special
    // command; only subcommand 0xD sets a delay.
    jx_mod_apply_mask(ch, 51);
    const uint8_t p = p0();
    if ((p >> 4) != 0xD) return 0;
    const uint8_t x = p & 15;
    // The delay is counted in player ticks: 0xD3 waits 18. For 0xD0, mode 3 waits 6, the same as
    // 0xD1, and the other modes store -1.
    if (x == 0)
        mod_seq[ch].tick_delay = mod.effect_mode == 3 ? 6 : -1;
    else
        mod_seq[ch].tick_delay = 6 * x;
    (void)command;
    return 0;
}

int start_single_byte(uint32_t ch, uint8_t command) {
    JX_MOD_CHANNEL_SEQ &s = mod_seq[ch];
    if (command == JX_MOD_CMD_ALL_VOICES)
        mod_event.addressing |= 1;
    else if (command == JX_MOD_CMD_MAIN_VOICE)
        mod_event.addressing |= 2;
    s.read++;
    // A single-byte command is followed by the event's next command.
    if (s.read >= s.track->length) return 0;
    // The next command runs within the same call, so a series of single bytes recurses until a
    // full command is reached, with the addressing bits gathered on the way still in mod_event.
    return jx_mod_event_dispatch(s.track->data[s.read] & 127, ch);
}

int start_skip(uint32_t ch, uint8_t) {
    // A run of skip bytes counts as one: just the first full command after it is read, and it is
    // not dispatched.
    JX_MOD_CHANNEL_SEQ &s = mod_seq[ch];
    while (s.read < s.track->length && s.track->data[s.read] == JX_MOD_CMD_SKIP) s.read++;
    if (s.read < s.track->length) jx_mod_channel_read_event(ch);
    return 0;
}

// --- per-tick handlers ----------------------------------------------------

void tick_none(int32_t, uint32_t) {}

void tick_volume_slide(int32_t, uint32_t slot) {
    uint32_t ch;
    uint8_t addressing, p;
    global_entry(slot, &ch, &addressing, &p);
    if (ch >= mod.channels) return;
    const int32_t units = slide_units(p, mod.effect_mode == 3);
    // A slide unit is one step of a 0..64 volume, hence two on the 0..128 scale.
    if (units) channel_volume_step(ch, addressing, 2 * units);
}

void tick_pitch(int32_t voice, uint32_t slot, int32_t sign) {
    const uint32_t i = queue_index(voice, slot);
    const uint8_t p = static_cast<uint8_t>(mod_voices.q_param[i]);
    int32_t delta = 0;
    if (first_tick()) {
        // 0xF3 moves 12 period units and 0xE3 moves 3, each once on the row's first tick.
        // Parameters below 0xE0 move 4 units per step on every later tracker tick, so 0x03 moves
        // 12 each time.
        if (p >= 0xF0)
            delta = 4 * (p & 15);
        else if (p >= 0xE0)
            delta = p & 15;
    } else if (tracker_tick() > 0 && p < 0xE0) {
        delta = 4 * p;
    }
    if (delta) voice_period_step(static_cast<uint32_t>(voice), sign * delta);
}

void tick_pitch_down(int32_t voice, uint32_t slot) { tick_pitch(voice, slot, 1); }

void tick_pitch_up(int32_t voice, uint32_t slot) { tick_pitch(voice, slot, -1); }

// Returns the 16.16 factor that brings a frequency onto the nearest key. base / 65536 is the
// frequency's ratio to middle C in 16.16: with ratio 68812 and nearest entry 69433 the result is
// 66127.
uint32_t nearest_semitone_factor(uint32_t frequency, uint32_t middle_c) {
    // The glissando list: the key factors of keys 0 to 107; the nearer entry.
    const uint64_t base = middle_c ? static_cast<uint64_t>(frequency) * 256u * 65536u / middle_c : 65536;
    uint32_t best = mod_key_factor[0];
    for (int k = 0; k < 108; k++) {
        const uint64_t f = mod_key_factor[k];
        const uint64_t d = f > base / 65536 ? f - base / 65536 : base / 65536 - f;
        const uint64_t db = best > base / 65536 ? best - base / 65536 : base / 65536 - best;
        if (d < db) best = static_cast<uint32_t>(f);
    }
    // A ratio that truncates to 0 is taken as 1 to keep the division defined.
    const uint64_t have = base / 65536 ? base / 65536 : 1;
    return static_cast<uint32_t>(static_cast<uint64_t>(best) * 65536u / have);
}

void tick_portamento(int32_t voice, uint32_t slot) {
    const uint32_t v = static_cast<uint32_t>(voice);
    const uint32_t i = queue_index(voice, slot);
    const uint8_t ch = mod_voices.channel[v];
    if (first_tick()) {
        const uint32_t base = ch < mod.channels ? mod_ch.base_frequency[ch] : 0;
        // The goal is fixed as a period on the row's first tick; the later ticks compare against
        // this stored value.
        mod_voices.q_work2[i] = base ? PERIOD_BASE / base : 0;
        mod_voices.q_work1[i] = 65536;
        return;
    }
    if (tracker_tick() <= 0 || mod_voices.frequency[v] == 0) return;
    const int64_t target = mod_voices.q_work2[i];
    const int64_t period = PERIOD_BASE / mod_voices.frequency[v];
    // Each tracker tick moves 4 period units per unit of speed and stops exactly at the goal. From
    // 1712 to 1600 at speed 16 the steps are 1648, then 1600.
    const int64_t step = 4 * static_cast<int64_t>(mod_voices.q_param[i] & 0xFF);
    int64_t next = period;
    if (period < target)
        next = period + step >= target ? target : period + step;
    else if (period > target)
        next = period - step <= target ? target : period - step;
    if (next <= 0) {
        jx_mod_voice_force_release(v);
        return;
    }
    jx_mod_voice_set_frequency(v, static_cast<uint32_t>(PERIOD_BASE / static_cast<uint64_t>(next)));
    // In mode 3 a reached goal is cleared, so a continued portamento queues nothing until a new
    // target comes.
    if (next == target && mod.effect_mode == 3 && ch < mod.channels) mod_ch.base_frequency[ch] = 0;
    mod_voices.q_work1[i] = 65536;
    // Glissando leaves the true frequency sliding smoothly and changes only the factor in the work
    // word, so rounding to keys never builds up in the slide.
    if (ch < mod.channels && (mod_ch.wave[ch] & 0x40)) {
        const JX_MOD_INSTRUMENT *inst = jx_mod_instrument_at(mod_voices.instrument_index[v]);
        if (inst) mod_voices.q_work1[i] = nearest_semitone_factor(mod_voices.frequency[v], inst->middle_c);
    }
}

// A voice-queue entry of a modulation (vibrato, tremolo, panbrello): its
// voice, slot index, channel and the speed and depth nibbles of its word.
struct MODULATION {
    uint32_t voice, index, word;
    uint8_t ch, speed, depth;
};

MODULATION modulation_entry(int32_t voice, uint32_t slot) {
    MODULATION m;
    m.voice = static_cast<uint32_t>(voice);
    m.index = queue_index(voice, slot);
    m.ch = mod_voices.channel[m.voice];
    m.word = mod_voices.q_param[m.index];
    m.speed = (m.word >> 4) & 15;
    m.depth = m.word & 15;
    return m;
}

// A modulation's position on this tick: as it is on the first tick, moved by
// `speed` on the tracker ticks (kept to 0..63 in modes 1 and 2); false on the
// ticks where the modulation does nothing.
bool modulation_step(uint8_t *position, uint8_t speed) {
    if (first_tick()) return true;
    if (tracker_tick() <= 0) return false;
    *position = static_cast<uint8_t>(*position + speed);
    // In mode 3 the position runs freely through 0..255, which suits wave_value because its index
    // repeats every 64.
    if (mod.effect_mode < 3) *position &= 63;
    return true;
}

void tick_vibrato(int32_t voice, uint32_t slot) {
    const MODULATION m = modulation_entry(voice, slot);
    if (m.ch >= mod.channels) return;
    const uint32_t v = m.voice, i = m.index, word = m.word;
    const uint8_t ch = m.ch, speed = m.speed, depth = m.depth;
    const int fine = (word >> 8) & 1;
    // In mode 3 a note still at its first sample restarts the vibrato; a running note keeps the
    // phase across rows.
    if (first_tick() && mod.effect_mode == 3 && mod_voices.position[v] == 0 && mod_voices.fraction[v] == 0)
        mod_ch.vibrato_pos[ch] = 0;
    if (!modulation_step(&mod_ch.vibrato_pos[ch], speed)) return;
    // The multiplication comes before the shift: wave 255 at depth 8 is 2040, giving 63 with shift
    // 5 and 15 when fine adds 2 more.
    const int32_t value =
        wave_value(ch, mod_ch.wave[ch] & 3, mod_ch.vibrato_pos[ch]) * depth >> (vibrato_shift() + (fine ? 2 : 0));
    mod_voices.q_work1[i] = static_cast<uint32_t>(value);
}

void tick_tremolo(int32_t voice, uint32_t slot) {
    const MODULATION m = modulation_entry(voice, slot);
    if (m.ch >= mod.channels) return;
    const uint32_t i = m.index;
    const uint8_t ch = m.ch, speed = m.speed, depth = m.depth;
    if (!modulation_step(&mod_ch.tremolo_pos[ch], speed)) return;
    const int32_t value = wave_value(ch, (mod_ch.wave[ch] >> 2) & 3, mod_ch.tremolo_pos[ch]) * depth >> 6;
    // Below mode 3 the offset belongs to the channel; in mode 3 it goes into this voice's work
    // word. Wave 255 at depth 8 gives 31.
    if (mod.effect_mode < 3)
        mod_ch.tremolo_offset[ch] = static_cast<uint32_t>(value);
    else
        mod_voices.q_work1[i] = static_cast<uint32_t>(value);
}

void tick_arpeggio(int32_t voice, uint32_t slot) {
    const uint32_t i = queue_index(voice, slot);
    const int tt = first_tick() ? 0 : tracker_tick();
    // Between tracker ticks the last factor stays in force.
    if (tt < 0) return;
    const uint8_t p = static_cast<uint8_t>(mod_voices.q_param[i]);
    const int phase = tt % 3;
    // Cycles through the base note, the high nibble and the low nibble: 0x47 gives factors 65536,
    // 82570 and 98193 in turn.
    mod_voices.q_work1[i] = phase == 0 ? 65536 : mod_semitone_factor[phase == 1 ? p >> 4 : p & 15];
}

void tick_tremor(int32_t, uint32_t slot) {
    uint32_t ch;
    uint8_t addressing, p;
    global_entry(slot, &ch, &addressing, &p);
    if (ch >= mod.channels || tracker_tick() <= 0) return;
    // The tremor byte has the counter in bits 0-3, the on/off phase in bit 4 and, in mode 3, a
    // copy of the phase in bit 5. It belongs to the channel and carries over from row to row.
    uint8_t &t = mod_ch.tremor[ch];
    uint8_t counter = t & 15;
    if (counter > 0) counter--;
    if (counter == 0) {
        t ^= 0x10;
        const int on = (t & 0x10) != 0;
        // 0x32 stays on for 3 tracker ticks and off for 2. A zero nibble still lasts one tick,
        // because the phase is switched only on the next one.
        counter = on ? p >> 4 : p & 15;
        if (mod.effect_mode == 3) {
            t = static_cast<uint8_t>(on ? t | 0x20 : t & ~0x20);
        } else {
            // The off phase silences the voices but leaves the channel's volumes untouched, which
            // is where the on phase gets its volume back. Mode 3 changes no voice volume here.
            const uint8_t volume = on ? mod_ch.base_note_volume[ch] : 0;
            jx_mod_each_voice(ch, addressing, 0, [&](uint32_t v) { voice_volume(v, volume); });
        }
    }
    t = static_cast<uint8_t>((t & 0xF0) | (counter & 15));
}

void tick_channel_volume_slide(int32_t, uint32_t slot) {
    uint32_t ch;
    uint8_t addressing, p;
    global_entry(slot, &ch, &addressing, &p);
    if (ch >= mod.channels) return;
    const int32_t units = slide_units(p, 1);
    if (units) mod_ch.volume[ch] = clamp_volume(mod_ch.volume[ch] + 2 * units);
}

void tick_pan_slide(int32_t, uint32_t slot) {
    uint32_t ch;
    uint8_t addressing, p;
    global_entry(slot, &ch, &addressing, &p);
    if (ch >= mod.channels) return;
    const int32_t units = slide_units(p, 1);
    if (!units) return;
    // x0 moves left, 0y right.
    const uint8_t pan = clamp_volume(mod_ch.pan[ch] - 2 * units);
    mod_ch.pan[ch] = pan;
    jx_mod_each_voice(ch, addressing, 0, [&](uint32_t v) { mod_voices.pan[v] = pan; });
}

// Steps 1-5 and 9-13 add from the table; 6, 7, 14 and 15 scale instead, and 0 and 8 change
// nothing. From volume 64, 6 gives 42, 14 gives 96 and 15 gives 128.
uint8_t retrigger_volume(uint8_t volume, uint8_t x) {
    static constexpr int8_t steps[16] = {0, -2, -4, -8, -16, -32, 0, 0, 0, 2, 4, 8, 16, 32, 0, 0};
    int32_t v = volume + steps[x];
    if (x == 6)
        v = volume * 2 / 3;
    else if (x == 7)
        v = volume / 2;
    else if (x == 14)
        v = volume * 3 / 2;
    else if (x == 15)
        v = volume * 2;
    return clamp_volume(v);
}

void tick_retrigger(int32_t, uint32_t slot) {
    uint32_t ch;
    uint8_t addressing, p;
    global_entry(slot, &ch, &addressing, &p);
    if (ch >= mod.channels || tracker_tick() <= 0) return;
    const uint8_t x = p >> 4;
    uint8_t interval = p & 15;
    if (interval == 0) {
        if (mod.effect_mode != 3) return;
        interval = 1;
    }
    // The counter sits in the upper nibble of retrigger[], so it runs on across rows. With
    // interval 3 it counts 1, 2 and restarts the voices on the third tracker tick; it is stored
    // below the interval, so it fits the nibble.
    uint8_t counter = static_cast<uint8_t>((mod_ch.retrigger[ch] >> 4) + 1);
    if (counter >= interval) {
        counter = 0;
        const uint8_t volume = retrigger_volume(mod_ch.note_volume[ch], x);
        mod_ch.note_volume[ch] = volume;
        mod_ch.base_note_volume[ch] = volume;
        jx_mod_each_voice(ch, addressing, 0, [&](uint32_t v) {
            mod_voices.position[v] = 0;
            mod_voices.fraction[v] = 0;
            voice_volume(v, volume);
            // Comes after the position and volume are set, because the mixer starts the voice at
            // its target gain.
            jx_mod_mixer_voice_start(v);
        });
    }
    mod_ch.retrigger[ch] = static_cast<uint8_t>((mod_ch.retrigger[ch] & 15) | (counter & 15) << 4);
}

void tick_special(int32_t voice, uint32_t slot) {
    const uint32_t v = static_cast<uint32_t>(voice);
    const uint32_t i = queue_index(voice, slot);
    const uint8_t p = static_cast<uint8_t>(mod_voices.q_param[i]);
    const uint8_t x = p >> 4, y = p & 15;
    if (x == 8 && first_tick()) {
        mod_voices.pan[v] = static_cast<uint8_t>(y * 8);
    } else if (x == 0xC) {
        int at = y;
        if (y == 0) {
            // A cut at 0 is ignored below mode 3 and happens at tracker tick 1 in mode 3. A cut
            // number that the row does not reach has no effect.
            if (mod.effect_mode != 3) return;
            at = 1;
        }
        if (tracker_tick() == at) jx_mod_voice_force_release(v);
    }
}

void tick_tempo_slide(int32_t, uint32_t slot) {
    if (tracker_tick() <= 0 || mod.tick_period == 0) return;
    const uint8_t p = static_cast<uint8_t>(mod_gq.param[slot]);
    // Works in quarter tempo units: period 4800000 is 500, tempo 125. Parameter 0x12 adds 8 per
    // tracker tick, making 508 or tempo 127; a high nibble other than 1 subtracts. The limits 128
    // and 1020 are tempos 32 and 255.
    int64_t tempo4 = 2400000000u / mod.tick_period;
    tempo4 += (p >> 4) == 1 ? 4 * (p & 15) : -4 * (p & 15);
    if (tempo4 < 128) tempo4 = 128;
    if (tempo4 > 1020) tempo4 = 1020;
    mod.tick_period = static_cast<uint32_t>(2400000000u / tempo4);
    jx_mod_tick_rate_update();
}

void tick_global_volume_slide(int32_t, uint32_t slot) {
    const uint8_t p = static_cast<uint8_t>(mod_gq.param[slot]);
    const int32_t units = slide_units(p, 1);
    // Moves by single units, not doubled, as the mode-3 global volume is set on the 0..128 scale
    // directly.
    if (units) mod.mixer_global_volume = clamp_volume(mod.mixer_global_volume + units);
}

void tick_panbrello(int32_t voice, uint32_t slot) {
    const MODULATION m = modulation_entry(voice, slot);
    if (m.ch >= mod.channels || tracker_tick() <= 0) return;
    const uint8_t ch = m.ch, speed = m.speed, depth = m.depth;
    const int waveform = (mod_ch.wave[ch] >> 4) & 3;
    int32_t value;
    if (waveform == 3) {
        // The random waveform holds each value for `speed` tracker ticks, at least one, counted in
        // the upper nibble of fine[]. panbrello_pos then stores the value instead of a phase; only
        // its low 8 bits survive, read back as signed.
        uint8_t hold = mod_ch.fine[ch] >> 4;
        if (hold == 0) {
            hold = speed ? speed : 1;
            mod_ch.panbrello_pos[ch] = static_cast<uint8_t>(wave_value(ch, 3, 0));
        }
        hold--;
        mod_ch.fine[ch] = static_cast<uint8_t>((mod_ch.fine[ch] & 15) | hold << 4);
        value = static_cast<int8_t>(mod_ch.panbrello_pos[ch]);
    } else {
        // The position wraps at 256 and indexes the table directly, so a cycle takes four times as
        // many steps as a vibrato of equal speed: 64 tracker ticks at speed 4.
        mod_ch.panbrello_pos[ch] = static_cast<uint8_t>(mod_ch.panbrello_pos[ch] + speed);
        const uint8_t pos = mod_ch.panbrello_pos[ch];
        value = waveform == 0 ? mod_sine256[pos] : waveform == 1 ? tables.ramp256[pos] : tables.square256[pos];
    }
    mod_ch.panbrello_offset[ch] = static_cast<uint32_t>(value * depth >> 6);
}

struct HANDLERS {
    START start[128];
    TICK tick[128];
};

// Every entry gets a default first, so no pointer is null and the dispatchers can call any number
// from 0 to 127 unchecked. The specific assignments must come after that loop.
constexpr HANDLERS make_handlers() {
    HANDLERS h{};
    for (int c = 0; c < 128; c++) {
        h.start[c] = read_store;
        h.tick[c] = tick_none;
    }
    h.start[0] = start_note_on;
    h.start[1] = h.start[3] = h.start[5] = start_read;
    h.start[2] = start_release;
    h.start[4] = start_volume;
    h.start[6] = start_instrument;
    for (int c = 16; c < 32; c++) h.start[c] = start_single_byte;
    for (int c = 123; c < 127; c++) h.start[c] = start_single_byte;
    h.start[127] = start_skip;
    h.start[33] = start_speed;
    h.start[34] = start_jump;
    h.start[35] = start_break;
    h.start[36] = start_global_queued;
    h.tick[36] = tick_volume_slide;
    h.start[37] = h.start[38] = start_voices_queued;
    h.tick[37] = tick_pitch_down;
    h.tick[38] = tick_pitch_up;
    h.start[39] = start_portamento;
    h.tick[39] = tick_portamento;
    h.start[40] = h.start[53] = start_vibrato;
    h.tick[40] = h.tick[53] = tick_vibrato;
    h.start[41] = start_global_queued;
    h.tick[41] = tick_tremor;
    h.start[42] = start_voices_queued;
    h.tick[42] = tick_arpeggio;
    // Commands 43 and 44 keep the empty tick handler, because they queue the vibrato or portamento
    // and command 36 in their place.
    h.start[43] = start_vibrato_slide;
    h.start[44] = start_portamento_slide;
    h.start[45] = start_channel_volume;
    h.start[46] = start_mode3_global;
    h.tick[46] = tick_channel_volume_slide;
    h.start[47] = start_offset;
    h.start[48] = start_global_queued;
    h.tick[48] = tick_pan_slide;
    h.start[49] = start_global_queued;
    h.tick[49] = tick_retrigger;
    h.start[50] = start_tremolo;
    h.tick[50] = tick_tremolo;
    h.start[51] = start_special;
    h.tick[51] = tick_special;
    h.start[52] = start_tempo;
    h.tick[52] = tick_tempo_slide;
    h.start[54] = start_global_volume;
    h.start[55] = start_mode3_global;
    h.tick[55] = tick_global_volume_slide;
    h.start[56] = start_panning;
    h.start[57] = start_panbrello;
    h.tick[57] = tick_panbrello;
    h.start[59] = start_note_delay;
    return h;
}
constexpr HANDLERS handlers = make_handlers();

}  // namespace

int jx_mod_event_dispatch(uint8_t command, uint32_t channel) {
    // The mask drops bit 7, which belongs to the count code in the byte-code, and keeps the index
    // inside the table.
    return handlers.start[command & 127](channel, static_cast<uint8_t>(command & 127));
}

void jx_mod_run_tick_handler(int32_t voice, uint32_t slot, uint8_t command) {
    handlers.tick[command & 127](voice, slot);
}

// Command 0 marks a slot as empty; its parameter and work words are left as they were. A negative
// voice selects the global queue.
void jx_mod_run_end_handler(int32_t voice, uint32_t slot, uint8_t) {
    // Nothing in this system queues a byte with bit 7 set, so every end
    // handler empties its slot.
    if (voice < 0)
        mod_gq.command[slot] = 0;
    else
        mod_voices.q_command[queue_index(voice, slot)] = 0;
}
