// Platform: starting another program and waiting for it.
//
// The engine names programs in their Windows form ("Vistrane.exe"). Here a
// name ending in ".exe" that does not exist is the program without ".exe"
// beside it (the game's own programs have no extension on Linux). The program
// starts with posix_spawn in its own folder, with the path as its only
// argument (argv[0]); the caller's current folder is the same afterwards.
#pragma once
#include <cstddef>

struct JX_PLAT_PROCESS {
    // The system path of the program that `path` names ("\" form, ".exe"
    // dropped when only the bare program exists, case resolved) into out;
    // 1, or 0 when there is none.
    int (*find)(const char *path, char *out, size_t size);
    // Runs the program found for `path` in its folder and waits: its exit
    // status 0..255; -1 when none is found, it cannot start, or it dies by a
    // signal.
    int (*run_and_wait)(const char *path);
};

const JX_PLAT_PROCESS *jx_plat_process();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_PROCESS *jx_plat_process_use(const JX_PLAT_PROCESS *table);
