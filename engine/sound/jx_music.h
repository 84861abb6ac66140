// Music tracks: module songs and MP3 streams (whole file in memory, looping)
// played through the sound manager's one-second looping stream buffer, which
// the timer thread refills segment by segment behind the play cursor.
//
// jx_music_install() fills the sound manager's music hooks; the manager then
// starts the player and the music pool at jx_snd_init, refills from
// jx_snd_music_update and frees from jx_snd_music_free. Every operation that
// renders, writes the stream or changes the player takes the music lock
// (load's select, play, stop, pause, resume, volume, format, free; the
// refill's lock is the manager's); the internal steps run unlocked, so no
// thread takes the lock twice. Lock order: the music lock, then the heap's,
// then the audio device's; the audio callback takes only the device's.
#pragma once
#include <cstdint>

// Installs the music side into the sound manager (before jx_snd_init).
void jx_music_install();

// A music id (1-based), or 0: before start, a missing file ("File not found
// %s"), a name with neither ".s3m" nor ".mp3" (any case; ".s3m" wins; no
// message), a file that does not load ("Could not load %s"), or a full list
// that cannot grow ("Modules buffer reallocation error", "Music Disabled").
int32_t jx_snd_music_load(const char *name);
// Primes the stream with the track's first second and makes it current; 1,
// or 0 (before start, music off, id 0 or out of range, a track current). The
// id is remembered for the music toggle even when refused.
int jx_snd_music_play(int32_t id);
// Silences the current track (the stream loops a second of silence); stops
// the player when `id` is a module track. 1, or 0.
int jx_snd_music_stop(int32_t id);
// Pauses (pause != 0) or resumes the current track; 1, or 0.
int jx_snd_music_pause(int32_t id, int pause);
// The current track's id, 0 for none.
int32_t jx_snd_music_current();

// The next segment the refill writes (0..9), for tests.
uint32_t jx_music_next_segment();
