// The links between the game's modules (see game_wiring.h).
#include "game/game_wiring.h"

#include <cstdlib>

#include "engine/core/jx_input.h"
#include "engine/core/jx_player.h"
#include "engine/display/jx_display.h"
#include "engine/sound/jx_music.h"
#include "engine/sound/jx_sound.h"
#include "game/demos.h"
#include "game/front_end.h"
#include "game/game_audio.h"
#include "game/game_hooks.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/game_texts.h"
#include "game/keys.h"
#include "game/language_screen.h"
#include "game/levels_list.h"
#include "game/main_loop.h"
#include "game/particles/particle.h"
#include "game/scene.h"
#include "game/scene_links.h"
#include "game/text_screen.h"
#include "game/world/level_textures.h"
#include "game/world/world_render.h"

namespace {

// Both pointers are set by Game_Wiring_Install and are borrowed, not owned. The player and the
// screen must outlive the callbacks below that use them.
JX_PLAYER *g_player = nullptr;
JX_BITMAP *g_screen = nullptr;

// ---- The key array's input ----

int Input_Held(int code) { return jx_inp_held(static_cast<uint16_t>(code)) != 0; }
int Input_Released(int code) { return jx_inp_released(static_cast<uint16_t>(code)); }
int Input_First_Pressed() { return jx_inp_get_first_pressed(); }
// Before a player is set, callers get a table of CONTROL_COUNT zeros, so they can index the result
// without a null test. It is static because its address is returned.
const uint8_t *Player_Controls() {
    static const uint8_t none[CONTROL_COUNT] = {};
    return g_player != nullptr ? g_player->controls : none;
}
int Input_Mouse_Swapped() { return jx_inp_mouse_swapped(); }

// ---- The rules' hooks ----

void Help_Screen() { Show_Text_Screen(TEXT_SCREEN_HELP); }
// Draws from the C library's one shared sequence, so other calls to rand or srand in the program
// change what the rules get.
int C_Rand() { return std::rand(); }
void Load_Level_Files_Hook(const char *definition, const char *map) { Load_Level_Files(definition, map); }

// ---- The front end's links ----

char *const *Messages() { return game_messages; }
int32_t Message_Count() { return game_message_count; }
char *const *Credits() { return game_credits; }
int32_t Credit_Count() { return credit_line_count; }
uint8_t Fly_By_Background() { return fly_by_background; }
// A new game needs the world of its level: a show level still loaded goes.
void Background_Show_End() {
    // The level is unloaded only if the background show loaded it. Clearing the flag afterwards
    // keeps a second call from unloading the level of the new game.
    if (fly_by_level_loaded) Level_Unload();
    fly_by_level_loaded = 0;
    fly_by_background = 0;
}
// Maps the key characters to the arrays in level_params. A level outside 0 to LEVEL_PARAMS_MAX - 1
// and an unknown key both give 0, so a caller cannot tell those cases from a stored 0.
int32_t Level_Param(int32_t level, char key) {
    if (level < 0 || level >= LEVEL_PARAMS_MAX) return 0;
    switch (key) {
        case '!': return level_params.background[level];
        case '{': return level_params.rows_before_darkening[level];
        case '}': return level_params.darkening_per_row[level];
        default: return 0;
    }
}

// ---- The particle links on the game's pool ----

void Particles_Init(int32_t count) { particle_system_init(&Particle_Emiters, count); }
void Particles_Start(int32_t fx, float x, float y, uint32_t group) {
    particle_fx_start(&Particle_Emiters, fx, x, y, group);
}
void Particles_Stop(uint32_t group) { particle_fx_stop(&Particle_Emiters, group); }
void Particles_Update(int32_t dt) { particle_system_update(&Particle_Emiters, dt); }
void Particles_Deinit() { particle_system_deinit(&Particle_Emiters); }

// ---- The main loop's stages ----

int Stage_Language_Chosen() { return language_chosen; }
// The state is a set of bits, so the flag is masked out and turned into 0 or 1 whatever other bits
// are set.
int Stage_Text_Screen_Open() { return (text_screen.state & TEXT_SCREEN_OPEN) != 0; }
void Stage_Text_Screen_Draw() { Text_Screen_Draw_If_Open(&text_screen, g_screen); }
uint32_t Stage_Text_Screen_Timeout() { return text_screen.expiry; }
void Stage_Text_Screen_Close() { Text_Screen_Close(&text_screen); }
float Stage_Fly_By_Time() { return fly_by_time; }

}  // namespace

// Stores the number of levels as well as reading them. leave_sequence compares level_number with
// this count to choose between the next level and the ending.
void Levels_Read() { level_count = Levels_Init(); }

// Reads camera_position at the time of the call, so the result holds for the camera as it stands
// then. Project_Point works in float, hence the two locals between it and the caller's doubles.
void Project_With_Camera(double x, double y, double z, double *sx, double *sy) {
    float gx = 0, gy = 0;
    Project_Point(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                  static_cast<float>(camera_position[0]), static_cast<float>(camera_position[1]),
                  static_cast<float>(camera_position[2]), &gx, &gy);
    *sx = gx;
    *sy = gy;
}

// The table is static because the installer is handed its address, and a local one would be gone
// after the return. The two particle_fx functions go in directly, since they need no pool bound to
// them. Game_Wiring_Install calls this too, but it can also be used alone to get particles without
// the other links.
void Game_Wiring_Install_Particles() {
    static const PARTICLE_LINKS particles = {
        .particle_system_init = Particles_Init,
        .particle_fx_init = particle_fx_init,
        .particle_fx_start = Particles_Start,
        .particle_fx_stop = Particles_Stop,
        .particle_system_update = Particles_Update,
        .particle_fx_deinit = particle_fx_deinit,
        .particle_system_deinit = Particles_Deinit,
    };
    Particle_Links_Install(&particles);
}

