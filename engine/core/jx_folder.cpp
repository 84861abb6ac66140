// File layer: the U3 and per-user folders, where bare names are written, the
// settings path, existence tests, whole-file copies, starting programs and the
// settings bootstrap.
#include <cstdio>
#include <cstring>

#include "engine/core/jx_io.h"
#include "engine/core/jx_io_internal.h"
#include "engine/core/jx_mem.h"
#include "engine/core/jx_string.h"
#include "platform/plat_files.h"
#include "platform/plat_process.h"
#include "platform/plat_system.h"

// Holds two optional folder paths in "\" form, each ending in "\", and resolves bare names against
// them, the U3 folder winning over the per-user one. Reads try that folder and then the name as
// given, while writes ask jx_io_get_write_folder for a single place. The settings path is worked
// out afresh on request while the layer runs, and io_folder_deinit freezes the last answer before
// it frees the folders. jx_io_ensure_settings ties the parts together: it makes the per-user
// folder, looks for the settings file there, and otherwise copies a default or runs a setup
// program.
char *g_io_u3_folder = nullptr;
char *g_io_user_folder = nullptr;
int32_t g_io_start_drive = 0;

namespace {

// Static storage starts it zeroed: no settings name, nothing frozen, nothing reported.
// io_folder_init resets the name and both flags but leaves the two paths to the code that fills
// them.
struct FOLDER_STATE {
    char settings_name[JX_IO_PATH_MAX];  // a bare name, or empty: no settings file
    char settings_path[JX_IO_PATH_MAX];  // last answer, kept after deinit
    int frozen;                          // jx_io_deinit kept settings_path
    char user_tried[JX_IO_PATH_MAX];     // the per-user folder that could not be made, or empty
    int unwritable_told;                 // the unwritable settings were reported (once a run)
};
FOLDER_STATE g_folder;

const JX_PLAT_FILES *sys() { return jx_plat_files(); }

// A name in the engine's "\" form shown as the system's path.
void os_form(const char *name, char *out, size_t size) {
    size_t i = 0;
    // Stops one short of size to leave room for the terminator, so a longer name is cut. The size
    // must be at least 1, since the closing 0 is written in any case.
    for (; name[i] && i + 1 < size; i++) out[i] = name[i] == '\\' ? '/' : name[i];
    out[i] = 0;
}

// A settings name from data must not reach outside its folder.
int valid_settings_name(const char *name) {
    // Two dots in a row are refused anywhere, so "a..ini" fails as well as "..". The longest name
    // accepted has JX_IO_PATH_MAX - 2 characters.
    return name && name[0] && io_bare_name(name) && !strstr(name, "..") && strlen(name) + 1 < JX_IO_PATH_MAX;
}

// A refused name, NULL included, clears the stored one instead of keeping it, and the settings
// path then comes out empty.
void set_settings_name(const char *name) {
    if (valid_settings_name(name))
        io_join(g_folder.settings_name, JX_IO_PATH_MAX, "", name);
    else
        g_folder.settings_name[0] = 0;
}

// The caller owns the copy and releases it with jx_string_destroy. A failure is already reported
// here, so callers need only test for NULL.
char *heap_copy(const char *text) {
    char *copy = nullptr;
    if (!jx_string_create(&copy, text, 0)) {
        io_report(IO_ERR_MEMORY);
        return nullptr;
    }
    return copy;
}

void free_folder(char **folder) {
    if (*folder) jx_string_destroy(*folder);
    *folder = nullptr;
}

// The folder's own characters made safe for one path component; a title that
// is empty or only dots would name the parent folder, so it becomes "_"s.
void clean_title(const char *title, char *out, size_t size) {
    if (!title) title = "";
    size_t n = 0;
    bool only_dots = true;
    for (const char *c = title; *c && n + 1 < size; c++) {
        char ch = *c;
        // Each forbidden character becomes one "_", so the length is kept: "A/B: C" gives "A_B_
        // C". The loop condition keeps 0 away from strchr, which would match it as the list's own
        // terminator.
        if (strchr("\"&'*/:?\\`", ch)) ch = '_';
        if (ch != '.') only_dots = false;
        out[n++] = ch;
    }
    out[n] = 0;
    if (n == 0 && size > 1) {
        out[n++] = '_';
        out[n] = 0;
    }
    // ".." becomes "__", while "v1.2" keeps its dot because its other characters cleared
    // only_dots.
    if (only_dots)
        for (size_t i = 0; i < n; i++) out[i] = '_';
}

// Makes every folder along path ("\" form), the last one included.
int make_dirs(const char *path) {
    char part[JX_IO_PATH_MAX];
    size_t n = strlen(path);
    if (n + 1 > sizeof part) return 0;
    // Starts at 1 so that a leading "\" does not end an empty component, and runs to n so that the
    // terminator ends the last one: "\a\b" asks for "\a" and then "\a\b". Folders made before a
    // failure stay.
    for (size_t i = 1; i <= n; i++) {
        if (path[i] != '\\' && path[i] != 0) continue;
        memcpy(part, path, i);
        part[i] = 0;
        if (!sys()->make_dir(part)) return 0;
    }
    return 1;
}

// Existing means that the file opens for reading; one that cannot be opened counts as absent.
int disk_open_test(const char *path) {
    FILE *s = sys()->open(path, "rb");
    if (!s) return 0;
    sys()->close(s);
    return 1;
}

// The disk path where a source is found: the U3 or per-user folder for a bare
// name, then the name itself. 0 when neither exists.
int find_on_disk(const char *name, char *out, size_t size) {
    const char *folder = io_disk_folder();
    // A joined path that does not fit counts as a miss, and the plain name still gets its turn. A
    // file in the folder hides one of the same name outside it.
    if (folder && io_bare_name(name) && io_join(out, size, folder, name) && disk_open_test(out)) return 1;
    if (io_join(out, size, "", name) && disk_open_test(out)) return 1;
    out[0] = 0;
    return 0;
}

// A record over a disk file, bypassing the pack.
JX_FILE *open_disk_file(const char *path) {
    FILE *stream = sys()->open(path, "rb");
    if (!stream) return nullptr;
    JX_FILE *file = jx_io_file_init();
    if (!file || !jx_string_create(&file->name, path, 0)) {
        sys()->close(stream);
        if (file) jx_io_file_deinit(file);
        return nullptr;
    }
    // Attached only when nothing more can fail; until then this function closes the stream itself.
    file->stream = stream;
    file->open = 1;
    file->mode = JX_IO_READABLE;
    return file;
}

JX_FILE *open_source(const char *source, int where) {
    // JX_IO_LOOKUP wins when both bits are set. A disk-only request still falls back to the normal
    // look-up below when no disk file opens.
    if (where & JX_IO_LOOKUP) return io_open_quietly(source);
    char path[JX_IO_PATH_MAX];
    JX_FILE *in = nullptr;
    if (find_on_disk(source, path, sizeof path)) in = open_disk_file(path);
    return in ? in : io_open_quietly(source);
}

// Writes data to path through path + ".new" renamed over it, so that a failed
// copy never leaves a half-written destination.
int write_whole(const char *path, const void *data, size_t size) {
    char temp[JX_IO_PATH_MAX];
    if (!io_join(temp, sizeof temp, path, ".new")) return 0;
    FILE *out = sys()->open(temp, "wb");
    if (!out) return 0;
    int ok = size == 0 || sys()->write(data, 1, size, out) == size;
    // ok stands last so that flush and close run even after a failed write, or the stream would
    // stay open. Their results count because buffered data may fail to reach the disk only then.
    ok = sys()->flush(out) == 0 && ok;
    ok = sys()->close(out) == 0 && ok;
    ok = ok && sys()->rename(temp, path) == 0;
    if (!ok) sys()->remove(temp);
    return ok;
}

// The system path of the program that path names, looked up as a disk file is.
int find_program(const char *path, char *out, size_t size) {
    const JX_PLAT_PROCESS *process = jx_plat_process();
    const char *folder = io_disk_folder();
    char candidate[JX_IO_PATH_MAX];
    // A program found in the folder is preferred to what the process layer finds for the name
    // alone; a name that is not bare goes straight to the second search.
    if (folder && io_bare_name(path) && io_join(candidate, sizeof candidate, folder, path) &&
        process->find(candidate, out, size))
        return 1;
    return process->find(path, out, size);
}

int program_exists(const char *path) {
    char found[JX_IO_PATH_MAX];
    return find_program(path, found, sizeof found);
}

void update_settings_path() {
    char *path = g_folder.settings_path;
    const char *name = g_folder.settings_name;
    const char *folder = io_disk_folder();
    if (!name[0]) {
        path[0] = 0;
        return;
    }
    // A path that does not fit acts as no folder: the bare name.
    if (!folder || !io_join(path, JX_IO_PATH_MAX, folder, name)) io_join(path, JX_IO_PATH_MAX, "", name);
}

}  // namespace

