// Module mixer: voices, resampling routines, gain ramps and fade-out, the
// chunk, the output stage's converters and the render loop (jx_mix.h).
//
// Fixed point throughout: 16.16 positions and steps, gains of up to 65024 on
// 8-bit sample values, so that bits 8..23 of a bus value are the 16-bit
// output. The interpolating routines output the previous sample at fraction
// 0 (linear: prev -> cur; 3-point: a curve through p2, p1, cur that jumps by
// half the second difference at each sample boundary): that is this mixer's
// sound, kept as designed.
#include "engine/sound/jx_mix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/sound/jx_mod_internal.h"

namespace {

enum : uint8_t {
    CMD_G = jx_mod_letter('G'),
    CMD_H = jx_mod_letter('H'),
    CMD_J = jx_mod_letter('J'),
    CMD_R = jx_mod_letter('R'),
    CMD_U = jx_mod_letter('U'),
};
constexpr uint32_t PERIOD_K = 3665166336u;
constexpr uint8_t NO_ROUTINE = 0xFF;
constexpr uint8_t STRIDE = 12;

struct MIX_SEND {
    uint8_t bus, level;
};

JX_MIX_VOICE_STATE voice_state[JX_MIX_MAX_VOICES];
MIX_SEND sends[JX_MOD_CHANNELS][JX_MIX_SENDS];
int32_t buses[JX_MIX_MAX_BUSES][2 * JX_MIX_CHUNK_FRAMES];
bool bus_holds[JX_MIX_MAX_BUSES];
int32_t scratch[2 * JX_MIX_CHUNK_FRAMES];

// The voice being mixed: its sample, its limits and its gains for this chunk.
struct MIX_VOICE {
    const int8_t *data;
    uint32_t end;          // offset one past the last byte it may read
    uint32_t loop_length;  // 0: no loop
    uint32_t step;         // 16.16 current step
    int32_t gain[2];
    uint32_t d;  // the gain chain's D, for set-up
    uint8_t volume, pan;
    uint8_t routine;
};
MIX_VOICE cv;

void clear_frames(int32_t *target, uint32_t frames) { std::memset(target, 0, size_t{frames} * 8); }

// ---- Resampling ----
//
// `Mode` 0 nearest, 4 linear, 8 3-point, 12 stride. Each renders `frames`
// frames at the voice's gains into `out` (added: the first writer cleared its
// bus), advancing *pos/*frac; the history `s` holds cur (the sample at the
// position), prev and prev2. No byte at or past cv.end is read: at the end the
// history keeps its last value (a wrap reloads it).

inline int32_t sample_at(uint32_t pos, int32_t keep) { return pos < cv.end ? cv.data[pos] : keep; }

// The linear value between prev and cur at fraction f, in 16.16.
inline int64_t linear_value(int32_t prev, int32_t cur, int64_t f) {
    return int64_t{prev} * 65536 - (int64_t{prev} - cur) * f;
}

template <int Mode>
inline int64_t frame_value(const JX_MIX_VOICE_STATE &s, uint32_t frac) {
    const int64_t f = frac;
    if constexpr (Mode == 4) return linear_value(s.prev, s.cur, f);
    if constexpr (Mode == 8) {
        // The second difference times f fits in 32 bits; times f again it needs 64.
        const int32_t second = (s.prev2 - 2 * s.prev + s.cur) * static_cast<int32_t>(frac);
        return ((int64_t{second} * f) >> 17) + int64_t{s.prev - s.prev2} * f + int64_t{s.prev} * 65536;
    }
    return s.cur;
}

template <int Mode>
inline void history_shift(JX_MIX_VOICE_STATE &s, uint32_t pos) {
    if constexpr (Mode == 8) s.prev2 = s.prev;
    s.prev = s.cur;
    s.cur = sample_at(pos, s.cur);
}

// Linear, for a run whose every read lies before the end. A linear voice moves
// at most one sample a frame (a step of a whole sample or more takes the
// stride routine), so a run of `frames` frames from p reads no further than
// p + frames, and the end check and the branch on a move can go: the next
// sample is read every frame and taken only when the position moved. The
// values are those of the checked loop.
void linear_inside(JX_MIX_VOICE_STATE &s, int32_t *out, uint32_t frames, uint32_t *pos, uint32_t *frac) {
    const uint32_t fstep = cv.step & 0xFFFF;
    const int64_t gl = cv.gain[0], gr = cv.gain[1];
    const int8_t *const data = cv.data;
    uint32_t p = *pos, f = *frac;
    int32_t prev = s.prev, cur = s.cur;
    int64_t l = 0, r = 0;
    for (uint32_t i = 0; i < frames; i++) {
        const int64_t v = linear_value(prev, cur, f);
        l = (gl * v) >> 16;
        r = (gr * v) >> 16;
        out[2 * i] += static_cast<int32_t>(l);
        out[2 * i + 1] += static_cast<int32_t>(r);
        f += fstep;
        const uint32_t moved = f >> 16;
        f &= 0xFFFF;
        p += moved;
        const int32_t next = data[p];
        prev = moved ? cur : prev;
        cur = moved ? next : cur;
    }
    s.prev = prev;
    s.cur = cur;
    if (frames) {
        s.last[0] = static_cast<int32_t>(l);
        s.last[1] = static_cast<int32_t>(r);
    }
    *pos = p;
    *frac = f;
}

template <int Mode>
void resample(JX_MIX_VOICE_STATE &s, int32_t *out, uint32_t frames, uint32_t *pos, uint32_t *frac) {
    if constexpr (Mode == 4) {
        if (uint64_t{*pos} + frames < cv.end) {
            linear_inside(s, out, frames, pos, frac);
            return;
        }
    }
    const uint32_t whole = Mode == STRIDE ? cv.step >> 16 : 0;
    const uint32_t fstep = cv.step & 0xFFFF;
    const int64_t gl = cv.gain[0], gr = cv.gain[1];
    uint32_t p = *pos, f = *frac;
    int64_t l = 0, r = 0;
    for (uint32_t i = 0; i < frames; i++) {
        if constexpr (Mode == 0 || Mode == STRIDE) {
            const int32_t v = cv.data[p];
            l = gl * v;
            r = gr * v;
        } else {
            const int64_t v = frame_value<Mode>(s, f);
            l = (gl * v) >> 16;
            r = (gr * v) >> 16;
        }
        out[2 * i] += static_cast<int32_t>(l);
        out[2 * i + 1] += static_cast<int32_t>(r);
        f += fstep;
        const uint32_t moved = (f >> 16) + whole;
        f &= 0xFFFF;
        if (moved) {
            p += moved;
            if constexpr (Mode == 4 || Mode == 8) history_shift<Mode>(s, p);
        }
    }
    if (frames) {
        s.last[0] = static_cast<int32_t>(l);
        s.last[1] = static_cast<int32_t>(r);
        if constexpr (Mode == 0 || Mode == STRIDE) s.cur = sample_at(p, s.cur);
    }
    *pos = p;
    *frac = f;
}

using RESAMPLE = void (*)(JX_MIX_VOICE_STATE &, int32_t *, uint32_t, uint32_t *, uint32_t *);
// Indexed by (format code | mode); format codes 1..3 have no renderer.
constexpr RESAMPLE routine_table[16] = {
    resample<0>, nullptr, nullptr, nullptr, resample<4>,      nullptr, nullptr, nullptr,
    resample<8>, nullptr, nullptr, nullptr, resample<STRIDE>, nullptr, nullptr, nullptr,
};

uint8_t routine_index(uint32_t voice) {
    const uint8_t mode = cv.step >= 65536 ? STRIDE : static_cast<uint8_t>(mod.format & 0x0C);
    return static_cast<uint8_t>((mod_voices.flags[voice] & 3) | (mode == 0x0C ? STRIDE : mode));
}

// A new routine primes the history from the sample at the position.
void prime_history(JX_MIX_VOICE_STATE &s, uint32_t pos, uint8_t routine) {
    if (s.routine == routine) return;
    s.cur = s.prev = s.prev2 = sample_at(pos, 0);
    s.routine = routine;
}

// ---- Positions ----

bool voice_loops(uint32_t voice) { return (mod_voices.flags[voice] & JX_VOICE_LOOPED) && cv.loop_length != 0; }

// Brings a looping voice at or past its end back into the loop (by a modulo:
// the loop length is never 0 here) and reloads the history's cur.
void wrap(uint32_t voice) {
    uint32_t &pos = mod_voices.position[voice];
    if (pos < cv.end) return;
    const uint32_t start = cv.end - cv.loop_length;
    pos = (pos - start) % cv.loop_length + start;
    voice_state[voice].cur = sample_at(pos, voice_state[voice].cur);
}

void advance(uint32_t voice, uint32_t frames) {
    const uint64_t moved = uint64_t{cv.step} * frames + mod_voices.fraction[voice];
    mod_voices.fraction[voice] = static_cast<uint16_t>(moved & 0xFFFF);
    const uint64_t pos = uint64_t{mod_voices.position[voice]} + (moved >> 16);
    mod_voices.position[voice] = static_cast<uint32_t>(std::min<uint64_t>(pos, 0xFFFFFFFFu));
}

// ---- Set-up ----

uint8_t clamp128(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 128)); }

