// Kelmora: program entry. Enters the game's folder (the one that holds the
// program, so that it starts from any current folder), runs the start-up
// steps that exist, says which part of the game is not built yet, and shuts
// down in order. Exit code 2 only after saying what is not built; 1 when
// start-up failed.
#include <cstdio>

#include "engine/core/jx_io.h"
#include "game/startup.h"

int main()
{
    char user_folder[JX_IO_PATH_MAX];
    jx_io_enter_program_folder(user_folder, sizeof user_folder);
    int ok = Startup_Run();
    if (ok) {
        std::fprintf(stderr, "Kelmora: started the engine core and files (\"%s\", settings \"%s\")\n",
                     Startup_Title(), Startup_Settings_Name());
        std::fprintf(stderr, "Kelmora: not built yet: %s\n", Startup_Missing_Step());
    }
    Startup_Shutdown();
    return ok ? 2 : 1;
}
