// The game's object pools, shadows and effect objects.
#include "game/game_objects.h"

#include <cmath>

#include "game/game_hooks.h"
#include "game/game_math.h"
#include "game/game_state.h"
#include "game/world/game_errors.h"
#include "game/world/world.h"
#include "game/world/world_anim.h"
#include "game/world/world_objects.h"

// Manages objects that are created once per level and then reused, with the pools holding their
// indices. Whether an object is free is told only by its x being exactly OBJECT_PARKED, so taking
// one means moving it and freeing one means parking it. Shadows are tied to their owner through
// game_value[7]; effects run from Effect_Spawn through Effects_Update until their age parks them.
int16_t effect_pool[EFFECT_POOL_SIZE];
int16_t shadow_pool[SHADOW_POOL_SIZE];
int16_t spare_pool[SPARE_POOL_SIZE];

// Effect objects keep their state in the game values.
enum { FX_AGE = 0, FX_AMPLITUDE = 1, FX_BASE = 2, FX_RISE_SUM = 3, FX_RISE = 4, FX_AGE_STEP = 5, FX_MODE = 7 };

void World_Play_Sound(int n) { Game_Hooks()->play_sound(n); }

void Object_Park(int object) { Place_Object(object, OBJECT_PARKED, OBJECT_PARKED, OBJECT_PARKED); }

static int parked_object() { return Create_Object(1, OBJECT_PARKED, OBJECT_PARKED, OBJECT_PARKED); }

void Effects_Park() {
    for (int16_t o : effect_pool) {
        // Entries are 0 until the pools are created, and such entries must not move object 0.
        if (o > 0) {
            Object_Park(o);
        }
    }
}

void Spares_Park() {
    for (int16_t o : spare_pool) {
        if (o > 0) {
            Object_Park(o);
        }
    }
}

// Run this once the map's objects exist. The shadow pool has to be filled before the enemy loop,
// which draws from it.
void Object_Pools_Create() {
    player_object = parked_object();
    player_shadow = parked_object();
    fire_object = Create_Object(2, OBJECT_PARKED, OBJECT_PARKED, OBJECT_PARKED);
    for (int16_t &o : effect_pool) {
        o = static_cast<int16_t>(parked_object());
    }
    for (int16_t &o : shadow_pool) {
        o = static_cast<int16_t>(parked_object());
    }
    for (int16_t &o : spare_pool) {
        o = static_cast<int16_t>(parked_object());
    }
    enemies_left = 0;
    for (int i = 0; i <= object_count; i++) {
        WORLD_OBJECT *e = &objects[i];
        if (e->type < 60 || e->type > 99) {
            continue;
        }
        // When the pool runs out this stores -1, which Shadow_Place ignores, so the enemy simply
        // has no shadow.
        e->game_value[7] = static_cast<int16_t>(Shadow_Get());
        // Hundredths in 16 bits: 12.5 becomes 1250, and heights above 327.67 saturate at 32767.
        e->game_value[6] = Trunc16(e->y * 100);
        if (e->game_value[3] & 6) {
            enemies_left++;
        }
        // The flight phase runs from 0 to 3140; these start values are three quarters and one
        // quarter of it.
        e->game_value[5] = (e->game_value[3] & 1) ? 2355 : 785;
    }
    // -1 keeps a level without beatable enemies apart from one whose enemies have all been beaten,
    // where the count is 0.
    if (enemies_left == 0) {
        enemies_left = -1;
    }
}

int Shadow_Get() {
    for (int16_t o : shadow_pool) {
        if (o > 0 && objects[o].x == OBJECT_PARKED) {
            // Leaves the parked position at once, so the next call cannot hand out the same shadow
            // before Shadow_Place has run.
            Place_Object(o, SHADOW_TAKEN, SHADOW_TAKEN, SHADOW_TAKEN);
            return o;
        }
    }
    Show_Error("Not enough shadows for all objects!");
    return -1;
}

static int is_pool_shadow(int object) {
    for (int16_t o : shadow_pool) {
        if (o > 0 && o == object) {
            return 1;
        }
    }
    return 0;
}

