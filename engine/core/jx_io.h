// File layer ("File I/O"): files and the data pack, INI files, the per-user
// folder and the settings bootstrap.
//
// Every file the engine or the game reads or writes goes through JX_FILE, a
// thin record over a C library stream. Names keep the Windows form inside the
// engine: "\" separates folders and a folder ends in "\" (a "/" in a name is
// reported, File I/O 27, and the lookup goes on). The platform layer turns "\"
// into "/" where a name reaches the system, and a read-only open whose exact
// name is missing finds the file in any case of its path.
//
// Lookup order of jx_io_fopen:
//   1. the data pack ("resource.dat"): any case of a name matches either of an
//      entry's two upper-case names ("level\level1.map" finds
//      "LEVEL\LEVEL1.MAP"); entries are read-only whatever the mode (a write
//      gives -1 and the always-shown File I/O 25);
//   2. a bare name (no "\" or "/"): the U3 folder ($U3_APP_DATA_PATH) when set,
//      else the per-user folder when made (full_path tells where);
//   3. the name as given, relative to the current folder.
// Where bare names are written: jx_io_get_write_folder.
//
// Data pack layout (little-endian; the last 13 bytes are the trailer):
//   entry data ...  each byte XORed with its entry's XOR byte
//   table ...       each byte XORed with the table XOR byte; per entry:
//                   name NUL, second name NUL, u32 offset, u32 size,
//                   u32 unused, u8 entry XOR byte
//   trailer         u32 0xBABEFACE, u32 table offset, u32 count, u8 table XOR
// A pack that breaks any bound (short file, bad magic, a count, name or record
// past the table, entry data past the table) is refused whole (File I/O 9,
// always shown, like a missing pack, with what is wrong); the folders then
// serve every name. tools/pack (jxpack) writes packs.
//
// INI files ("string files"): the rules that every reader and writer shares.
//   [Name]      in column 1 opens a section; anything after "]" is ignored.
//   Key=Value   in column 1: no blanks around "=", the value is the rest of the
//               line with its blanks; line ends (LF or CR LF) are dropped.
//   Names and keys are case-sensitive; no comments, quotes or escapes: a line
//   that matches no request is skipped. The reader stops looking for a key at
//   the next section; the writer adds a new key at the end of the section's
//   first block of lines (before its first empty line or the next section).
// Readers return 0 for a missing file, section or key (the caller uses its
// default); writers rewrite the whole file safely (the old file or the new
// one survives a crash, never a mix) and return 0 without touching the file
// when they cannot. Settings go to jx_io_get_settings_path(), e.g.
//   jx_io_ini_get_int("Sound", "Music", &on, jx_io_get_settings_path());
//   jx_io_ini_write_int("Sound", "Music", on, jx_io_get_settings_path());
//
// Per-user folder: $XDG_DATA_HOME (else ~/.local/share), "Tornvik", the title
// with " & ' * / : ? \ and ` made "_" (a title that is empty or only dots
// becomes underscores). $U3_APP_DATA_PATH, when set, is used instead for
// bare-name reads, writes and the settings file.
//
// Start-up order: jx_io_init (after mem, error, list, string), the first INI
// reads of "data\texts.txt", then jx_io_ensure_settings (makes the per-user
// folder, bootstraps the settings file). Shutdown: jx_io_deinit; afterwards
// full paths still open through the C library (no pack, no folders) and
// jx_io_get_settings_path keeps answering, so later deinits can write
// [System] into the settings file.
//
// Threads: open, close and everything else run on the main thread; only
// jx_io_fread and jx_io_feof may run on the timer thread, for a file that the
// main thread does not touch meanwhile (the MP3 stream).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "engine/core/jx_module.h"

// Longest path or name handled, terminator included; longer is File I/O 1.
inline constexpr size_t JX_IO_PATH_MAX = 4096;
// Size of the data pack trailer and of an entry's record in the table.
inline constexpr size_t JX_IO_PACK_TRAILER_SIZE = 13;
inline constexpr size_t JX_IO_PACK_RECORD_SIZE = 13;
inline constexpr uint32_t JX_IO_PACK_MAGIC = 0xBABEFACEu;

