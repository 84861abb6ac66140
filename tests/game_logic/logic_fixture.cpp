// The game-logic tests' world, built in code.
#include "game_logic/logic_fixture.h"

#include <cstring>
#include <initializer_list>

#include "engine/core/jx_rand.h"
#include "engine/core/jx_string.h"
#include "game/doors.h"
#include "game/game_hooks.h"
#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/keys.h"
#include "game/main_loop.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"
#include "game/world/world_objects.h"

// Builds a small level in the fixture's vectors and points the game's global tables at them, so
// that rules run without a level file. SetUp installs the recording hooks and the defaults, build
// fills the vectors and publishes their addresses, and steps and add_object then drive the game.
// What the rules do comes back through g_logic, the message recorder and the globals themselves.
// TearDown clears the globals before the vectors go away with the test object.
LOGIC_RECORD g_logic;

namespace {

void record_sound(int n) { g_logic.sounds.push_back(n); }
void record_particle(int fx, float, float, int) { g_logic.particles.push_back(fx); }
void record_level_start() { g_logic.level_starts++; }
int fixed_rand() { return g_logic.c_rand_value; }

struct ANIMATION_SPEC {
    const char *name;
    int frames;
};
const ANIMATION_SPEC k_animations[] = {
    {"PLAYER_LEFT", 20},       {"PLAYER_LEFT_WALKING", 20}, {"PLAYER_RIGHT", 20}, {"PLAYER_RIGHT_WALKING", 20},
    {"PLAYER_ENTER_LEVEL", 1}, {"PLAYER_LEAVE_LEVEL", 1},   {"PLAYER_DIE1", 10},
};

// Values fill game_value from slot 0 on, and the slots after them keep what the table held, which
// is zero after build's assign. The list must not be longer than game_value.
void define_sprite(SPRITE_DEF *s, int16_t height, int16_t width, std::initializer_list<int16_t> values) {
    s->defined = 1;
    s->sprite_bitmap = 0;
    s->height = height;
    s->width = width;
    int i = 0;
    for (int16_t v : values) {
        s->game_value[i++] = v;
    }
}

}  // namespace

void LogicWorld::SetUp() {
    // g_logic is shared by all tests, so it starts fresh here; c_rand_value returns to 999.
    g_logic = LOGIC_RECORD{};
    boxes_ = new JX_MESSAGE_RECORDER();
    GAME_HOOKS hooks = {};
    hooks.play_sound = record_sound;
    hooks.particle_fx_start = record_particle;
    hooks.level_start = record_level_start;
    hooks.c_rand = fixed_rand;
    Game_Hooks_Install(&hooks);
    Keys_Set_Input(nullptr);
    Game_State_Defaults();
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    step_speed = MAIN_LOOP_STEP_SPEED;
    jx_rand_seed(1);
}

// The globals point into vectors that die with this fixture object, so each pointer is nulled and
// each count cleared. The grid sizes go back to fixed values so that the next test does not
// inherit the 12 x 6 world.
void LogicWorld::TearDown() {
    tiles = nullptr;
    sprites = nullptr;
    objects = nullptr;
    Object_EStuff = nullptr;
    bitmap_index = nullptr;
    sprite_bitmap_index = nullptr;
    animated_bitmap_index = nullptr;
    world = nullptr;
    tiles_obj = nullptr;
    tiles_obj_count = nullptr;
    tile_buffer = nullptr;
    tile_buffer_size = 0;
    object_count = 0;
    bitmap_count = sprite_bitmap_count = animated_bitmap_count = 0;
    world_columns = world_rows = 100;
    cell_size = 12;
    floor_bitmap_size = 32;
    player_object = player_shadow = fire_object = 0;
    Game_Hooks_Install(nullptr);
    delete boxes_;
}