void pan_law(uint32_t v) {
    const JX_MOD_PARAMS *p = mod.params;
    int64_t pan = 0;
    if (p && (p->flags_c & JX_MOD_C_STEREO)) pan = (int64_t{cv.pan} - 64) * mod.separation * p->pan_depth;
    int64_t right = ((pan + (int64_t{1} << 21)) * v) >> 22;
    int64_t left = int64_t{v} - right;
    const uint32_t balance = std::min<uint32_t>(mod.balance, 256);
    if (balance != 128) {
        right = (balance * right) >> 7;
        left = ((256 - balance) * left) >> 7;
    }
    cv.gain[0] = static_cast<int32_t>(left);
    cv.gain[1] = static_cast<int32_t>(right);
}

uint32_t gain_v(uint32_t d) { return (uint32_t{cv.volume} * d) >> 7; }

void recompute_step(uint32_t voice, uint32_t frequency) {
    if (frequency != mod_voices.frequency[voice] && mod.rate)
        cv.step = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{frequency} * 256 / mod.rate, 0xFFFFFFFFu));
}

// Offsets and modulation applied to the voice's gains and step; may release
// the voice (frequency 0 or below 1 Hz).
void voice_setup(uint32_t voice) {
    const uint8_t ch = mod_voices.channel[voice];
    cv.step = mod_voices.step[voice];
    if (ch < mod.channels && !(mod_ch.tremor[ch] & 0x20)) {
        cv.gain[0] = cv.gain[1] = 0;
        return;
    }
    bool regain = false;
    if (ch < mod.channels) {
        const int32_t vo = static_cast<int8_t>(mod_ch.tremolo_offset[ch]);
        const int32_t po = static_cast<int8_t>(mod_ch.panbrello_offset[ch]);
        if (vo || po) {
            cv.volume = clamp128(cv.volume + vo);
            cv.pan = clamp128(cv.pan + po);
            regain = true;
        }
    }
    uint64_t f = mod_voices.frequency[voice];
    const uint32_t depth = mod.queue_depth;
    for (uint32_t q = 0; q < depth && f; q++) {
        const uint32_t i = voice * depth + q;
        const uint8_t command = mod_voices.q_command[i] & 0x7F;
        const uint32_t value = mod_voices.q_work1[i];
        if (command == CMD_G || command == CMD_J) {
            f = (uint64_t{value} * f) >> 16;
        } else if (command == CMD_H || command == CMD_U) {
            const int32_t period = jx_mod_clamp_value(static_cast<int64_t>(PERIOD_K / f) + static_cast<int32_t>(value));
            f = period > 0 ? PERIOD_K / static_cast<uint32_t>(period) : 0;
        } else if (command == CMD_R) {
            cv.volume = clamp128(cv.volume + static_cast<int32_t>(value));
            regain = true;
        }
        f = std::min<uint64_t>(f, 0xFFFFFFFFu);
    }
    if (f == 0) {
        jx_mod_voice_force_release(voice);
        return;
    }
    if (regain) pan_law(gain_v(cv.d));
    if (const JX_MOD_PARAMS *p = mod.params) {
        if (p->min_frequency && f < p->min_frequency) f = p->min_frequency;
        if (f > p->max_frequency) f = p->max_frequency;
    }
    if (f < 256) {
        jx_mod_voice_force_release(voice);
        return;
    }
    recompute_step(voice, static_cast<uint32_t>(f));
}