// Connects the modules but loads no texts or levels itself. The player and screen pointers are
// stored first, so the callbacks installed below already find them. The tables are static
// constants, so their addresses stay valid after the return and a second call installs the same
// ones again.
void Game_Wiring_Install(JX_PLAYER *player, JX_LANGUAGES *languages, JX_BITMAP *screen) {
    g_player = player;
    g_screen = screen;
    // The music tracks fill the sound manager's music side before it starts,
    // and the game's Play_Music reaches them.
    jx_music_install();
    static const GAME_MUSIC music = {
        .load = jx_snd_music_load,
        .play = jx_snd_music_play,
        .stop = jx_snd_music_stop,
        .free = jx_snd_music_free,
    };
    Game_Music_Install(&music);
    // The key array reaches the input code through these wrappers, which adapt the parameter types
    // where they differ: Input_Held, for one, narrows the code to 16 bits and gives 0 or 1.
    static const KEYS_INPUT input = {
        .held = Input_Held,
        .released = Input_Released,
        .first_pressed = Input_First_Pressed,
        .controls = Player_Controls,
        .mouse_swapped = Input_Mouse_Swapped,
    };
    Keys_Set_Input(&input);
    // The way from the rules to the screens and the sound. When leave_sequence calls level_start
    // it reaches Level_Start_Screen, and the fire puffs of fire_step go to Scene_Particle_Start,
    // not to the Particles_Start wrapper above.
    static const GAME_HOOKS hooks = {
        .play_sound = Play_Sound,
        .particle_fx_start = Scene_Particle_Start,
        .project_point = Project_With_Camera,
        .level_start = Level_Start_Screen,
        .show_text_screen = Help_Screen,
        .c_rand = C_Rand,
        .load_level_files = Load_Level_Files_Hook,
        .level_unload = Level_Unload,
        .play_music = Play_Music,
    };
    Game_Hooks_Install(&hooks);
    // The Levels_Init link points to Levels_Read and not to the function of the same name, so that
    // a read started by the front end also updates level_count.
    static const FRONT_END_LINKS links = {
        .game_messages = Messages,
        .game_message_count = Message_Count,
        .game_credits = Credits,
        .game_credit_count = Credit_Count,
        .Read_Preferences = Read_Preferences,
        .Write_Preferences = Write_Preferences,
        .Free_Game_Messages = Free_Game_Messages,
        .Free_Credits = Free_Credits,
        .Hiscores_Load = Wiring_Hiscores_Load,
        .Hiscores_Save = Wiring_Hiscores_Save,
        .Hiscores_Free = Wiring_Hiscores_Free,
        .Hiscores_Draw = Wiring_Hiscores_Draw,
        .hi_scores = Wiring_Hi_Scores,
        .hi_score_name = Wiring_Hi_Score_Names,
        .Demo_Init = Demo_Init,
        .Show_Text_Screen = Show_Text_Screen,
        .fly_by_background = Fly_By_Background,
        .background_show_end = Background_Show_End,
        .level_param = Level_Param,
        .Levels_Init = Levels_Read,
        .Play_Music = Play_Music,
        .Get_Music_Volume = Get_Music_Volume,
        .Get_Sound_Volume = Get_Sound_Volume,
        .music_toggle = jx_snd_music_toggle,
        .effects_toggle = jx_snd_effects_toggle,
        .music_set_volume = jx_snd_music_set_volume,
        .effects_set_volume = jx_snd_effects_set_volume,
        .Present_Frame = Present_Frame,
    };
    Front_End_Links_Install(&links);
    Game_Wiring_Install_Particles();
    Wiring_Hiscores_Install_Text();
    // Must be done before Load_Language_Texts is called, because language_key takes the
    // abbreviation from this list.
    Texts_Set_Languages(languages);
    Texts_Set_Screen(screen);
    Language_Screen_Set_Input(jx_inp_released);
    Main_Loop_Set_Music_Update(jx_snd_music_update);
}

// Hands the main loop its stages. Game_Wiring_Install has to run before the loop does, because the
// text screen stage draws on g_screen and the key stages depend on the input table set there. The
// logic step goes in as Scene_Game_Step, so the loop does not call Game_Step directly.
void Game_Wiring_Install_Stages() {
    static const MAIN_LOOP_STAGES stages = {
        .input_update = jx_inp_update,
        .player_update = jx_play_update,
        .keys_clear = Keys_Clear,
        .keys_map = Keys_Map,
        .language_chosen = Stage_Language_Chosen,
        .language_screen = Language_Screen,
        .text_screen_open = Stage_Text_Screen_Open,
        .text_screen_draw = Stage_Text_Screen_Draw,
        .text_screen_timeout = Stage_Text_Screen_Timeout,
        .any_key_pressed = Any_Key_Pressed,
        .text_screen_close = Stage_Text_Screen_Close,
        .fly_by_time = Stage_Fly_By_Time,
        .draw_background = Draw_Background,
        .draw_scene = Draw_Scene,
        .overlay_update = Overlay_Update,
        .display_update = Present_Frame,
        .cooldown_update = Cooldown_Update,
        .life_and_menu_update = Life_And_Menu_Update,
        .paused = Game_Paused,
        .game_over_timer = Game_Over_Time,
        .game_step = Scene_Game_Step,
        .arrow_keys_decay = Arrow_Keys_Decay,
    };
    Main_Loop_Set_Stages(&stages);
}