void LogicWorld::build(bool start_hero) {
    // The rand value outlives the reset of the records, so a test may choose it before calling
    // build and have it apply to the steps build itself runs.
    const int rand_value = g_logic.c_rand_value;
    g_logic = LOGIC_RECORD{};
    g_logic.c_rand_value = rand_value;
    Game_State_Defaults();
    std::memset(mapa_teclado, 0, sizeof mapa_teclado);
    jx_rand_seed(1);
    world_columns = FIXTURE_COLUMNS;
    world_rows = FIXTURE_ROWS;
    cell_size = FIXTURE_CELL;
    floor_bitmap_size = 32;
    cells_.assign(FIXTURE_COLUMNS * FIXTURE_ROWS, WORLD_CELL{});
    lists_.assign(cells_.size(), TILES_OBJ_ENTRY{});
    counts_.assign(cells_.size(), 0);
    objects_.assign(OBJECT_MAX, WORLD_OBJECT{});
    stuff_.assign(OBJECT_MAX, OBJECT_ESTUFF{-1, 0, 0});
    tiles_.assign(TILE_MAX, TILE_DEF{});
    sprites_.assign(SPRITE_MAX, SPRITE_DEF{});
    bitmaps_.assign(BITMAP_MAX, BITMAP_INDEX_ENTRY{});
    sprite_bitmaps_.assign(SPRITE_BITMAP_MAX, SPRITE_BITMAP{});
    animations_.assign(ANIMATION_MAX, ANIMATED_BITMAP{});
    // Rows are 256 bytes apart and the four 32-byte-wide bitmaps lie side by side at offsets 0,
    // 32, 64 and 96. The last byte of bitmap 3 is 96 + 31 * 256 + 31 = 8063, well inside the 16384
    // bytes.
    tile_buffer_.assign(256 * 64, 0);

    // Floor bitmaps: 0 ground, 1 air, 2 and 3 the water pair.
    const char *floors[] = {"GROUND", "VOID", "WATER_ORIGINAL", "WATER_BITMAP"};
    for (int b = 0; b < 4; b++) {
        std::strcpy(bitmaps_[b].name, floors[b]);
        bitmaps_[b].atlas_offset = static_cast<uint32_t>(b * 32);
    }
    bitmap_count = 4;
    for (int t : {1, 2, 175, 190, 140, 130}) {
        tiles_[t].defined = 1;
        tiles_[t].floor_bitmap = 0;
    }
    tiles_[4].defined = 1;
    tiles_[4].floor_bitmap = 1;
    tiles_[3].defined = 1;
    tiles_[3].floor_bitmap = BITMAP_NONE;

    // One height per column; the last entry is a filler, because column 11 is skipped before its
    // height is read.
    const int16_t floor_of[FIXTURE_COLUMNS] = {30, 30, 30, 30, 30, 30, 30, 30, 42, 30, 66, 0};
    for (int r = 0; r < FIXTURE_ROWS; r++) {
        for (int c = 0; c < FIXTURE_COLUMNS; c++) {
            WORLD_CELL &cell = cells_[r * FIXTURE_COLUMNS + c];
            cell.light = 15;
            if (c == 11) {
                continue;  // tile 0: no floor at all
            }
            int16_t f = floor_of[c];
            cell.tile = r == 3 ? 1 : 4;
            if (c == 4 && r == 1) {
                f = 54;
                cell.tile = 1;
            }
            for (int k = 0; k < 4; k++) {
                cell.floor_height[k] = f;
                // The ceiling value is the underside of a slab 6 units thick: floor 30 gives 24.
                // The slab in column 4, row 1 has floor 54 and so underside 48, which is 18 above
                // that column's ground.
                cell.ceiling_height[k] = static_cast<int16_t>(f - 6);
            }
        }
    }
    // Only the tile changes here; the heights and light set by the loop stay.
    cells_[3 * FIXTURE_COLUMNS + 2].tile = 190;
    cells_[3 * FIXTURE_COLUMNS + 6].tile = 175;

    // Sprite bitmap 0 is the one picture; each animation has its own entry.
    std::strcpy(sprite_bitmaps_[0].name, "PICTURE");
    sprite_bitmap_count = 1;
    animated_bitmap_count = 0;
    for (const ANIMATION_SPEC &a : k_animations) {
        const int k = animated_bitmap_count++;
        // Entry 0 is the plain picture, so animation k belongs to sprite bitmap k + 1. The two
        // indices must agree: the entry names its animation and the animation's target names the
        // entry.
        const int entry = sprite_bitmap_count++;
        std::strcpy(sprite_bitmaps_[entry].name, a.name);
        sprite_bitmaps_[entry].animation = static_cast<int16_t>(k);
        ANIMATED_BITMAP &an = animations_[k];
        an.active = 1;
        an.loops = -1;
        an.kind = 1;
        an.target = static_cast<int16_t>(entry);
        an.frame_count = static_cast<int8_t>(a.frames);
        for (int f = 0; f < a.frames; f++) {
            an.frame[f] = 0;
            // PLAYER_LEFT, the first, gets delay 6 and PLAYER_DIE1, the seventh, gets 12, so a
            // test can tell from a delay which animation was copied.
            an.delay[f] = static_cast<int16_t>(6 + k);  // tells the copies apart
        }
        an.time_left = an.delay[0];
        an.owner = -1;
    }

    define_sprite(&sprites_[1], 11, 11, {});
    define_sprite(&sprites_[2], 10, 14, {});
    for (int s = 20; s <= 29; s++) {
        define_sprite(&sprites_[s], 7, 7, {});
    }
    for (int s = 50; s <= 59; s++) {
        define_sprite(&sprites_[s], 12, 14, {0, 0, 0, 0, 0, 0, 0, 0});
        // Sprite 50 is worth 100, sprite 51 is worth 200, and so on up to 1000 for sprite 59.
        sprites_[s].game_value[0] = static_cast<int16_t>(100 * (s - 49));
    }
    // A walker pair (stomp or burn, turns at ledges) and a flier pair.
    define_sprite(&sprites_[60], 12, 14, {50, -1, 10, 6, 500});
    define_sprite(&sprites_[61], 12, 14, {50, -1, 10, 6, 500});
    define_sprite(&sprites_[62], 12, 14, {35, 30, 15, 6, 800});
    define_sprite(&sprites_[63], 12, 14, {35, 30, 15, 6, 800});
    define_sprite(&sprites_[170], 8, 8, {});
    const int16_t pops[10] = {100, 200, 250, 300, 400, 500, 800, 1000, 1500, 2000};
    for (int i = 0; i < 10; i++) {
        define_sprite(&sprites_[180 + i], 8, 32, {pops[i]});
    }

    // Published only after the last assign, since a vector that grows moves its storage and would
    // leave these pointers dangling. Tests that write through the globals change the vectors
    // directly.
    tiles = tiles_.data();
    sprites = sprites_.data();
    objects = objects_.data();
    Object_EStuff = stuff_.data();
    bitmap_index = bitmaps_.data();
    sprite_bitmap_index = sprite_bitmaps_.data();
    animated_bitmap_index = animations_.data();
    world = cells_.data();
    tiles_obj = lists_.data();
    tiles_obj_count = counts_.data();
    tile_buffer = tile_buffer_.data();
    tile_buffer_size = static_cast<uint32_t>(tile_buffer_.size());
    objects[0].type = -1;
    object_count = 0;
    // Without the hero the tables are complete but the level rules have not been started.
    if (start_hero) {
        Level_Rules_Init();
        Level_Rules_Start();
        skip_glide();
    }
}