// ---- Voice ----

void voice_stop(uint32_t voice) { jx_mod_voice_stop(voice); }

// Advances without mixing; a released voice stops at once.
void voice_skip(uint32_t voice, uint32_t frames) {
    if (mod_voices.flags[voice] & JX_VOICE_RELEASED) {
        voice_stop(voice);
        return;
    }
    voice_setup(voice);
    if (mod_voices.flags[voice] & JX_VOICE_RELEASED) return;
    advance(voice, frames);
    if (mod_voices.position[voice] < cv.end) return;
    if (voice_loops(voice))
        wrap(voice);
    else
        voice_stop(voice);
}

void history_clear(JX_MIX_VOICE_STATE &s) {
    s.cur = s.prev = s.prev2 = 0;
    s.routine = NO_ROUTINE;
}

// Constant-gain frames; returns the frames left for the caller (0 done).
uint32_t voice_constant(uint32_t voice, int32_t *target, uint32_t frames) {
    JX_MIX_VOICE_STATE &s = voice_state[voice];
    if (cv.gain[0] == 0 && cv.gain[1] == 0) {
        advance(voice, frames);
        if (mod_voices.position[voice] >= cv.end) {
            if (voice_loops(voice))
                wrap(voice);
            else
                jx_mod_voice_force_release(voice);
        }
        history_clear(s);
        s.last[0] = s.last[1] = 0;
        return 0;
    }
    uint32_t &pos = mod_voices.position[voice];
    const int64_t r = (int64_t{cv.end} - pos) * 65536 + (int64_t{cv.step} - 1) - mod_voices.fraction[voice];
    if (r < 0 || pos >= cv.end) {
        if (voice_loops(voice)) {
            wrap(voice);
            return frames;
        }
        jx_mod_voice_force_release(voice);
        return frames;
    }
    const uint64_t to_end = cv.step ? static_cast<uint64_t>(r) / cv.step : UINT64_MAX;
    const uint8_t routine = cv.routine;
    prime_history(s, pos, routine);
    const RESAMPLE run = routine_table[routine];
    uint32_t frac = mod_voices.fraction[voice];
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(to_end, frames));
    run(s, target, n, &pos, &frac);
    mod_voices.fraction[voice] = static_cast<uint16_t>(frac);
    if (to_end > frames) return 0;
    // The position has reached the end after n frames.
    if (voice_loops(voice)) {
        wrap(voice);
        return frames - n;
    }
    jx_mod_voice_force_release(voice);
    return 0;
}

