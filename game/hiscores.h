// The high-score table: the ten best scores with three-letter names.
//
// The table lives in the per-user file "highscor.dat" (made at the first
// start by copying "data\highscor.ori"): 10 records of 8 bytes, best first,
// little-endian: a signed 32-bit score, then the name's three characters and
// a NUL. It is in memory while the menu's high-score page or the name entry
// after a game over shows it.
//
// Damaged files are read safely: byte 3 of every name is forced to NUL; a
// short file keeps the defaults (100, "AAA") for the rows it does not hold
// whole. A save writes "highscor.dat.new" in the same folder and renames it
// over the old file, so that a killed write loses no score.
#pragma once
#include <cstdint>

inline constexpr int HISCORE_ROWS = 10;
inline constexpr int HISCORE_SHOWN = 5;
inline constexpr int HISCORE_NAME_BLOCK = 100;  // bytes of a name block
inline constexpr int HISCORE_RECORD_SIZE = 8;
inline constexpr int32_t HISCORE_DEFAULT_SCORE = 100;
inline constexpr const char *HISCORE_FILE = "highscor.dat";
inline constexpr const char *HISCORE_ORIGINAL = "data\\highscor.ori";

extern int32_t hi_scores[HISCORE_ROWS];
extern char *hi_score_name[HISCORE_ROWS];  // 100-byte blocks: three characters and a NUL
extern uint8_t hi_scores_loaded;

// Fills the table: defaults first, "highscor.dat" copied from the original
// when no disk file exists, then the records read. Blocks already loaded are
// reused.
void Hiscores_Load();
// Writes the table; "Cant create hi_score file" (and nothing changed on disk)
// when it cannot.
void Hiscores_Save();
// Frees the name blocks when loaded; nothing while a name is being entered
// (the entry edits the table).
void Hiscores_Free();
// The row that a new score takes among the shown five (the first whose score
// is below it), or -1. With a row, the rows from it to the ninth move down one
// place (the tenth is lost; names are copied, not shared) and the row gets the
// score and "AAA". Loads the table when it is not loaded.
int32_t Hiscores_Insert(int32_t new_score);

// The sprite-text call Hiscores_Draw draws with (Draw_Sprite_Text's form).
using HISCORES_TEXT = void (*)(const char *text, double x, double y, int colour, int light, int translucency,
                               double height, double width, int flip_x, int flip_y, double advance);
// Installs it (NULL: nothing is drawn). Returns the previous one.
HISCORES_TEXT Hiscores_Set_Text(HISCORES_TEXT draw_text);
// Draws the title (message 17) and the first five rows; the row being entered
// (new_rank), or the first row when no name is entered, in colour 0.
void Hiscores_Draw();
