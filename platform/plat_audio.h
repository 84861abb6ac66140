// Platform: the audio device and its buffers.
//
// The sound manager sees a device in the shape it was designed for: a device
// with a primary format and the rates it accepts, and secondary buffers made
// from a PCM format and a size. A static buffer holds one effect, uploaded
// once through lock and unlock; a streaming buffer is the music's ring,
// refilled behind its play cursor (locks of one or two regions, the second
// when the range wraps past the end). Every buffer has a play position in
// bytes of its own format, a status, a volume in hundredths of a decibel from
// -10000 to 0 (the gain 10^(v/2000); -10000 is silence) and plays once or
// looping.
//
// Real back end (plat_audio.cpp): one SDL audio device at 44100 Hz, signed
// 16-bit stereo (SDL converts to whatever the driver wants). A static buffer
// is converted to the device format when it is unlocked (SDL_AudioCVT; one
// whose conversion would need more than 256 MB is refused at creation);
// a streaming buffer must be in the device format (anything else is refused
// at creation), so the callback reads it as it is. The callback mixes every
// playing buffer under this layer's own short lock and nothing else: never
// the engine heap's lock, never the music lock. Buffer memory comes from the
// C library for the same reason. The device starts paused and runs from
// primary_play on. With no device (SDL cannot open one) open fails: there is
// no silent fallback. SDL's `disk` driver (SDL_AUDIODRIVER=disk,
// SDL_DISKAUDIOFILE) writes what the callback made to a file that tests
// measure.
//
// The fake (plat_audio_fake.cpp) keeps buffers in memory, moves a buffer's
// play cursor only when the test says so, fails any named step on request
// and logs every call. Main thread only.
#pragma once
#include <cstdint>
#include "platform/plat_events.h"

using JX_AUDIO_BUFFER = struct JX_AUDIO_BUFFER_HANDLE *;

// A PCM format in WAVEFORMATEX terms: 8-bit samples are unsigned, 16-bit
// signed little-endian; stereo frames are left, right.
struct JX_AUDIO_FORMAT {
    uint16_t channels;
    uint16_t bits;
    uint32_t rate;         // frames per second
    uint16_t block_align;  // bytes of one frame
    uint32_t bytes_per_second;
};

// The formats any buffer may have. Everything else is refused at creation,
// as DirectSound refuses it, so that no converter divides by a zero frame size
// or reads past a short last frame.
inline constexpr uint32_t JX_AUDIO_MAX_RATE = 192000;
inline bool jx_plat_audio_format_valid(const JX_AUDIO_FORMAT *f) {
    return f != nullptr && (f->channels == 1 || f->channels == 2) && (f->bits == 8 || f->bits == 16) && f->rate >= 1 &&
           f->rate <= JX_AUDIO_MAX_RATE && f->block_align == f->channels * f->bits / 8;
}
// The format of one rate with bits and channels (block align and bytes per
// second computed).
inline JX_AUDIO_FORMAT jx_plat_audio_pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
    uint16_t align = static_cast<uint16_t>(bits / 8 * channels);
    return JX_AUDIO_FORMAT{channels, bits, rate, align, rate * align};
}

// Device capabilities (the DSCAPS bits).
inline constexpr uint32_t JX_AUDIO_CAPS_PRIMARY_MONO = 0x1;
inline constexpr uint32_t JX_AUDIO_CAPS_PRIMARY_STEREO = 0x2;
inline constexpr uint32_t JX_AUDIO_CAPS_PRIMARY_8BIT = 0x4;
inline constexpr uint32_t JX_AUDIO_CAPS_PRIMARY_16BIT = 0x8;
// Buffer kinds (DSBCAPS_STATIC; volume and pan control are always there).
inline constexpr uint32_t JX_AUDIO_BUFFER_STREAM = 0x0;
inline constexpr uint32_t JX_AUDIO_BUFFER_STATIC = 0x2;
// Play flags and status bits (DSBPLAY_LOOPING, DSBSTATUS_*).
inline constexpr uint32_t JX_AUDIO_PLAY_LOOPING = 0x1;
inline constexpr uint32_t JX_AUDIO_STATUS_PLAYING = 0x1;
inline constexpr uint32_t JX_AUDIO_STATUS_LOOPING = 0x4;
// Lock flags (DSBLOCK_ENTIREBUFFER: offset and size are ignored).
inline constexpr uint32_t JX_AUDIO_LOCK_ENTIRE = 0x2;
// Volumes in hundredths of a decibel.
inline constexpr int32_t JX_AUDIO_VOLUME_MIN = -10000;
inline constexpr int32_t JX_AUDIO_VOLUME_MAX = 0;