// Mode flags of an open file, from its mode text.
inline constexpr uint32_t JX_IO_READABLE = 1;  // "r", or "w+"
inline constexpr uint32_t JX_IO_WRITABLE = 2;  // "+", "w" or "a"

// jx_io_feof of a pack entry at its end.
inline constexpr int JX_IO_ENTRY_EOF = 16;

// Modes of jx_io_ini_set_mode.
inline constexpr uint8_t KEEP_OPEN = 1;          // open and keep open
inline constexpr uint8_t KEEP_CLOSE = 2;         // close a kept-open file
inline constexpr uint8_t JX_INI_QUIET_KEYS = 4;  // missing keys not shown
inline constexpr uint8_t JX_INI_TOGGLE_KEYS = 8;
inline constexpr uint8_t JX_INI_QUIET_SECTIONS = 16;  // missing sections not shown
inline constexpr uint8_t JX_INI_TOGGLE_SECTIONS = 32;

// Bits of "where" for jx_io_file_exists and jx_io_copy_file.
inline constexpr int JX_IO_LOOKUP = 1;  // the normal lookup (pack first)
inline constexpr int JX_IO_DISK = 2;    // the disk: U3 or per-user folder, then current

// The io module's configuration (the game's io_setup); the caller owns it.
struct JX_IO_CONFIG {
    uint32_t debug;             // word 0: debug flag
    const char *pack_name;      // data pack file name ("resource.dat"), NULL: none
    const char *settings_name;  // settings file name ([Application] INIFile), bare
};

// One open file. Allocated by jx_io_fopen, released by jx_io_fclose.
struct JX_FILE {
    FILE *stream;           // the C library stream (the pack file for an entry)
    char *name;             // engine string: the name as given to jx_io_fopen
    char *full_path;        // path opened when found in the U3 or per-user folder, else NULL
    uint32_t open;          // 1 once opened
    uint32_t entry;         // 1-based pack entry, 0 for a disk file
    uint32_t mode;          // JX_IO_READABLE | JX_IO_WRITABLE
    uint64_t entry_offset;  // entry's data offset in the pack
    uint64_t entry_size;    // entry's size in bytes
    uint64_t entry_pos;     // position inside the entry
    uint8_t entry_xor;      // entry's XOR byte
};

// One entry of the pack table; the table ends with an all-NULL entry.
struct JX_IO_PACK_ENTRY {
    const char *name1;  // upper case, "\" separated
    const char *name2;
    const uint8_t *record;  // 13 bytes: u32 offset, u32 size, u32 unused, u8 XOR
};

// One file kept open by jx_io_ini_set_mode(KEEP_OPEN).
struct JX_INI_HANDLE {
    JX_FILE *file;
    char *section;           // last section found in it, or NULL
    int64_t section_offset;  // stream offset right after that section's header
};

// Module state, read-only outside the file layer.
extern JX_IO_PACK_ENTRY *g_io_pack_table;       // NULL when no pack was read
extern uint32_t g_io_ini_flags;                 // JX_INI_QUIET_KEYS | JX_INI_QUIET_SECTIONS
extern char g_io_start_folder[JX_IO_PATH_MAX];  // current folder at init, with "\"
extern char *g_io_u3_folder;                    // $U3_APP_DATA_PATH + "\", or NULL
extern char *g_io_user_folder;                  // per-user folder with "\", or NULL
extern int32_t g_io_start_drive;                // always 0: no drive letters here

// ---- Files and the data pack ----

