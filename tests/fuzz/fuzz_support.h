// What every libFuzzer target of this folder shares: a private temporary
// folder (an absolute path, removed at exit) that the engine's U3 folder
// points at, so that bare names are read and written there and no target ever
// changes the current folder; the engine core started once; every message
// swallowed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Starts the engine core and the file layer once (later calls do nothing);
// false when the folder could not be made.
bool jx_fuzz_ready();
// The private folder, in the operating system's form ("/...").
const std::string &jx_fuzz_folder();
// Writes `size` bytes as the file `bare_name` in the private folder; true when
// written whole.
bool jx_fuzz_write(const char *bare_name, const uint8_t *data, size_t size);