// The device's own format: what the real back end opens and mixes into.
inline constexpr uint32_t JX_AUDIO_DEVICE_RATE = 44100;
inline constexpr uint16_t JX_AUDIO_DEVICE_BITS = 16;
inline constexpr uint16_t JX_AUDIO_DEVICE_CHANNELS = 2;
inline constexpr uint32_t JX_AUDIO_DEVICE_FRAMES = 512;  // frames of one callback

// The one or two regions of a lock.
struct JX_AUDIO_REGIONS {
    uint8_t *first;
    uint32_t first_bytes;
    uint8_t *second;  // NULL unless the range wraps
    uint32_t second_bytes;
};

struct JX_PLAT_AUDIO {
    // --- the device
    // Opens the default device; 1, or 0 when there is none.
    int (*open)();
    // Releases every buffer still alive and closes the device; safe twice.
    void (*close)();
    // 1 (SDL shares the device; nothing to ask), or 0.
    int (*set_cooperative)(JX_HWND window);
    // 1 with JX_AUDIO_CAPS_* bits in *caps, or 0.
    int (*get_caps)(uint32_t *caps);
    // The primary buffer: 1, or 0.
    int (*primary_create)();
    // 1 when the primary buffer accepts the format, else 0.
    int (*primary_set_format)(const JX_AUDIO_FORMAT *format);
    // Starts the device's output; 1, or 0.
    int (*primary_play)();
    void (*primary_release)();
    // Frames the device has taken from the mix since it was opened.
    uint64_t (*frames_played)();

    // --- buffers
    // A silent stopped buffer of `bytes` (a positive multiple of the frame
    // size) in `format`, JX_AUDIO_BUFFER_STATIC or _STREAM; NULL when there is
    // no device, the format is invalid, or memory runs out.
    JX_AUDIO_BUFFER (*buffer_create)(const JX_AUDIO_FORMAT *format, uint32_t bytes, uint32_t kind);
    // Locks `bytes` from `offset` (wrapping at the end: two regions) or the
    // whole buffer with JX_AUDIO_LOCK_ENTIRE; 1, or 0 (regions zeroed).
    int (*buffer_lock)(JX_AUDIO_BUFFER buffer, uint32_t offset, uint32_t bytes, JX_AUDIO_REGIONS *regions,
                       uint32_t flags);
    // Ends a lock; a static buffer's bytes are uploaded (converted) now. 1, or 0.
    int (*buffer_unlock)(JX_AUDIO_BUFFER buffer, const JX_AUDIO_REGIONS *regions);
    // Restores a lost buffer (nothing is ever lost here); 1, or 0.
    int (*buffer_restore)(JX_AUDIO_BUFFER buffer);
    // Plays from the current position, once or with JX_AUDIO_PLAY_LOOPING; 1, or 0.
    int (*buffer_play)(JX_AUDIO_BUFFER buffer, uint32_t flags);
    // Stops where it stands (silent from the next callback on); 1, or 0.
    int (*buffer_stop)(JX_AUDIO_BUFFER buffer);
    // Sets the play position in bytes (beyond the end: 0); 1, or 0.
    int (*buffer_set_position)(JX_AUDIO_BUFFER buffer, uint32_t byte);
    // Play and write cursors in bytes; 1, or 0.
    int (*buffer_get_position)(JX_AUDIO_BUFFER buffer, uint32_t *play, uint32_t *write);
    // 1 with JX_AUDIO_STATUS_* bits in *status, or 0.
    int (*buffer_status)(JX_AUDIO_BUFFER buffer, uint32_t *status);
    // Volume in hundredths of a decibel, -10000 to 0 (else refused); 1, or 0.
    int (*buffer_set_volume)(JX_AUDIO_BUFFER buffer, int32_t volume);
    int (*buffer_get_volume)(JX_AUDIO_BUFFER buffer, int32_t *volume);
    // Stops and destroys the buffer; the references left (0: gone).
    uint32_t (*buffer_release)(JX_AUDIO_BUFFER buffer);
};

