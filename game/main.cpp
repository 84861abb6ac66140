// Kelmora: program entry. Runs the start-up steps that exist, says which part
// of the game is not built yet, and shuts down in order.
#include <cstdio>

#include "game/startup.h"

int main()
{
    int ok = Startup_Run();
    if (ok) {
        std::fprintf(stderr, "Kelmora: started the engine core and files (\"%s\", settings \"%s\")\n",
                     Startup_Title(), Startup_Settings_Name());
        std::fprintf(stderr, "Kelmora: not built yet: %s\n", Startup_Missing_Step());
    }
    Startup_Shutdown();
    return ok ? 2 : 1;
}