// NULL means that there is no folder. The text belongs to the globals, so the pointer must not be
// kept across a call that sets or frees them.
const char *io_disk_folder() { return g_io_u3_folder ? g_io_u3_folder : g_io_user_folder; }

// The U3 folder is left alone, as jx_io_init_u3_folder sets it separately. Clearing frozen makes
// the settings path live again, and a new run may report unwritable settings once more.
void io_folder_init() {
    free_folder(&g_io_user_folder);
    set_settings_name(g_io.config ? g_io.config->settings_name : nullptr);
    g_folder.frozen = 0;
    g_folder.unwritable_told = 0;
}

void io_folder_deinit() {
    // Must come before the folders are freed, or the kept path would shrink to the bare name.
    update_settings_path();
    g_folder.frozen = 1;
    free_folder(&g_io_u3_folder);
    free_folder(&g_io_user_folder);
}

void jx_io_init_u3_folder() {
    // Dropped first, so a variable that is unset, empty or too long leaves no U3 folder rather
    // than the previous one.
    free_folder(&g_io_u3_folder);
    g_io_start_drive = 0;
    const char *value = jx_plat_system()->get_env("U3_APP_DATA_PATH");
    if (!value || !value[0]) return;
    char folder[JX_IO_PATH_MAX];
    size_t n = strlen(value);
    // The 2 covers a closing "\" and the terminator: "/media/x" is stored as "\media\x\".
    if (n + 2 > sizeof folder) return;
    for (size_t i = 0; i < n; i++) folder[i] = value[i] == '/' ? '\\' : value[i];
    if (folder[n - 1] != '\\') folder[n++] = '\\';
    folder[n] = 0;
    g_io_u3_folder = heap_copy(folder);
}

