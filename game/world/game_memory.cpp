// The game's memory helpers: tracked heap blocks with debug names, and the
// game's reports when they fail.
#include "game/world/game_memory.h"

#include <cstring>

#include "engine/core/jx_mem.h"
#include "game/world/game_errors.h"

void *Mem_Alloc_Uncleared(uint32_t size, const char *debug_name) {
    void *block = jx_mem_malloc(size);
    if (block == nullptr) {
        Show_Error("Can't allocate more memory");
        return nullptr;
    }
    jx_mem_name(block, debug_name);
    return block;
}

void *Mem_Alloc(uint32_t size, const char *debug_name) {
    void *block = Mem_Alloc_Uncleared(size, debug_name);
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return block;
}

void Mem_Free(void *block) {
    if (block == nullptr) {
        Show_Error("Trying to free a NULL pointer");
        return;
    }
    jx_mem_free(block);
}
