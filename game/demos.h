// Attract mode: recorded demos and background shows in the order of
// "data\demos.txt", the game's random numbers, the lost life and the menu
// key, and the front end's state at start.
//
// demos.txt: text lines; every line whose first character is "#", "$" or "@"
// is one entry, counted from 0 in file order; other lines are ignored.
//   #FILE        a recorded demo, the demo file named
//   $NNN?FILE    a background show of NNN ticks (three digits, one separator)
//                of the level whose .def and .map are FILE up to its first "."
//   @            an entry that shows nothing (so is a "$" with no file name)
// Demo_Init takes the entries in turn and starts over after the last one; a
// list with no "#" or "$" entry is reported once ("There should be at least 1
// demo is demos.dat!") instead of being scanned for ever.
//
// Demo file (little-endian): int32 level (1..level_count-1), int32 S
// (0..20000) movement bytes, int32 R (0..10000) random values, the S bytes
// (bits: game_state.h's MOVE_*), then R int32 values in the order they were
// drawn. A file that breaks a bound or is shorter than its counts is refused
// ("Cant open demo file ...") and nothing of it is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr const char *DEMO_LIST_FILE = "data\\demos.txt";
inline constexpr const char *DEMO_MUSIC = "snd\\demos.s3m";
inline constexpr int DEMO_NAME_SIZE = 1000;

extern int32_t demo_index;           // the entry to use next
extern uint8_t fly_by_level_loaded;  // a background show's level is loaded
extern uint8_t fly_by_background;    // the current level was loaded for a show

// The list Demo_Init reads (tests and tools point it elsewhere); NULL:
// DEMO_LIST_FILE.
void Demo_Set_List(const char *list_file);
// Starts the next attract-mode entry.
void Demo_Init();
// Reads a demo file into level_number, the movement and random tables, their
// counts; 1, or 0 after the report (the tables untouched).
int Demo_Read_File(const char *name);
// A demo file's bytes.
std::vector<uint8_t> Demo_File_Bytes(int32_t level, const std::vector<uint8_t> &moves,
                                     const std::vector<int32_t> &rands);

// The front end at program start: attract mode, the menu closed.
void Game_State_Reset();
// Once per frame after the present: the input cooldown runs down.
void Cooldown_Update(float dt);
// Once per frame after Cooldown_Update: a lost life (in attract mode the last
// one ends the demo), the cooldown once more outside the menu, any key as
// Esc in attract mode, Esc opening the menu.
void Life_And_Menu_Update(float dt);
