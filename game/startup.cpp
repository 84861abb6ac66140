// The game's start-up and shutdown: every engine module is started with the
// game's static configuration record, in the order the modules depend on one
// another, and stopped in the reverse order.
#include "game/startup.h"

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_message.h"
#include "engine/core/jx_string.h"
#include "engine/core/jx_system.h"
#include "game/game_resources.h"

namespace {

constexpr size_t NAME_SIZE = 50;
constexpr uint32_t FIRST_HEAP_SIZE = 32u * 1024u * 1024u;
constexpr const char *TEXTS_FILE = "data\\texts.txt";

// The game's configuration records: each module keeps a pointer to its own.
JX_SYS_CONFIG system_setup;
JX_MODULE_CONFIG error_setup;
JX_MODULE_CONFIG list_setup;
JX_MODULE_CONFIG string_setup;
JX_MEM_CONFIG memory_setup = {0, FIRST_HEAP_SIZE};
char pack_name[NAME_SIZE];
char settings_name[NAME_SIZE];
char app_title[NAME_SIZE];
char start_splash[NAME_SIZE];
JX_IO_CONFIG io_setup = {0, pack_name, settings_name};

// How far start-up came, so that shutdown stops exactly what was started.
enum STARTED { NOTHING, CHECKED, CORE, FILES };
STARTED started = NOTHING;

int Read_Application_Key(const char *key, char *out)
{
    return jx_io_ini_get_string("Application", key, out, static_cast<int>(NAME_SIZE), TEXTS_FILE);
}

}  // namespace

int Startup_Run()
{
    if (Load_Resource_String(STRING_PACK_NAME, pack_name, sizeof pack_name) == 0) {
        jx_dsp_message("Couldn't load the resource strings", nullptr, 0);
        return 0;
    }
    // The system check is fatal: it has told the user why (and put the
    // accessibility keys back) when it refuses.
    if (!jx_sys_check_directx(&system_setup)) return 0;
    started = CHECKED;
    // The engine core's results are not tested: a missing pack was already
    // announced.
    jx_error_init(&error_setup);
    jx_list_init(&list_setup);
    jx_mem_init(&memory_setup);
    jx_string_init(&string_setup);
    started = CORE;
    jx_io_init(&io_setup);
    started = FILES;

    Read_Application_Key("StartSplash", start_splash);
    Read_Application_Key("INIFile", settings_name);
    Read_Application_Key("Title", app_title);
    jx_io_ensure_settings(settings_name, app_title);
    return 1;
}

const char *Startup_Missing_Step()
{
    // Start-up stops where the first missing module would start: the fonts.
    // Display init and open are built but wait for the splash screen and the
    // input devices that come before them in the order.
    return "fonts, the splash screen and the 10 ms timer, input devices and player controls, sound, "
           "and the game itself (its rules, screens and drawing)";
}

void Startup_Shutdown()
{
    if (started >= FILES) jx_io_deinit();
    if (started >= CORE) {
        jx_string_deinit();
        jx_mem_deinit();
        jx_list_deinit();
        jx_error_deinit();
    }
    // The very last step: the accessibility keys as the check found them.
    if (started >= CHECKED) jx_sys_restore_access_keys();
    started = NOTHING;
}

const char *Startup_Settings_Name() { return settings_name; }
const char *Startup_Title() { return app_title; }