int jx_io_init_user_folder(const char *settings_name, const char *title) {
    // NULL keeps the name set earlier, whereas an invalid name clears it.
    if (settings_name) set_settings_name(settings_name);
    free_folder(&g_io_user_folder);
    char home[JX_IO_PATH_MAX], folder[JX_IO_PATH_MAX], clean[JX_IO_PATH_MAX];
    if (!sys()->data_home(home, sizeof home)) {
        sys()->remove("Warning.txt");
        return 0;
    }
    clean_title(title, clean, sizeof clean);
    // Filled again only when make_dirs fails below; io_settings_unwritable then names that folder
    // in its message.
    g_folder.user_tried[0] = 0;
    if (!io_join(folder, sizeof folder, home, "\\Tornvik\\") || !io_join(folder, sizeof folder, folder, clean))
        return 0;
    if (!make_dirs(folder)) {
        io_join(g_folder.user_tried, sizeof g_folder.user_tried, "", folder);
        return 0;
    }
    // Added after make_dirs, which takes both a "\" and the end of the text as the end of a folder
    // and would ask for the last one twice.
    if (!io_join(folder, sizeof folder, folder, "\\")) return 0;
    // The settings path must fit too, else act as if there were no folder.
    char settings[JX_IO_PATH_MAX];
    if (g_folder.settings_name[0] && !io_join(settings, sizeof settings, folder, g_folder.settings_name)) return 0;
    g_io_user_folder = heap_copy(folder);
    if (!g_io_user_folder) return 0;
    if (g_io.config && g_io.config->debug) {
        char path[JX_IO_PATH_MAX];
        // Runs once the new folder is in place, so the old log is sought where new warnings would
        // be written. A failed removal does not change the result.
        if (jx_io_get_write_folder("Warning.txt", path, sizeof path) == 1 &&
            io_join(path, sizeof path, path, "Warning.txt"))
            sys()->remove(path);
    }
    return 1;
}

