// The game's start-up and shutdown order.
//
// Start-up runs the engine modules in their fixed order; the steps whose
// modules are not built yet are named by Startup_Missing_Step, and the program
// stops there with an ordered shutdown of what was started.
#pragma once
#include <cstddef>

// Runs every start-up step that exists; 1 when all of them ran, 0 when a
// fatal step failed. Either way Startup_Shutdown undoes what was started.
int Startup_Run();
// The first start-up step whose module does not exist yet, or NULL.
const char *Startup_Missing_Step();
// Stops the started modules in reverse order.
void Startup_Shutdown();

// What start-up read (valid after Startup_Run).
const char *Startup_Settings_Name();
const char *Startup_Title();
