// Sound manager ("Sound"): the audio device for the whole run, the [Sound]
// settings, the Sound menu, the keys F2 and F3, the window's activation, and
// sound effects from WAVE files.
//
// The game owns a JX_SND_CONFIG for the whole run and hands it to
// jx_snd_init after the main window exists; the module keeps the pointer and
// from then on writes the game's variables that the record points at:
//   music_on, effects_on        1 on, 0 off
//   music_volume, effects_volume 0..100 while on, -2 while switched off,
//                               -1 when unavailable (no device, a setter
//                               called before start, the effect arrays or the
//                               music list missing)
//   music_quality               the interpolation 0 (Low), 4 (Medium), 8 (High)
//   music_playing               the stream should be refilled by the timer;
//                               overwritten with the window's activation
// They are atomics: the timer thread reads music_on and music_playing while
// the main thread writes them. Everything here runs on the main thread except
// jx_snd_music_update (the timer thread's refill).
//
// Start (jx_snd_init): the "Sound" error module, the settings (read while the
// setters are allowed), the menu's checked items with the Sound popup greyed,
// the device (cooperative level, capabilities, primary buffer), the output
// rate (the highest of 44100, 22050 and 11025 that the primary buffer
// accepts), the one-second looping stream buffer, the music side, the DAM
// output buffer, then the Sound popup enabled again, the effect arrays and the
// music list. A device step that fails leaves the module not started for
// good: both volumes -1, the popup greyed, every call returning its failure
// value (with no device at all nothing is shown; sound simply is not there).
//
// Shutdown (jx_snd_deinit) writes [Sound] from the module's own copies (the
// player's choices, not the -1/-2 states), frees every music id, then the
// music side's pools, the DAM buffer, the effect arrays and the device. It
// releases whatever a partial start made and is safe twice.
//
// Sound effects: jx_snd_effect_load reads a RIFF WAVE PCM file whole
// (jx_wave.h), uploads it into a static buffer of the platform layer (which
// converts it to the device format) and lists it with its own volume 0..100;
// play restarts it from its start, once or looping. The effects' volume is
// the master volume times the effect's, as an attenuation in hundredths of a
// decibel (jx_snd_attenuation); effects off silences every buffer without
// stopping it.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/jx_error.h"
#include "engine/sound/jx_wave.h"
#include "platform/plat_audio.h"
#include "platform/plat_events.h"

struct JX_SND_CONFIG {
    uint32_t debug;  // word 0: show every report, name heap blocks
    std::atomic<int32_t> *music_playing;
    std::atomic<int32_t> *music_on;        // the default of [Sound] DigitalMusic
    std::atomic<int32_t> *effects_on;      // SoundEffects
    std::atomic<int32_t> *music_volume;    // MusicVolume
    std::atomic<int32_t> *effects_volume;  // SoundVolume
    std::atomic<int32_t> *music_quality;   // Interpolation
    uint32_t sound_menu_pos;               // the Sound popup in the menu bar; 0: no menu handling
    uint32_t quality_menu_pos;             // the Music Quality popup in it; 0: none
};

// The volumes' special values.
inline constexpr int32_t JX_SND_UNAVAILABLE = -1;
inline constexpr int32_t JX_SND_SWITCHED_OFF = -2;
// Menu commands of the Sound popup.
inline constexpr uint32_t JX_CMD_MUSIC = 51001;
inline constexpr uint32_t JX_CMD_EFFECTS = 51002;
inline constexpr uint32_t JX_CMD_QUALITY_LOW = 51003;
inline constexpr uint32_t JX_CMD_QUALITY_MEDIUM = 51004;
inline constexpr uint32_t JX_CMD_QUALITY_HIGH = 51005;
// The effect list's first size and its growth.
inline constexpr uint32_t JX_SND_EFFECT_LIST_STEP = 10;
inline constexpr uint32_t JX_SND_MUSIC_LIST_SIZE = 10;

// The output format of everything the module renders (the mixer's and the
// MP3 decoder's output format).
struct JX_SND_OUTPUT_FORMAT {
    uint8_t bits;           // 8 or 16
    uint8_t channels;       // 1 or 2
    uint32_t lowest_rate;   // lowest rate the primary buffer accepted
    uint32_t highest_rate;  // the output rate
};

// A music-list entry (music ids are 1-based indexes into the list).
struct JX_SND_MODULE {
    int32_t type;  // 0 free, 1 module song, 2 MP3
    void *handle;
};

// A loaded sound effect; the game keeps the pointer as its handle.
struct JX_SOUND {
    char *name;               // heap copy of the name given to the load
    uint32_t buffer_kind;     // JX_AUDIO_BUFFER_STATIC
    uint32_t buffer_bytes;    // = size
    JX_AUDIO_BUFFER buffer;   // NULL until uploaded
    JX_AUDIO_FORMAT *format;  // points at `wave_format`
    JX_AUDIO_FORMAT wave_format;
    JX_WAVE_INFO wave;  // what the file said
    uint8_t *data;      // the PCM bytes, held only between reading and upload
    uint32_t size;      // bytes of PCM data
};

// ---- The manager ----

