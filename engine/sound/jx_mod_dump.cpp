/*
 * Turns a module's packed row code into readable text, loads a file into a byte vector, and plays
 * a song tick by tick to time it. The first two work only on their arguments. The trace drives the
 * shared player state through the jx_mod calls: select, start, reset, set, then tick and status in
 * turn, so other playback should not be using that state meanwhile.
 */
#include "engine/sound/jx_mod_dump.h"

#include <cstdio>

std::string jx_mod_disassemble(const uint8_t *code, uint32_t length) {
    std::string out;
    uint32_t pos = 0, row = 0;
    char line[160];
    while (pos < length) {
        // Each entry opens with a row delta, so deltas 2 then 3 print as rows 2 and 5.
        row += code[pos++];
        std::string prefixes;
        // Bit 7 is ignored here: 17 and 145 both count as prefixes, though the full byte is
        // printed.
        while (pos < length && (((code[pos] & 127) >= 16 && (code[pos] & 127) < 32) || (code[pos] & 127) >= 123)) {
            std::snprintf(line, sizeof line, "[%u] ", code[pos]);
            prefixes += line;
            pos++;
        }
        // The prefix loop stops at length at the latest, so this subtraction cannot wrap.
        if (length - pos < 3) {
            std::snprintf(line, sizeof line, "row %u: %sskip %u bytes\n", row, prefixes.c_str(), length - pos);
            out += line;
            break;
        }
        const uint8_t *p = code + pos;
        const uint32_t count = jx_mod_param_count(p);
        std::snprintf(line, sizeof line, "row %u: %scmd %u key %u value %u", row, prefixes.c_str(), p[0] & 127,
                      p[1] & 127, p[2]);
        out += line;
        pos += 3;
        if (count) {
            out += " params";
            for (uint32_t i = 0; i < count && pos < length; i++) {
                std::snprintf(line, sizeof line, " %u", code[pos++]);
                out += line;
            }
        }
        out += "\n";
    }
    return out;
}

bool jx_mod_read_file(const char *path, std::vector<uint8_t> *bytes) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    // fread returns 0 at end of file and on error alike; on an error the vector keeps what was
    // read so far.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

double jx_mod_trace(JX_MOD_SONG *song, double max_seconds, void (*on_row)(void *, double, uint32_t, uint32_t, uint32_t),
                    void *user) {
    jx_mod_song_select(0, song);
    if (jx_mod_song_start(0) != 0) return -1;
    jx_mod_song_reset();
    jx_mod_set(0xFFFFFFFFu, 44100, 0xFF, JX_MOD_RUNNING, 0, 0, 256, 128);
    // Time in tick-period units: one player tick lasts period / 1.44e9 s.
    uint64_t elapsed = 0;
    // A tick_period of 28800000 gives 0.02 s.
    const double unit = 1.0 / 1440000000.0;
    JX_MOD_STATUS st;
    jx_mod_status(&st);
    uint32_t order = st.order, row = st.row;
    if (on_row) on_row(user, 0.0, st.order, st.pattern, st.row);
    // Stays -1 if max_seconds runs out first, the same result as a failed start.
    double end = -1;
    while (elapsed * unit < max_seconds) {
        jx_mod_status(&st);
        if (!(st.run_state & JX_MOD_RUNNING)) {
            // Nothing playable: the song is over before it starts.
            end = elapsed * unit;
            break;
        }
        // A tick lasts until the next one: its length is the period that its
        // events leave (a tempo set on a row already times the row's first tick).
        jx_mod_tick();
        jx_mod_status(&st);
        elapsed += st.tick_period;
        if (st.run_state & JX_MOD_ENDED) {
            end = elapsed * unit;
            break;
        }
        if (!(st.run_state & JX_MOD_RUNNING)) {
            end = elapsed * unit;
            break;
        }
        // Compared with the previous tick, so a row lasting several ticks is reported once.
        if (on_row && (st.order != order || st.row != row)) on_row(user, elapsed * unit, st.order, st.pattern, st.row);
        order = st.order;
        row = st.row;
    }
    jx_mod_song_stop(0);
    jx_mod_song_select(0, nullptr);
    return end;
}
