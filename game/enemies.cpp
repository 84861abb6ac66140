// Things the hero meets: gems and keys to eat, enemies that walk or fly and
// can be stomped or burnt, and the stunned enemies they become.
#include <initializer_list>
#include <cmath>
#include <cstdlib>

#include "game/game_hooks.h"
#include "game/game_math.h"
#include "game/game_objects.h"
#include "game/game_rules.h"
#include "game/game_state.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "game/world/world_objects.h"

// Steps the objects the hero meets, one object per call. Eating a gem or key parks it at once, and
// a key also sets the keys_held entry that its doors wait for. An enemy moves, turns at obstacles,
// and is then burnt, stomped or deadly to the hero; a stomped one becomes a stunned object in the
// same slot, which Stunned_Step runs until it is collected, sinks or expires. enemies_left falls
// when an enemy is burnt or a stunned one is removed, not at the stomp.
enum { EN_SPEED = 0, EN_FLIGHT = 1, EN_MARGIN = 2, EN_FLAGS = 3, EN_POINTS = 4, EN_PHASE = 5, EN_BASE = 6 };
// The same game_value slots as above with other meanings: after a stomp the enemy's own values are
// overwritten.
enum { ST_VX = 0, ST_VY = 1, ST_FACING = 2, ST_CONTACT = 3, ST_PHASE = 4, ST_AGE = 5, ST_POINTS = 6 };
enum { FLAG_STARTS_LOW = 1, FLAG_STOMPABLE = 2, FLAG_BURNABLE = 4 };

static WORLD_OBJECT *hero() { return &objects[player_object]; }

// ---- Gems and keys ----

void Object_Eat_Test(int object) {
    WORLD_OBJECT *o = &objects[object];
    const WORLD_OBJECT *h = hero();
    // Upward, the hero's feet must be below the object's middle and the head above its bottom: an
    // object 20 high at y 100 is not eaten by a hero standing at 110 or higher.
    if (!(std::fabs(h->x - o->x) < 10 && std::fabs(h->z - o->z) < 15 && o->y + o->height / 2 > h->y &&
          h->y + h->height > o->y)) {
        return;
    }
    if (o->type >= 25) {
        Game_Hooks()->particle_fx_start(4, 0, 0, 4);
        Score_Add(250, static_cast<float>(o->x), static_cast<float>(o->y), static_cast<float>(o->z + 5));
        World_Play_Sound(SOUND_EAT_GEM);
    } else {
        Game_Hooks()->particle_fx_start(3, 0, 0, 4);
        // Types 20 to 24 map to entries 0 to 4, so key 23 opens the doors of tile 143.
        keys_held[o->type - 20] = 1;
        World_Play_Sound(SOUND_EAT_KEY);
    }
    Object_Park(object);
}

// ---- Enemies ----

static bool overlaps_across(const WORLD_OBJECT *a, const WORLD_OBJECT *e) {
    // Only a third of each width counts, measured between centres: widths 30 and 60 overlap when
    // closer than 10 + 20 = 30.
    return std::fabs(a->x - e->x) < a->width / 3 + e->width / 3;
}

// The margin is a percentage of the height, cut off at both top and bottom: 20 on an enemy 50 high
// trims 10 from each end.
static int32_t hit_margin(const WORLD_OBJECT *e) { return e->game_value[EN_MARGIN] * e->height / 100; }

static bool fire_hits(const WORLD_OBJECT *e) {
    const WORLD_OBJECT *f = &objects[fire_object];
    const int32_t k = hit_margin(e);
    return overlaps_across(f, e) && e->y + e->height - k >= f->y && e->y + k <= f->y + f->height;
}

// Tests the trimmed enemy against the middle half of the hero only: for a hero 40 high, from 10 to
// 30 above the feet.
static bool hero_touches(const WORLD_OBJECT *e) {
    const WORLD_OBJECT *h = hero();
    const int32_t k = hit_margin(e);
    return overlaps_across(h, e) && e->y + e->height - k >= h->y + h->height / 4 &&
           e->y + k <= h->y + 3 * h->height / 4;
}

// The phase is in hundredths of a radian and the base in hundredths of a unit, so the height sways
// between the base and 20 above it.
static double flier_height(const WORLD_OBJECT *e) {
    return 10 + 10 * std::sin(e->game_value[EN_PHASE] / 100.0) + e->game_value[EN_BASE] / 100.0;
}

