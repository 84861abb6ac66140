// The game program's string table.
#include "game/game_resources.h"

#include <cstring>

namespace {

// Looks a string up by id in a small constant table and copies it, cut to fit, into the caller's
// buffer.
struct RESOURCE_STRING {
    int id;
    const char *text;
};

const RESOURCE_STRING k_strings[] = {
    {STRING_PACK_NAME, "resource.dat"},
};

}  // namespace

int Load_Resource_String(int id, char *out, size_t size) {
    if (out == nullptr || size == 0) return 0;
    for (const RESOURCE_STRING &s : k_strings) {
        if (s.id != id) continue;
        size_t n = std::strlen(s.text);
        // Leaves room for the terminator: size 5 yields "reso" and returns 4, the cut length.
        if (n > size - 1) n = size - 1;
        std::memcpy(out, s.text, n);
        out[n] = '\0';
        return static_cast<int>(n);
    }
    out[0] = '\0';
    return 0;
}
