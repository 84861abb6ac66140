// Vistrane: the display-setup program. Run in the game's folder (the game
// starts it there when its settings file is missing); reads "JXSetup.ini",
// lets the player choose a language and a display mode, checks OpenGL and
// writes the game's settings file.
//
//   Vistrane               the dialog
//   Vistrane --list-modes  prints the modes the dialog would list, one a line
//   Vistrane --gl-info     prints the OpenGL probe's renderer and extensions
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "setup/setup_program.h"
#include "setup/setup_window.h"

namespace {

int list_modes() {
    SETUP_INI_TEXT ini;
    SETUP_DESC desc;
    std::string error;
    if (!setup_ini_load(SETUP_DESC_FILE, &ini) || !setup_desc_parse(ini, &desc, &error)) {
        fprintf(stderr, "Vistrane: %s\n", error.empty() ? "Can't find a required file: JXSetup.ini" : error.c_str());
        return 1;
    }
    std::vector<SETUP_MODE> modes;
    int current = -1;
    setup_modes_build(setup_sdl_modes(), desc, &modes, &current);
    for (size_t i = 0; i < modes.size(); i++)
        printf("%s%s\n", setup_mode_label(modes[i]).c_str(), static_cast<int>(i) == current ? " *" : "");
    return 0;
}

int gl_info() {
    SETUP_GL_INFO info;
    setup_sdl_gl_probe()->probe(&info);
    printf("loaded: %d\ncontext: %d\nrenderer: %s\nextensions: %s\n", info.loaded, info.context, info.renderer.c_str(),
           info.extensions.c_str());
    return info.context ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    bool modes = argc > 1 && strcmp(argv[1], "--list-modes") == 0;
    bool gl = argc > 1 && strcmp(argv[1], "--gl-info") == 0;
    if (argc > 1 && !modes && !gl) {
        fprintf(stderr, "usage: Vistrane [--list-modes | --gl-info]\n");
        return 2;
    }
    if (!modes && !gl) setup_window_init(&argc, &argv);
    // Without video the mode list is empty and the OpenGL check fails with
    // its message: the dialog still shows what it can.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fprintf(stderr, "Vistrane: SDL: %s\n", SDL_GetError());
    int status;
    if (modes) {
        status = list_modes();
    } else if (gl) {
        status = gl_info();
    } else {
        const SETUP_HOST host = {
            .modes = setup_sdl_modes(),
            .probe = setup_sdl_gl_probe(),
            .message = setup_window_message,
            .run_dialog = setup_window_run_dialog,
        };
        status = setup_program_run(&host);
    }
    SDL_Quit();
    return status;
}
