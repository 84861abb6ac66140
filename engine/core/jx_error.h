// Error module: the registry of engine modules, the last-error variables and
// the alert boxes.
//
// A module registers once with a name and a NULL-terminated table of message
// texts and receives its id. To raise an error it (1) may write a detail text
// into g_error_detail, (2) sets g_error_code and g_error_module, (3) calls
// jx_error_detail() when its debug flag or g_error_show_all is set, and (4)
// returns its failure value. jx_error_raise() does steps 2 to 3.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/core/jx_module.h"

inline constexpr int JX_ERROR_MAX_MODULES = 100;
inline constexpr int JX_ERROR_NAME_MAX = 40;  // characters kept of a module name
inline constexpr size_t JX_ERROR_DETAIL_SIZE = 512;

extern int32_t g_error_code;                       // message index of the last report
extern int32_t g_error_module;                     // module id of the last report
extern char g_error_detail[JX_ERROR_DETAIL_SIZE];  // detail of the next shown report
extern int32_t g_error_show_all;                   // every report is shown when non-zero (never set here)

// Installs the fatal-signal handlers, deletes "Warning.txt" under the debug flag,
// empties the registry and registers "Error" as id 0. Always returns 1.
int jx_error_init(JX_MODULE_CONFIG *config);
// Does nothing; returns 1.
int jx_error_deinit();
// Registers a module; returns its id (0..99), or -1 when the registry is full.
// A name already registered gets its number back (with the new table), so a
// module that starts again does not take a new slot. Names over 40 characters
// are cut (with a report). The table ends with NULL.
int jx_error_add_module(const char *name, const char *const *messages);
// Shows the last report (module, message, detail) and empties the detail.
void jx_error_detail();
// Shows a free text as an alert; the last-error variables are left alone.
void jx_error(const char *text);
// The text shown as a report's call stack: always the same constant here.
const char *jx_callstack_text(const char *function, const char *file, int line);

// Name of a registered module, or "unknown module" for an id out of range.
const char *jx_error_module_name(int32_t module);
// Steps 2-3 of raising: sets the last error and shows it when `config`'s debug
// flag (config may be NULL) or show-all asks for it.
void jx_error_raise(const JX_MODULE_CONFIG *config, int32_t module, int32_t code);
// A module's place in the registry: its caller's record (kept, never copied)
// and the id it was given. Until it registers, its reports name no module.
struct JX_ERROR_MODULE {
    JX_MODULE_CONFIG *config;
    bool registered;
    int32_t id;
};
// What a module's init does first: keeps `config` and registers the module.
void jx_error_register(JX_ERROR_MODULE *module, JX_MODULE_CONFIG *config, const char *name,
                       const char *const *messages);
// jx_error_raise for `module` (id -1 before it registered); returns 0, the
// failure value of the modules' calls.
int jx_error_raise_for(const JX_ERROR_MODULE *module, int32_t code);
// Bounded formatted write into g_error_detail (printf-style, cut at 511).
void jx_error_set_detail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Deletes a bare file name in the write folder; 1 when deleted. The files module
// installs its own (write folder, platform names); until then the name is
// deleted in the current folder. jx_error_init uses it for "Warning.txt".
using JX_ERROR_FILE_REMOVER = int (*)(const char *bare_name);
// Installs a remover (NULL: the current-folder one); returns the previous one.
JX_ERROR_FILE_REMOVER jx_error_set_file_remover(JX_ERROR_FILE_REMOVER remover);
