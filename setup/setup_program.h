// Vistrane's flow without its windows: the write test, the description, the
// mode list, the dialog's decisions, the OpenGL check and the settings
// written on Ok. The program's window side (GTK, setup_dialog.cpp) and the
// system (SDL, setup_sdl.cpp) come in through SETUP_HOST, so that tests run
// the whole flow with fakes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "setup/setup_desc.h"
#include "setup/setup_display.h"

enum SETUP_BOX {
    SETUP_BOX_PLAIN,    // no owner, Ok
    SETUP_BOX_ERROR,    // owner the dialog, error icon, topmost, Ok
    SETUP_BOX_WARNING,  // owner the dialog, warning icon, topmost, Ok
};

struct SETUP_STATE;

struct SETUP_HOST {
    const SETUP_MODE_SOURCE *modes;
    const SETUP_GL_PROBE *probe;
    // Shows a message box and returns when it is answered (caption may be empty).
    void (*message)(SETUP_BOX kind, const char *caption, const char *text);
    // Runs the dialog until setup_dialog_command ends it; 0 when it cannot
    // be shown at all.
    int (*run_dialog)(SETUP_STATE *state);
};

struct SETUP_STATE {
    const SETUP_HOST *host;
    SETUP_DESC desc;
    std::string settings_path;
    std::vector<SETUP_MODE> modes;
    int current_mode;         // index into modes, -1 when there is none
    int32_t language_number;  // the Number written as [Application] Language
    int language_index;       // the record whose texts are shown
    int fix_texture_coordinates;
    SETUP_VIEWPORT viewport;
    bool confirmed;
    bool ended;
    bool check_failed;  // the last OpenGL check failed
};

// A language the dialog lists.
struct SETUP_LANGUAGE_ITEM {
    std::string name;
    int32_t number;
};

enum SETUP_COMMAND { SETUP_COMMAND_OK, SETUP_COMMAND_CLOSE };

// The languages of the list: included ones, only the default one unless
// MultiLanguages is set.
std::vector<SETUP_LANGUAGE_ITEM> setup_language_items(const SETUP_STATE &state);
// Shows the language with this Number (its record, else the first).
void setup_choose_language(SETUP_STATE *state, int32_t number);
// Text_01 .. Text_11 (index 0 .. 10) of the shown language, Text_07 formatted
// with the optimal mode.
std::string setup_dialog_text(const SETUP_STATE &state, int index);
// A message (index 0 .. 13 for Message_01 .. 14) of the shown language.
const char *setup_state_message(const SETUP_STATE &state, int index);
// Makes mode i current and computes its viewport.
void setup_choose_mode(SETUP_STATE *state, int index);
// The OpenGL check, with its boxes; true when it passes.
bool setup_gl_check(SETUP_STATE *state);
// Ok, or closing the window (Escape too): runs the check; when it passes the
// dialog ends confirmed; when it fails, Ok leaves the dialog open and closing
// ends it without confirmation. Closing after a failed check ends it at once,
// without a second check and its box. Returns state->ended.
bool setup_dialog_command(SETUP_STATE *state, SETUP_COMMAND command);

// Writes the chosen values into the settings file, with the boxes of each
// missing entry, then Message_07 (or an error naming the file when a write
// failed). The number of failed writes.
int setup_write_settings(SETUP_STATE *state);

// The whole program in the current folder; its exit status: 0, or 1 when the
// description is missing or unusable, the dialog cannot be shown or a write
// of the settings failed.
int setup_program_run(const SETUP_HOST *host);