// Registers "File I/O", records the start folder and the U3 folder, reads the
// pack's table when one is named. 1; 0 when the named pack is missing (the
// always-shown File I/O 1) or damaged (the always-shown File I/O 9, its detail
// "<pack>: <what is wrong>"): the folders still work.
int jx_io_init(JX_IO_CONFIG *config);
// Reports and closes files left open ("Name: '%s' File not closed."), closes
// kept-open INI files, releases the table and folders. 1.
int jx_io_deinit();
// Opens by the lookup order above with a C mode text ("t" is ignored). NULL on
// failure (File I/O 1 unless the not-found report is off; 18 for a mode with
// neither flag, the file then stays open without flags).
JX_FILE *jx_io_fopen(const char *name, const char *mode);
// Closes and releases the record, also when the C library reports a failure
// (File I/O 4, its non-zero result returned). 0 on success.
int jx_io_fclose(JX_FILE *file);
// Whole items read (entry reads stop at the entry's end and are unscrambled);
// 0 without the read flag (File I/O 20). Size or count 0 returns count.
size_t jx_io_fread(void *buffer, size_t size, size_t count, JX_FILE *file);
// Whole items written; -1 for a pack entry (File I/O 25, always shown).
int64_t jx_io_fwrite(const void *buffer, size_t size, size_t count, JX_FILE *file);
// Next byte 0..255, or -1 at the end (or without the read flag, File I/O 20).
int jx_io_fgetc(JX_FILE *file);
// One line without its line end into buffer (at most size - 1 characters);
// NULL at the end, for size < 1 or without the read flag. In an entry CR or LF
// ends a line and the other one right after it belongs to the same line end;
// a disk file's line loses every CR and LF at its end.
char *jx_io_fgets(char *buffer, int size, JX_FILE *file);
// C library results; -1 for a pack entry (File I/O 25, always shown), File I/O
// 2 when the C library fails.
int jx_io_fputc(int character, JX_FILE *file);
int jx_io_fputs(const char *text, JX_FILE *file);
// Positions relative to the file or to the pack entry (SEEK_SET, SEEK_CUR,
// SEEK_END). 0, or -1 when the position would fall before the start.
int jx_io_fseek(JX_FILE *file, int64_t offset, int origin);
int64_t jx_io_ftell(JX_FILE *file);
// Non-zero at the end: 16 for a pack entry at its end, the C library's value
// for a disk file.
int jx_io_feof(JX_FILE *file);
// Deletes the disk file that the lookup finds (never a pack entry); 0 on
// success or when there is nothing to delete, else non-zero (File I/O 6).
int jx_io_remove(const char *name);
// The folder part of path with its final "\" (or ":") into out; its length,
// 0 for none (or a NULL or zero argument; out empty), -1 when out is too
// small (File I/O 17, out empty).
int jx_io_fgetdir(const char *path, char *out, int size);
// The current folder in "\" form with a trailing "\"; 1, or 0 when it does
// not fit in size bytes (buffer empty).
int jx_io_get_current_dir(char *buffer, size_t size);
// Changes the current folder; 0 on success, -1 on failure (as the system).
int jx_io_set_current_dir(const char *path);
// An empty record added to the open-file list, or NULL (File I/O 0).
JX_FILE *jx_io_file_init();
// Releases a record and removes it from the list; 1, or 0 for NULL (File I/O 7).
int jx_io_file_deinit(JX_FILE *file);
// The pack table (NULL without a pack) and its number of entries.
const JX_IO_PACK_ENTRY *jx_io_pack_table();
uint32_t jx_io_pack_count();
// Diagnostics for tests: lines read so far by jx_io_fgets and the INI reader.
uint64_t jx_io_line_reads();

// ---- INI files ----

