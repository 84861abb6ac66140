// The game's object pools, shadows and effect objects.
//
// When a level is loaded Object_Pools_Create appends the game's own objects
// behind the map's: the hero, its shadow and the fire hit box, 30 effect
// objects (score pop-ups, splashes, lava bubbles), 30 shadows for the
// enemies and 40 spares. A pool object is parked at (9999, 9999, 9999) when
// free; a shadow taken from its pool waits at (9998, 9998, 9998) until its
// first placement.
#pragma once
#include <cstdint>

inline constexpr double OBJECT_PARKED = 9999.0;
inline constexpr double SHADOW_TAKEN = 9998.0;
inline constexpr int EFFECT_POOL_SIZE = 30;
inline constexpr int SHADOW_POOL_SIZE = 30;
inline constexpr int SPARE_POOL_SIZE = 40;
inline constexpr int16_t NO_SHADOW = -1;      // game_value[7] of a shadow object
inline constexpr int EFFECT_TYPE_BASE = 170;  // an effect of kind k has type 170 + k
inline constexpr int EFFECT_MAX_AGE = 150;

extern int16_t effect_pool[EFFECT_POOL_SIZE];
extern int16_t shadow_pool[SHADOW_POOL_SIZE];
extern int16_t spare_pool[SPARE_POOL_SIZE];

// Creates the pools behind the map's objects, gives every enemy (types 60 to
// 99) its shadow, base height and start phase, and counts the enemies that
// can be defeated into enemies_left (-1 when none can).
void Object_Pools_Create();
// Parks the object at (9999, 9999, 9999).
void Object_Park(int object);
void Effects_Park();
void Spares_Park();

// A free shadow, now taken; -1 (reported) when none is free.
int Shadow_Get();
// Puts the object's shadow (game_value[7]) on the floor under it: the same
// sprite, dark, a third as high (flatter when its floor is far above the
// hero). Does nothing when game_value[7] is not a shadow of the pool.
void Shadow_Place(int object);
// Parks the object's shadow; an index that is not a shadow of the pool is
// reported and left alone.
void Shadow_Free(int object);

// Starts an effect object of type 170 + kind at (x, y, z); nothing when all
// 30 are in use. Mode 0 fades by age, 1..3 is a fixed translucency; a rise
// below 100 lifts it by rise / 100 a step, 100 or more moves it away.
void Effect_Spawn(int kind, int age_step, int amplitude, int rise, double x, double y, double z, int mode);
// One step of every effect object in use; an effect older than 150 is freed.
void Effects_Update();

// Plays the game's sound effect n (1..18).
void World_Play_Sound(int n);
