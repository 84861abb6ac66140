// Level files: loading and freeing a level.
//
// A level comes from two files: the text definition file ("level\vandrel.def")
// that names every picture, animation, tile, sprite, moving cell and path
// object, and a binary map file ("level\level%d.map", layout in world.h) with
// the objects and the grid. Load_Level fills the tables of world.h from both,
// makes a texture for every picture through the installed picture loader
// (level_pictures.h), appends the path objects and enters every object into
// the cell lists. The definition file's line kinds, token rules and the
// error table are described in doc/levels.md.
//
// Errors are reported with Show_Error (game_errors.h). After the errors that
// end loading (bad or duplicate names, wrong numbers, missing values, full
// tables, a damaged map) the program ends at once through Game_End_Program;
// after the others (a scale below 100, a value past a capacity that is then
// dropped) loading goes on. A file can make the game refuse it, but never
// overrun a table or divide by zero.
#pragma once
#include <cstdint>

// Line buffer of the loader and the longest definition-file line it takes.
inline constexpr int LEVEL_LINE_BUFFER = 11000;
inline constexpr int LEVEL_LINE_MAX = 9999;
// Tallest wall bitmap ("@f"): a band of the tile buffer is 256 x 256 at most,
// as floor sizes ("@d") and wall widths ("@e") are.
inline constexpr int LEVEL_WALL_HEIGHT_MAX = 256;

// Loads a level; assumes the previous one was freed. map_name may be NULL (no
// map: no objects, every cell cleared); a map that cannot be opened counts as
// none. With add_path_objects set (the game always sets it) every path object
// becomes an object. 0 when loaded, 1 when the definition file cannot be
// opened (nothing stays allocated).
uint8_t Load_Level(const char *definition_name, const char *map_name, int add_path_objects);
// Releases the level: cell tables, textures, background, then every other
// table; each pointer becomes NULL, absent tables are skipped. Counts stay.
// Also closes the files and frees the buffers of a load that a fatal error
// cut short, for callers whose exit routine does not end the process.
void Free_Level();
// Resets the world after allocation: every animation running for ever with
// no owner, every cell cleared (all 0, light 15) with an empty cell list,
// every object without private animation slots.
void Clear_World();
// 1 while Load_Level holds the definition file open (for tests of the
// "closes" effect of its error table).
int Load_Level_Definition_Open();
