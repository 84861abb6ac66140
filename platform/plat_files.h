// Platform: files and folders.
//
// Names arrive in the engine's Windows form ("\" separates folders) and are
// turned into "/" here, the one place where a name reaches the system. A
// read-only open (a mode without "w", "a" or "+") whose exact name is missing
// resolves each component of the path without regard to case; files are
// created with the name as given. The "t" of a mode text is dropped (text and
// binary are one on Linux). Folders handed back to the engine are in "\" form.
//
// Streams are C library streams, so the engine may keep a FILE * in its
// records; every operation on them still goes through this table, so that a
// test can make any open, read, write, close, rename or remove fail (tests run
// as root, where permission bits prove nothing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct JX_PLAT_FILES {
    // Opens a stream; NULL on failure. Read-only modes resolve the case.
    FILE *(*open)(const char *name, const char *mode);
    // Closes and releases the stream whatever the result; 0, or EOF on failure.
    int (*close)(FILE *stream);
    // fread / fwrite: whole items transferred.
    size_t (*read)(void *buffer, size_t size, size_t count, FILE *stream);
    size_t (*write)(const void *buffer, size_t size, size_t count, FILE *stream);
    // fgets: the buffer, or NULL at the end or on a read error.
    char *(*gets)(char *buffer, int size, FILE *stream);
    // fseeko / ftello in 64 bits: 0 or -1; the position or -1.
    int (*seek)(FILE *stream, int64_t offset, int origin);
    int64_t (*tell)(FILE *stream);
    // feof; fflush (0 or EOF).
    int (*eof)(FILE *stream);
    int (*flush)(FILE *stream);
    // Deletes a file: 0, or -1.
    int (*remove)(const char *name);
    // Renames over an existing target atomically: 0, or -1.
    int (*rename)(const char *from, const char *to);
    // The current folder in "\" form, no trailing "\" ("\" alone for the root);
    // 1, or 0 when it does not fit (buffer empty).
    int (*get_cwd)(char *buffer, size_t size);
    // Changes the current folder (case resolved like a read-only open): 0 or -1.
    int (*set_cwd)(const char *path);
    // Makes one folder: 1 when made or already a folder, else 0.
    int (*make_dir)(const char *path);
    // The system path of an existing file, "/" form, case resolved, into out;
    // 1, or 0 when missing or too long.
    int (*resolve)(const char *name, char *out, size_t size);
    // The user's application-data folder in "\\" form, no trailing "\\":
    // $XDG_DATA_HOME when absolute, else $HOME/.local/share; 1, or 0 (empty).
    int (*data_home)(char *buffer, size_t size);
};

// The table in use: the real back end unless a test installed another.
const JX_PLAT_FILES *jx_plat_files();
// Installs a table (NULL: the real one); returns the previous one. Refuses
// (returns NULL, keeps the current) a table with any NULL entry.
const JX_PLAT_FILES *jx_plat_files_use(const JX_PLAT_FILES *table);

// The fault-injection back end: every call goes to the real one unless armed.
enum JX_PLAT_FILE_OP : int {
    JX_FILE_OP_OPEN,
    JX_FILE_OP_CLOSE,
    JX_FILE_OP_READ,
    JX_FILE_OP_WRITE,
    JX_FILE_OP_RENAME,
    JX_FILE_OP_REMOVE,
    JX_FILE_OP_MKDIR,
    JX_FILE_OP_COUNT
};
// The fault table, to pass to jx_plat_files_use.
const JX_PLAT_FILES *jx_plat_files_fault();
// Arms op to fail: calls whose name (for stream operations the name the stream
// was opened with, for rename its target) contains match (NULL: every name)
// succeed `skip` times, then fail `times` times (-1: for ever). A failed close
// still releases the stream; a failed write writes nothing.
void jx_plat_files_fault_arm(JX_PLAT_FILE_OP op, const char *match, int skip, int times);
// Disarms everything and zeroes the counters.
void jx_plat_files_fault_reset();
// Calls of op seen by the fault table, and failures it made.
int jx_plat_files_fault_calls(JX_PLAT_FILE_OP op);
int jx_plat_files_fault_failures(JX_PLAT_FILE_OP op);
