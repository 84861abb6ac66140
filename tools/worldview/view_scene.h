// The scene of the world viewer: a content level loaded as the game loads
// one (level files, transparency tables, renderer tables, the level's
// lighting and background from "data\levels.txt"), and the game's camera
// over its start tile.
//
// The camera is the one the game has once the hero has glided in and stands
// on the start tile: 80 units behind it, the horizon tilted by -37 percent,
// the hero's foot at 40 percent of the screen height below the top.
#pragma once
#include <cstdint>

// One record of "data\levels.txt" ('!' background, '{' rows before the
// world darkens, '}' darkening per row; '}' ends the record).
struct VIEW_LEVEL_PARAMS {
    int32_t background;
    int32_t rows_before_darkening;
    int32_t darkening_per_row;
};

struct VIEW_CAMERA {
    double x, y, z;
};

inline constexpr double VIEW_CAMERA_DISTANCE = 80.0;
inline constexpr int32_t VIEW_TILT_OFFSET = -37;  // the game's -22 x 85 / 50

// The parameters of level `level` (1-based) from the levels list; the
// game's defaults (1, 5, 2) for a level it does not list or a missing file.
VIEW_LEVEL_PARAMS View_Level_Params(const char *levels_file, int level);
// Loads "level\vandrel.def" with the map (NULL: "level\level%d.map"), the
// transparency tables and the renderer's tables, sets the lighting, the
// viewport of the OpenGL view and the level's background. 0 when loaded;
// 1 when the map or the definition file cannot be opened.
int View_Level_Load(int level, const char *map_name);
// Frees everything View_Level_Load made.
void View_Level_Free();
// The game's camera over the first start tile (tiles 190..199); 0 when the
// level has none (the camera then looks at the world's middle).
int View_Start_Camera(VIEW_CAMERA *camera);
// One frame: the background, then the world in the game's view (mode 0)
// or the editor view (mode 1).
void View_Draw(const VIEW_CAMERA *camera, uint8_t mode = 0);
