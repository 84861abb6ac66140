// Sound manager: the state that its parts (the manager, the effects, the
// music tracks) share. Not for use outside engine/sound.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "engine/sound/jx_sound.h"

struct SND_STATE {
    JX_SND_CONFIG *config;  // the game's record (kept, never copied)
    int32_t error_id;       // "Sound" in the error registry; -1 before init
    // Read by the timer thread (jx_snd_music_update); written at start and shutdown.
    std::atomic<uint32_t> initialised;
    int32_t active;  // the window's activation state as last reported
    // The module's own copies of the settings: what [Sound] is written from.
    int32_t music_on, effects_on;
    int32_t music_volume, effects_volume;
    int32_t interpolation;
    // The device.
    bool device, primary;
    JX_AUDIO_BUFFER stream;  // the one-second looping music stream
    JX_SND_OUTPUT_FORMAT output;
    uint32_t stream_bytes, segment_bytes;
    uint8_t *dam;          // "DAM output buffer", stream_bytes long
    bool music_started;    // the music side's start succeeded (its pools exist)
    bool music_missing;    // no stream, DAM buffer or music list: music unavailable
    bool effects_missing;  // the effect arrays could not be made
    // The effect list (jx_effect.cpp) and the music list.
    JX_SOUND **effects;
    int32_t *effect_volumes;
    uint32_t effect_capacity, effect_count;
    JX_SND_MODULE *music_list;
    uint32_t music_capacity;
};
extern SND_STATE g_snd;

// The music lock: guards the current track against the timer's refill. The
// refill waits at most 5000 ms for it; freeing a track waits without limit.
// The audio callback never takes it (nor the heap's lock).
std::timed_mutex &snd_music_lock();
// Takes the music lock, waiting at most `limit`; true when taken.
bool snd_music_lock_wait(std::chrono::milliseconds limit);

// A "Sound" report: sets the last error, shows it under the debug flag or
// show-all; returns 0.
int snd_raise(int32_t code);
// The attenuation the effects master alone gives (upload), -10000 while off.
int32_t snd_effect_master_attenuation();
// Releases the buffers of effects still listed at shutdown (their records
// stay the game's) so that no handle outlives the device.
void snd_effects_orphan();
