// The high-score table's part of the links (hiscores.h and the scene's links
// each name the table's row count, so they live in separate files).
#include "game/game_wiring.h"
#include "game/hiscores.h"
#include "game/sprite_text.h"

int32_t *Wiring_Hi_Scores() { return hi_scores; }
char *const *Wiring_Hi_Score_Names() { return hi_score_name; }
void Wiring_Hiscores_Install_Text() { Hiscores_Set_Text(Draw_Sprite_Text); }
void Wiring_Hiscores_Load() { Hiscores_Load(); }
void Wiring_Hiscores_Save() { Hiscores_Save(); }
void Wiring_Hiscores_Free() { Hiscores_Free(); }
void Wiring_Hiscores_Draw() { Hiscores_Draw(); }
