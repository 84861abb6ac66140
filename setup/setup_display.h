// What Vistrane asks of the display: the mode list, the 4:3 viewport of a
// mode, and the OpenGL check. The system is reached through two small tables
// (the real ones on SDL2 in setup_sdl.cpp; tests pass fakes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SETUP_DESC;

struct SETUP_MODE {
    uint32_t width, height;
    int16_t bpp;       // Windows numbering: 32 for 4-byte formats, 24, 16, 15, 8
    uint32_t refresh;  // Hz, 0 when unknown
    uint32_t flags;    // always 0 on Linux
};

struct SETUP_MODE_SOURCE {
    int (*desktop)(SETUP_MODE *out);             // 1 with the current desktop mode
    int (*get)(int32_t index, SETUP_MODE *out);  // 1 while index names a mode
};

// Bits per pixel in Windows numbering of an SDL pixel format (the rule the
// game's mode list follows too): 32 for every 4-byte format, 24 for packed
// 3-byte, 15 for the 5-5-5 formats, 16 for the other 2-byte ones, 8 for
// indexed, 0 for an unknown format.
int16_t setup_bpp_of(uint32_t sdl_format);

// The modes at or above the description's minimums, without repeats of a
// width, height and depth, in the system's order. *current is the index of
// the desktop mode (the minimums when the desktop is unknown), else 0, and -1
// when the list is empty.
void setup_modes_build(const SETUP_MODE_SOURCE *source, const SETUP_DESC &desc, std::vector<SETUP_MODE> *modes,
                       int *current);
// "W x H x D", as the resolution list shows a mode.
std::string setup_mode_label(const SETUP_MODE &mode);

// The 4:3 picture centred in a mode, computed in 32-bit floats as the game
// computes it.
struct SETUP_VIEWPORT {
    int16_t x, y, width, height;
};
SETUP_VIEWPORT setup_viewport(uint32_t width, uint32_t height);

// What an OpenGL probe found.
struct SETUP_GL_INFO {
    bool loaded;   // the OpenGL library could be loaded
    bool context;  // a compatibility context was made current
    std::string renderer, extensions;
};
struct SETUP_GL_PROBE {
    void (*probe)(SETUP_GL_INFO *out);
};

// Outcome of the check, and the warning beside it.
enum SETUP_GL_RESULT { SETUP_GL_PASS, SETUP_GL_NO_LIBRARY, SETUP_GL_NO_VERTEX_ARRAY };
struct SETUP_GL_VERDICT {
    SETUP_GL_RESULT result;
    bool generic_warning;  // the renderer is a software one
};

// The blank-separated word appears in the list exactly.
bool setup_gl_has_word(const std::string &list, const char *word);
// A software renderer: "Generic", or Mesa's llvmpipe, softpipe or swrast.
bool setup_gl_is_generic(const std::string &renderer);
SETUP_GL_VERDICT setup_gl_decide(const SETUP_GL_INFO &info, bool requires_vertex_array);

// The real tables, on SDL2's video subsystem (which the caller starts). The
// probe loads the OpenGL library (SDL_OPENGL_LIBRARY names another one) and
// makes a compatibility context on a hidden window: RGBA 8-8-8, depth 16,
// double buffer.
const SETUP_MODE_SOURCE *setup_sdl_modes();
const SETUP_GL_PROBE *setup_sdl_gl_probe();
