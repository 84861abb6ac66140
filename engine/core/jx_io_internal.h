// File layer: what its three source files (files and pack, INI, folders)
// share. Not for use outside engine/core/jx_io*.cpp, jx_ini.cpp, jx_folder.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/core/jx_io.h"
#include "engine/core/jx_list.h"

// File I/O message codes used across the files.
enum : int32_t {
    IO_ERR_MALLOC = 0,
    IO_ERR_OPEN = 1,
    IO_ERR_WRITE = 2,
    IO_ERR_CLOSE = 4,
    IO_ERR_REMOVE = 6,
    IO_ERR_NULL_FILE = 7,
    IO_ERR_NOT_CLOSED = 8,
    IO_ERR_PACK = 9,
    IO_ERR_PACK_MEMORY = 10,
    IO_ERR_PACK_OPEN = 11,
    IO_ERR_NO_SECTION = 13,
    IO_ERR_NO_KEY = 14,
    IO_ERR_VALUE_SIZE = 15,
    IO_ERR_MEMORY = 16,
    IO_ERR_BUFFER = 17,
    IO_ERR_MODE = 18,
    IO_ERR_WRITE_ONLY = 20,
    IO_ERR_MODE_NULL = 21,
    IO_ERR_KEEP_OPEN = 22,
    IO_ERR_KEEP_CLOSE = 23,
    IO_ERR_PACK_PAST_END = 24,
    IO_ERR_PACK_WRITE = 25,
    IO_ERR_SLASH = 27,
};

struct JX_IO_STATE {
    JX_IO_CONFIG *config;
    int32_t module;                  // "File I/O" id while running
    int running;                     // between jx_io_init and jx_io_deinit
    int report_not_found;            // jx_io_fopen reports a missing file (File I/O 1)
    JX_LIST *files;                  // open JX_FILE records, in opening order
    char pack_path[JX_IO_PATH_MAX];  // where init found the pack, absolute
    uint8_t *table_buffer;           // unscrambled table of contents
    uint32_t pack_count;
    uint64_t line_reads;  // diagnostics: line reads of jx_io_fgets and the INI reader
};
extern JX_IO_STATE g_io;

// A growing line buffer from the engine heap.
struct IO_LINE {
    char *text;
    size_t length;
    size_t capacity;
};

// Raises a File I/O report, shown under the debug flag or show-all.
void io_report(int32_t code);
// Raises a File I/O report that is shown whatever the flags.
void io_report_always(int32_t code);
// jx_io_fopen(name, "rb") without the report of a missing file: for callers
// to whom a missing file is an answer, not a fault.
JX_FILE *io_open_quietly(const char *name);
// 1-based index of the pack entry that name matches (any case), or 0.
uint32_t io_pack_find(const char *name);
// Reads one whole line of any length without its line end (the line-end rules
// of jx_io_fgets); 1, or 0 at the end.
int io_read_line(JX_FILE *file, IO_LINE *line);
// Reads one whole raw line (its line end kept) from a disk stream; 1, or 0.
int io_read_raw_line(FILE *stream, IO_LINE *line);
void io_line_free(IO_LINE *line);
// 1 when name holds neither "\" nor "/".
int io_bare_name(const char *name);
// out = a + b, bounded; 1, or 0 (out empty) when it does not fit.
int io_join(char *out, size_t size, const char *a, const char *b);
// The folder bare names are read from and written to: U3, else per-user, else NULL.
const char *io_disk_folder();
// Releases the kept-open INI handles; jx_io_deinit closed their files.
void io_ini_deinit();
// Keeps the settings path, releases the folders (jx_io_deinit).
void io_folder_deinit();
// Sets the folders' start values (jx_io_init).
void io_folder_init();
// Says once a run (standard error and "Warning.txt") that the settings file
// at path cannot be written, naming the per-user folder that could not be
// made when there was one.
void io_settings_unwritable(const char *path);
