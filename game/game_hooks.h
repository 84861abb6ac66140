// The calls through which the game's rules reach the rest of the program:
// sound effects, particle effects, the projection of the last frame's camera,
// the start of a level, the help screen, the C library's generator (the
// lava bubbles'), and the level loading and music of the attract mode.
// Start-up installs the real ones; tests and the headless driver install
// recorders. Until then each does nothing (the projection
// answers (0, 0), the generator is std::rand).
#pragma once
#include <cstdint>

struct GAME_HOOKS {
    void (*play_sound)(int effect);                                               // effect 1..18 (Play_Sound)
    void (*particle_fx_start)(int fx, float x, float y, int group);               // on Particle_Emiters
    void (*project_point)(double x, double y, double z, double *sx, double *sy);  // Project_Point
    void (*level_start)();                                                        // Level_Start with the screen's size
    void (*show_text_screen)();                                                   // the help text screen (F1)
    int (*c_rand)();                                                              // rand: lava bubbles
    // The scene's level set-up that the attract mode calls.
    void (*load_level_files)(const char *definition, const char *map);  // Load_Level_Files
    void (*level_unload)();                                             // Level_Unload
    void (*play_music)(const char *name);                               // Play_Music
};

// Installs the hooks (copied); NULL entries, or a NULL record, take the
// defaults.
void Game_Hooks_Install(const GAME_HOOKS *hooks);
// The hooks in use (every entry set).
const GAME_HOOKS *Game_Hooks();
