// The module mixer: the player's voices resampled into 32-bit stereo bus
// buffers one chunk (at most 360 frames) at a time, with linear gain ramps and
// a short fade-out of released voices, then converted into the output format
// by the song's PCM output stage.
//
// The mixer reads the player's voice, channel and song tables directly (the
// player's own view, jx_mod_internal.h) and has no lock: it runs inside
// jx_mix_render on the thread that renders (the timer thread during a stream
// refill, holding the music lock; the main thread while a track is primed).
//
// Voice positions are offsets into the instrument's sample data; nothing
// holds an address in 32 bits. A loop whose length is 0 or longer than the
// sample is no loop, no sample byte at or past the voice's end is read, and a
// frequency of 0 (after modulation too) releases the voice.
#pragma once
#include <cstdint>

inline constexpr uint32_t JX_MIX_MAX_VOICES = 256;
inline constexpr uint32_t JX_MIX_CHUNK_FRAMES = 360;
inline constexpr uint32_t JX_MIX_MAX_BUSES = 8;
inline constexpr uint32_t JX_MIX_SENDS = 2;  // sends per channel row
inline constexpr int32_t JX_MIX_FADE_STEP = 100000;

// Installs the mixer as the module player's JX_MOD_MIXER (voice start and
// stop, format change, song reset). Safe to call more than once.
void jx_mix_install();

// Fills `bytes` bytes of output (whole frames; a trailing part of a frame is
// not written) in the player's output format, running the player's ticks at
// their frame positions. Silence while no song runs. Always 0.
int jx_mix_render(uint8_t *buffer, uint32_t bytes);
// Mixes `frames` (<= JX_MIX_CHUNK_FRAMES) frames of every voice into the
// buses and runs the output stages into `output`.
void jx_mix_chunk(uint8_t *output, uint32_t frames);
// Silence of the format byte's kind: 128 (8-bit unsigned), 0 (signed),
// 0x8000 (16-bit unsigned, high byte first when bit 5 is set).
void jx_mix_silence(uint8_t *output, uint32_t bytes, uint8_t format);
// Converts `frames` frames of 32-bit stereo mix values with the converter of
// the format byte (its index: ((format >> 2) & 0x1C) | (format & 3)).
void jx_mix_convert(uint8_t format, const int32_t *mix, uint32_t frames, uint8_t *output);
inline uint32_t jx_mix_frame_bytes(uint8_t format) { return 1u << (((format >> 1) & 1) + (format & 1)); }
// Frames of a gain ramp at an output rate (rate / 735, at least 1), and the
// per-frame step for a difference over it.
uint32_t jx_mix_ramp_frames(uint32_t rate);
int32_t jx_mix_ramp_step(int32_t difference);

// A channel's send row (bus, level 0..128); a song reset gives every channel
// bus 0 at level 128 in its first send and clears the others.
void jx_mix_set_send(uint32_t channel, uint32_t send, uint8_t bus, uint8_t level);

// What a voice's mixer state holds (for tests and tools).
struct JX_MIX_VOICE_STATE {
    int32_t cur, prev, prev2;  // interpolation history (mono samples)
    int32_t last[2];           // last contribution (left, right)
    int32_t gain[2];           // applied gain; gain[0] == -1: not set
    int32_t target[2];
    int32_t ramp[2];  // per-frame step; (0, 0) no ramp
    uint8_t routine;  // last routine index, 0xFF none
};
JX_MIX_VOICE_STATE *jx_mix_voice_state(uint32_t voice);
// The bus buffer b of the last chunk (2 x JX_MIX_CHUNK_FRAMES values) and
// whether it held data.
const int32_t *jx_mix_bus(uint32_t bus, bool *holds_data);
