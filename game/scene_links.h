// The calls through which the scene, the overlay and the menus reach the
// parts of the game that live in other modules: the game texts and the
// preferences, the high scores, the demos, the help screen, the levels
// list, music and effects, the present of a frame and the particle system.
//
// Start-up installs the real ones (names as those modules give them);
// tests and tools install recorders or their own. Until then every entry
// has a harmless default: no texts (every message draws as the empty text),
// no table, nothing played, the levels list's defaults, no particles.
#pragma once
#include <cstdint>

inline constexpr int HISCORE_ROWS = 10;
inline constexpr int HISCORE_SHOWN = 5;

struct FRONT_END_LINKS {
    // Game texts: `game_messages` and `game_credits` with their counts.
    // Entries at or beyond the count are never read.
    char *const *(*game_messages)();
    int32_t (*game_message_count)();
    char *const *(*game_credits)();
    int32_t (*game_credit_count)();
    void (*Read_Preferences)();
    void (*Write_Preferences)();
    void (*Free_Game_Messages)();
    void (*Free_Credits)();
    // High scores: the table (hi_scores, hi_score_name: 10 rows, names of
    // three characters and a NUL in blocks of at least 4 bytes), valid while
    // loaded.
    void (*Hiscores_Load)();
    void (*Hiscores_Save)();
    void (*Hiscores_Free)();
    void (*Hiscores_Draw)();
    int32_t *(*hi_scores)();
    char *const *(*hi_score_name)();
    // Demos and the help screen.
    void (*Demo_Init)();
    int (*Show_Text_Screen)(int kind);
    uint8_t (*fly_by_background)();  // the level is loaded for a background show
    void (*background_show_end)();   // a show level still loaded unloaded, the show flags cleared
    // The levels list (LEVEL_PARAMS): the value of key '!', '{' or '}' of a level.
    int32_t (*level_param)(int32_t level, char key);
    void (*Levels_Init)();
    // Sound: music by file name, volumes (-1 unavailable, -2
    // switched off, else 0..100) and their switches.
    void (*Play_Music)(const char *file_name);
    int32_t (*Get_Music_Volume)();
    int32_t (*Get_Sound_Volume)();
    int (*music_toggle)();
    int (*effects_toggle)();
    void (*music_set_volume)(int32_t volume);
    void (*effects_set_volume)(int32_t volume);
    // Shows the frame drawn so far at once.
    void (*Present_Frame)();
};

// The particle system on the game's pool `Particle_Emiters`.
struct PARTICLE_LINKS {
    void (*particle_system_init)(int32_t count);
    void (*particle_fx_init)(const char *file_name);
    void (*particle_fx_start)(int32_t fx, float x, float y, uint32_t group);
    void (*particle_fx_stop)(uint32_t group);
    void (*particle_system_update)(int32_t dt);
    void (*particle_fx_deinit)();
    void (*particle_system_deinit)();
};

// Installs the links (copied); NULL entries, or a NULL record, take the
// defaults.
void Front_End_Links_Install(const FRONT_END_LINKS *links);
const FRONT_END_LINKS *Front_End();
void Particle_Links_Install(const PARTICLE_LINKS *links);
const PARTICLE_LINKS *Particles();