// The value of [section] key of file into out, which holds size + 1 bytes;
// the number of characters stored (0 when missing: File I/O 13 or 14, shown
// under the debug flag unless quieted; a longer value is cut, File I/O 15).
int jx_io_ini_get_string(const char *section, const char *key, char *out, int size, const char *file);
// The value as a decimal integer (blanks trimmed, clamped to the int range,
// "42abc" gives 42, not a number gives 0); *value is 0 when missing. Returns
// what jx_io_ini_get_string returned, so 0 means "missing", not "zero".
int jx_io_ini_get_int(const char *section, const char *key, int32_t *value, const char *file);
// Sets [section] key=value in file (bare names in their write folder), keeping
// every other line; CR and LF in the texts become blanks. 1, or 0 when the file
// was left untouched (cannot back up, create or rename; a file in the pack; a
// key starting with "[", which no read could find).
int jx_io_ini_write_string(const char *section, const char *key, const char *value, const char *file);
// The same with "%d".
int jx_io_ini_write_int(const char *section, const char *key, int32_t value, const char *file);
// KEEP_OPEN / KEEP_CLOSE a file for a run of reads (File I/O 21, 22, 23), or
// set/toggle the quiet flags (file ignored). 1, or 0.
int jx_io_ini_set_mode(const char *file, uint8_t mode);

// ---- Per-user folder and settings bootstrap ----

// Sets g_io_u3_folder from $U3_APP_DATA_PATH and g_io_start_drive (0). Called by
// jx_io_init.
void jx_io_init_u3_folder();
// Makes the per-user folder for title and the settings path for settings_name;
// under the debug flag deletes "Warning.txt" from its write folder. 1, or 0
// when no per-user folder could be made (bare names then use the start folder).
int jx_io_init_user_folder(const char *settings_name, const char *title);
// Where name is written: a name with "\" or "/" is copied to out, result 0; a
// bare name gives its folder (with "\"), result 1: the start folder when the
// name is in the pack, else the U3 folder, else the per-user folder, else the
// start folder. -1 when out (size bytes) is too small (out empty).
int jx_io_get_write_folder(const char *name, char *out, size_t size);
// Full path of the settings file (U3 or per-user folder + settings name, the
// bare name without either); NULL when the settings name is not a bare name or
// there is none. Still answers after jx_io_deinit.
const char *jx_io_get_settings_path();
// Where name exists: with JX_IO_LOOKUP, 1 from the pack or 2 from disk; with
// JX_IO_DISK, 2 when in the U3 or per-user folder or the current folder. 0:
// nowhere. Reports nothing.
int jx_io_file_exists(const char *name, int where);
// Copies a whole file: the source by the normal lookup (JX_IO_LOOKUP, read
// unscrambled from the pack) or from disk (JX_IO_DISK); a bare destination
// goes to the U3 or per-user folder, else as given. 1, or 0 (nothing written
// over an existing destination unless the whole copy succeeded).
int jx_io_copy_file(const char *dest, const char *source, int where);
// Starts a program and waits for it. "X.exe" also finds the program "X"; the
// program found (U3 or per-user folder, else relative to the current folder)
// is the one started, in its own folder; the current folder is restored.
// Its exit status; 0 when not found; -1 when it cannot be started or dies.
int jx_io_run_program(const char *path);
// Makes the folder that holds the running program the current folder (the
// game's folder: its data lives beside it), so that the game and its tools
// work from any current folder; call it before jx_io_init. The folder the
// user was in goes to user_folder (engine form, with its final "\"), for the
// names given on a command line. 1, or 0 when the program's folder is unknown
// or cannot be entered (nothing changed; user_folder still filled).
int jx_io_enter_program_folder(char *user_folder, size_t size);
// A name from the command line, relative to the user's folder (as from
// jx_io_enter_program_folder), as an engine name into out: "/" becomes "\",
// a relative name gets the user's folder in front. 1, or 0 when it does not
// fit (out empty).
int jx_io_user_name(const char *user_folder, const char *name, char *out, size_t size);
// Start-up bootstrap: jx_io_init_user_folder, then when the settings file is
// missing copy "Default.ini" to it, else with "JXSetup.ini" run "Vistrane.exe"
// (else "Vistrac.exe"), else with "JXConfig.ini" run "Prelkinar.exe" (else
// "Prelkin.exe"). 1 when the settings file exists, else the copy's or the
// program's result, 0 when nothing could be done.
int jx_io_ensure_settings(const char *settings_name, const char *title);
