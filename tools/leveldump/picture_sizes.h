// Picture sizes from file headers (PNG, PCX, TGA), for tools that load a
// level without making textures.
#pragma once
#include <cstdint>

// Reads the width and height of the picture named `name` (the engine's "\"
// form, looked up like every game file) from its header; 1, or 0 when the
// file cannot be opened or its header is not one of the three formats.
int picture_size(const char *name, int32_t *width, int32_t *height);