bool reached(int32_t value, int32_t step, int32_t goal) { return step < 0 ? value <= goal : value >= goal; }

// Frame by frame while the gains ramp; returns the frames left (mixed at
// constant gain) or 0.
uint32_t voice_ramped(uint32_t voice, int32_t *target, uint32_t frames) {
    JX_MIX_VOICE_STATE &s = voice_state[voice];
    uint32_t &pos = mod_voices.position[voice];
    const RESAMPLE run = routine_table[cv.routine];
    for (uint32_t i = 0; i < frames; i++) {
        if (pos >= cv.end) {
            if (!voice_loops(voice)) {
                jx_mod_voice_force_release(voice);
                return 0;
            }
            wrap(voice);
        }
        prime_history(s, pos, cv.routine);
        cv.gain[0] = s.gain[0];
        cv.gain[1] = s.gain[1];
        uint32_t frac = mod_voices.fraction[voice];
        run(s, target + 2 * i, 1, &pos, &frac);
        mod_voices.fraction[voice] = static_cast<uint16_t>(frac);
        bool done = true;
        for (int h = 0; h < 2; h++) {
            if (s.ramp[h] == 0 && s.gain[h] == s.target[h]) continue;
            s.gain[h] += s.ramp[h];
            if (reached(s.gain[h], s.ramp[h], s.target[h])) {
                s.gain[h] = s.target[h];
                s.ramp[h] = 0;
            } else {
                done = false;
            }
        }
        if (done) {
            if (pos >= cv.end) {
                if (!voice_loops(voice)) {
                    jx_mod_voice_force_release(voice);
                    return 0;
                }
                wrap(voice);
            }
            return frames - i - 1;
        }
    }
    return 0;
}