// A flier whose flight would take it into the floor turns its sway around.
static double flier_move(WORLD_OBJECT *e, double x) {
    int16_t *v = e->game_value;
    int32_t phase = v[EN_PHASE] + v[EN_FLIGHT];
    // 3140 is about ten times pi, five full sways, so the wrap causes no visible jump in height.
    if (phase > 3140) {
        phase -= 3140;
    }
    v[EN_PHASE] = Wrap16(phase);
    double h = flier_height(e);
    double zh = Plane_Depth(h);
    const int32_t half = e->width / 2;
    // Probes the floor under the centre and both sides, at the depth that belongs to the new
    // height.
    for (double px : {x, x - half, x + half}) {
        if (Get_Floor_Height(px, zh) > h) {
            phase = v[EN_PHASE] - 4 * v[EN_FLIGHT];
            // Backs up four steps, then mirrors the phase to the point of nearly equal height
            // where the sway runs the other way. With flight 10, a blocked phase of 1000 becomes
            // 960 and then 610: sinking turns into rising at almost the same height.
            phase = phase <= 1570 ? 1570 - phase : 4710 - phase;
            while (phase > 3140) {
                phase -= 3140;
            }
            v[EN_PHASE] = Wrap16(phase);
            h = flier_height(e);
            break;
        }
    }
    return h;
}

static void enemy_turn(WORLD_OBJECT *e, int object, int pair_base, int right) {
    e->type = static_cast<int16_t>(pair_base + 1 - right);
    Object_Sprite_Size(object);
}

static void enemy_burnt(int object) {
    WORLD_OBJECT *e = &objects[object];
    double sx, sy;
    Game_Hooks()->project_point(e->x, e->y, e->z, &sx, &sy);
    Game_Hooks()->particle_fx_start(5, static_cast<float>(sx * 1000), static_cast<float>(sy * 1000 + 1000), 4);
    World_Play_Sound(SOUND_BURN_ENEMY);
    enemies_left--;
    Shadow_Free(object);
    e->type = -1;
    Object_Park(object);
}

static int16_t clamp_speed(int32_t v) {
    return static_cast<int16_t>(v < -SPEED_LIMIT ? -SPEED_LIMIT : (v > SPEED_LIMIT ? SPEED_LIMIT : v));
}

static void enemy_stomped(int object) {
    WORLD_OBJECT *e = &objects[object];
    double sx, sy;
    Game_Hooks()->project_point(e->x, e->y, e->z, &sx, &sy);
    Game_Hooks()->particle_fx_start(6, static_cast<float>(sx * 1000), static_cast<float>(sy * 1000 + 1000), 4);
    World_Play_Sound(SOUND_HIT_ENEMY);
    int16_t *hv = hero()->game_value;
    // Gives the hero's sideways speed a size of at least 250 before it is reversed. A hero at 100
    // leaves at -250 and the enemy at 250; a speed of 0 counts as rightward.
    int32_t vx = hv[0];
    vx = vx >= 0 ? (vx < 250 ? 250 : vx) : (vx > -250 ? -250 : vx);
    hv[0] = Wrap16(-vx);
    // Must come before the enemy's speeds are set, as they are the negated new speeds of the hero:
    // falling at -200, the hero rebounds at 400 and the enemy gets -400, if the limit allows.
    hv[1] = clamp_speed(-2 * int32_t{hv[1]});
    int16_t *v = e->game_value;
    v[ST_VX] = Wrap16(-hv[0]);
    v[ST_VY] = Wrap16(-hv[1]);
    v[ST_FACING] = 0;
    v[ST_CONTACT] = 1;
    v[ST_PHASE] = 0;
    v[ST_AGE] = -1;
    // A recorded random value may be negative: the type stays within 50..59.
    const int32_t r = Game_Rand() % 10;
    e->type = static_cast<int16_t>(50 + (r < 0 ? r + 10 : r));
    v[ST_POINTS] = sprites[e->type].game_value[0];
    Object_Sprite_Size(object);
}