void Shadow_Place(int object) {
    const WORLD_OBJECT *o = &objects[object];
    const int s = o->game_value[7];
    // An object whose shadow index came from its sprite or the map (not from
    // the pool) has no shadow: moving some other object would corrupt it.
    if (!is_pool_shadow(s)) {
        return;
    }
    WORLD_OBJECT *shadow = &objects[s];
    shadow->type = o->type;
    Init_Object_From_Sprite(s);
    shadow->light = 0;
    shadow->game_value[7] = NO_SHADOW;
    // The small depth offset keeps the shadow from lying at exactly the object's depth.
    Place_Object(s, o->x, Get_Floor_Height(o->x, o->z), o->z - 0.1);
    // The divisor grows with the floor's height above the hero: 15 above gives 5, so a height of
    // 60 becomes 12. The minimum of 3 also rules out division by zero or a negative height. As
    // each call divides, it relies on the sprite set-up above restoring the full height.
    float d = static_cast<float>((shadow->y - objects[player_object].y) / 3);
    if (d < 3) {
        d = 3;
    }
    shadow->height = Wrap16(shadow->height / Trunc32(d));
}

// The owner keeps the index, so do not place or free the shadow through it again: the pool may
// have given it to another object.
void Shadow_Free(int object) {
    const int s = objects[object].game_value[7];
    if (!is_pool_shadow(s)) {
        Show_Error("Cant destroy shadow number %i", s);
        return;
    }
    Object_Park(s);
}

void Effect_Spawn(int kind, int age_step, int amplitude, int rise, double x, double y, double z, int mode) {
    for (int16_t i : effect_pool) {
        if (i <= 0 || objects[i].x != OBJECT_PARKED) {
            continue;
        }
        WORLD_OBJECT *e = &objects[i];
        e->type = static_cast<int16_t>(EFFECT_TYPE_BASE + kind);
        Init_Object_From_Sprite(i);
        // A new x marks the object as in use; Place_Object follows at its first effect_step.
        e->x = x;
        e->y = y;
        e->z = z;
        e->game_value[FX_AGE] = 0;
        e->game_value[FX_AMPLITUDE] = Wrap16(amplitude);
        e->game_value[FX_BASE] = Trunc16(y);
        e->game_value[FX_RISE_SUM] = 0;
        e->game_value[FX_RISE] = Wrap16(rise);
        e->game_value[FX_AGE_STEP] = Wrap16(age_step);
        e->game_value[FX_MODE] = Wrap16(mode);
        return;
    }
}

// Later tests override earlier ones: ages 40 to 70 give 0, 30 to 39 and 71 to 105 give 1, 15 to 29
// and 106 to 130 give 2, the rest 3.
static uint8_t translucency_by_age(int age) {
    uint8_t t = 0;
    if (age > 70 || age < 40) {
        t = 1;
    }
    if (age > 105 || age < 30) {
        t = 2;
    }
    if (age > 130 || age < 15) {
        t = 3;
    }
    return t;
}

static void effect_step(int i) {
    WORLD_OBJECT *e = &objects[i];
    int16_t *v = e->game_value;
    // Grows along a sine from 0.3 of the amplitude to nearly all of it: amplitude 100 gives 30 at
    // age 0, 63 at age 50 and 99 at age 150.
    const int16_t size = Trunc16((0.3 + 0.7 * std::sin(v[FX_AGE] / 100.0)) * v[FX_AMPLITUDE]);
    e->placed_width = e->width;
    e->height = size;
    e->width = size;
    v[FX_AGE] = Wrap16(v[FX_AGE] + v[FX_AGE_STEP]);
    e->translucency = static_cast<uint8_t>(v[FX_MODE]);
    if (v[FX_MODE] == 0) {
        e->translucency = translucency_by_age(v[FX_AGE]);
    }
    if (v[FX_RISE] < 100) {
        // Rebuilt from the stored base each step, so the shift by half the changing height does
        // not add up. The rise sum is in hundredths.
        e->y = v[FX_RISE_SUM] / 100.0 + (v[FX_BASE] - e->height * 0.5);
        v[FX_RISE_SUM] = Wrap16(v[FX_RISE_SUM] + v[FX_RISE]);
    } else {
        // A rise of 500 adds 0.1 to the depth each step.
        e->z += v[FX_RISE] / 5000.0;
        e->height = Wrap16(e->width / 2);
    }
    // With an age step of 3 the object is parked on its 51st step, at age 153. A step of 0 would
    // never get here. The return matters, since Place_Object below would bring the object back.
    if (v[FX_AGE] > EFFECT_MAX_AGE) {
        Object_Park(i);
        return;
    }
    Place_Object(i, e->x, e->y, e->z);
}

void Effects_Update() {
    for (int16_t i : effect_pool) {
        if (i > 0 && objects[i].x != OBJECT_PARKED) {
            effect_step(i);
        }
    }
}
