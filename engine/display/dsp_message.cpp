// The engine message box, the warning log "Warning.txt" and snapshots.
#include <cstdio>
#include <cstring>

#include "engine/bitmap/jx_bit_file.h"
#include "engine/core/jx_input.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_message.h"
#include "engine/display/dsp_internal.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_system.h"

namespace {

// One record "caption: text" with CR LF, appended to "Warning.txt" in the
// write folder of bare names; standard error when the file cannot be opened,
// so that no message is lost without a trace.
void log_record(const char *text, const char *caption) {
    char record[1200];
    snprintf(record, sizeof record, "%s: %s\r\n", caption, text);
    char path[JX_IO_PATH_MAX];
    int where = jx_io_get_write_folder("Warning.txt", path, sizeof path - 16);
    if (where == 1)
        strncat(path, "Warning.txt", sizeof path - strlen(path) - 1);
    else if (where != 0)
        snprintf(path, sizeof path, "Warning.txt");
    JX_FILE *f = jx_io_fopen(path, "a");
    if (!f) {
        jx_plat_system()->write_stderr(record);
        return;
    }
    jx_io_fwrite(record, 1, strlen(record), f);
    jx_io_fclose(f);
}

int accelerated_fullscreen() { return jx_dsp_3d_running && g_dsp.accelerated && jx_dsp_fullscreen; }

}  // namespace

int jx_dsp_message_box(const char *text, const char *caption, uint32_t type) {
    if (!text) text = "";
    if (!caption) caption = "Error";
    // Boxes and the window state belong to the main thread.
    if (!jx_message_on_main_thread()) {
        log_record(text, caption);
        return 1;
    }
    int quiet = accelerated_fullscreen() || g_dsp.skip_message_box;
    if (quiet || (g_dsp.video && g_dsp.video->debug)) {
        log_record(text, caption);
        if (quiet) return 1;
    }
    int left_fullscreen = 0;
    if (jx_dsp_fullscreen && g_dsp.surfaces_ready) {
        jx_dsp_fullscreen_toggle();
        left_fullscreen = !jx_dsp_fullscreen;
    }
    int was_active = jx_dsp_active != 0;
    if (was_active) jx_dsp_set_active(0);
    JX_HWND owner = g_dsp.owner_window;
    if (owner) jx_plat_window()->set_topmost(owner, 0);
    jx_inp_activate(0);
    int result = jx_plat_msgbox()->show(text, caption, type);
    jx_inp_activate(1);
    if (owner) jx_plat_window()->set_topmost(owner, 1);
    if (was_active) jx_dsp_set_active(1);
    if (left_fullscreen) jx_dsp_fullscreen_toggle();
    return result;
}

int jx_dsp_snapshot() {
    if (jx_dsp_3d_running && g_dsp.vendor && strcmp(g_dsp.vendor, "SGI") == 0 && g_dsp.renderer &&
        strstr(g_dsp.renderer, "Generic")) {
        jx_dsp_message(
            "Sorry, it's not possible to take a snapshot under SGI's implementation of OpenGL.dll or OpenGL32.dll. "
            "I'm really sorry to have to say that you should replace it with Microsoft's OpenGL32.dll to take the "
            "pictures. Then you should put SGI's version back because it's much faster.",
            nullptr, MB_OK);
        return 0;
    }
    const char *ext = (jx_dsp_3d_running || g_dsp.game_depth > 8) ? "tga" : "pcx";
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Snap%04d.%s", i, ext);
        if (jx_io_file_exists(name, JX_IO_DISK)) continue;
        // On the 3D path this only files the request: the back end reads the
        // screen at the end of the frame.
        return jx_bit_save(&jx_dsp_virtual_screen, name, nullptr, 0);
    }
    jx_dsp_message(
        "Sorry, there are already 10000 snapshots in this directory. Please delete a few of them if you "
        "want to take new ones.",
        nullptr, MB_OK);
    return 0;
}
