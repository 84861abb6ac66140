// The hero: its physics (shared by the stunned enemies), its start and
// death, and the score.
#include <initializer_list>
#include <cmath>
#include <cstdlib>

#include "game/game_hooks.h"
#include "game/game_math.h"
#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "game/world/world_objects.h"

// Moves bodies under gravity, thrust and friction, and starts, kills and scores the player. A
// body's state lives in its game_value slots, indexed by these names. Object_Physics rewrites them
// on each call, so the contact left by one call decides the skid in the next. Height and depth are
// tied through start_point, so Player_Start has to set it before any physics runs on a level.
enum { GV_VX = 0, GV_VY = 1, GV_FACING = 2, GV_CONTACT = 3, GV_PHASE = 4, GV_THRUST = 5 };

// With no world loaded, outside the map, or on a tile without a floor bitmap, the answer is solid,
// so a moving body is turned back there.
bool Tile_Is_Solid(float x, float z) {
    if (world == nullptr || tiles == nullptr) {
        return true;
    }
    const float c = static_cast<float>(cell_size);
    const float column = std::trunc(x / c);
    const float row = std::trunc(z / c);
    // Compared as floats and negated, so that NaN counts as outside and a huge value never reaches
    // the integer casts below.
    if (!(column >= 0 && column < static_cast<float>(world_columns) && row >= 0 &&
          row < static_cast<float>(world_rows))) {
        return true;
    }
    const int tile = world[static_cast<int32_t>(row) * world_columns + static_cast<int32_t>(column)].tile;
    return tile <= 0 || tile >= TILE_MAX || tiles[tile].floor_bitmap == BITMAP_NONE;
}

// The magnitude loses the skid's 8 and the friction, within 0..500; the sign
// stays.
static int16_t slowed(int16_t v, bool skid, int16_t friction) {
    // Widened first, because the magnitude of -32768 does not fit 16 bits. Example: -300 with a
    // skid and friction 5 gives 300 - 8 - 5 = 287, returned as -287.
    int32_t m = std::abs(int32_t{v});
    if (skid) {
        m -= 8;
    }
    m -= friction;
    m = m < 0 ? 0 : (m > SPEED_LIMIT ? SPEED_LIMIT : m);
    return static_cast<int16_t>(v < 0 ? -m : m);
}

// Height plus depth stays constant on this plane: with a start height of 0 and start depth of 100,
// depth 90 gives height 10. Plane_Depth is the exact inverse, and the two must change together.
double Plane_Height(double z) { return (start_point[2] - z) + start_point[1]; }

double Plane_Depth(double y) { return (start_point[1] - y) + start_point[2]; }

bool Liquid_Under(double x, double z, double y) {
    if (world == nullptr || !World_Point_Inside(x, z)) {
        return false;
    }
    // The inside test above has to come first, since the cell is indexed without a further check.
    const WORLD_CELL *cell = &world[World_Cell_Of(z) * world_columns + World_Cell_Of(x)];
    return cell->tile >= 175 && cell->tile <= 179 && std::fabs(cell->floor_height[0] - y) < 5;
}

