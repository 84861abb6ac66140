// The game's texts for the current language: the game messages (menus,
// titles, the ending), the attract mode's credits, the help screen's file
// name; and the game's one preference, the textured sky.
//
// "data\texts.txt" names the files per language: [Messages] Messages_<abbr>
// and Credits_<abbr>, [Help] Help_<abbr>. Messages and credits files are text
// lines (CR LF or LF, Latin-1); a line whose first character is "#" holds one
// entry, the rest of the line; other lines are ignored. At most 70 messages
// and 150 credit lines: a further "#" line is reported ("Too many game
// messages !!", "Too many credits messages !!") and not read, so that a full
// file loads without a report.
#pragma once
#include <cstdint>

struct JX_LANGUAGES;

inline constexpr int GAME_MESSAGES_MAX = 70;
inline constexpr int GAME_CREDITS_MAX = 150;
inline constexpr int TEXT_LINE_BUFFER = 1000;
inline constexpr int HELP_FILE_NAME_SIZE = 64;  // 63 characters and the NUL
inline constexpr const char *TEXTS_FILE = "data\\texts.txt";

extern char *game_messages[GAME_MESSAGES_MAX];
extern int32_t game_message_count;
extern char *game_credits[GAME_CREDITS_MAX];  // credit_line_count (game_state.h) counts them
extern char help_file_name[HELP_FILE_NAME_SIZE];

// The languages list whose selected entry's abbreviation names the files
// (the application descriptor's), or NULL: no language, nothing loaded.
void Texts_Set_Languages(JX_LANGUAGES *list);
JX_LANGUAGES *Texts_Languages();

// Message `index`, or "" at or past the count loaded.
const char *Game_Message(int index);
// The language-change callback: messages, credits and the help file's name of
// the current language; a key missing from texts.txt keeps the current texts.
// An open help screen is not changed. Returns 1.
int Load_Language_Texts();
// 1 when the file was read (a report through Show_Error otherwise).
int Load_Game_Messages(const char *file);
void Free_Game_Messages();
int Load_Credits(const char *file);
void Free_Credits();

// [Preferences] Textured_Sky of the settings file: textured_sky, 1 when missing.
void Read_Preferences();
void Write_Preferences();

// An INI read with its arguments in one record.
struct INI_ARGS {
    const char *section;
    const char *key;
    char *result;    // the string form's buffer (size + 1 bytes)
    int32_t *value;  // the integer form's result
    int size;
    const char *file;
};
int Ini_Read_String_Args(const INI_ARGS *args);
int Ini_Read_Int_Args(const INI_ARGS *args);
// A heap copy (jx_mem_malloc), or NULL when out of memory or for NULL.
char *Str_Dup(const char *text);