// A released voice fades from its last output by JX_MIX_FADE_STEP a frame.
void voice_fade(uint32_t voice, int32_t *target, uint32_t frames) {
    JX_MIX_VOICE_STATE &s = voice_state[voice];
    history_clear(s);
    for (uint32_t i = 0; i < frames; i++) {
        if (s.last[0] == 0 && s.last[1] == 0) break;
        for (int h = 0; h < 2; h++) {
            target[2 * i + h] += s.last[h];
            const int32_t v = s.last[h];
            s.last[h] = v >= -JX_MIX_FADE_STEP && v <= JX_MIX_FADE_STEP ? 0
                        : v > 0                                         ? v - JX_MIX_FADE_STEP
                                                                        : v + JX_MIX_FADE_STEP;
        }
    }
    if (s.last[0] == 0 && s.last[1] == 0) voice_stop(voice);
}

bool load_voice(uint32_t voice) {
    const JX_MOD_INSTRUMENT *inst = jx_mod_instrument_at(mod_voices.instrument_index[voice]);
    if (!inst || !inst->data || inst->length == 0) return false;
    cv.data = inst->data;
    cv.end = std::min(mod_voices.end[voice], inst->length);
    cv.loop_length = mod_voices.loop_length[voice];
    if (cv.loop_length > cv.end) cv.loop_length = 0;
    cv.step = mod_voices.step[voice];
    return true;
}

void voice_mix(uint32_t voice, int32_t *target, uint32_t frames) {
    JX_MIX_VOICE_STATE &s = voice_state[voice];
    if (!(mod_voices.flags[voice] & JX_VOICE_RELEASED)) voice_setup(voice);
    // Every pass mixes at least one frame, or wraps or releases the voice.
    for (uint32_t guard = 2 * frames + 4; frames && guard; guard--) {
        if (mod_voices.flags[voice] & JX_VOICE_RELEASED) {
            voice_fade(voice, target, frames);
            return;
        }
        cv.routine = routine_index(voice);
        if (cv.gain[0] != s.target[0] || cv.gain[1] != s.target[1]) {
            s.target[0] = cv.gain[0];
            s.target[1] = cv.gain[1];
            s.ramp[0] = s.ramp[1] = 0;
        }
        if (s.gain[0] == -1) {
            s.gain[0] = s.target[0];
            s.gain[1] = s.target[1];
        }
        if (s.gain[0] == s.target[0] && s.gain[1] == s.target[1]) {
            s.ramp[0] = s.ramp[1] = 0;
        } else if (s.ramp[0] == 0 && s.ramp[1] == 0) {
            s.ramp[0] = jx_mix_ramp_step(s.target[0] - s.gain[0]);
            s.ramp[1] = jx_mix_ramp_step(s.target[1] - s.gain[1]);
        }
        uint32_t left;
        if (s.ramp[0] == 0 && s.ramp[1] == 0) {
            left = voice_constant(voice, target, frames);
        } else {
            const int32_t keep[2] = {cv.gain[0], cv.gain[1]};
            left = voice_ramped(voice, target, frames);
            cv.gain[0] = keep[0];
            cv.gain[1] = keep[1];
        }
        target += 2 * size_t{frames - left};
        frames = left;
    }
}

