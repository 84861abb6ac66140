// The game's set-up, its levels and the scene of every frame.
#include "game/scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/display/jx_display.h"
#include "engine/gl/gen_wrap.h"
#include "game/front_end.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/scene_links.h"
#include "game/sprite_text.h"
#include "game/world/game_errors.h"
#include "game/world/level_load.h"
#include "game/world/level_pictures.h"
#include "game/world/level_textures.h"
#include "game/world/world.h"
#include "game/world/world_gl.h"
#include "game/world/world_render.h"
#include "platform/plat_time.h"

// Sets the game up, loads and unloads its levels, and draws each frame. Game_Init prepares the
// tables and loads a first level; Level_Start replaces it with the one for level_number and resets
// music, ticks and particles. Both go through Load_Level_Files, which unloads the old level before
// reading the new one. The level_loaded flag ties this together: drawing, game steps and unloading
// do nothing while it is 0.
uint8_t level_loaded;
char current_level_names[2][SCENE_NAME_SIZE];
uint32_t particle_clock;

namespace {

constexpr int32_t EXTRA_LIFE_TABLE[EXTRA_LIFE_SCORES] = {10000,  30000,  50000,  75000,   100000, 200000,
                                                         300000, 400000, 500000, 1000000, 5000000};
constexpr uint32_t PARTICLE_STEP_MIN = 1, PARTICLE_STEP_MAX = 100;
constexpr uint32_t PARTICLE_GROUPS = 5;
constexpr int CREDIT_LINES_SHOWN = 12;

struct {
    int32_t max_x = 319, max_y = 199;
    int32_t quit_code = 0;
    // Null selects platform_ticks.
    uint32_t (*ticks)() = nullptr;
} g_scene;

uint32_t platform_ticks() { return jx_plat_time()->ticks(); }

int32_t level_param(char key) {
    // A level number outside the record table falls back to record 0.
    const int32_t level = level_number > 0 && level_number < LEVEL_RECORDS_MAX ? level_number : 0;
    return Front_End()->level_param(level, key);
}

void copy_name(char *to, const char *from) { std::snprintf(to, SCENE_NAME_SIZE, "%s", from != nullptr ? from : ""); }

// Objects are numbered from 1, so object_count itself is a valid index and 0 means no hero.
bool hero_valid() { return objects != nullptr && player_object > 0 && player_object <= object_count; }

}  // namespace

void Quit_Game(int32_t code) {
    g_scene.quit_code = code;
    jx_dsp_request_quit();
}

bool Load_Level_Files(const char *definition_name, const char *map_name) {
    Level_Unload();
    copy_name(current_level_names[0], definition_name);
    copy_name(current_level_names[1], map_name);
    if (Load_Level(definition_name, map_name, 1) != 0) {
        Show_Error("Error opening the level file : %s", definition_name);
        return false;
    }
    Load_Transparency_Tables("data\\transp.tab");
    Init_3d_Engine();
    Init_Sprite_Font();
    rows_before_darkening = level_param('{');
    darkening_per_row = level_param('}');
    cell_lighting = object_lighting = 1;
    Level_Rules_Init();
    Set_3d_Viewport(screen_max_y, screen_max_x);
    // Raised after the whole set-up. If Load_Level fails, the flag stays 0 and Draw_Scene draws
    // nothing.
    level_loaded = 1;
    return true;
}

void Level_Unload() {
    if (!level_loaded) return;
    // Shown before the engine and the level data are torn down, in the reverse order of loading.
    Show_Loading();
    Deinit_3d_Engine();
    Free_Transparency_Tables();
    Free_Level();
    level_loaded = 0;
}

void Level_Start(int32_t, int32_t) {
    const FRONT_END_LINKS *f = Front_End();
    char map[SCENE_NAME_SIZE];
    std::snprintf(map, sizeof map, "level\\level%d.map", level_number);
    if (!Load_Level_Files(LEVEL_DEFINITION_FILE, map)) return;
    if (!f->fly_by_background()) {
        char background[SCENE_NAME_SIZE];
        std::snprintf(background, sizeof background, "gfx\\backgrou\\%d.png", level_param('!'));
        Level_Pictures()->unload_background();
        Level_Pictures()->load_background(background);
    }
    Set_3d_Viewport(screen_max_y, screen_max_x);
    if (!attract_mode) {
        char song[32];
        std::snprintf(song, sizeof song, "snd\\%d.s3m", Level_Song(level_number));
        f->Play_Music(song);
    }
    // Drops ticks still pending, so the new level does not begin by catching up on them.
    pending_ticks = 0;
    Level_Rules_Start();
    for (uint32_t group = 0; group < PARTICLE_GROUPS; group++) Particles()->particle_fx_stop(group);
}

// The remainder of a negative number is negative in C++, so LEVEL_SONGS is added and the remainder
// taken again. Level 1 gives song 1, level LEVEL_SONGS + 1 gives 1 again, and level 0 gives the
// last song.
int32_t Level_Song(int32_t level) { return ((level - 1) % LEVEL_SONGS + LEVEL_SONGS) % LEVEL_SONGS + 1; }

void Level_Start_Screen() { Level_Start(g_scene.max_x, g_scene.max_y); }

