// The game's sound and present wrappers: effects by number, the one music
// track the game plays at a time, and the present of the virtual screen.
//
// Effects live in 20 slots, index 0 unused; start-up loads the 18 effect
// files into slots 1 to 18 and slot 19 stays empty. Music tracks come from
// the sound engine's music side through GAME_MUSIC, which refuses every
// track until the streaming side is built.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/sound/jx_sound.h"

inline constexpr int GAME_EFFECT_SLOTS = 20;
inline constexpr int GAME_EFFECT_FILES = 18;

// The effect files by slot (slot 0 and slot 19: NULL).
extern const char *const game_effect_files[GAME_EFFECT_SLOTS];
extern JX_SOUND *sound_effects[GAME_EFFECT_SLOTS];

// The sound switches and volumes the sound manager keeps (its JX_SND_CONFIG
// points here); music_on and music_playing are the main loop's.
extern std::atomic<int32_t> effects_on;
extern std::atomic<int32_t> music_volume;
extern std::atomic<int32_t> effects_volume;
extern std::atomic<int32_t> music_quality;

struct GAME_MUSIC {
    int32_t (*load)(const char *name);  // a music id, 0 when refused
    int (*play)(int32_t id);
    int (*stop)(int32_t id);
    int (*free)(int32_t id);
};
// Installs the music calls (copied); NULL: none (every load refused).
void Game_Music_Install(const GAME_MUSIC *music);
const GAME_MUSIC *Game_Music();

// Plays effect n (1..19) once when effects are on and its slot holds one.
void Play_Sound(int n);
// Stops and frees the track Play_Music started (if any).
void Stop_Music();
// Stop_Music, then, for a name that is not empty, loads and plays it.
void Play_Music(const char *name);
// 1 while the current track was started by Play_Music.
int Music_Started_By_Game();
void Present_Frame();
int32_t Get_Music_Volume();
int32_t Get_Sound_Volume();