void Object_Physics(int object, int16_t friction, bool with_sounds) {
    WORLD_OBJECT *o = &objects[object];
    int16_t *v = o->game_value;
    // Read before the contact is cleared below. A skid lasts only while contact is already 2 and
    // the body still moves; once it stands still, the next landing gives 1.
    const bool skid = v[GV_CONTACT] == 2 && v[GV_VX] != 0;
    if (v[GV_THRUST] > 0) {
        v[GV_THRUST]--;
        v[GV_VY] = Wrap16(v[GV_VY] + 20);
        v[GV_PHASE] = Wrap16(v[GV_PHASE] + 35);
    } else {
        // Gravity also pulls on a standing body, so the vertical speed is never positive without
        // thrust left over, and the floor search below finds the ground again on each call.
        v[GV_VY] = Wrap16(v[GV_VY] - 10);
    }
    v[GV_VX] = slowed(v[GV_VX], skid, friction);
    v[GV_VY] = slowed(v[GV_VY], skid, friction);

    double x = o->x + v[GV_VX] / 1000.0;
    // Depth falls as height rises, one for one, so a vertical speed of 500 lifts the body by 0.25,
    // while 500 sideways moves it by 0.5.
    double z = o->z - v[GV_VY] / 2000.0;
    double y = Plane_Height(z);
    v[GV_CONTACT] = 0;
    const int32_t w = sprites != nullptr ? sprites[1].width / 2 : 0;
    if (v[GV_VY] <= 0) {
        // Three probes under the body, so it still stands when its centre is past an edge.
        for (double px : {x - w / 2, x, x + w / 2}) {
            const double f = Get_Floor_Height(px, z);
            // A floor from 1 below to just under 5 above catches the body, which then rests 1
            // above it. At y 10, a floor at 9.5 puts it at 10.5. The depth is recomputed so that
            // it stays on the plane.
            if (y - 1 <= f && f < y + 5) {
                v[GV_VY] = 0;
                y = f + 1;
                z = Plane_Depth(y);
                v[GV_CONTACT] = static_cast<int16_t>(1 + skid);
                break;
            }
        }
    } else {
        // Rising probes reach twice as far out as the landing ones. A hit keeps the old depth and
        // turns the speed downward.
        for (double px : {x - w, x, x + w}) {
            const double f = Get_Floor_Height(px, z);
            if (f > y || f == FLOOR_NONE || Tile_Is_Solid(static_cast<float>(px), static_cast<float>(z))) {
                z = o->z;
                v[GV_VY] = Wrap16(-std::abs(int32_t{v[GV_VY]}));
                break;
            }
        }
    }
    bool no_ground_ahead = false;
    const double xw = v[GV_VX] >= 0 ? x + w : x - w;
    const double fw = Get_Floor_Height(xw, z);
    // A step of up to a quarter of the object's height can be walked over: 8 for a height of 32.
    // Anything higher, a missing floor or a solid tile reverses the body and ends a skid.
    if (fw > y + o->height / 4 || fw == FLOOR_NONE || Tile_Is_Solid(static_cast<float>(xw), static_cast<float>(z))) {
        v[GV_VX] = Wrap16(-v[GV_VX]);
        x = o->x;
        if (v[GV_CONTACT] == 2) {
            v[GV_CONTACT] = 1;
        }
        no_ground_ahead = fw == FLOOR_NONE;
    }
    // In the air the facing is kept, except when the missing floor ahead has just reversed the
    // speed.
    if (v[GV_CONTACT] != 0 || no_ground_ahead) {
        if (v[GV_VX] < 0) {
            v[GV_FACING] = 0;
        } else if (v[GV_VX] > 0) {
            v[GV_FACING] = 1;
        }
    }
    Place_Object(object, x, Plane_Height(z), z);
    if (v[GV_CONTACT] == 1) {
        // At speed 500 this adds 58 per call, so the walking cycle follows the speed. A skid
        // (contact 2) adds nothing.
        v[GV_PHASE] = Wrap16(v[GV_PHASE] + Trunc32(std::fabs(v[GV_VX] / 850.0) * 100));
    }
    // Each 2000 of phase is one sound; the remainder carries over, so the rhythm does not drift.
    while (v[GV_PHASE] >= 2000) {
        if (with_sounds && v[GV_CONTACT] == 1) {
            World_Play_Sound(SOUND_WALKING);
        } else if (with_sounds && v[GV_CONTACT] == 0) {
            World_Play_Sound(SOUND_WINGS);
        }
        v[GV_PHASE] = Wrap16(v[GV_PHASE] - 2000);
    }
}

// An unknown name is reported and the object keeps the animation it had.
void Object_Set_Animation(int object, const char *name, int loops, int start_frame) {
    const int animation = Get_Animation_By_Name(name);
    if (animation < 0) {
        Show_Error("Cant find the animated sprite %s", name);
        return;
    }
    asign_animation_to_object(object, animation, loops, start_frame);
}

// The shadow is a separate object, so it gets each change too, or it would show another pose than
// the hero.
void Hero_Animation(const char *name, int loops, int start_frame) {
    Object_Set_Animation(player_object, name, loops, start_frame);
    Object_Set_Animation(player_shadow, name, loops, start_frame);
}

