// World animation and floor height.
//
// Once per logic step the game advances, in this order, the animated bitmaps
// and sprite bitmaps (Animate_Bitmaps), the moving cells (Animate_Moving_Cells)
// and the path objects (Animate_Objects), each with the time value t = 3 x the
// step speed; a time unit is a third of a logic step at speed 1, the unit of
// every delay and step count of the definition file. Get_Floor_Height answers
// the rules' most frequent question: the floor height under a point.
//
// All state lives in the level tables of world.h; these routines only change
// it in place and never read or write outside the tables (frame, target and
// owner indices that a damaged table holds are ignored).
#pragma once

inline constexpr double FLOOR_NONE = -9999.0;  // outside the world or over an empty cell

// Advances every active animation by t: when its frame's time runs out (goes
// below 0, landing on 0 waits) it moves to the next frame, counting loops at
// the end (or, ping-pong, at the return to its start) and telling the owning
// object's loops_left; the frame's picture goes to the animation's target.
void Animate_Bitmaps(double t);
// Moves every moving cell by speed x t / 10 toward the altitude of its frame;
// at an altitude it rests for the frame's delay, then heads for the next.
void Animate_Moving_Cells(double t);
// Moves every path object by its leg's step x t; at the end of a leg it is
// placed exactly on the next waypoint and rests for the leg's delay.
void Animate_Objects(double t);
// The floor height at (x, z): the cell's floor, following a slope along z
// (corners 0 and 1 differ) or else along x (corners 0 and 2) in whole-unit
// steps; FLOOR_NONE outside the world or over tile 0.
double Get_Floor_Height(double x, double z);
