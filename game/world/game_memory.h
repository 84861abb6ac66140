// The game's memory helpers over the engine's tracked heap, shared by its
// loaders and tables.
#pragma once
#include <cstdint>

// A zero-filled tracked block named debug_name; NULL after reporting "Can't
// allocate more memory".
void *Mem_Alloc(uint32_t size, const char *debug_name);
// The same block without the zero fill, for a block that is written whole
// before anything reads it (the fill would be wasted work).
void *Mem_Alloc_Uncleared(uint32_t size, const char *debug_name);
// Releases a block; a NULL block reports "Trying to free a NULL pointer".
void Mem_Free(void *block);
