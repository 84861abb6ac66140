// Vistrane's own INI files and per-user folder. The program shares no code
// with the game, so the rules below are written here a second time; the tests
// check that both programs agree on the game's files and folders.
//
// Syntax (as the game's): "[Name]" in column 1 opens a section, "Key=Value"
// in column 1 is a value, no comments and no trimming; lines end in LF or
// CR LF and are read whole, whatever their length.
//
// Reading matches by prefix, as the description file was always read: the
// section "Display" also matches a line "[DisplayOld]", and the key
// "Language_01" the first line that begins with it. The value starts one
// character after the key (where the "=" stands).
//
// Writing matches "[S]" and "K=" exactly, as the game's writer does, and
// never damages the file: the new text goes to F + ".new" (every write and
// the close checked) and is renamed over F, while F + ".bak" holds a copy of
// the old text until the rename is done. On any failure F is left as it was
// and the result is 0.
//
// Per-user folder: $XDG_DATA_HOME when absolute, else $HOME/.local/share,
// then "Tornvik", then the product name with " & ' * / : ? \ and the grave
// accent made "_" (a name that is empty or only dots becomes underscores, so
// it never names a parent folder). Settings file: $U3_APP_DATA_PATH + "/" +
// INIFile when that variable is set, else the per-user folder + INIFile, else
// (no home folder) the bare INIFile in the current folder. Paths are in the
// system's "/" form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The C library calls that the writer and the folder code make, behind one
// table so that tests can make any of them fail.
struct SETUP_FILES {
    FILE *(*open)(const char *path, const char *mode);
    size_t (*write)(const void *data, size_t size, size_t count, FILE *stream);
    int (*close)(FILE *stream);
    int (*rename)(const char *from, const char *to);
    int (*remove)(const char *path);
    int (*make_dir)(const char *path);  // 1 when the folder exists afterwards
};

const SETUP_FILES *setup_files();
// nullptr puts the C library back.
void setup_files_use(const SETUP_FILES *table);
// The C library's table (for fakes that pass most calls on).
const SETUP_FILES *setup_files_real();

// A whole INI text in lines (each without its line end), read once.
struct SETUP_INI_TEXT {
    std::vector<std::string> lines;
};

// Splits bytes into lines: a line ends at LF; one or two CR or LF characters
// at its end are dropped.
void setup_ini_parse(const char *data, size_t size, SETUP_INI_TEXT *text);
// 1 when the file was read into text, 0 when it cannot be opened.
int setup_ini_load(const char *file, SETUP_INI_TEXT *text);

// The value of [section] key (prefix matches, see above) into out; the result
// is its length, 0 (out empty) when the section or key is missing.
int setup_ini_find(const SETUP_INI_TEXT &text, const char *section, const char *key, std::string *out);
int setup_ini_read_string(const char *section, const char *key, std::string *out, const char *file);
// The value as a decimal number (0 when missing or not a number; clamped to
// 32 bits); the result is what the string reader returned.
int setup_ini_find_int(const SETUP_INI_TEXT &text, const char *section, const char *key, int32_t *value);
int setup_ini_read_int(const char *section, const char *key, int32_t *value, const char *file);

// Sets [section] key = value in file; 1 when written, 0 when the file was left
// as it was. CR and LF inside the three texts are written as blanks.
int setup_ini_write_string(const char *section, const char *key, const char *value, const char *file);
int setup_ini_write_int(const char *section, const char *key, long value, const char *file);

// Bit of `where` that asks about files on disk.
inline constexpr int SETUP_FILE_DISK = 2;
// SETUP_FILE_DISK when that bit is set and the file can be opened for
// reading, else 0 (also for a null name).
int setup_file_check(const char *name, int where);

// The folder name made from a product name (see above).
std::string setup_clean_name(const char *name);
// The per-user folder for name, ending in "/", made with its parents; 0 (out
// empty) when there is no home folder or a folder cannot be made.
int setup_user_folder(std::string *out, const char *name);
// An INIFile that names one file in its folder: not empty, no "/" or "\",
// no "..".
bool setup_valid_file_name(const char *name);
// The settings file for the product name and INIFile (see above); 0 when the
// INIFile is not valid.
int setup_settings_path(std::string *out, const char *name, const char *ini_file);

// Can files be made in the current folder? Creates "write.txt" exclusively,
// writes a line, closes and deletes it; 1 on success, 0 when it cannot (an
// existing "write.txt" is left alone and gives 0).
int setup_write_test();
