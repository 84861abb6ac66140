// Text forms of the player's records for the developer tools and the tests:
// a disassembly of event byte-code and the run-time trace of a song.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/jx_mod.h"

// One line per event: "row R: [124] [125] cmd C key K value V params a b ..."
// ("skip N bytes" for bytes past a cut-short event).
std::string jx_mod_disassemble(const uint8_t *code, uint32_t length);

// Reads a whole file with the C library (the tools' road; the game's goes
// through the file layer); false when it cannot be read.
bool jx_mod_read_file(const char *path, std::vector<uint8_t> *bytes);

// Plays `song` without a mixer from order 0 row 0 until it first ends or
// `max_seconds` have passed; `on_row` (may be null) is called at every new
// row with the time in seconds. Returns the end time in seconds, or -1 when
// the song did not end in time. The player must be initialised.
double jx_mod_trace(JX_MOD_SONG *song, double max_seconds,
                    void (*on_row)(void *user, double seconds, uint32_t order, uint32_t pattern, uint32_t row),
                    void *user);
