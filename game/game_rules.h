// The game's rules: one fixed 10 ms logic step and the operations it uses.
//
// Game_Step advances the level's animations, doors, elevators, water and
// lava, moves the hero by the key array (or by the demo's recorded input in
// attract mode), moves every enemy and stunned enemy, handles eating, fire,
// stomping, burning, deaths in water and lava, the score with its extra
// lives, the glide into a level, the flight out of it, the death sequence and
// the end of the game.
//
// The hero, the enemies and the stunned enemies move in one slanted plane
// through the centre of the start tile (start_point = x0, y0, z0): a height h
// lies at depth z = (y0 - h) + z0. Game values by kind of object (value n is
// game_value[n - 1]):
//
//   value  hero (sprite 1)        enemy (60..99)            stunned (50..59)
//   1      vx: x += vx / 1000     speed: x += v / 100       vx
//   2      vy: z -= vy / 2000     > 0 flier's phase step;   vy
//                                 < 0 walker turning at
//                                 ledges; 0 walker
//   3      facing 0 left 1 right  hit margin, % of height   facing
//   4      contact: 0 air,        flags: 1 starts low,      contact
//          1 ground, 2 skidding   2 stompable, 4 burnable
//   5      walk/flap phase 0..1999  points                  phase
//   6      thrust steps left      flight phase 0..3140      age: -1, then -1 a step
//   7      -                      base height x 100         points for eating it
//   8      its shadow             its shadow                its shadow
//
// The step is deterministic: the same level, input and random values give
// the same state on every run.
#pragma once
#include <cstdint>

inline constexpr int SOUND_GAME_START = 1, SOUND_WIN_LEVEL = 2, SOUND_GAME_OVER = 6, SOUND_EXTRA_LIFE = 9,
                     SOUND_PLAYER_DIES = 10, SOUND_EAT_KEY = 11, SOUND_EAT_GEM = 12, SOUND_HIT_ENEMY = 13,
                     SOUND_BURN_ENEMY = 14, SOUND_FIRE = 15, SOUND_WINGS = 16, SOUND_STOPPING = 17, SOUND_WALKING = 18;
inline constexpr int FIRE_STEPS = 60;
inline constexpr int FIRE_COOLDOWN = -150;
inline constexpr int THRUST_STEPS = 15;
inline constexpr int SPEED_LIMIT = 500;
inline constexpr float ENDING_STEPS = 3000.0f;
inline constexpr int PAUSE_COOLDOWN = 75;

// One logic step.
void Game_Step();
// Puts the hero on the start tile of the loaded level and starts the entry
// glide. The start tile (190..199) must be unique; a second one or none is
// reported.
void Player_Start();
// Starts the death sequence; nothing while dying or invulnerable.
void Player_Die();
// Gives the object the animation of that name (reported when none bears it).
void Object_Set_Animation(int object, const char *name, int loops, int start_frame);
// True outside the world, over tile 0, or over a tile without floor bitmap.
bool Tile_Is_Solid(float x, float z);
// One step of movement, thrust, gravity and collision for the hero or a
// stunned enemy.
void Object_Physics(int object, int16_t friction, bool with_sounds);
// The height on the movement plane at depth z, and the depth of height y.
double Plane_Height(double z);
double Plane_Depth(double y);
// True when the cell under (x, z) is water or lava (175..179) whose first
// floor corner lies within 5 of height y: what lands there dies.
bool Liquid_Under(double x, double z, double y);
// The hero and its shadow show the named animation.
void Hero_Animation(const char *name, int loops, int start_frame);
// Adds the points and shows the pop-up whose sprite (180..189) carries them.
void Score_Add(int32_t points, float x, float y, float z);

// What the game adds to a freshly loaded level: the pools, the doors, the
// elevators (the level loading's step after the map).
void Level_Rules_Init();
// The rules' part of starting the loaded level: effects parked, the leave
// sequence off, the view tilt reset, the hero on its start.
void Level_Rules_Start();
// The lost life, once per frame before the menu update: a life less; game
// over (paused, game_over_timer 150) when none is left, else the hero back on
// its start.
void Life_Lost_Update();

// Parts of the step, for the step itself and its tests.
void Object_Eat_Test(int object);
void Enemy_Step(int object);
void Stunned_Step(int object);
