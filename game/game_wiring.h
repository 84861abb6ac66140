// The links between the game's modules that start-up installs: the key
// array's input, the rules' hooks, the scene's and the front end's links,
// the particle links, the texts' languages and screen, and the main loop's
// stages. Each module's own header says what it expects of its entries.
#pragma once
#include <cstdint>

struct JX_BITMAP;
struct JX_LANGUAGES;
struct JX_PLAYER;

// Everything that does not need the display: input, hooks, links.
void Game_Wiring_Install(JX_PLAYER *player, JX_LANGUAGES *languages, JX_BITMAP *screen);
// The particle links alone: the particle system on the game's pool (part of
// Game_Wiring_Install; the scene tools take it for their own set-up).
void Game_Wiring_Install_Particles();
// The main loop's stages (once the game is set up).
void Game_Wiring_Install_Stages();
// The front end's Levels_Init: reads data\levels.txt and sets the rules'
// level_count from it (the levels a game and a demo can play).
void Levels_Read();
// The rules' projection hook: a world point through the renderer's
// Project_Point from the last frame's camera, in OpenGL view coordinates.
void Project_With_Camera(double x, double y, double z, double *sx, double *sy);

// The high-score table's entries of the front end's links (game_wiring_scores.cpp).
int32_t *Wiring_Hi_Scores();
char *const *Wiring_Hi_Score_Names();
void Wiring_Hiscores_Install_Text();
void Wiring_Hiscores_Load();
void Wiring_Hiscores_Save();
void Wiring_Hiscores_Free();
void Wiring_Hiscores_Draw();
