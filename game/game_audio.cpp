// The game's sound and present wrappers.
#include "game/game_audio.h"

#include "engine/display/jx_display.h"
#include "game/main_loop.h"

const char *const game_effect_files[GAME_EFFECT_SLOTS] = {
    nullptr,
    "snd\\gamestar.wav",
    "snd\\winlevel.wav",
    "snd\\esckey.wav",
    "snd\\menenter.wav",
    "snd\\menchang.wav",
    "snd\\gameover.wav",
    "snd\\hsletter.wav",
    "snd\\hsname.wav",
    "snd\\extralif.wav",
    "snd\\playerdi.wav",
    "snd\\eatkey.wav",
    "snd\\eatgem.wav",
    "snd\\hitenemy.wav",
    "snd\\burenemy.wav",
    "snd\\fire.wav",
    "snd\\wings.wav",
    "snd\\stopping.wav",
    "snd\\walking.wav",
    nullptr,
};
JX_SOUND *sound_effects[GAME_EFFECT_SLOTS];

std::atomic<int32_t> effects_on{1};
std::atomic<int32_t> music_volume{75};
std::atomic<int32_t> effects_volume{75};
std::atomic<int32_t> music_quality{4};

namespace {

// An id of 0 makes Play_Music return before it stores an id or sets the flag.
int32_t Music_Refused(const char *) { return 0; }
int Music_Nothing(int32_t) { return 0; }

constexpr GAME_MUSIC k_no_music = {
    .load = Music_Refused,
    .play = Music_Nothing,
    .stop = Music_Nothing,
    .free = Music_Nothing,
};

GAME_MUSIC g_music = k_no_music;
int32_t g_started_by_game = 0;

}  // namespace

// Starts again from the refusing set, so an entry left NULL does not keep the previously installed
// call. Install before music starts, because Stop_Music hands the id to whichever calls are
// installed by then.
void Game_Music_Install(const GAME_MUSIC *music) {
    g_music = k_no_music;
    if (music == nullptr) return;
    if (music->load) g_music.load = music->load;
    if (music->play) g_music.play = music->play;
    if (music->stop) g_music.stop = music->stop;
    if (music->free) g_music.free = music->free;
}

const GAME_MUSIC *Game_Music() { return &g_music; }

void Play_Sound(int n) {
    if (!effects_on.load(std::memory_order_relaxed) || n < 1 || n >= GAME_EFFECT_SLOTS) return;
    if (sound_effects[n] != nullptr) jx_snd_effect_play(sound_effects[n], 0, 0);
}

void Stop_Music() {
    if (!g_started_by_game) return;
    g_started_by_game = 0;
    // Fetches and clears the id in one atomic step, so current_music no longer names the track
    // when it is freed.
    const int32_t id = current_music.exchange(0);
    g_music.stop(id);
    g_music.free(id);
}

void Play_Music(const char *name) {
    Stop_Music();
    if (name == nullptr || name[0] == '\0') return;
    const int32_t id = g_music.load(name);
    if (id == 0) return;
    current_music.store(id);
    // The result is ignored: the track counts as started either way, and Stop_Music will free it.
    g_music.play(id);
    g_started_by_game = 1;
}

int Music_Started_By_Game() { return g_started_by_game; }

void Present_Frame() { jx_dsp_display_update(); }

int32_t Get_Music_Volume() { return music_volume.load(std::memory_order_relaxed); }
int32_t Get_Sound_Volume() { return effects_volume.load(std::memory_order_relaxed); }