void LogicWorld::skip_glide() {
    // The bound of 400 keeps a glide that does not end from hanging the test; level_entering then
    // simply stays set.
    for (int i = 0; i < 400 && level_entering; i++) {
        Game_Step();
    }
}

void LogicWorld::steps(int n, std::vector<int> held) {
    for (int i = 0; i < n; i++) {
        for (int k : held) {
            // Written again before each step, so a step that alters the array does not let go of
            // the key. This function does not release the keys after the last step.
            mapa_teclado[k] = (k == KEY_SPACE) ? 1 : 16;
        }
        Game_Step();
    }
}

int LogicWorld::add_object(int sprite, double x, double y) {
    const int i = Create_Object(sprite, x, y, depth(y));
    // Sprites 60 to 99 are counted as enemies and get a shadow. Slot 6 holds the height in
    // hundredths, 30 becoming 3000, so y must stay below about 327 to fit 16 bits.
    if (sprite >= 60 && sprite <= 99) {
        objects[i].game_value[7] = static_cast<int16_t>(Shadow_Get());
        objects[i].game_value[6] = static_cast<int16_t>(y * 100);
        objects[i].game_value[5] = 785;
        // A negative count is raised to 0 first, so that the first enemy added makes it 1.
        if (enemies_left < 0) {
            enemies_left = 0;
        }
        enemies_left++;
    }
    return i;
}

// Height and depth on the movement plane add up to a constant: a point 5 units above the start
// lies at a depth 5 less than start_point[2].
double LogicWorld::depth(double y) const { return (start_point[1] - y) + start_point[2]; }

// The reference points into objects_, so it should not be kept across another build.
WORLD_OBJECT &LogicWorld::hero() const { return objects[player_object]; }

// Finds the text anywhere inside any message recorded since SetUp; build does not clear the
// messages.
bool LogicWorld::shown(const std::string &text) const {
    for (const JX_RECORDED_MESSAGE &m : boxes_->messages) {
        if (m.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}
