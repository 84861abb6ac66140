// The calls from the rules to the rest of the program, with their defaults.
#include "game/game_hooks.h"

#include <cstdlib>

// Keeps one table of callbacks in which no entry is ever NULL, so the rules can call through
// Game_Hooks() without a test. The table begins as a copy of the do-nothing defaults, and
// Game_Hooks_Install rewrites it entry by entry.
static void no_sound(int) {}
static void no_particles(int, float, float, int) {}
static void project_origin(double, double, double, double *sx, double *sy) {
    *sx = 0;
    *sy = 0;
}
static void no_level_start() {}
static void no_text_screen() {}
static void no_level_files(const char *, const char *) {}
static void no_level_unload() {}
static void no_music(const char *) {}
static int c_library_rand() { return std::rand(); }

static const GAME_HOOKS k_defaults = {
    .play_sound = no_sound,
    .particle_fx_start = no_particles,
    .project_point = project_origin,
    .level_start = no_level_start,
    .show_text_screen = no_text_screen,
    .c_rand = c_library_rand,
    .load_level_files = no_level_files,
    .level_unload = no_level_unload,
    .play_music = no_music,
};

static GAME_HOOKS g_hooks = k_defaults;

// F is deduced from all three arguments, so a hook paired with a fallback of another signature
// does not compile.
template <typename F>
static void take(F &slot, F given, F fallback) {
    slot = given != nullptr ? given : fallback;
}

// A missing entry goes back to its default, not to the hook installed before, so a partial record
// resets the rest. A new hook needs a default and a line here.
void Game_Hooks_Install(const GAME_HOOKS *hooks) {
    const GAME_HOOKS none = {};
    const GAME_HOOKS *h = hooks != nullptr ? hooks : &none;
    take(g_hooks.play_sound, h->play_sound, k_defaults.play_sound);
    take(g_hooks.particle_fx_start, h->particle_fx_start, k_defaults.particle_fx_start);
    take(g_hooks.project_point, h->project_point, k_defaults.project_point);
    take(g_hooks.level_start, h->level_start, k_defaults.level_start);
    take(g_hooks.show_text_screen, h->show_text_screen, k_defaults.show_text_screen);
    take(g_hooks.c_rand, h->c_rand, k_defaults.c_rand);
    take(g_hooks.load_level_files, h->load_level_files, k_defaults.load_level_files);
    take(g_hooks.level_unload, h->level_unload, k_defaults.level_unload);
    take(g_hooks.play_music, h->play_music, k_defaults.play_music);
}

// Points at the live table, so a pointer kept by a caller sees later installs too.
const GAME_HOOKS *Game_Hooks() { return &g_hooks; }
