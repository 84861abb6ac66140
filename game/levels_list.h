// The levels list "data\levels.txt": each level's background, sky and
// lighting parameters.
//
// The file is a list of records, one per level from level 1 on; a line whose
// first character is one of the ten keys sets that key's value for the
// current record (the rest of the line read as atoi reads it), "}" also ends
// the record, any other line is ignored:
//   "!" background picture 1..4 ("gfx\backgrou\%d.png"), default 1
//   "@" sky picture 1..4, default 1          "#" "$" sky scroll speeds, 0
//   "%" sky parameter, 500    "^" sky parameter, 80
//   "&" sky altitude >= 1, 15 "*" sky height >= 10 (percent of the screen), 33
//   "{" rows before the world darkens, 5     "}" darkening per row, 2
// A value that fails its check is reported through Show_Error and stored all
// the same. Entry 0 keeps the defaults. The 49th record is reported ("Too
// many levels") and reading stops; lines of more than 999 characters end the
// program ("line too long").
#pragma once
#include <cstdint>

inline constexpr int LEVEL_PARAMS_MAX = 50;

struct LEVEL_PARAMS {
    int16_t background[LEVEL_PARAMS_MAX];             // "!"
    int16_t sky[LEVEL_PARAMS_MAX];                    // "@"
    int16_t sky_scroll_a_speed[LEVEL_PARAMS_MAX];     // "#" hundredths per step
    int16_t sky_scroll_b_speed[LEVEL_PARAMS_MAX];     // "$"
    int16_t sky_param_a[LEVEL_PARAMS_MAX];            // "%"
    int16_t sky_param_b[LEVEL_PARAMS_MAX];            // "^"
    int16_t sky_altitude[LEVEL_PARAMS_MAX];           // "&"
    int16_t sky_height[LEVEL_PARAMS_MAX];             // "*"
    int16_t rows_before_darkening[LEVEL_PARAMS_MAX];  // "{"
    int16_t darkening_per_row[LEVEL_PARAMS_MAX];      // "}"
    // Records read plus 1: the levels are 1 .. level_count - 1 (the game's
    // level_count takes this value).
    int32_t level_count;
};

extern LEVEL_PARAMS level_params;

inline constexpr const char *LEVELS_FILE_NAME = "data\\levels.txt";

// Reads the list (a file that cannot be opened: "Cant open levels.txt file",
// every level then keeps the defaults and the count is 1). Returns the count.
int32_t Levels_Init();
// The same over a text in memory (the file reader and tests).
int32_t Levels_Parse(const char *text, uint64_t size);
