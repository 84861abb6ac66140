// Kelmora: program entry. Enters the game's folder (the one that holds the
// program, so that it starts from any current folder), starts the engine and
// the game in order and runs the main loop until the ordered shutdown's
// quit message. Exit code 0 after that shutdown (the quit message's code);
// 1 when a fatal start-up step failed (what it had taken is released).
#include <cstring>
#include <string>

#include "engine/core/jx_io.h"
#include "game/main_loop.h"
#include "game/startup.h"

int main(int argc, char **argv) {
    char user_folder[JX_IO_PATH_MAX];
    jx_io_enter_program_folder(user_folder, sizeof user_folder);
    // The display module looks for "-stop" in the command line.
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    if (!Startup_Run(command_line.c_str())) return GAME_EXIT_FATAL;
    return static_cast<int>(Main_Loop_Run());
}