void Enemy_Step(int object) {
    WORLD_OBJECT *e = &objects[object];
    int16_t *v = e->game_value;
    const int t = e->type;
    // Types come in pairs, the even one facing left and the odd one right: type 63 has base 62 and
    // right = 1.
    const int pair_base = 60 + 2 * ((t - 60) / 2);
    const int right = t - pair_base;
    const int direction = right ? 1 : -1;
    bool stomped = false;
    const bool burnt = (v[EN_FLAGS] & FLAG_BURNABLE) && fire_timer > 0 && fire_hits(e) && !dying;
    if (!burnt) {
        const double x = e->x + direction * v[EN_SPEED] / 100.0;
        // The sign of the flight value selects the behaviour: positive sways in the air, negative
        // walks and turns back at a drop, and 0 keeps its height without turning at a drop.
        const double h = v[EN_FLIGHT] > 0 ? flier_move(e, x) : e->y;
        const double zh = Plane_Depth(h);
        const double xf = x + e->width * direction * 0.5;
        const double f = Get_Floor_Height(xf, zh);
        if (f > h || f == FLOOR_NONE || Tile_Is_Solid(static_cast<float>(xf), static_cast<float>(zh)) ||
            (v[EN_FLIGHT] < 0 && f < h)) {
            // Changes only the type; this step's move is still carried out, and the new direction
            // applies from the next call.
            enemy_turn(e, object, pair_base, right);
        }
        Place_Object(object, x, h, zh);
        if (hero_touches(e) && !dying) {
            // A stomp needs the hero's feet level with or above the enemy's, and an enemy that
            // allows it; any other touch kills the hero and throws him back.
            if (e->y > hero()->y || !(v[EN_FLAGS] & FLAG_STOMPABLE)) {
                Player_Die();
                int16_t *hv = hero()->game_value;
                hv[0] = Wrap16(-hv[0]);
                hv[1] = Wrap16(-hv[1]);
            } else {
                stomped = true;
            }
        }
    }
    Shadow_Place(object);
    Place_Object(object, e->x, e->y, Plane_Depth(e->y));
    if (burnt || stomped) {
        // Points are added before enemy_stomped runs, because it resets slot 4, which holds them,
        // to 0.
        Score_Add(v[EN_POINTS], static_cast<float>(e->x), static_cast<float>(e->y), static_cast<float>(e->z + 5));
        if (burnt) {
            enemy_burnt(object);
        } else {
            enemy_stomped(object);
        }
    }
}

// ---- Stunned enemies ----

static void stunned_remove(int object) {
    enemies_left--;
    Shadow_Free(object);
    objects[object].type = -1;
    Object_Park(object);
}

void Stunned_Step(int object) {
    WORLD_OBJECT *s = &objects[object];
    int16_t *v = s->game_value;
    Object_Physics(object, v[ST_AGE] < -150 ? 1 : 0, false);
    if (v[ST_AGE] < -700) {
        // The fade starts late and grows by 1 every 30 steps: age -730 gives 1, and -800, the last
        // age seen here, gives 3.
        s->translucency = static_cast<uint8_t>((-700 - v[ST_AGE]) / 30);
    }
    Shadow_Place(object);
    v[ST_AGE] = Wrap16(v[ST_AGE] - 1);
    // The age starts at -1 and falls by 1 per call, so an untouched object lasts 800 steps.
    bool removed = v[ST_AGE] < -800;
    const WORLD_OBJECT *h = hero();
    // Cannot be collected until the age is below -70, so the hero does not pick it up in the
    // moment of stomping it.
    if (std::fabs(h->x - s->x) < h->width / 3 + s->width / 3 && s->y + s->height >= h->y + h->height / 4 &&
        h->y + 3 * h->height / 4 >= s->y && !dying && v[ST_AGE] < -70) {
        Score_Add(v[ST_POINTS], static_cast<float>(s->x), static_cast<float>(s->y), static_cast<float>(s->z + 5));
        World_Play_Sound(SOUND_EAT_GEM);
        Game_Hooks()->particle_fx_start(4, 0, 0, 4);
        removed = true;
    }
    if (!removed && v[ST_CONTACT] != 0 && Liquid_Under(s->x, s->z, s->y)) {
        Effect_Spawn(0, 2, 24, 15, s->x, s->y, s->z, 0);
        removed = true;
    }
    // Removal happens in one place, so enemies_left falls once even if the object expires and is
    // collected in the same step.
    if (removed) {
        stunned_remove(object);
    }
}
