// The game's set-up and its scene: the game's tables and first level at
// start, loading, unloading and starting a level with everything that hangs
// on it, the game's part of shutdown, and the scene of every frame (the
// background, the world seen from the camera that follows the hero, the
// particles, the attract mode's credits).
//
// A level that cannot be loaded stops its start: level_loaded stays clear,
// and the scene and the logic step (Scene_Game_Step) do nothing on a freed
// level while the report's close request takes its course.
#pragma once
#include <cstdint>

inline constexpr int SCENE_NAME_SIZE = 260;
inline constexpr int32_t PARTICLE_EMITTERS = 50;
inline constexpr int32_t LEVEL_SONGS = 7;
inline constexpr int32_t LEVEL_VIEW_TILT = 85;
inline constexpr int MESSAGE_LOADING = 40;
inline constexpr int CREDITS_MAX = 150;
inline constexpr int HELP_TEXT_SCREEN = 110;
inline constexpr const char *LEVEL_DEFINITION_FILE = "level\\vandrel.def";

extern uint8_t level_loaded;
// The definition and map file names of the loaded level.
extern char current_level_names[2][SCENE_NAME_SIZE];
extern uint32_t particle_clock;

// Asks the main window to close (the code is kept for the quit message).
void Quit_Game(int32_t code);

// Once at start-up after the display is open.
void Game_Init(int32_t zero, int32_t max_x, int32_t max_y);
// Loads a level and what hangs on it; false (reported, nothing loaded) when
// its files cannot be read.
bool Load_Level_Files(const char *definition_name, const char *map_name);
// Frees the loaded level (nothing when none is loaded).
void Level_Unload();
// Starts level `level_number`: its files, background, music and the hero.
// Nothing after the load when the level cannot be loaded.
void Level_Start(int32_t max_x, int32_t max_y);
// The song of a level: "snd\\%d.s3m" with ((level - 1) mod 7) + 1.
int32_t Level_Song(int32_t level);
// Level_Start with the screen's size as Game_Init was given it.
void Level_Start_Screen();
void Game_Tables_Free();
void Game_Data_Free();

// The camera of this frame from the hero and camera_distance.
void Scene_Camera(double out[3]);
void Draw_Scene();
void Particles_Frame();
// The translucency of credit line i at scroll s (= credits_scroll / 12):
// 0..3, or -1 when the line is not drawn.
int Credit_Line_Translucency(int32_t line, double s);
void Draw_Credits();
void Show_Loading();
// The rules' particle start (GAME_HOOKS::particle_fx_start) on the game's pool.
void Scene_Particle_Start(int fx, float x, float y, int group);
// Game_Step while a level is loaded.
void Scene_Game_Step();

// The millisecond clock of Particles_Frame (the platform's tick count by
// default; tests install their own). NULL puts the default back.
void Scene_Set_Clock(uint32_t (*ticks)());
