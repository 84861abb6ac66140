// The scene's links to the other modules of the game, with their defaults.
#include "game/scene_links.h"

#include "engine/sound/jx_sound.h"
#include "game/game_state.h"
#include "game/game_texts.h"

namespace {

// By default the texts are the game texts' tables (empty until loaded).
char *const *loaded_messages() { return game_messages; }
int32_t loaded_message_count() { return game_message_count; }
char *const *loaded_credits() { return game_credits; }
int32_t loaded_credit_count() { return credit_line_count; }
// The null table behind hi_score_name: a caller must test the pointer before it indexes a row.
char *const *no_texts() { return nullptr; }
void nothing() {}
int32_t *no_scores() { return nullptr; }
int no_text_screen(int) { return 0; }
uint8_t no_show() { return 0; }
void no_music(const char *) {}
// Answers -1, the links' value for an unavailable volume, which a caller can tell from a real
// volume of 0.
int32_t volume_unavailable() { return -1; }
void no_volume(int32_t) {}

// The levels list's defaults for a level it does not describe.
int32_t default_level_param(int32_t, char key) {
    // The level number plays no part: levels 3 and 40 both get 5 for '{', and a key outside these
    // three gives 0.
    switch (key) {
        case '!': return 1;
        case '{': return 5;
        case '}': return 2;
        default: return 0;
    }
}

// Also the fallback for entries an installer leaves null, so each entry here needs a function. The
// two switches reach the sound engine even by default.
const FRONT_END_LINKS k_front_end = {
    .game_messages = loaded_messages,
    .game_message_count = loaded_message_count,
    .game_credits = loaded_credits,
    .game_credit_count = loaded_credit_count,
    .Read_Preferences = nothing,
    .Write_Preferences = nothing,
    .Free_Game_Messages = nothing,
    .Free_Credits = nothing,
    .Hiscores_Load = nothing,
    .Hiscores_Save = nothing,
    .Hiscores_Free = nothing,
    .Hiscores_Draw = nothing,
    .hi_scores = no_scores,
    .hi_score_name = no_texts,
    .Demo_Init = nothing,
    .Show_Text_Screen = no_text_screen,
    .fly_by_background = no_show,
    .background_show_end = nothing,
    .level_param = default_level_param,
    .Levels_Init = nothing,
    .Play_Music = no_music,
    .Get_Music_Volume = volume_unavailable,
    .Get_Sound_Volume = volume_unavailable,
    .music_toggle = jx_snd_music_toggle,
    .effects_toggle = jx_snd_effects_toggle,
    .music_set_volume = no_volume,
    .effects_set_volume = no_volume,
    .Present_Frame = nothing,
};

// Serves both particle_system_init and particle_system_update, which share a signature.
void no_init(int32_t) {}
void no_fx_init(const char *) {}
void no_start(int32_t, float, float, uint32_t) {}
void no_stop(uint32_t) {}

const PARTICLE_LINKS k_particles = {
    .particle_system_init = no_init,
    .particle_fx_init = no_fx_init,
    .particle_fx_start = no_start,
    .particle_fx_stop = no_stop,
    .particle_system_update = no_init,
    .particle_fx_deinit = nothing,
    .particle_system_deinit = nothing,
};

// The records in use start as copies of the defaults, which must stay defined above them: objects
// in one file are initialised from top to bottom.
FRONT_END_LINKS g_front_end = k_front_end;
PARTICLE_LINKS g_particles = k_particles;

// Every entry of `given` that is set, else the default's.
template <typename RECORD, typename F>
void take(F RECORD::*entry, RECORD &slot, const RECORD &given, const RECORD &fallback) {
    slot.*entry = given.*entry != nullptr ? given.*entry : fallback.*entry;
}

template <typename RECORD, typename... F>
void take_all(RECORD &slot, const RECORD *given, const RECORD &fallback, F RECORD::*...entries) {
    // With no record given, this one with all entries null takes its place, so the fold below puts
    // every listed entry back to its default.
    const RECORD none{};
    const RECORD &g = given != nullptr ? *given : none;
    (take(entries, slot, g, fallback), ...);
}

}  // namespace

// Rebuilds the record from `links` and the defaults, not from the previous install: installing
// only Play_Music and then only Demo_Init leaves Play_Music at no_music. A new field must join
// this list too, or an installed value for it is ignored.
void Front_End_Links_Install(const FRONT_END_LINKS *links) {
    using L = FRONT_END_LINKS;
    take_all(g_front_end, links, k_front_end, &L::game_messages, &L::game_message_count, &L::game_credits,
             &L::game_credit_count, &L::Read_Preferences, &L::Write_Preferences, &L::Free_Game_Messages,
             &L::Free_Credits, &L::Hiscores_Load, &L::Hiscores_Save, &L::Hiscores_Free, &L::Hiscores_Draw,
             &L::hi_scores, &L::hi_score_name, &L::Demo_Init, &L::Show_Text_Screen, &L::fly_by_background,
             &L::background_show_end, &L::level_param, &L::Levels_Init, &L::Play_Music, &L::Get_Music_Volume,
             &L::Get_Sound_Volume, &L::music_toggle, &L::effects_toggle, &L::music_set_volume, &L::effects_set_volume,
             &L::Present_Frame);
}

// Points at the live record, so a kept pointer sees later installs; a function pointer copied out
// of it does not.
const FRONT_END_LINKS *Front_End() { return &g_front_end; }

void Particle_Links_Install(const PARTICLE_LINKS *links) {
    using L = PARTICLE_LINKS;
    take_all(g_particles, links, k_particles, &L::particle_system_init, &L::particle_fx_init, &L::particle_fx_start,
             &L::particle_fx_stop, &L::particle_system_update, &L::particle_fx_deinit, &L::particle_system_deinit);
}

const PARTICLE_LINKS *Particles() { return &g_particles; }
