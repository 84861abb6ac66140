// The display modes and the OpenGL probe on SDL2.
#include <SDL.h>

#include "setup/setup_display.h"

namespace {

// glGetString and its names, taken at run time from the loaded library.
constexpr unsigned kGlRenderer = 0x1F01;
constexpr unsigned kGlExtensions = 0x1F03;
using GET_STRING = const unsigned char *(*)(unsigned name);

SETUP_MODE mode_of(const SDL_DisplayMode &m) {
    return SETUP_MODE{static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), setup_bpp_of(m.format),
                      static_cast<uint32_t>(m.refresh_rate), 0};
}

int sdl_desktop(SETUP_MODE *out) {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
    *out = mode_of(m);
    return 1;
}

int sdl_get(int32_t index, SETUP_MODE *out) {
    SDL_DisplayMode m;
    // SDL_GetNumDisplayModes gives a negative number on error, so 0 >= -1 already ends the test
    // and no mode is asked for.
    if (index < 0 || index >= SDL_GetNumDisplayModes(0) || SDL_GetDisplayMode(0, index, &m) != 0) return 0;
    *out = mode_of(m);
    return 1;
}

std::string gl_text(GET_STRING get, unsigned name) {
    // Either the function or its result may be null; both become an empty text, as a std::string
    // must not be built from null.
    const unsigned char *s = get ? get(name) : nullptr;
    return s ? reinterpret_cast<const char *>(s) : "";
}

void sdl_probe(SETUP_GL_INFO *out) {
    *out = SETUP_GL_INFO{};
    if (SDL_GL_LoadLibrary(nullptr) != 0) return;
    out->loaded = true;
    // Attributes must be set before the window is made, since SDL chooses the window's pixel
    // format from them; the sizes are minimums.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A core profile lists no GL_EXT_vertex_array.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window *window = SDL_CreateWindow("Vistrane OpenGL check", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16,
                                          16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    // glGetString needs a current context. On failure out keeps loaded true and context false, and
    // the clean-up below still runs.
    if (context && SDL_GL_MakeCurrent(window, context) == 0) {
        out->context = true;
        GET_STRING get = reinterpret_cast<GET_STRING>(SDL_GL_GetProcAddress("glGetString"));
        out->renderer = gl_text(get, kGlRenderer);
        out->extensions = gl_text(get, kGlExtensions);
        SDL_GL_MakeCurrent(window, nullptr);
    }
    // Undone in reverse order: the context, its window, then the library loaded above.
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_GL_UnloadLibrary();
}

const SETUP_MODE_SOURCE kModes = {
    .desktop = sdl_desktop,
    .get = sdl_get,
};

const SETUP_GL_PROBE kProbe = {
    .probe = sdl_probe,
};

}  // namespace

int16_t setup_bpp_of(uint32_t format) {
    if (format == SDL_PIXELFORMAT_UNKNOWN) return 0;
    // Comes before the byte count, which is 0 for palettes of 1 and 4 bits; those count as 8 too.
    if (SDL_ISPIXELFORMAT_INDEXED(format)) return 8;
    // Storage size decides, not colour bits: SDL_PIXELFORMAT_RGB888 has 24 colour bits in 4 bytes
    // and gives 32.
    switch (SDL_BYTESPERPIXEL(format)) {
        case 4: return 32;
        case 3: return 24;
        case 2:
            // Formats with 5 bits for each colour give 15, with or without an alpha bit; others,
            // such as RGB565, give 16.
            switch (format) {
                case SDL_PIXELFORMAT_RGB555:
                case SDL_PIXELFORMAT_BGR555:
                case SDL_PIXELFORMAT_ARGB1555:
                case SDL_PIXELFORMAT_ABGR1555:
                case SDL_PIXELFORMAT_RGBA5551:
                case SDL_PIXELFORMAT_BGRA5551: return 15;
                default: return 16;
            }
        default: return static_cast<int16_t>(SDL_BITSPERPIXEL(format));
    }
}

const SETUP_MODE_SOURCE *setup_sdl_modes() { return &kModes; }
const SETUP_GL_PROBE *setup_sdl_gl_probe() { return &kProbe; }
