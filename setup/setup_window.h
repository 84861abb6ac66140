// Vistrane's windows on GTK 3: the dialog and the message boxes.
#pragma once
#include "setup/setup_program.h"

// Starts GTK when a display can be had; false without one.
bool setup_window_init(int *argc, char ***argv);
// The host's message box: a GTK message dialog, or standard error when
// JX_NO_MESSAGE_BOX is set or no display is open (the box's only answer, Ok,
// is then taken at once, so that no run waits for a person).
void setup_window_message(SETUP_BOX kind, const char *caption, const char *text);
// The host's dialog ("OPENGLSETUP"); 0 without a display.
int setup_window_run_dialog(SETUP_STATE *state);