static void hero_sprite_size() {
    WORLD_OBJECT *h = &objects[player_object];
    h->height = sprites[1].height;
    h->width = sprites[1].width;
    h->translucency = 0;
}

// The first start tile, scanning rows then columns; 0 when there is none.
static int find_start_tile(int32_t *column, int32_t *row) {
    // Tiles 190 to 199 mark the start. Further ones are reported but do not replace the first, and
    // the outputs stay untouched when none is found.
    int found = 0;
    for (int32_t r = 0; world != nullptr && r < world_rows; r++) {
        for (int32_t c = 0; c < world_columns; c++) {
            const int t = world[r * world_columns + c].tile;
            if (t < 190 || t > 199) {
                continue;
            }
            if (found) {
                Show_Error("Player start tile is defined more than one time in this level");
                continue;
            }
            found = 1;
            *column = c;
            *row = r;
        }
    }
    if (!found) {
        Show_Error("You have to define a player start tile");
    }
    return found;
}

// Resets the state of a life and places the hero. When the level has no start tile, the previous
// start_point is used again.
void Player_Start() {
    Spares_Park();
    next_extra_life = EXTRA_LIFE_NONE;
    previous_score = score;
    life_lost = 0;
    dying = 0;
    int32_t column = 0, row = 0;
    if (find_start_tile(&column, &row)) {
        const int32_t c = cell_size;
        // The centre of the cell: column 3 with cells of 32 gives 96 + 16 = 112. The floor height
        // is sampled at this point, so x and z must be set first.
        start_point[0] = static_cast<float>(column * c + c / 2);
        start_point[2] = static_cast<float>(row * c + c / 2);
        start_point[1] = static_cast<float>(Get_Floor_Height(start_point[0], start_point[2]));
    }
    WORLD_OBJECT *h = &objects[player_object];
    for (int k = GV_VX; k <= GV_THRUST; k++) {
        h->game_value[k] = 0;
    }
    h->game_value[GV_CONTACT] = 1;
    level_title_timer = 0;
    camera_distance = 25;
    level_entering = 1;
    camera_target_x = start_point[0];
    camera_height = start_point[1] + 6.0;
    camera_target_z = start_point[2] + 2.5 * cell_size;
    if (Get_Animation_By_Name("player_left") < 0) {
        Show_Error("cant find the sprites %s", "player_left");
    }
    Place_Object(player_object, start_point[0], start_point[1], start_point[2]);
    end_countdown = END_COUNTDOWN_OFF;
    fire_timer = 0;
    World_Play_Sound(SOUND_GAME_START);
    // Back along the path that the entry glide brings the hero in on.
    double x = h->x, y = h->y, z = h->z;
    // Runs about 275 passes, which leaves the hero about 41 to the left, 138 higher and 138 deeper
    // than the start. These steps have to match the glide's own. The loop uses camera_distance as
    // its counter, hence the reset after it.
    for (camera_distance = 25; camera_distance <= 80; camera_distance += 0.2) {
        x -= 0.15;
        y += 0.5;
        z += 0.5;
    }
    camera_distance = 25;
    Place_Object(player_object, x, y, z);
    Hero_Animation("player_enter_level", -1, 0);
    h->translucency = 0;
}

void Player_Die() {
    // Further hits while dying are ignored, so the death animation and sound do not restart.
    if (dying || invulnerable) {
        return;
    }
    World_Play_Sound(SOUND_PLAYER_DIES);
    dying = 1;
    Hero_Animation("player_die1", 1, 0);
    hero_sprite_size();
    death_phase = 1;
}

// The points always count; the floating effect appears only when one of sprites 180 to 189 carries
// that number. A match at sprite 183 spawns effect 13.
void Score_Add(int32_t points, float x, float y, float z) {
    score += points;
    for (int i = 0; sprites != nullptr && i < 10; i++) {
        if (sprites[180 + i].defined && sprites[180 + i].game_value[0] == points) {
            Effect_Spawn(10 + i, 2, 28, 35, x, y, z, 0);
            return;
        }
    }
}
