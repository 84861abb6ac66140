// The interim game: what start-up calls for the parts of the game that are
// still being built (Game_Init, Game_State_Reset, Draw_Scene, the menu's
// Esc, Game_Data_Free). It plays the content's levels from level 1 with the
// rules of game/game_rules.h and draws them with the world renderer; Esc
// ends the program through the same path as the window's close box. Each
// entry is replaced by the game's own function once that exists.
#pragma once
#include <cstdint>

void Interim_Game_Init(int32_t max_x, int32_t max_y);
// A new game on level 1 (score 0, three lives).
void Interim_Game_State_Reset();
// Level_Start: the current level's files, textures and rules.
void Interim_Level_Start();
// Draw_Scene: the background, then the world from the game's camera.
void Interim_Draw_Scene();
// Life_And_Menu_Update: the lost life; Esc closes the program; a game over
// starts a new game once its timer ran out.
void Interim_Life_And_Menu_Update(float dt);
// Game_Data_Free: the level and the renderer's tables.
void Interim_Game_Data_Free();
// 1 while a level is loaded.
int Interim_Level_Loaded();