// ---- Chunk ----

void add_scaled(int32_t *bus, const int32_t *from, uint32_t frames, uint8_t level) {
    for (uint32_t i = 0; i < 2 * frames; i++) bus[i] += level == 128 ? from[i] : (int32_t{level} * from[i]) >> 7;
}

// The bus buffer for a first writer: cleared, then added to.
int32_t *bus_target(uint8_t bus, uint32_t frames) {
    if (!bus_holds[bus]) {
        clear_frames(buses[bus], frames);
        bus_holds[bus] = true;
    }
    return buses[bus];
}

void chunk_voice(uint32_t v, uint32_t frames) {
    const uint8_t ch = mod_voices.channel[v];
    const MIX_SEND *row = ch < JX_MOD_CHANNELS ? sends[ch] : nullptr;
    uint32_t audible = 0, first = 0;
    for (uint32_t k = 0; row && k < JX_MIX_SENDS; k++)
        if (row[k].level && row[k].bus < JX_MIX_MAX_BUSES) {
            if (!audible) first = k;
            audible++;
        }
    if (!load_voice(v)) {
        voice_stop(v);
        return;
    }
    cv.volume = mod_voices.effective_volume[v];
    cv.pan = mod_voices.pan[v];
    cv.d = 0;
    const bool muted = ch >= mod.channels || (mod_ch.flags[ch] & JX_CH_MIXER);
    // Sample formats without a renderer advance silently and leave the bus
    // as it is (a first writer of nothing must not make it hold data).
    if (muted || !audible || (mod_voices.flags[v] & 3)) {
        voice_skip(v, frames);
        return;
    }
    const JX_MOD_PARAMS *p = mod.params;
    const uint64_t a = uint64_t{mod_voices.instrument_volume[v]} * mod.mixer_global_volume * (p ? p->master_volume : 0);
    const uint64_t b = (mod_ch.volume[ch] * a) >> 13;
    const uint64_t c = audible == 1 ? (row[first].level * b) >> 7 : (((a >> 6) * mod_ch.volume[ch]) >> 7);
    cv.d = static_cast<uint32_t>(std::min<uint64_t>((c * mod.master_volume) >> 16, 0xFFFFFFFFu));
    pan_law(gain_v(cv.d));
    if (audible == 1) {
        voice_mix(v, bus_target(row[first].bus, frames), frames);
        return;
    }
    clear_frames(scratch, frames);
    voice_mix(v, scratch, frames);
    for (uint32_t k = 0; k < JX_MIX_SENDS; k++)
        if (row[k].level && row[k].bus < JX_MIX_MAX_BUSES)
            add_scaled(bus_target(row[k].bus, frames), scratch, frames, row[k].level);
}

// ---- Output ----

inline int32_t clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }

template <bool Bits16, bool Stereo, bool Signed, bool SwapBytes, bool SwapChannels>
void convert(const int32_t *mix, uint32_t frames, uint8_t *out) {
    auto put16 = [&](int32_t v) {
        const uint16_t u = static_cast<uint16_t>(Signed ? v : v + 32768);
        *out++ = static_cast<uint8_t>(SwapBytes ? u >> 8 : u);
        *out++ = static_cast<uint8_t>(SwapBytes ? u : u >> 8);
    };
    auto put8 = [&](int32_t v) { *out++ = static_cast<uint8_t>(Signed ? v : v + 128); };
    for (uint32_t i = 0; i < frames; i++) {
        const int32_t l = mix[2 * i], r = mix[2 * i + 1];
        if constexpr (!Stereo) {
            const int32_t m = clamp16(static_cast<int32_t>((static_cast<uint32_t>(l) + static_cast<uint32_t>(r))) >> 9);
            if constexpr (Bits16)
                put16(m);
            else
                put8(m >> 8);
        } else {
            const int32_t a = SwapChannels ? r : l, b = SwapChannels ? l : r;
            if constexpr (Bits16) {
                put16(std::clamp(a, -8388608, 8388607) >> 8);
                put16(std::clamp(b, -8388608, 8388607) >> 8);
            } else {
                put8(std::clamp<int32_t>(static_cast<int16_t>(a >> 16), -128, 127));
                put8(std::clamp<int32_t>(static_cast<int16_t>(b >> 16), -128, 127));
            }
        }
    }
}

