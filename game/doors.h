// Tiles with behaviour of their own: doors, elevators, water and lava.
//
// Doors (tiles 140..144) sink (types 0..2) or rise (3, 4) by 40 units once
// key 20 + type has been eaten; elevators (130..134 rise first, 135..139
// sink first) travel 40 units, wait 100 steps at each end and go back for as
// long as the level runs; lava and water (175..179) throw up bubbles. A door
// or elevator moves its cell by changing all eight corner heights, so what
// stands on it rides along. The init operations scan the loaded level; the
// game step calls the four updates once per step, in the order
// Water_Animate, Lava_Bubbles, Doors_Update, Elevators_Update.
#pragma once
#include <cstdint>

inline constexpr int DOOR_TYPES = 5;
inline constexpr int DOORS_PER_TYPE = 6;
inline constexpr int ELEVATORS_MAX = 20;
inline constexpr int DOOR_TRAVEL = 40;
inline constexpr int ELEVATOR_TRAVEL = 40;
inline constexpr float ELEVATOR_WAIT = 100.0f;

struct ELEVATOR {
    float wait;      // steps still to wait at an end
    int32_t target;  // the first floor corner's height to reach next
    int32_t cell;    // index of its cell
    float speed;     // height units per step (taken as an integer)
};

extern uint8_t door_counts[DOOR_TYPES];
extern int32_t door_cells[DOOR_TYPES][DOORS_PER_TYPE];
extern int16_t door_targets[DOOR_TYPES][DOORS_PER_TYPE];
extern double door_time[DOOR_TYPES];
extern ELEVATOR elevators[ELEVATORS_MAX];
extern int32_t elevator_count;
extern double water_phase_a, water_phase_b, water_offset;

// Records the level's doors and clears keys_held; more than 6 of a type is
// reported ("TOO MUCH DOORS OF TILE %i") and the extra cells left out.
void Doors_Init();
// Records the level's elevators; more than 20 is reported and left out.
void Elevators_Init();
// A new level may report missing water bitmaps once again.
void Water_Init();
void Doors_Update();
void Elevators_Update();
// Advances the water phases by speed and rotates each row of the bitmap
// "water_bitmap" from "water_original" in the tile buffer. A missing bitmap
// is reported once per level; a bitmap whose rows lie outside the tile
// buffer is left alone.
void Water_Animate(float speed);
// About one bubble per 200 steps per lava or water cell, at a place inside
// the cell that keeps off its edges toward other ground.
void Lava_Bubbles();