// Returns 1 when out holds only a folder and the caller must append the name, 0 when out already
// holds the whole name, and -1 for bad arguments or a result that does not fit.
int jx_io_get_write_folder(const char *name, char *out, size_t size) {
    if (!name || !out || size == 0) return -1;
    if (!io_bare_name(name)) return io_join(out, size, "", name) ? 0 : -1;
    const char *folder;
    // A bare name that is in the pack goes to the start folder, even when a U3 or per-user folder
    // exists.
    if (g_io.running && io_pack_find(name))
        folder = g_io_start_folder;
    else if (g_io_u3_folder)
        folder = g_io_u3_folder;
    else if (g_io_user_folder)
        folder = g_io_user_folder;
    else
        folder = g_io_start_folder;
    return io_join(out, size, "", folder) ? 1 : -1;
}

// The result points into a static buffer that later calls rewrite. It is NULL before the layer
// first runs and when no settings name is set; after deinit the frozen answer is returned.
const char *jx_io_get_settings_path() {
    if (!g_folder.frozen) {
        if (!g_io.running) return nullptr;
        update_settings_path();
    }
    return g_folder.settings_path[0] ? g_folder.settings_path : nullptr;
}

// The result is a bit mask: 1 for a pack entry, 2 for a disk file. With both flags, a name present
// in both places can give 1 | 2 = 3.
int jx_io_file_exists(const char *name, int where) {
    if (!name || !name[0]) return 0;
    int result = 0;
    if (where & JX_IO_LOOKUP) {
        JX_FILE *file = io_open_quietly(name);
        if (file) {
            result |= file->entry ? 1 : 2;
            jx_io_fclose(file);
        }
    }
    if (where & JX_IO_DISK) {
        char path[JX_IO_PATH_MAX];
        if (find_on_disk(name, path, sizeof path)) result |= 2;
    }
    return result;
}

int jx_io_copy_file(const char *dest, const char *source, int where) {
    if (!dest || !source || !(where & (JX_IO_LOOKUP | JX_IO_DISK))) return 0;
    JX_FILE *in = open_source(source, where);
    if (!in) return 0;
    int64_t size = -1;
    if (jx_io_fseek(in, 0, SEEK_END) == 0) size = jx_io_ftell(in);
    // The upper limit keeps size + 1 below within uint32_t. The size starts at -1, so a failed
    // seek to the end is caught here too.
    if (size < 0 || size > (int64_t)UINT32_MAX - 1 || jx_io_fseek(in, 0, SEEK_SET) != 0) {
        jx_io_fclose(in);
        return 0;
    }
    void *data = jx_mem_malloc((uint32_t)size + 1);
    int ok = data && jx_io_fread(data, 1, (size_t)size, in) == (size_t)(size ? size : 0);
    // An empty source succeeds whenever the buffer was obtained; the extra byte keeps that request
    // from being for zero bytes.
    if (size == 0) ok = data != nullptr;
    jx_io_fclose(in);
    const char *folder = io_disk_folder();
    char path[JX_IO_PATH_MAX];
    if (ok) {
        bool written = false;
        if (folder && io_bare_name(dest) && io_join(path, sizeof path, folder, dest))
            written = write_whole(path, data, (size_t)size);
        // A bare dest that could not be written in the folder is tried again as given. The source
        // is closed and wholly in memory by now, so dest may name the same file.
        ok = written || write_whole(dest, data, (size_t)size);
    }
    if (data) jx_mem_free(data);
    return ok;
}

int jx_io_run_program(const char *path) {
    if (!path || !path[0]) return 0;
    char found[JX_IO_PATH_MAX];
    if (!find_program(path, found, sizeof found)) return 0;
    return jx_plat_process()->run_and_wait(found);
}