using CONVERTER = void (*)(const int32_t *, uint32_t, uint8_t *);
template <uint32_t I>
constexpr CONVERTER converter_for() {
    // Byte swap means nothing for 8-bit samples, channel swap nothing for mono.
    constexpr bool b16 = I & 1, stereo = I & 2;
    return convert < b16, stereo, (I & 4) != 0, b16 && (I & 8), stereo && (I & 16) > ;
}
template <uint32_t... I>
constexpr auto make_converters(std::integer_sequence<uint32_t, I...>) {
    return std::array<CONVERTER, sizeof...(I)>{converter_for<I>()...};
}
constexpr auto output_table = make_converters(std::make_integer_sequence<uint32_t, 32>{});

// Runs the started song's output stages; true when one wrote the output.
bool run_stages(uint8_t *output, uint32_t frames) {
    const JX_MOD_RUNTIME *rt = jx_mod_runtime();
    bool wrote = false;
    for (uint32_t i = 0; i < rt->stage_count; i++) {
        const JX_MOD_RUNTIME_STAGE &st = rt->stages[i];
        if (!st.stage || st.stage->type != 1) continue;  // kinds 0 and 2 do nothing; 3 and above are passed over
        const uint32_t bus = st.chain;
        if (bus < JX_MIX_MAX_BUSES && bus_holds[bus])
            jx_mix_convert(mod.format, buses[bus], frames, output);
        else
            jx_mix_silence(output, frames * jx_mix_frame_bytes(mod.format), mod.format);
        wrote = true;
    }
    return wrote;
}

// ---- Player seam ----

void on_voice_start(uint32_t voice) {
    if (voice >= JX_MIX_MAX_VOICES) return;
    JX_MIX_VOICE_STATE &s = voice_state[voice];
    history_clear(s);
    s.gain[0] = -1;
    s.gain[1] = 0;
    s.ramp[0] = s.ramp[1] = 0;
}

void on_voice_stop(uint32_t voice) {
    if (voice >= JX_MIX_MAX_VOICES) return;
    JX_MIX_VOICE_STATE &s = voice_state[voice];
    history_clear(s);
    s.gain[0] = s.gain[1] = s.target[0] = s.target[1] = 0;
    s.ramp[0] = s.ramp[1] = 0;
    s.last[0] = s.last[1] = 0;
}

void on_format_change() {
    for (JX_MIX_VOICE_STATE &s : voice_state) history_clear(s);
}

void on_song_reset() {
    for (JX_MIX_VOICE_STATE &s : voice_state) {
        s = JX_MIX_VOICE_STATE{};
        s.routine = NO_ROUTINE;
    }
    for (auto &row : sends) {
        for (MIX_SEND &send : row) send = {};
        row[0] = {0, 128};
    }
}

const JX_MOD_MIXER k_mixer = {
    .voice_start = on_voice_start,
    .voice_stop = on_voice_stop,
    .format_change = on_format_change,
    .song_reset = on_song_reset,
};

void render_chunks(uint8_t *output, uint32_t frames) {
    const uint32_t bytes = jx_mix_frame_bytes(mod.format);
    while (frames) {
        const uint32_t n = std::min(frames, JX_MIX_CHUNK_FRAMES);
        jx_mix_chunk(output, n);
        output += size_t{n} * bytes;
        frames -= n;
    }
}

}  // namespace

