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
// Moves the object to (x, y, z), leaving the cells of its old place and
// entering those of the new one.
void Place_Object(int object, double x, double y, double z);
// Empties every cell list, then places each object from first to
// object_count at its own position (cell_column reset, placed_width = width).
void Place_All_Objects(int first);