void io_settings_unwritable(const char *path) {
    if (g_folder.unwritable_told || !path) return;
    // Set before anything is written, so a log that fails as well does not bring the message back
    // on the next attempt.
    g_folder.unwritable_told = 1;
    char shown[JX_IO_PATH_MAX], tried[JX_IO_PATH_MAX], text[3 * JX_IO_PATH_MAX];
    os_form(path, shown, sizeof shown);
    os_form(g_folder.user_tried, tried, sizeof tried);
    if (tried[0])
        snprintf(text, sizeof text,
                 "The settings file cannot be written: neither the per-user folder %s could be made nor %s "
                 "written. Settings will not be kept.",
                 tried, shown);
    else
        snprintf(text, sizeof text, "The settings file %s cannot be written. Settings will not be kept.", shown);
    jx_plat_system()->write_stderr(text);
    jx_plat_system()->write_stderr("\n");
    // The warning log, where bare names are written; when that cannot be
    // written either, standard error has said it.
    char log[JX_IO_PATH_MAX];
    int where = jx_io_get_write_folder("Warning.txt", log, sizeof log);
    if (where < 0 || (where == 1 && !io_join(log, sizeof log, log, "Warning.txt"))) return;
    if (FILE *f = sys()->open(log, "ab")) {
        // 10 is the length of the prefix without its terminator.
        sys()->write("Settings: ", 1, 10, f);
        sys()->write(text, 1, strlen(text), f);
        sys()->write("\r\n", 1, 2, f);
        sys()->close(f);
    }
}

int jx_io_enter_program_folder(char *user_folder, size_t size) {
    if (user_folder && size) user_folder[0] = 0;
    // Read before set_cwd below, which would otherwise replace the folder being asked for. A
    // failure leaves the text empty and does not stop the move; the return value tells only of the
    // move.
    if (user_folder && !jx_io_get_current_dir(user_folder, size)) user_folder[0] = 0;
    char folder[JX_IO_PATH_MAX];
    if (!jx_plat_system()->program_folder(folder, sizeof folder)) return 0;
    return sys()->set_cwd(folder) == 0 ? 1 : 0;
}

int jx_io_user_name(const char *user_folder, const char *name, char *out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!name) return 0;
    char engine[JX_IO_PATH_MAX];
    size_t n = strlen(name);
    if (n + 1 > sizeof engine) return 0;
    for (size_t i = 0; i <= n; i++) engine[i] = name[i] == '/' ? '\\' : name[i];
    const bool absolute = engine[0] == '\\';
    if (!io_join(out, size, absolute || !user_folder ? "" : user_folder, engine)) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

int jx_io_ensure_settings(const char *settings_name, const char *title) {
    // The result is ignored because the U3 or start folder can still take the file when no
    // per-user folder could be made.
    jx_io_init_user_folder(settings_name, title);
    if (!valid_settings_name(settings_name)) return 0;
    char path[JX_IO_PATH_MAX];
    if (jx_io_get_write_folder(settings_name, path, sizeof path) != 1 ||
        !io_join(path, sizeof path, path, settings_name))
        return 0;
    if (jx_io_file_exists(path, JX_IO_DISK)) return 1;
    // The first of the three files found decides: a failed copy of this one is reported and ends
    // the search, without trying a setup program.
    if (jx_io_file_exists("Default.ini", JX_IO_DISK)) {
        if (jx_io_copy_file(path, "Default.ini", JX_IO_DISK)) return 1;
        io_settings_unwritable(path);
        return 0;
    }
    // The second program is the fallback when the first is not found. The result is that of the
    // run, and the settings file is not looked for again afterwards.
    if (jx_io_file_exists("JXSetup.ini", JX_IO_DISK))
        return jx_io_run_program(program_exists("Vistrane.exe") ? "Vistrane.exe" : "Vistrac.exe");
    if (jx_io_file_exists("JXConfig.ini", JX_IO_DISK))
        return jx_io_run_program(program_exists("Prelkinar.exe") ? "Prelkinar.exe" : "Prelkin.exe");
    return 0;
}
