// World objects: making an object from its sprite and entering objects into
// the cell lists that the renderer walks.
//
// An object enters the lists of the cells of its row cell_row from column
// cell_column to cell_column + placed_width / cell_size + 1 (integer
// division); a full list (CELL_OBJECT_MAX) does not get it; an object outside
// the world is in no list.
#pragma once
#include <cstdint>

// Copies sprite_bitmap, height, width, translucency and the eight game values
// from the sprite definition of the object's type. An undefined sprite (or a
// type outside the table) is reported ("Sprite %d is NOT defined! ...") and
// ends the program.
void Init_Object_From_Sprite(int object);
// Init_Object_From_Sprite of objects first..last in order, in one loop (the
// loader makes every object of a map).
void Init_Objects_From_Sprites(int first, int last);
// Moves the object to (x, y, z), leaving the cells of its old place and
// entering those of the new one.
void Place_Object(int object, double x, double y, double z);
// Empties every cell list, then places each object from first to
// object_count at its own position (cell_column reset, placed_width = width).
void Place_All_Objects(int first);

// Makes a new object of the sprite at (x, y, z): object_count + 1, filled from
// its sprite, full light, in no list until it is placed there. Past
// OBJECT_CREATE_LIMIT it reports "I cant create more objects" and ends the
// program.
int Create_Object(int sprite, double x, double y, double z);
// Copies only sprite_bitmap, height and width from the definition of the
// object's (new) type; an undefined one is reported and copied anyway (a type
// outside the table copies nothing).
void Object_Sprite_Size(int object);
// Gives the object a private running copy of an animation, starting on
// start_frame (taken modulo the frame count) and running `loops` times (-1:
// for ever). The first call takes a sprite-bitmap slot and an animation slot
// for the object for good; later ones reuse them. Running out of slots is
// reported and ends the program.
void asign_animation_to_object(int object, int animation, int loops, int start_frame);
