// The interim game (see interim_game.h).
#include "game/interim_game.h"

#include <cmath>
#include <cstdio>

#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "engine/display/jx_display.h"
#include "engine/gl/gen_wrap.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/world/game_errors.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/level_textures.h"
#include "game/world/world.h"
#include "game/world/world_render.h"

namespace {

// Runs a complete small game: it counts and loads levels, starts their rules, places the camera
// and restarts after a game over. Interim_Game_Init has to run first, since Interim_Level_Start
// depends on the picture functions it installs and on level_count. The two flags here record what
// is currently held, so the free functions release it once and a second call does nothing.
struct INTERIM {
    int32_t max_x = 0, max_y = 0;
    int loaded = 0;
    int renderer = 0;
};
INTERIM g_interim;

void Level_Map_Name(int32_t level, char *out, size_t size)
{
    std::snprintf(out, size, "level\\level%d.map", level);
}

int32_t Count_Levels()
{
    int32_t n = 0;
    char name[64];
    // Counting stops at the first gap: with maps 1, 2 and 4 the result is 2.
    for (;;) {
        Level_Map_Name(n + 1, name, sizeof name);
        JX_FILE *file = jx_io_fopen(name, "rb");
        if (file == nullptr) return n;
        jx_io_fclose(file);
        ++n;
    }
}

void Free_Loaded_Level()
{
    if (!g_interim.loaded) return;
    Free_Level();
    g_interim.loaded = 0;
}

}  // namespace

void Interim_Game_Init(int32_t max_x, int32_t max_y)
{
    g_interim.max_x = max_x;
    g_interim.max_y = max_y;
    Level_Pictures_Install(Level_Pictures_OpenGL());
    Load_Transparency_Tables("data\\transp.tab");
    g_interim.renderer = 1;
    // One past the last level, so three maps give 4 and valid numbers stay below it.
    level_count = Count_Levels() + 1;
}

void Interim_Level_Start()
{
    Free_Loaded_Level();
    // Going past the last level leads back to the first.
    if (level_number < 1 || level_number >= level_count) level_number = 1;
    char map[64];
    Level_Map_Name(level_number, map, sizeof map);
    // After a failure the loaded flag stays 0, so Interim_Draw_Scene draws just the background and
    // there is no level to free.
    if (Load_Level("level\\vandrel.def", map, 1) != 0) {
        Show_Error("Error opening the level file : %s", "level\\vandrel.def");
        return;
    }
    g_interim.loaded = 1;
    // The renderer's tables follow the level's pictures.
    Deinit_3d_Engine();
    Init_3d_Engine();
    // Height comes before width, each as the last index: a viewport of 640 by 480 passes 479 and
    // 639.
    Set_3d_Viewport(gen_wrap_viewport.h - 1, gen_wrap_viewport.w - 1);
    cell_lighting = object_lighting = 1;
    Unload_Background();
    Load_Background("gfx\\backgrou\\1.png");
    Level_Rules_Init();
    Level_Rules_Start();
    pending_ticks = 0;
}

void Interim_Game_State_Reset()
{
    // The defaults come first, so that they cannot overwrite the values set below.
    Game_State_Defaults();
    score = 0;
    lives = 3;
    level_number = 1;
    Interim_Level_Start();
}

void Interim_Draw_Scene()
{
    Draw_Background();
    if (!g_interim.loaded || objects == nullptr || player_object < 0) return;
    // The camera follows the hero: d behind it, high enough that the hero's
    // foot stands at 40 percent of the screen below the tilted horizon.
    const WORLD_OBJECT &h = objects[player_object];
    const double d = camera_distance;
    // The screen row of the horizon, with the tilt given as a percentage of the screen height.
    const double t = screen_centre_y + std::trunc(static_cast<double>(view_tilt_offset) * screen_max_y / 100);
    camera_position[0] = h.x;
    // Works in pixels, then scales by d / focal_y into world units, so the distance must not be 0.
    // With screen height 480, horizon 240, focal 400, distance 80 and hero height 32: 192 + 80 -
    // 240 = 32 pixels, which puts the camera 6.4 above h.y.
    camera_position[1] = h.y + ((std::trunc(screen_max_y * 40.0 / 100) + (h.height * focal_y / d) * 0.5 - t) * d) / focal_y;
    camera_position[2] = h.z + d;
    Draw_World(camera_position[0], camera_position[1], camera_position[2], 0);
}

void Interim_Life_And_Menu_Update(float dt)
{
    if (mapa_teclado[KEY_ESC]) {
        jx_dsp_request_quit();
        return;
    }
    Life_Lost_Update();
    // Game over: its picture stays for the timer, then a new game starts.
    if (game_over_timer > 0.0f) {
        game_over_timer -= dt;
        if (game_over_timer <= 0.0f) Interim_Game_State_Reset();
    }
}

void Interim_Game_Data_Free()
{
    Free_Loaded_Level();
    if (g_interim.renderer) {
        Unload_Background();
        Deinit_3d_Engine();
        Free_Transparency_Tables();
        g_interim.renderer = 0;
    }
}

int Interim_Level_Loaded() { return g_interim.loaded; }