void jx_mix_install() {
    on_song_reset();
    jx_mod_set_mixer(&k_mixer);
}

uint32_t jx_mix_ramp_frames(uint32_t rate) { return std::max<uint32_t>(rate / 735, 1); }

int32_t jx_mix_ramp_step(int32_t difference) {
    const int32_t n = static_cast<int32_t>(jx_mix_ramp_frames(mod.rate));
    const int32_t step = difference / n;
    if (step) return step;
    return difference % n > 0 ? 1 : -1;
}

void jx_mix_set_send(uint32_t channel, uint32_t send, uint8_t bus, uint8_t level) {
    if (channel < JX_MOD_CHANNELS && send < JX_MIX_SENDS) sends[channel][send] = {bus, std::min<uint8_t>(level, 128)};
}

void jx_mix_chunk(uint8_t *output, uint32_t frames) {
    frames = std::min(frames, JX_MIX_CHUNK_FRAMES);
    std::fill(std::begin(bus_holds), std::end(bus_holds), false);
    const uint32_t voices = std::min(mod.voices, JX_MIX_MAX_VOICES);
    if (mod.run_state.load(std::memory_order_relaxed) & JX_MOD_RUNNING)
        for (uint32_t v = 0; v < voices; v++)
            if (!(mod_voices.flags[v] & JX_VOICE_FREE)) chunk_voice(v, frames);
    if (!run_stages(output, frames)) jx_mix_silence(output, frames * jx_mix_frame_bytes(mod.format), mod.format);
}

void jx_mix_silence(uint8_t *output, uint32_t bytes, uint8_t format) {
    const uint8_t value = format & 0x10 ? 0 : 128;
    if (!(format & 1)) {
        std::memset(output, value, bytes);
        return;
    }
    const uint8_t hi = value, lo = 0;
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        output[i] = format & 0x20 ? hi : lo;
        output[i + 1] = format & 0x20 ? lo : hi;
    }
}

void jx_mix_convert(uint8_t format, const int32_t *mix, uint32_t frames, uint8_t *output) {
    output_table[((format >> 2) & 0x1C) | (format & 3)](mix, frames, output);
}

int jx_mix_render(uint8_t *buffer, uint32_t bytes) {
    uint32_t frames = bytes >> (((mod.format >> 1) & 1) + (mod.format & 1));
    const uint32_t frame_bytes = jx_mix_frame_bytes(mod.format);
    auto running = [] { return (mod.run_state.load(std::memory_order_relaxed) & JX_MOD_RUNNING) && mod.song; };
    if (!running() || mod.samples_per_unit == 0) {
        render_chunks(buffer, frames);
        return 0;
    }
    while (running()) {
        if (mod.sample_accumulator > 65535) {
            const uint32_t n = static_cast<uint32_t>(mod.sample_accumulator >> 16);
            if (frames < n) break;
            render_chunks(buffer, n);
            frames -= n;
            mod.sample_accumulator &= 0xFFFF;
            buffer += size_t{n} * frame_bytes;
            continue;
        }
        mod.sample_accumulator += mod.samples_per_unit;
        mod.tick_accumulator -= mod.ticks_per_unit;
        while (mod.tick_accumulator < 0 && running()) {
            jx_mod_tick();
            mod.tick_accumulator += 65536;
        }
    }
    render_chunks(buffer, frames);
    mod.sample_accumulator -= int64_t{frames} * 65536;
    return 0;
}

JX_MIX_VOICE_STATE *jx_mix_voice_state(uint32_t voice) {
    return voice < JX_MIX_MAX_VOICES ? &voice_state[voice] : nullptr;
}

const int32_t *jx_mix_bus(uint32_t bus, bool *holds_data) {
    if (bus >= JX_MIX_MAX_BUSES) return nullptr;
    if (holds_data) *holds_data = bus_holds[bus];
    return buses[bus];
}