void Game_Init(int32_t, int32_t max_x, int32_t max_y) {
    const FRONT_END_LINKS *f = Front_End();
    g_scene.max_x = max_x;
    g_scene.max_y = max_y;
    std::memcpy(extra_life_scores, EXTRA_LIFE_TABLE, sizeof extra_life_scores);
    f->Read_Preferences();
    Load_Editor_Font("data\\font.dat");
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    std::memset(Rand_Table, 0, sizeof Rand_Table);
    std::memset(Player_Movement_Table, 0, sizeof Player_Movement_Table);
    Load_Level_Files(LEVEL_DEFINITION_FILE, "level\\level1.map");
    fly_by_time = 0;
    Set_3d_Viewport(max_y, max_x);
    f->Levels_Init();
    Particles()->particle_system_init(PARTICLE_EMITTERS);
    Particles()->particle_fx_init("data\\part_fx.txt");
}

void Game_Tables_Free() {
    // Goes first because it draws the loading message, and the messages are freed next.
    Level_Unload();
    Front_End()->Free_Game_Messages();
    Free_Editor_Font();
    gen_wrap_deinit();
    Particles()->particle_fx_deinit();
    Particles()->particle_system_deinit();
}

void Game_Data_Free() {
    const FRONT_END_LINKS *f = Front_End();
    f->Write_Preferences();
    Game_Tables_Free();
    f->Hiscores_Free();
    f->Free_Credits();
    f->Free_Game_Messages();
}

void Scene_Camera(double out[3]) {
    // The formula below divides by both the distance and focal_y, so a zero in either gives the
    // origin, as does a missing hero.
    if (!hero_valid() || camera_distance == 0 || focal_y == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const WORLD_OBJECT &h = objects[player_object];
    const double d = camera_distance;
    const double t = screen_centre_y + view_tilt_offset * screen_max_y / 100;
    out[0] = h.x;
    // Works out an offset in screen rows, then scales it to world units by d / focal_y. With
    // screen_max_y 200, height 100, focal_y 200, d 400 and t 100, the hero is 50 rows high, so 80
    // + 25 - 100 = 5 rows, and the camera sits 10 units from h.y.
    out[1] = h.y + ((screen_max_y * 40 / 100 + (h.height * focal_y / d) * 0.5 - t) * d) / focal_y;
    out[2] = h.z + d;
}

void Draw_Scene() {
    if (!level_loaded) return;
    Draw_Background();
    if (fly_by_time == 0) {
        Scene_Camera(camera_position);
        Draw_World(camera_position[0], camera_position[1], camera_position[2], 0);
        Particles_Frame();
    }
    if (attract_mode && !menu_open) Draw_Credits();
}

void Particles_Frame() {
    const uint32_t now = (g_scene.ticks != nullptr ? g_scene.ticks : platform_ticks)();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFB to 5 is 10
    // ticks.
    uint32_t elapsed = now - particle_clock;
    if (elapsed < PARTICLE_STEP_MIN) elapsed = PARTICLE_STEP_MIN;
    // After a long pause the particles move by 100 ticks at most, and the rest is dropped because
    // the clock is set to now.
    if (elapsed > PARTICLE_STEP_MAX) elapsed = PARTICLE_STEP_MAX;
    particle_clock = now;
    const WORLD_GL *gl = World_GL();
    gl->matrix_mode(WGL_PROJECTION);
    gl->push_matrix();
    gl->load_identity();
    World_GL_Batch_Begin();
    Particles()->particle_system_update(static_cast<int32_t>(elapsed));
    World_GL_Batch_End();
    // Selected again so that the pop hits the projection stack even if the update switched the
    // matrix mode.
    gl->matrix_mode(WGL_PROJECTION);
    gl->pop_matrix();
}

int Credit_Line_Translucency(int32_t line, double s) {
    static constexpr double k_bands[4][2] = {{0.5, 7.5}, {0.4, 7.6}, {0.3, 7.7}, {0.2, 7.8}};
    for (int t = 0; t < 4; t++) {
        if (s + k_bands[t][0] <= line && line <= s + k_bands[t][1]) return t;
    }
    return -1;
}

void Draw_Credits() {
    const FRONT_END_LINKS *f = Front_End();
    char *const *credits = f->game_credits();
    const int32_t count = f->game_credit_count();
    if (credits == nullptr) return;
    const double s = credits_scroll / 12.0;
    // The scroll starts below 0: the first line is never below 0.
    const int32_t first = s > 0 ? static_cast<int32_t>(std::trunc(s)) : 0;
    for (int32_t i = first; i < s + CREDIT_LINES_SHOWN && i < CREDITS_MAX && i < count; i++) {
        const int translucency = Credit_Line_Translucency(i, s);
        if (translucency < 0 || credits[i] == nullptr) continue;
        Draw_Centred_Text(credits[i], 10, OVERLAY_LIMIT, OVERLAY_CENTRE, 12.0 * i - credits_scroll, 10, 0, 15,
                          translucency);
    }
}

void Show_Loading() {
    Draw_Right_Text(Game_Message(MESSAGE_LOADING), 108, 0);
    // Presented at once, since the unloading that follows happens before the next regular frame.
    Front_End()->Present_Frame();
}

void Scene_Particle_Start(int fx, float x, float y, int group) {
    Particles()->particle_fx_start(fx, x, y, static_cast<uint32_t>(group));
}

void Scene_Game_Step() {
    if (level_loaded) Game_Step();
}

// Replaces the clock that Particles_Frame reads; null brings back the platform's.
void Scene_Set_Clock(uint32_t (*ticks)()) { g_scene.ticks = ticks; }
