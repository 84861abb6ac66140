// The game's text-file helpers.
#include "game/world/game_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "game/world/game_errors.h"

// The line rules, over any byte source: next() gives a byte 0..255 or -1 at
// the end; unread() steps back over the byte that next() just gave.
template <typename NEXT, typename UNREAD>
static int read_line_with(NEXT next, UNREAD unread, char *buffer, int capacity) {
    const int limit = std::max(0, std::min(capacity - 1, READ_LINE_MAX));
    int kept = 0;
    int c;
    while ((c = next()) != -1) {
        if (c == '\r') {
            // CR LF is one line end; a CR alone ends the line too, and the
            // byte after it belongs to the next line.
            if (const int after = next(); after != '\n' && after != -1) {
                unread();
            }
            break;
        }
        if (c == '\n') {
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
    if (capacity > 0) {
        buffer[kept] = '\0';
    }
    return (c == -1 && kept == 0) ? 1 : 0;
}

int Read_Line(JX_FILE *file, char *buffer, int capacity) {
    return read_line_with([file] { return jx_io_fgetc(file); }, [file] { jx_io_fseek(file, -1, SEEK_CUR); }, buffer,
                          capacity);
}

// Eight bytes a step on a little-endian machine: a byte below 32 sets the
// high bit of its place in (w - 0x20..20) & ~w & 0x80..80, and no place
// below the first such byte gets one, so the lowest set bit finds it.
size_t Text_Run_Length(const char *text, size_t size) {
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101u;
        for (; n + 8 <= size; n += 8) {
            uint64_t w;
            std::memcpy(&w, text + n, 8);
            const uint64_t below = (w - 32 * ones) & ~w & (128 * ones);
            if (below != 0) {
                return n + static_cast<size_t>(std::countr_zero(below)) / 8;
            }
        }
    }
    while (n < size && static_cast<uint8_t>(text[n]) >= 32) {
        n++;
    }
    return n;
}

[[noreturn]] static void line_too_long(int limit) {
    Show_Error("ERROR : Line is too long! ( maximun %d )", limit);
    Game_End_Program();
}

// The rules of read_line_with, a run at a time: the bytes of 32 and above
// between two control bytes are found by Text_Run_Length and copied at once
// (the level loader splits every definition file this way).
int Read_Line_From_Memory(const char *text, size_t size, size_t *position, char *buffer, int capacity) {
    const size_t limit = static_cast<size_t>(std::max(0, std::min(capacity - 1, READ_LINE_MAX)));
    size_t at = *position, kept = 0;
    int line_end = 0;
    while (at < size) {
        const size_t run = at + Text_Run_Length(text + at, size - at);
        if (run - at > limit - kept) {
            if (limit > kept) {
                std::memcpy(buffer + kept, text + at, limit - kept);  // as kept byte by byte up to the limit
            }
            *position = at + (limit - kept) + 1;
            line_too_long(static_cast<int>(limit));
        }
        if (run > at) {
            std::memcpy(buffer + kept, text + at, run - at);
        }
        kept += run - at;
        at = run;
        if (at == size) {
            break;
        }
        const char c = text[at++];
        if (c == '\r' || c == '\n') {
            // CR LF is one line end; a CR alone ends the line too.
            at += c == '\r' && at < size && text[at] == '\n';
            line_end = 1;
            break;
        }
        // Any other byte below 32 is dropped.
    }
    if (capacity > 0) {
        buffer[kept] = '\0';
    }
    *position = at;
    return (!line_end && kept == 0) ? 1 : 0;
}

void Read_File_Bytes(JX_FILE *file, std::string *text) {
    text->clear();
    char chunk[16384];
    size_t got;
    while ((got = jx_io_fread(chunk, 1, sizeof chunk, file)) > 0) {
        text->append(chunk, got);
        if (got < sizeof chunk) {
            break;  // a short read is the end (or an error): asking again is one more system call
        }
    }
}

void Str_Upper(char *text) {
    for (; *text != '\0'; text++) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}