// Starts the module (see above); 1 when the device works (also when the
// effect arrays or the music list could not be made), 0 when it failed.
int jx_snd_init(JX_SND_CONFIG *config);
// Shuts down in the order above; 1 when a device was released, else 0.
int jx_snd_deinit();
// The sound part of the game's window procedure; always 1 (never consumes).
int jx_snd_window_message(JX_HWND window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Volume setters, 0..100 (clamped); before start they set the game's volume
// to -1. Either switches its kind of sound on when it is off.
void jx_snd_music_set_volume(int32_t volume);
void jx_snd_effects_set_volume(int32_t volume);
// Toggles (F2, F3, the menu); the new state, 0 before start (and for music
// while it is unavailable).
int jx_snd_music_toggle();
int jx_snd_effects_toggle();
// Music quality 0, 4 or 8 (anything else: 0); nothing before start.
void jx_snd_set_interpolation(int32_t value);
// The timer thread's refill of the current music (`music_id`): waits at most
// 5000 ms for the music lock, runs the music side's refill; 0 when nothing
// was refilled.
int jx_snd_music_update(int32_t music_id);
// Frees a music id through the music side, holding the music lock; 1, or 0.
int jx_snd_music_free(int32_t music_id);

// The output-format byte of the player: 2 for stereo, plus 17 for 16-bit
// (bit 0 16-bit samples, bit 4 signed), plus the interpolation 0, 4 or 8.
uint8_t jx_snd_format_byte(uint8_t bits, uint8_t channels, int32_t interpolation);
// The player's master volume for a music volume v: v x 131072 / 100.
int32_t jx_snd_master_volume(int32_t volume);
// The attenuation of an effect volume m (0..100) in hundredths of a decibel:
// 0 at 100, -10000 at 0, else 2000 x log10(m / 100) truncated toward zero.
int32_t jx_snd_attenuation(int32_t m);

// What the module holds, for its own other parts and for tests.
uint32_t jx_snd_initialised();
const JX_SND_OUTPUT_FORMAT *jx_snd_output_format();
uint32_t jx_snd_stream_bytes();
uint32_t jx_snd_segment_bytes();
JX_AUDIO_BUFFER jx_snd_stream_buffer();
// The effect list: its capacity, its count, entry i (NULL when free or out of
// range) and entry i's volume (-1 out of range).
uint32_t jx_snd_effect_capacity();
uint32_t jx_snd_effect_count();
JX_SOUND *jx_snd_effect_at(uint32_t index);
int32_t jx_snd_effect_volume_at(uint32_t index);

// ---- The music side ----
//
// Music tracks (module songs and MP3 streams, the stream refill) fill this
// table with jx_snd_music_hooks_set; until then the defaults stand: no track
// is ever current, the refill renders nothing, and the music pools are not
// made. The manager calls:
//   start(format)   at start, after the stream buffer: make the music pool,
//                   hand the player its callbacks, start the player; 1, or 0
//   stop()          at shutdown, after every music id was freed: free the
//                   player's buffers and destroy the pools; 0 when a pool
//                   still held blocks ("Not all memory was freed.")
//   current()       the current music id, 0 for none; forget() clears it
//   last()          the last music id requested, 0 for none
//   is_module(id)   1 when the id is a module song (else an MP3)
//   pause(id, resume) pauses a track, or resumes it with resume = 1
//   play(id)        plays a track from its start; 1, or 0
//   set_volume(id, volume, master) applies a music volume to the current track
//   set_format(id, format_byte)    the player's output-format byte
//   update(id)      the refill (timer thread, music lock held); 1, or 0
//   free(id)        frees a track (music lock held); 1, or 0
struct JX_SND_MUSIC_HOOKS {
    int (*start)(const JX_SND_OUTPUT_FORMAT *format);
    int (*stop)();
    int32_t (*current)();
    void (*forget)();
    int32_t (*last)();
    int (*is_module)(int32_t id);
    void (*pause)(int32_t id, int resume);
    int (*play)(int32_t id);
    void (*set_volume)(int32_t id, int32_t volume, int32_t master);
    void (*set_format)(int32_t id, uint8_t format_byte);
    int (*update)(int32_t id);
    int (*free)(int32_t id);
};
// Installs the music side (copied; NULL entries keep the defaults; NULL: the
// defaults).
void jx_snd_music_hooks_set(const JX_SND_MUSIC_HOOKS *hooks);
// The music list (NULL when it could not be made) and its capacity.
JX_SND_MODULE *jx_snd_music_list();
uint32_t jx_snd_music_capacity();
// The DAM output buffer (snd_stream_bytes bytes), NULL when missing.
uint8_t *jx_snd_dam_buffer();

// ---- Sound effects ----

// Loads a WAVE file (data pack first); the effect, or 0 (before start, after
// a failed start, or a "Sound" report: 10, 11 with the reader's 19 to 23, 14).
JX_SOUND *jx_snd_effect_load(const char *name);
// Plays from the start, looping when `loop` is non-zero (`unused` is not
// read); 1, or 0 (before start; reports 3, 7, 4, 5).
int jx_snd_effect_play(JX_SOUND *effect, int32_t unused, int32_t loop);
// 1, or 0 (reports 3, 7, 6). Works before start.
int jx_snd_effect_stop(JX_SOUND *effect);
// 1 while playing or looping, else 0 (before start; reports 3, 7, 24).
int jx_snd_effect_is_playing(JX_SOUND *effect);
// Sets the effect's own volume 0..100 (clamped) and applies it; 1, or 0
// (before start; reports 3, 7, 9).
int jx_snd_effect_set_volume(JX_SOUND *effect, int32_t volume);
// Stops, releases and unlists the effect; 1, or 0 (reports 3, 7, 8).
int jx_snd_effect_free(JX_SOUND *effect);