const JX_PLAT_AUDIO *jx_plat_audio();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_AUDIO *jx_plat_audio_use(const JX_PLAT_AUDIO *table);

// The gain of a volume in hundredths of a decibel as a 16.16 factor:
// 10^(v/2000) x 65536 rounded, 0 at -10000 and below, 65536 at 0 and above.
int32_t jx_plat_audio_gain(int32_t volume);

// The real back end's callback body without a device: mixes every playing
// buffer into `frames` frames of the device format (benchmarks; the device
// should stay paused, i.e. without primary_play).
void jx_plat_audio_render(int16_t *out, uint32_t frames);

// ---- The fake ----

inline constexpr int JX_AUDIO_FAKE_LOG = 256;
inline constexpr int JX_AUDIO_FAKE_BUFFERS = 64;

// One fake buffer; JX_AUDIO_BUFFER handles point at these.
struct JX_AUDIO_FAKE_BUFFER {
    int alive;
    JX_AUDIO_FORMAT format;
    uint32_t kind;
    uint32_t bytes;
    uint8_t *data;      // the bytes as the last unlock left them
    uint32_t position;  // play cursor in bytes
    int playing, looping;
    int32_t volume;
    int locked;
};

// One logged call: its name ("open", "set_format", "create", "lock",
// "unlock", "play", "stop", "set_position", "status", "set_volume",
// "release", ...), its buffer and up to two arguments (the rate of
// set_format, the flags of play, the position, the volume, ...).
struct JX_AUDIO_FAKE_CALL {
    char name[16];
    JX_AUDIO_BUFFER buffer;
    int64_t a, b;
};

struct JX_PLAT_AUDIO_FAKE {
    // Scripted by the test (reset: caps 16-bit stereo; 44100, 22050 and
    // 11025 accepted; nothing fails; release leaves 0 references).
    uint32_t caps;
    uint32_t accepted_rates[4];  // 0 ends the list
    char fail_call[16];          // the step that fails ("" none)
    int fail_skip;               // so many calls of it succeed first
    int fail_times;              // then so many fail (negative: all)
    uint32_t release_references;
    // Recorded.
    int open;     // the device is open
    int primary;  // the primary buffer exists
    int primary_playing;
    JX_AUDIO_FORMAT primary_format;
    JX_AUDIO_FAKE_BUFFER buffers[JX_AUDIO_FAKE_BUFFERS];
    JX_AUDIO_FAKE_CALL log[JX_AUDIO_FAKE_LOG];
    int log_count;  // calls logged (the log keeps the first 256)
    uint64_t frames_played;
};

const JX_PLAT_AUDIO *jx_plat_audio_fake_table();
JX_PLAT_AUDIO_FAKE *jx_plat_audio_fake();
// Frees the fake buffers and returns the state to the defaults above.
void jx_plat_audio_fake_reset();
// Makes the step `call` fail `times` times after `skip` successes.
void jx_plat_audio_fake_fail(const char *call, int skip = 0, int times = 1);
// The record behind a handle (NULL for one the fake did not make).
JX_AUDIO_FAKE_BUFFER *jx_plat_audio_fake_buffer(JX_AUDIO_BUFFER buffer);
// Moves a playing buffer's cursor by `bytes`: a looping one wraps, a once one
// stops at its end (position back to 0, as DirectSound leaves it).
void jx_plat_audio_fake_advance(JX_AUDIO_BUFFER buffer, uint32_t bytes);
// How many logged calls are named `call` (and for `buffer`, unless NULL).
int jx_plat_audio_fake_count(const char *call, JX_AUDIO_BUFFER buffer = nullptr);
// The last logged call named `call`, or NULL.
const JX_AUDIO_FAKE_CALL *jx_plat_audio_fake_last(const char *call);
