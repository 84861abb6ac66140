// "history.txt" and "error.txt" of the OpenGL back end.
#include "engine/gl/gen_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/jx_error.h"
#include "engine/core/jx_io.h"
#include "engine/core/jx_mem.h"

namespace {

// Writes formatted text to a history file and, for a fatal error, to an error file before ending
// the process. gen_history and gen_error both start with opening, which settles the paths once per
// run and formats into the one buffer kept in g_info. That text lasts only until the next
// formatting or gen_info_deinit, so it has to be written out before either.
constexpr size_t kFirstBufferSize = 100;
const char kRule[] = "---------------------------------------------------------------";  // 63

struct INFO_STATE {
    int paths_built;
    int history_started;
    char error_path[JX_IO_PATH_MAX];
    char history_path[JX_IO_PATH_MAX];
    char *buffer;  // gen_info_buffer
    size_t buffer_size;
};
// Starts all zero, which reads as no paths built, no history begun and no buffer.
INFO_STATE g_info;

void build_path(const char *name, char *out) {
    char folder[JX_IO_PATH_MAX];
    int where = jx_io_get_write_folder(name, folder, sizeof folder);
    // Without a usable folder, or when folder and name would leave no room for the final zero, the
    // bare file name is used.
    if (where != 1 || std::strlen(folder) + std::strlen(name) >= JX_IO_PATH_MAX) folder[0] = '\0';
    std::snprintf(out, JX_IO_PATH_MAX, "%s%s", folder, name);
}

// The first write of the run: both paths, and no old file under either.
void build_paths() {
    // Runs once only: a second pass would delete the history this run has already written.
    if (g_info.paths_built) return;
    build_path("error.txt", g_info.error_path);
    build_path("history.txt", g_info.history_path);
    if (jx_io_file_exists(g_info.error_path, JX_IO_DISK)) jx_io_remove(g_info.error_path);
    if (jx_io_file_exists(g_info.history_path, JX_IO_DISK)) jx_io_remove(g_info.history_path);
    g_info.paths_built = 1;
}

// Formats into gen_info_buffer, sized once from vsnprintf's answer. On an
// encoding error (a negative answer) or no memory the format text itself is
// the result, so a log line is never lost and never loops.
const char *format_text(const char *format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    // Measuring uses up a va_list, so it works on a copy and leaves args for the real formatting
    // below.
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return format;
    // Doubles from 100 until the text and its final zero fit with a byte to spare: a length of 98
    // stays at 100, 99 goes to 200, 250 to 400. The buffer never shrinks here.
    size_t size = g_info.buffer_size ? g_info.buffer_size : kFirstBufferSize;
    while (static_cast<size_t>(length) + 1 >= size) size *= 2;
    if (size != g_info.buffer_size) {
        char *grown = static_cast<char *>(g_info.buffer ? jx_mem_realloc(g_info.buffer, static_cast<uint32_t>(size))
                                                        : jx_mem_malloc(static_cast<uint32_t>(size)));
        // The old buffer and size are still in place, as they are replaced only after success.
        if (!grown) return format;
        g_info.buffer = grown;
        g_info.buffer_size = size;
        jx_mem_name(grown, "gen_info_buffer (use gen_info_deinit)");
    }
    std::vsnprintf(g_info.buffer, g_info.buffer_size, format, args);
    return g_info.buffer;
}

// What every write starts with: the run's paths, then the text formatted.
const char *opening(const char *format, va_list args) {
    build_paths();
    return format_text(format, args);
}

[[noreturn]] void error_text(const char *text) {
    JX_FILE *file = jx_io_fopen(g_info.error_path, "wt");
    if (file) {
        jx_io_fputs("* * * E R R O R ! * * *\n", file);
        jx_io_fputs(kRule, file);
        jx_io_fputs("\n", file);
        jx_io_fputs(text, file);
        jx_io_fputs("\n", file);
        jx_io_fputs(jx_callstack_text("gen_error", "gen_info", __LINE__), file);
        jx_io_fputs(kRule, file);
        jx_io_fputs("\n", file);
        jx_io_fclose(file);
    }
    // Reached even when the error file could not be opened, so an error ends the program either
    // way.
    std::exit(1);
}

}  // namespace

void gen_history(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const char *text = opening(format, args);
    va_end(args);
    // The first entry creates the file, later ones append to it.
    JX_FILE *file = jx_io_fopen(g_info.history_path, g_info.history_started ? "at" : "wt");
    // gen_error does not return, so the lines below always have an open file.
    if (!file) gen_error("gen_history: cant create or modify history file: %s", g_info.history_path);
    g_info.history_started = 1;
    jx_io_fputs(text, file);
    jx_io_fclose(file);
}

void gen_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const char *text = opening(format, args);
    // Must come before error_text, which exits and never comes back here.
    va_end(args);
    error_text(text);
}

// Clearing pointer and size together lets a later write start again with a new buffer. The paths
// and the history flag stay, so that write still appends.
void gen_info_deinit() {
    if (g_info.buffer) jx_mem_free(g_info.buffer);
    g_info.buffer = nullptr;
    g_info.buffer_size = 0;
}

// 0 before the first formatted text and again after gen_info_deinit.
size_t gen_info_buffer_size() { return g_info.buffer_size; }
