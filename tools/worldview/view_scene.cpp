// The world viewer's scene: a level loaded and looked at as the game does.
#include "tools/worldview/view_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/jx_io.h"
#include "engine/gl/gen_wrap.h"
#include "game/world/game_text.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/level_textures.h"
#include "game/world/world.h"
#include "game/world/world_render.h"

// Both ends count as start tiles; the search in View_Start_Camera takes the first match, row by
// row.
static constexpr int START_TILE_FIRST = 190, START_TILE_LAST = 199;
static constexpr int HERO_SPRITE = 1;

// Counts records by their '}' lines and keeps the values of the one numbered `level`. A marker
// missing from that record leaves its default, and a level of 0 or less never enters the loop, so
// all three defaults come back.
VIEW_LEVEL_PARAMS View_Level_Params(const char *levels_file, int level) {
    VIEW_LEVEL_PARAMS params{1, 5, 2};
    JX_FILE *file = jx_io_fopen(levels_file, "rb");
    if (file == nullptr) {
        return params;
    }
    char line[1000];
    for (int record = 1; record <= level && !Read_Line(file, line, sizeof line);) {
        // Skips the marker character, so "!12" gives 12; an empty line is read from its start and
        // gives 0.
        const int32_t value = std::atoi(line + (line[0] != '\0'));
        if (record == level) {
            if (line[0] == '!') params.background = value;
            if (line[0] == '{') params.rows_before_darkening = value;
            if (line[0] == '}') params.darkening_per_row = value;
        }
        // Advances only after the value is stored, since the '}' line still belongs to the record
        // it ends.
        record += line[0] == '}';
    }
    jx_io_fclose(file);
    return params;
}

int View_Level_Load(int level, const char *map_name) {
    char map[64];
    std::snprintf(map, sizeof map, "level\\level%d.map", level);
    Level_Pictures_Install(Level_Pictures_OpenGL());
    // The loader takes a map it cannot open as none; a viewer wants the level.
    JX_FILE *file = jx_io_fopen(map_name != nullptr ? map_name : map, "rb");
    if (file == nullptr) {
        return 1;
    }
    // Opened only as a test; Load_Level gets the name, not this handle.
    jx_io_fclose(file);
    if (Load_Level("level\\vandrel.def", map_name != nullptr ? map_name : map, 1) != 0) {
        return 1;
    }
    Load_Transparency_Tables("data\\transp.tab");
    Init_3d_Engine();
    const VIEW_LEVEL_PARAMS params = View_Level_Params("data\\levels.txt", level);
    rows_before_darkening = params.rows_before_darkening;
    darkening_per_row = params.darkening_per_row;
    cell_lighting = object_lighting = 1;
    Set_3d_Viewport(gen_wrap_viewport.h - 1, gen_wrap_viewport.w - 1);
    // Must be set before View_Start_Camera, which works out the horizon from it.
    view_tilt_offset = VIEW_TILT_OFFSET;
    char background[64];
    std::snprintf(background, sizeof background, "gfx\\backgrou\\%d.png", params.background);
    Unload_Background();
    Load_Background(background);
    return 0;
}

void View_Level_Free() {
    // Undoes View_Level_Load's steps in reverse order.
    Deinit_3d_Engine();
    Free_Transparency_Tables();
    Free_Level();
}

// The floor under the middle of a cell: the mean of its corners, in whole
// units (start tiles are flat).
static double cell_floor(const WORLD_CELL *cell) {
    // Corners 10, 10, 10 and 11 give 10.25, cut to 10; a negative mean is cut towards zero.
    return std::trunc((cell->floor_height[0] + cell->floor_height[1] + cell->floor_height[2] + cell->floor_height[3]) /
                      4.0);
}

// Fills the camera whether or not a start tile is found; without one it uses the world's middle at
// floor height 0.
int View_Start_Camera(VIEW_CAMERA *camera) {
    const double c = cell_size;
    double x0 = world_columns * c / 2, y0 = 0, z0 = world_rows * c / 2;
    int found = 0;
    for (int32_t row = 0; world != nullptr && row < world_rows && !found; row++) {
        for (int32_t column = 0; column < world_columns && !found; column++) {
            const WORLD_CELL *cell = &world[row * world_columns + column];
            if (cell->tile >= START_TILE_FIRST && cell->tile <= START_TILE_LAST) {
                x0 = column * c + std::trunc(c / 2);
                z0 = row * c + std::trunc(c / 2);
                y0 = cell_floor(cell);
                found = 1;
            }
        }
    }
    // An undefined hero sprite counts as height 0, which drops the half-height term below.
    const double hero_height = (sprites != nullptr && sprites[HERO_SPRITE].defined) ? sprites[HERO_SPRITE].height : 0;
    const double d = VIEW_CAMERA_DISTANCE;
    // With screen_centre_y 300 and screen_max_y 599, the tilt is -221 and the horizon row 79.
    const double horizon = screen_centre_y + std::trunc(static_cast<double>(view_tilt_offset) * screen_max_y / 100);
    camera->x = x0;
    // Turns a screen row back into a height at distance d: row 239 (40 percent of 599) less
    // horizon 79 is 160 rows, which at focal_y 400 is 160 x 80 / 400 = 32 units above the floor,
    // plus half the hero's height.
    camera->y =
        y0 + ((std::trunc(screen_max_y * 40.0 / 100) + (hero_height * focal_y / d) * 0.5 - horizon) * d) / focal_y;
    camera->z = z0 + d;
    return found;
}

void View_Draw(const VIEW_CAMERA *camera, uint8_t mode) {
    Draw_Background();
    Draw_World(camera->x, camera->y, camera->z, mode);
}
