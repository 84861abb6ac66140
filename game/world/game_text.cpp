// The game's text-file helpers.
#include "game/world/game_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"
#include "game/world/game_errors.h"

// Reads a block at a time and sets the file back to just after the line end,
// so that the next read of any kind starts where the line ended (as if the
// line had been read byte by byte).
int Read_Line(JX_FILE *file, char *buffer, int capacity)
{
    const int limit = std::max(0, std::min(capacity - 1, READ_LINE_MAX));
    uint8_t chunk[256];
    int kept = 0;
    int ended = 0;
    while (!ended) {
        const size_t got = jx_io_fread(chunk, 1, sizeof chunk, file);
        if (got == 0) {
            break;
        }
        size_t i = 0;
        while (i < got) {
            const uint8_t c = chunk[i++];
            if (c == '\r' || c == '\n') {
                // CR LF is one line end; a CR alone or a LF alone ends the
                // line too, and the byte after it belongs to the next line.
                if (c == '\r') {
                    if (i < got) {
                        i += chunk[i] == '\n';
                    } else {
                        const int next = jx_io_fgetc(file);
                        if (next != '\n' && next != -1) {
                            jx_io_fseek(file, -1, SEEK_CUR);
                        }
                    }
                }
                ended = 1;
                break;
            }
            if (c < 32) {
                continue;
            }
            if (kept >= limit) {
                Show_Error("ERROR : Line is too long! ( maximun %d )", limit);
                Game_End_Program();
            }
            buffer[kept++] = static_cast<char>(c);
        }
        if (ended && i < got) {
            jx_io_fseek(file, -static_cast<int64_t>(got - i), SEEK_CUR);
        }
    }
    if (capacity > 0) {
        buffer[kept] = '\0';
    }
    return (!ended && kept == 0) ? 1 : 0;
}

void Str_Upper(char *text)
{
    for (; *text != '\0'; text++) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

void *Mem_Alloc(uint32_t size, const char *debug_name)
{
    void *block = jx_mem_malloc(size);
    if (block == nullptr) {
        Show_Error("Can't allocate more memory");
        return nullptr;
    }
    std::memset(block, 0, size);
    jx_mem_name(block, debug_name);
    return block;
}

void Mem_Free(void *block)
{
    if (block == nullptr) {
        Show_Error("Trying to free a NULL pointer");
        return;
    }
    jx_mem_free(block);
}
